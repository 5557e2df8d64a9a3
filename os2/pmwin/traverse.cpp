// The keyboard interface of windows that are not dialogs: Tab and Shift+Tab, and the arrow keys
// from a push button, walk the push buttons and tab stops of one window in z-order (topmost
// first: the order HWND_BOTTOM creations give), round the ends. Dialogs walk their own.
#include <vector>

#include "controls.h"
#include "wm_internal.h"

namespace os2::win {

namespace {

bool IsButton(const Window& w) { return IsClass(w, WC_BUTTON); }

bool IsStop(HWND hwnd) {
  Window* w = Wm().Find(hwnd);
  return w && (IsButton(*w) || (w->style & WS_TABSTOP)) && Wm().IsShowing(hwnd) &&
         Wm().IsInputEnabled(hwnd);
}

std::vector<HWND> StopsOf(HWND group) {
  std::vector<HWND> stops;
  if (Window* g = Wm().Find(group))
    for (HWND h : g->children)
      if (IsStop(h)) stops.push_back(h);
  return stops;
}

}  // namespace

bool TraverseKey(HWND target, MPARAM mp1, MPARAM mp2) {
  const USHORT fs = SHORT1FROMMP(mp1);
  if (!(fs & KC_VIRTUALKEY) || (fs & (KC_CTRL | KC_ALT))) return false;
  bool back = false, arrow = false;
  switch (SHORT2FROMMP(mp2)) {
    case VK_TAB:
      back = (fs & KC_SHIFT) != 0;
      break;
    case VK_LEFT:
    case VK_UP:
      back = arrow = true;
      break;
    case VK_RIGHT:
    case VK_DOWN:
      arrow = true;
      break;
    default:
      return false;
  }
  WindowManager& wm = Wm();
  Window* w = wm.Find(target);
  Window* top = wm.TopLevelOf(target);
  if (!w || !top || IsDialogFrame(top->hwnd)) return false;

  // From one of the stops the walk goes on among its siblings; from the window that holds
  // them it begins at an end. Arrows belong to any other control that has the focus.
  HWND group = target;
  if (w->parent != HWND_DESKTOP && IsStop(target) && (IsButton(*w) || !arrow)) group = w->parent;
  std::vector<HWND> stops = StopsOf(group);
  // With nowhere else to go the key is the window's own (a lone list box's Tab, its owner's).
  if (stops.empty() || (stops.size() == 1 && stops[0] == target)) return false;
  if (fs & KC_KEYUP) return true;

  size_t at = stops.size();
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i] == target) at = i;
  size_t next;
  if (at == stops.size())
    next = back ? stops.size() - 1 : 0;
  else
    next = back ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
  wm.SetFocus(stops[next]);
  return true;
}

}  // namespace os2::win
