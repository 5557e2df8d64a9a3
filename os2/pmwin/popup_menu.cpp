// Pop-up menus: a list of text items in a popup top-level window at the pointer. The menu holds
// the pointer (so a press anywhere else closes it) and the keyboard while it is open. Either
// button chooses; with PU_MNEMONIC an item's "~" marks the letter that chooses it.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../api/os2.h"
#include "../pmgpi/window_side.h"
#include "controls.h"
#include "menu_paint.h"
#include "wm_internal.h"

namespace os2::win {

namespace {

constexpr PCSZ kPopupClass = "#popup-menu";
constexpr LONG kArmPels = 4;  // how far the pointer goes from where the menu opened to choose

struct PopupItem {
  USHORT id = 0;
  bool disabled = false;
  std::string text;
};

struct PopupState : ControlState {
  std::vector<PopupItem> items;
  HWND owner = 0;
  int sel = -1;
  bool mnemonics = false;
  bool armed = false;  // the pointer moved onto an item, or button 1 went down in the menu
  POINTL ptOpen{0, 0};
};

int ItemHeight() { return gpi::DefaultFont().cyCell() + 2; }

PopupState* StateOf(HWND hwnd) {
  Window* w = Wm().Find(hwnd);
  return w ? dynamic_cast<PopupState*>(w->control.get()) : nullptr;
}

// The item at window pel (x, y), or -1.
int ItemAt(HWND hwnd, const PopupState& st, LONG x, LONG y) {
  RECTL rc{};
  WinQueryWindowRect(hwnd, &rc);
  if (x < 1 || x >= rc.xRight - 1 || y < 1 || y >= rc.yTop - 1) return -1;
  int i = static_cast<int>((rc.yTop - 1 - 1 - y) / ItemHeight());
  return (i >= 0 && i < static_cast<int>(st.items.size())) ? i : -1;
}

// The pop-up menu open now, or 0.
HWND OpenPopup() {
  for (HWND top : Wm().Desktop().children)
    if (Window* w = Wm().Find(top); w && IsClass(*w, kPopupClass)) return top;
  return 0;
}

void Close(HWND hwnd) {
  PopupState* st = StateOf(hwnd);
  if (!st) return;
  if (Wm().capture() == hwnd) Wm().SetCapture(0);
  WinDestroyWindow(hwnd);
}

void Choose(HWND hwnd, int index, bool fPointer) {
  PopupState* st = StateOf(hwnd);
  if (!st || index < 0 || index >= static_cast<int>(st->items.size())) return;
  if (st->items[index].disabled) return;
  const USHORT id = st->items[index].id;
  const HWND owner = st->owner;
  Close(hwnd);
  WinPostMsg(owner, WM_COMMAND, MPFROMSHORT(id),
             MPFROM2SHORT(CMDSRC_MENU, fPointer ? TRUE : FALSE));
}

void Select(HWND hwnd, PopupState& st, int index) {
  if (index == st.sel) return;
  st.sel = index;
  WinInvalidateRect(hwnd, nullptr, FALSE);
}

void Paint(HWND hwnd) {
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
  if (!hps) return;
  PopupState* st = StateOf(hwnd);
  RECTL rc{};
  WinQueryWindowRect(hwnd, &rc);
  PaintMenuFrame(hps, rc);
  const int cy = ItemHeight();
  const int cxEm = gpi::DefaultFont().cxEm;
  for (size_t i = 0; st && i < st->items.size(); ++i) {
    const PopupItem& item = st->items[i];
    const LONG yTop = rc.yTop - 1 - static_cast<LONG>(i) * cy;
    const RECTL row{1, yTop - cy, rc.xRight - 1, yTop};
    PaintMenuItem(hps, row, RECTL{1 + cxEm, row.yBottom, rc.xRight - 1 - cxEm, yTop},
                  {.text = item.text,
                   .disabled = item.disabled,
                   .highlighted = static_cast<int>(i) == st->sel,
                   .mnemonics = st->mnemonics});
  }
  WinEndPaint(hps);
}

// The next enabled item from index in direction step, round the ends; -1 when there is none.
int Step(const PopupState& st, int index, int step) {
  const int n = static_cast<int>(st.items.size());
  for (int k = 0; k < n; ++k) {
    index = ((index + step) % n + n) % n;
    if (!st.items[index].disabled) return index;
  }
  return -1;
}

// The lower-case letter after an item's "~", or 0.
int MnemonicOf(const std::string& text) {
  const size_t at = text.find('~');
  if (at == std::string::npos || at + 1 >= text.size()) return 0;
  return std::tolower(static_cast<unsigned char>(text[at + 1]));
}

void Key(HWND hwnd, PopupState& st, MPARAM mp1, MPARAM mp2) {
  const USHORT fs = SHORT1FROMMP(mp1);
  if (fs & KC_KEYUP) return;
  const int ch = std::tolower(SHORT1FROMMP(mp2) & 0xFF);
  if (st.mnemonics && (fs & KC_CHAR) && !(fs & (KC_CTRL | KC_ALT)) && ch != 0)
    for (size_t i = 0; i < st.items.size(); ++i)
      if (!st.items[i].disabled && MnemonicOf(st.items[i].text) == ch)
        return Choose(hwnd, static_cast<int>(i), false);
  if (!(fs & KC_VIRTUALKEY)) return;
  const int n = static_cast<int>(st.items.size());
  switch (SHORT2FROMMP(mp2)) {
    case VK_ESC:
      Close(hwnd);
      return;
    case VK_NEWLINE:
    case VK_ENTER:
      Choose(hwnd, st.sel, false);
      return;
    case VK_DOWN:
      Select(hwnd, st, Step(st, st.sel < 0 ? -1 : st.sel, 1));
      return;
    case VK_UP:
      Select(hwnd, st, Step(st, st.sel < 0 ? n : st.sel, -1));
      return;
    case VK_HOME:
      Select(hwnd, st, Step(st, -1, 1));
      return;
    case VK_END:
      Select(hwnd, st, Step(st, n, -1));
      return;
  }
}

MRESULT EXPENTRY PopupProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    if (Window* w = Wm().Find(hwnd)) w->control = std::make_unique<PopupState>();
    return 0;
  }
  PopupState* st = StateOf(hwnd);
  if (!st) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  const LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1));
  const LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_MOUSEMOVE: {
      const int i = ItemAt(hwnd, *st, x, y);
      // A hand shakes between press and release; a menu that opened over the pointer (kept on
      // a small screen) must not take that for a choice.
      if (i >= 0 &&
          (std::abs(x - st->ptOpen.x) >= kArmPels || std::abs(y - st->ptOpen.y) >= kArmPels))
        st->armed = true;
      Select(hwnd, *st, i);
      return 0;
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN: {
      const int i = ItemAt(hwnd, *st, x, y);
      if (i < 0) {
        Close(hwnd);
        return 0;
      }
      st->armed = true;
      Select(hwnd, *st, i);
      return 0;
    }
    case WM_BUTTON1UP:
    case WM_BUTTON2UP: {
      const int i = ItemAt(hwnd, *st, x, y);
      // The release of the press that opened the menu chooses nothing where it opened.
      if (i >= 0 && st->armed) Choose(hwnd, i, true);
      return 0;
    }
    case WM_CHAR:
      Key(hwnd, *st, mp1, mp2);
      return 0;
    case WM_CANCELMENU:
      Close(hwnd);
      return 0;
    case WM_DESTROY:
      if (Wm().capture() == hwnd) Wm().SetCapture(0);
      return 0;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

}  // namespace os2::win

