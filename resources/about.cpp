// Dialog 302, the About box, and its dialog procedure.
#include "resources.h"

static const DLGITEMDEF adiAbout[] = {
    {WC_FRAME, "", FS_DLGBORDER | WS_SAVEBITS | WS_CLIPSIBLINGS, 20, 0, 160, 88, 0, FCF_DLGBORDER},
    {WC_STATIC, " Orbisect 1.00", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER, 4, 71, 152, 8,
     0xFFFF, 0},
    {WC_STATIC, "#301", WS_VISIBLE | SS_ICON, 17, 65, 0, 0, 0xFFFF, 0},
    {WC_STATIC, "a small disk-usage viewer", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER, 4, 51,
     152, 8, 0xFFFF, 0},
    {WC_STATIC, "for Linux desktops", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT, 48, 41, 90, 8,
     0xFFFF, 0},
    {WC_STATIC, "one pie per drive", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT, 48, 30, 90, 8,
     0xFFFF, 0},
    {WC_STATIC, "reads, never writes", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT, 48, 20, 90, 8,
     0xFFFF, 0},
    {WC_BUTTON, "OK", WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 65, 2, 32,
     14, DID_OK, 0},
};

extern const DLGDEF dlgAbout;
const DLGDEF dlgAbout = {adiAbout, sizeof(adiAbout) / sizeof(adiAbout[0])};

MRESULT EXPENTRY ABOUTDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND && (SHORT1FROMMP(mp1) == DID_OK || SHORT1FROMMP(mp1) == DID_CANCEL)) {
    WinDismissDlg(hwnd, TRUE);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
