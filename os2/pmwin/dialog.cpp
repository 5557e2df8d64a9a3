// Dialogs: built from a template in dialog units, run modally with the owner's frame disabled.
// They do: WM_INITDLG with the first tab stop, Tab and Shift+Tab over the tab stops, Enter for
// the focused or default button, Escape and the desktop's close as DID_CANCEL, WinDismissDlg's
// result. They do not: modeless dialogs (WinLoadDlg), arrow keys within a group, mnemonics of
// items, WinSendDlgItemMsg and the other item calls, or dialog templates in resource bytes.
// A dialog is a WC_FRAME whose procedure is the dialog procedure; WinDefDlgProc hands what the
// dialog does not handle to the frame. Its modal record is the frame's control state, so
// WinDismissDlg and QueryActiveModal need nothing outside the window table.
#include <algorithm>
#include <string>
#include <vector>

#include "../api/os2.h"
#include "../host/host.h"
#include "controls.h"
#include "scan_watch.h"
#include "wm_internal.h"

#define DID_ERROR 0xFFFF

namespace os2::win {

namespace {

struct DialogState : ControlState {
  bool running = false;
  bool dismissed = false;
  USHORT result = DID_ERROR;
  int depth = 0;  // nesting of modal loops when this one started
};

HWND TopFrameOf(HWND hwnd) {
  Window* top = Wm().TopLevelOf(hwnd);
  return top ? top->hwnd : NULLHANDLE;
}

bool IsButton(HWND hwnd) {
  Window* w = Wm().Find(hwnd);
  return w != nullptr && IsClass(*w, WC_BUTTON);
}

// Children of the dialog in creation order (z-order is topmost first; items go to the bottom).
std::vector<HWND> Items(HWND hwndDlg) {
  std::vector<HWND> items;
  for (HWND h = WinQueryWindow(hwndDlg, QW_TOP, FALSE); h; h = WinQueryWindow(h, QW_NEXT, FALSE))
    items.push_back(h);
  return items;
}

HWND DefaultButton(HWND hwndDlg) {
  for (HWND h : Items(hwndDlg))
    if (IsButton(h) && (WinQueryWindowULong(h, QWL_STYLE) & BS_DEFAULT)) return h;
  return NULLHANDLE;
}

bool CanFocus(HWND h) {
  const ULONG style = WinQueryWindowULong(h, QWL_STYLE);
  return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

HWND FirstTabStop(HWND hwndDlg) {
  for (HWND h : Items(hwndDlg))
    if (CanFocus(h)) return h;
  return NULLHANDLE;
}

// Tab and Shift+Tab walk the tab stops, as a dialog user expects.
void MoveFocus(HWND hwndDlg, bool back) {
  std::vector<HWND> stops;
  for (HWND h : Items(hwndDlg))
    if (CanFocus(h)) stops.push_back(h);
  if (stops.empty()) return;
  const HWND focus = WinQueryFocus(HWND_DESKTOP, FALSE);
  size_t at = stops.size();
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i] == focus) at = i;
  size_t next = 0;
  if (at == stops.size())
    next = back ? stops.size() - 1 : 0;
  else
    next = back ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
  WinSetFocus(HWND_DESKTOP, stops[next]);
}

int RunningDepth() {
  int depth = 0;
  for (HWND h : Wm().Desktop().children)
    if (DialogState* st = StateOf<DialogState>(h); st && st->running)
      depth = std::max(depth, st->depth);
  return depth;
}

}  // namespace

HWND CreateDialogFrame(HWND hwndOwner, PFNWP pfnDlgProc, PCSZ pszTitle, ULONG flCreateFlags, int x,
                       int y, int cx, int cy) {
  ULONG fcf = flCreateFlags | FCF_DLGBORDER;
  const HWND dlg = WinCreateWindow(
      HWND_DESKTOP, WC_FRAME, pszTitle ? pszTitle : "",
      FS_DLGBORDER | WS_SAVEBITS | WS_CLIPSIBLINGS, static_cast<SHORT>(x), static_cast<SHORT>(y),
      static_cast<SHORT>(cx), static_cast<SHORT>(cy), hwndOwner, HWND_TOP, 0, &fcf, nullptr);
  if (!dlg) return NULLHANDLE;
  Window* w = Wm().Find(dlg);
  if (w == nullptr) return NULLHANDLE;
  w->pfn = pfnDlgProc ? pfnDlgProc : WinDefDlgProc;
  w->control = std::make_unique<DialogState>();
  return dlg;
}