using namespace os2::win;

LONG WinQuerySysValue(HWND, SHORT iSysValue) {
  RECTL desk{};
  WinQueryWindowRect(HWND_DESKTOP, &desk);
  switch (iSysValue) {
    case SV_CXSCREEN:
      return desk.xRight - desk.xLeft;
    case SV_CYSCREEN:
      return desk.yTop - desk.yBottom;
    case SV_CYMENUITEM:
      return ItemHeight();
    default:
      return 0;
  }
}

BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, const MENUITEMDEF* pItems, USHORT cItems, LONG x,
                  LONG y, ULONG fs) {
  if (!pItems || cItems == 0 || !WinIsWindow(0, hwndParent) || !WinIsWindow(0, hwndOwner))
    return FALSE;
  if (HWND old = OpenPopup()) Close(old);
  RegisterSystemClass(kPopupClass, PopupProc, CS_SIZEREDRAW, 0);
  // The keyboard stays with the window that opened the menu; the menu takes its keys first.
  InputHooks hooks;
  // A key whose down the menu took has its up taken too, though the menu closed meanwhile.
  hooks.preTranslate = [taken = std::make_shared<std::set<USHORT>>()](HWND, MPARAM mp1,
                                                                      MPARAM mp2) {
    const USHORT key = SHORT2FROMMP(mp2) ? SHORT2FROMMP(mp2) : SHORT1FROMMP(mp2);
    if (SHORT1FROMMP(mp1) & KC_KEYUP) return taken->erase(key) > 0;
    HWND open = OpenPopup();
    if (!open) return false;
    taken->insert(key);
    Wm().Send(open, WM_CHAR, mp1, mp2);
    return true;
  };
  Wm().SetInputHooks("popup-menu", std::move(hooks));

  const int cxEm = os2::gpi::DefaultFont().cxEm;
  RECTL desk{};
  WinQueryWindowRect(HWND_DESKTOP, &desk);
  std::vector<PopupItem> items;
  int widest = 0, widestLeft = 0, widestRight = 0;
  for (USHORT i = 0; i < cItems; ++i) {
    PopupItem item;
    item.id = pItems[i].id;
    item.disabled = (pItems[i].afAttribute & MIA_DISABLED) != 0;
    if (pItems[i].pszText) item.text = pItems[i].pszText;
    const size_t tab = item.text.find('\t');
    std::string left = item.text.substr(0, std::min(tab, item.text.size()));
    if (fs & PU_MNEMONIC) std::erase(left, '~');
    widestLeft =
        std::max(widestLeft, os2::gpi::TextWidth(left.c_str(), static_cast<int>(left.size())));
    if (tab != std::string::npos)
      widestRight =
          std::max(widestRight, os2::gpi::TextWidth(item.text.c_str() + tab + 1,
                                                    static_cast<int>(item.text.size() - tab - 1)));
    items.push_back(std::move(item));
  }
  // Wider than the screen (a name of 255 bytes): the text before the tab gives up its middle.
  const int gap = widestRight > 0 ? 3 * cxEm + widestRight : 0;
  const int room = desk.xRight - 2 - 2 * cxEm;
  if (widestLeft + gap > room) {
    widestLeft = 0;
    for (PopupItem& item : items) {
      const size_t tab = item.text.find('\t');
      std::string left = os2::gpi::FitText(
          item.text.substr(0, tab), std::max(0, tab == std::string::npos ? room : room - gap));
      if (tab != std::string::npos) left += item.text.substr(tab);
      item.text = std::move(left);
      const size_t cchLeft = std::min(item.text.find('\t'), item.text.size());
      widestLeft =
          std::max(widestLeft, os2::gpi::TextWidth(item.text.c_str(), static_cast<int>(cchLeft)));
    }
  }
  widest = std::min(widestLeft + gap, std::max(room, 0));
  LONG cx = std::min<LONG>(1 + cxEm + widest + cxEm + 1, desk.xRight);
  LONG cy = 2 + static_cast<LONG>(items.size()) * ItemHeight();
  // Items past the screen's height are not shown.
  while (cy > desk.yTop && items.size() > 1) {
    items.pop_back();
    cy -= ItemHeight();
  }

  POINTL pt{x, y};
  WinMapWindowPoints(hwndParent, HWND_DESKTOP, &pt, 1);
  // Below and right of the point, kept on the screen: flipped above or left where it would not fit.
  LONG xLeft = pt.x + 1;
  if (xLeft + cx > desk.xRight) xLeft = std::max<LONG>(0, pt.x - cx);
  LONG yBottom = pt.y - cy;
  if (yBottom < 0)
    yBottom = (pt.y + 1 + cy <= desk.yTop) ? pt.y + 1 : std::max<LONG>(0, desk.yTop - cy);

  HWND hwnd = WinCreateWindow(HWND_DESKTOP, kPopupClass, "", WS_POPUP | WS_SAVEBITS, 0, 0, 0, 0,
                              hwndOwner, HWND_TOP, 0, nullptr, nullptr);
  PopupState* st = StateOf(hwnd);
  if (!st) return FALSE;
  st->items = std::move(items);
  st->owner = hwndOwner;
  st->mnemonics = (fs & PU_MNEMONIC) != 0;
  st->ptOpen = POINTL{pt.x - xLeft, pt.y - yBottom};
  WinSetWindowPos(hwnd, HWND_TOP, static_cast<SHORT>(xLeft), static_cast<SHORT>(yBottom),
                  static_cast<SHORT>(cx), static_cast<SHORT>(cy), SWP_MOVE | SWP_SIZE | SWP_SHOW);
  Wm().SetCapture(hwnd);
  return TRUE;
}
