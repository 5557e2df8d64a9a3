// The message box: a titled dialog frame centred on the desktop with an optional exclamation
// icon, the text (one line per newline) and one OK button, run modally like any dialog.
// It does: MB_OK with MB_ICONEXCLAMATION or no icon, application-modal, answering MBID_OK to
// the button, Enter, Escape or the desktop's close. It does not: the other buttons (Cancel,
// Yes/No, Retry...) or icons, MB_HELP, system-modal boxes, or word wrapping of long lines.
#include <algorithm>
#include <string>
#include <vector>

#include "../api/os2.h"
#include "../host/host.h"
#include "controls.h"
#include "wm_internal.h"

namespace os2::win {

namespace {

constexpr PCSZ kTextClass = "#msgbox-text";
constexpr PCSZ kIconClass = "#msgbox-exclamation";
constexpr int kIconSize = 32;

// Splits at each newline and drops one carriage return before it, so "a\r\nb" gives "a" and "b".
// The result is never empty: empty text gives one empty line, and a closing newline adds an empty
// last line, so the box keeps room for at least one line of text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Splits the window's own text with the same Lines() that WinMessageBox measured with, so the
// lines drawn match the height the window was given.
MRESULT EXPENTRY TextProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg != WM_PAINT) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  RECTL paint{};
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &paint);
  if (!hps) return 0;
  GpiErase(hps);
  RECTL rc{};
  WinQueryWindowRect(hwnd, &rc);
  std::string text;
  if (Window* w = Wm().Find(hwnd)) text = w->text;
  const int cy = gpi::DefaultFont().cyCell();
  // The y axis points up, so the first line hangs from the top edge and each later one sits a cell
  // lower.
  LONG yTop = rc.yTop;
  for (const std::string& line : Lines(text)) {
    RECTL cell{rc.xLeft, yTop - cy, rc.xRight, yTop};
    // The count is passed as a SHORT; a length above 0x7FFF would turn negative without the cap.
    WinDrawText(hps, static_cast<SHORT>(std::min<size_t>(line.size(), 0x7FFF)), line.c_str(), &cell,
                CLR_BLACK, CLR_WHITE, DT_LEFT | DT_TOP);
    yTop -= cy;
  }
  WinEndPaint(hps);
  return 0;
}

// A yellow warning triangle, black-edged, with a black exclamation mark.
MRESULT EXPENTRY IconProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg != WM_PAINT) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  RECTL paint{};
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &paint);
  if (!hps) return 0;
  GpiErase(hps);
  // The last two corners are neighbours, which gives a blunt tip two pels wide, centred in the
  // 32-pel icon.
  POINTL corners[4] = {{1, 1}, {30, 1}, {16, 30}, {15, 30}};
  GpiSetColor(hps, CLR_YELLOW);
  // The fill leaves out its boundary because the edge is drawn afterwards in black, over the
  // yellow.
  GpiBeginArea(hps, BA_NOBOUNDARY);
  GpiMove(hps, &corners[0]);
  for (int i = 1; i < 4; ++i) GpiLine(hps, &corners[i]);
  GpiEndArea(hps);
  GpiSetColor(hps, CLR_BLACK);
  // Starting at the last corner lets the loop through all four close the outline.
  GpiMove(hps, &corners[3]);
  for (POINTL& p : corners) GpiLine(hps, &p);
  POINTL bar1{14, 11}, bar2{17, 23}, dot1{14, 5}, dot2{17, 8};
  GpiMove(hps, &bar1);
  GpiBox(hps, DRO_FILL, &bar2, 0, 0);
  GpiMove(hps, &dot1);
  GpiBox(hps, DRO_FILL, &dot2, 0, 0);
  WinEndPaint(hps);
  return 0;
}

MRESULT EXPENTRY MsgBoxProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND) {
    const USHORT id = SHORT1FROMMP(mp1);
    // DID_CANCEL is answered as MBID_OK too, since the box has only one answer to give. Other
    // commands are swallowed by the return below.
    if (id == MBID_OK || id == DID_CANCEL) WinDismissDlg(hwnd, MBID_OK);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

}  // namespace

}  // namespace os2::win

using namespace os2::win;