USHORT RunModalDialog(HWND hwndDlg, HWND hwndOwner, HWND hwndFocus, bool fApplicationModal) {
  DialogState* st = StateOf<DialogState>(hwndDlg);
  if (st == nullptr) return DID_ERROR;
  // The box answers a scan, if one ran: busy no more.
  Wm().watcher().EndSession();
  const HWND previousFocus = WinQueryFocus(HWND_DESKTOP, FALSE);
  const HWND ownerFrame = (hwndOwner && hwndOwner != HWND_DESKTOP) ? TopFrameOf(hwndOwner) : 0;
  // The owner's frame, or for an application-modal box every window of the program, takes no
  // input until the box is answered; what was disabled already stays so afterwards.
  std::vector<HWND> disabled;
  if (fApplicationModal) {
    for (HWND h = WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE); h;
         h = WinQueryWindow(h, QW_NEXT, FALSE))
      if (h != hwndDlg && WinIsWindowEnabled(h)) disabled.push_back(h);
  } else if (ownerFrame && WinIsWindowEnabled(ownerFrame)) {
    disabled.push_back(ownerFrame);
  }
  for (HWND h : disabled) WinEnableWindow(h, FALSE);
  st->depth = RunningDepth() + 1;
  st->running = true;

  bool quit = false;
  Wm().BeginModal(hwndDlg);
  if (!st->dismissed) {
    WinShowWindow(hwndDlg, TRUE);
    WinSetFocus(HWND_DESKTOP, hwndFocus ? hwndFocus : hwndDlg);
    const HAB hab = Wm().hab();
    QMSG qmsg{};
    // The record is looked up again each time round: the dialog may be destroyed from within.
    while ((st = StateOf<DialogState>(hwndDlg)) != nullptr && !st->dismissed) {
      if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        quit = true;
        break;
      }
      WinDispatchMsg(hab, &qmsg);
    }
  }
  st = StateOf<DialogState>(hwndDlg);
  const USHORT result = (st && st->dismissed) ? st->result : DID_ERROR;
  if (st) st->running = false;
  Wm().EndModal(hwndDlg);
  WinDestroyWindow(hwndDlg);
  for (HWND h : disabled)
    if (WinIsWindow(Wm().hab(), h)) WinEnableWindow(h, TRUE);
  if (previousFocus && WinIsWindow(Wm().hab(), previousFocus))
    WinSetFocus(HWND_DESKTOP, previousFocus);
  else if (ownerFrame && WinIsWindow(Wm().hab(), ownerFrame))
    WinSetFocus(HWND_DESKTOP, ownerFrame);
  // A quit that ended this loop must still end the loops around it; an exhausted test host
  // already answers every loop with a quit of its own.
  if (quit) {
    host::Host* h = Platform::Get().host();
    if (h == nullptr || !h->Exhausted()) WinPostMsg(NULLHANDLE, WM_QUIT, MPVOID, MPVOID);
  }
  return result;
}

bool IsDialogFrame(HWND hwndTop) { return StateOf<DialogState>(hwndTop) != nullptr; }

HWND QueryActiveModal() {
  HWND best = NULLHANDLE;
  int depth = 0;
  for (HWND h : Wm().Desktop().children) {
    DialogState* st = StateOf<DialogState>(h);
    if (st && st->running && !st->dismissed && st->depth > depth) {
      best = h;
      depth = st->depth;
    }
  }
  return best;
}

}  // namespace os2::win

using namespace os2::win;

USHORT WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg,
                 PVOID pCreateParams) {
  const auto* def = static_cast<const DLGDEF*>(WinQueryResourceDef(hmod, RT_DIALOG, idDlg));
  if (def == nullptr || def->aItems == nullptr || def->cItems == 0) return DID_ERROR;
  const os2::gpi::FontInfo font = os2::gpi::DefaultFont();
  // Dialog units: a quarter of the average character width, an eighth of the character height.
  auto px = [&](int du) { return du * font.cxAverage / 4; };
  auto py = [&](int du) { return du * font.cyCell() / 8; };

  const DLGITEMDEF& frame = def->aItems[0];
  POINTL origin{0, 0};
  if (hwndParent && hwndParent != HWND_DESKTOP && WinIsWindow(Wm().hab(), hwndParent))
    WinMapWindowPoints(hwndParent, HWND_DESKTOP, &origin, 1);
  const HWND dlg =
      CreateDialogFrame(hwndOwner, pfnDlgProc, frame.pszText, frame.flCreateFlags,
                        origin.x + px(frame.x), origin.y + py(frame.y), px(frame.cx), py(frame.cy));
  if (!dlg) return DID_ERROR;
  if (frame.id != 0) WinSetWindowUShort(dlg, QWS_ID, frame.id);
  // The template measures the content; a desktop's title bar and border come round it.
  os2::host::Insets in{};
  if (Window* w = Wm().Find(dlg)) in = Wm().InsetsOf(*w);
  if (in.left || in.right || in.top || in.bottom)
    WinSetWindowPos(dlg, NULLHANDLE, 0, 0, static_cast<SHORT>(px(frame.cx) + in.left + in.right),
                    static_cast<SHORT>(py(frame.cy) + in.top + in.bottom), SWP_SIZE);

  for (USHORT i = 1; i < def->cItems; ++i) {
    const DLGITEMDEF& item = def->aItems[i];
    WinCreateWindow(dlg, item.pszClass, item.pszText ? item.pszText : "", item.flStyle,
                    static_cast<SHORT>(in.left + px(item.x)),
                    static_cast<SHORT>(in.bottom + py(item.y)), static_cast<SHORT>(px(item.cx)),
                    static_cast<SHORT>(py(item.cy)), dlg, HWND_BOTTOM, item.id, nullptr, nullptr);
  }

  HWND focus = FirstTabStop(dlg);
  if (!focus) focus = DefaultButton(dlg);
  // TRUE from WM_INITDLG: the procedure placed the focus itself.
  const bool placed = WinSendMsg(dlg, WM_INITDLG, MPFROMHWND(focus), MPFROMP(pCreateParams)) != 0;
  if (!WinIsWindow(Wm().hab(), dlg)) return DID_ERROR;
  if (placed) {
    const HWND now = WinQueryFocus(HWND_DESKTOP, FALSE);
    focus = (now && TopFrameOf(now) == dlg) ? now : NULLHANDLE;
  }
  return RunModalDialog(dlg, hwndOwner, focus, false);
}

BOOL WinDismissDlg(HWND hwndDlg, USHORT usResult) {
  DialogState* st = StateOf<DialogState>(hwndDlg);
  if (st == nullptr) return FALSE;
  st->dismissed = true;
  st->result = usResult;
  WinShowWindow(hwndDlg, FALSE);
  return TRUE;
}

MRESULT WinDefDlgProc(HWND hwndDlg, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CHAR: {
      // Keys stop at the dialog: what it does not use must not reach its owner's window.
      const USHORT fs = SHORT1FROMMP(mp1);
      if (fs & KC_KEYUP) return TRUE;
      const USHORT vk = SHORT2FROMMP(mp2);
      if (vk == VK_NEWLINE || vk == VK_ENTER) {
        const HWND focus = WinQueryFocus(HWND_DESKTOP, FALSE);
        HWND button = (IsButton(focus) && TopFrameOf(focus) == hwndDlg) ? focus : NULLHANDLE;
        if (!button) button = DefaultButton(hwndDlg);
        const USHORT id = button ? WinQueryWindowUShort(button, QWS_ID) : DID_OK;
        WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        return TRUE;
      }
      if (vk == VK_ESC) {
        WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return TRUE;
      }
      if (vk == VK_TAB) {
        MoveFocus(hwndDlg, (fs & KC_SHIFT) != 0);
        return TRUE;
      }
      return FALSE;
    }
    case WM_COMMAND:
      return 0;
    case WM_CLOSE:
      // A close from the desktop is a cancel; it must never become the program's quit.
      WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return 0;
    case WM_INITDLG:
      return FALSE;
    default:
      break;
  }
  if (Window* w = Wm().Find(hwndDlg); w && w->cls && w->cls->pfn)
    return w->cls->pfn(hwndDlg, msg, mp1, mp2);
  return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
}