USHORT WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption,
                     USHORT idWindow, USHORT flStyle) {
  (void)hwndParent;  // always centred on the desktop
  // Without a host the call fails here, before any class or window is made.
  if (os2::Platform::Get().host() == nullptr) return MBID_ERROR;
  RegisterSystemClass(kTextClass, TextProc, 0, 0);
  RegisterSystemClass(kIconClass, IconProc, 0, 0);

  const std::string text = pszText ? pszText : "";
  const os2::gpi::FontInfo font = os2::gpi::DefaultFont();
  const int margin = 2 * font.cxEm;
  int textCx = 0;
  const std::vector<std::string> lines = Lines(text);
  for (const std::string& line : lines)
    textCx = std::max(textCx, os2::gpi::TextWidth(line.c_str(), static_cast<int>(line.size())));
  const int textCy = static_cast<int>(lines.size()) * font.cyCell();
  const bool icon = (flStyle & MB_ICONEXCLAMATION) != 0;
  const int iconCx = icon ? kIconSize + margin : 0;
  // The taller of text and icon sets the body height. With cxEm 8, cyCell 16, two lines and an
  // icon, the margin is 16, the body max(32, 32) = 32 and the button 28, so cy below is 16 + 28 +
  // 16 + 32 + 16 = 108.
  const int bodyCy = std::max(textCy, icon ? kIconSize : 0);
  const int buttonCx = std::max(8 * font.cxEm, os2::gpi::TextWidth("OK", 2) + 4 * font.cxEm);
  const int buttonCy = font.cyCell() * 7 / 4;

  // A short text must still leave room for the button and its margins.
  const int cx = std::max(margin + iconCx + textCx + margin, buttonCx + 2 * margin);
  const int cy = margin + buttonCy + margin + bodyCy + margin;

  // The frame is created with the bare content size because its insets can only be asked of an
  // existing window; the real size and place follow below.
  const HWND dlg = CreateDialogFrame(hwndOwner, MsgBoxProc, pszCaption ? pszCaption : "",
                                     FCF_TITLEBAR | FCF_DLGBORDER, 0, 0, cx, cy);
  if (!dlg) return MBID_ERROR;
  if (idWindow) WinSetWindowUShort(dlg, QWS_ID, idWindow);
  // The frame's rectangle holds the desktop's decoration (the title bar) around our content.
  os2::host::Insets in{};
  if (Window* w = Wm().Find(dlg)) in = Wm().InsetsOf(*w);
  const int frameCx = cx + in.left + in.right;
  const int frameCy = cy + in.top + in.bottom;
  RECTL desk{};
  WinQueryWindowRect(HWND_DESKTOP, &desk);
  // A frame larger than the desktop would get a negative origin; the clamp starts it at 0 instead.
  WinSetWindowPos(dlg, HWND_TOP, static_cast<SHORT>(std::max<LONG>(0, (desk.xRight - frameCx) / 2)),
                  static_cast<SHORT>(std::max<LONG>(0, (desk.yTop - frameCy) / 2)),
                  static_cast<SHORT>(frameCx), static_cast<SHORT>(frameCy), SWP_MOVE | SWP_SIZE);

  // Children are placed by their lower-left corner in the frame's coordinates, so the insets are
  // added and each height is taken off bodyTop. Icon and text therefore align at their tops,
  // whichever is shorter.
  const int bodyTop = in.bottom + cy - margin;
  if (icon)
    WinCreateWindow(dlg, kIconClass, "", WS_VISIBLE, static_cast<SHORT>(in.left + margin),
                    static_cast<SHORT>(bodyTop - kIconSize), kIconSize, kIconSize, dlg, HWND_BOTTOM,
                    MSGBOX_ID_ICON, nullptr, nullptr);
  WinCreateWindow(dlg, kTextClass, text.c_str(), WS_VISIBLE,
                  static_cast<SHORT>(in.left + margin + iconCx),
                  static_cast<SHORT>(bodyTop - textCy), static_cast<SHORT>(textCx),
                  static_cast<SHORT>(textCy), dlg, HWND_BOTTOM, MSGBOX_ID_TEXT, nullptr, nullptr);
  // Carrying MBID_OK as its window id makes a press arrive in MsgBoxProc as the command that
  // dismisses the dialog.
  const HWND ok = WinCreateWindow(
      dlg, WC_BUTTON, "OK", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT,
      static_cast<SHORT>(in.left + (cx - buttonCx) / 2), static_cast<SHORT>(in.bottom + margin),
      static_cast<SHORT>(buttonCx), static_cast<SHORT>(buttonCy), dlg, HWND_BOTTOM, MBID_OK,
      nullptr, nullptr);
  return RunModalDialog(dlg, hwndOwner, ok, true);
}
