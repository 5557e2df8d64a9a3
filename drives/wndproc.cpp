// The main client's window procedure: creation, menu commands, drive buttons and drive letters.
#include <cstring>

#include "../pie/pie.h"
#include "../resources/resources.h"
#include "drives.h"
#include "help.h"

USHORT fShowVolume = 1;
USHORT fShowBlock = 1;
USHORT fShowKb = 1;
USHORT fProportional = 1;
HWND hwndMenu;

ULONG flCreatePie = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON |
                    FCF_SHELLPOSITION | FCF_ICON;

static void SetCheck(USHORT id, USHORT fChecked) {
  WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
             MPFROM2SHORT(MIA_CHECKED, fChecked ? MIA_CHECKED : 0));
}

static void ToggleOption(HWND hwnd, USHORT id, USHORT* pfOption) {
  SetCheck(id, !*pfOption);
  *pfOption = *pfOption ? 0 : 1;
  LayoutHeaders();
  WinInvalidateRect(hwnd, NULL, TRUE);
}

static void OpenDrive(USHORT d) {
  HWND hwndFrame;

  if (adrv[d].hwndPieFrame == NULLHANDLE) {
    adrv[d].szPath[CCHROOT] = '\0';
    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE | WS_CLIPCHILDREN, &flCreatePie,
                                   "OrbisectPopup", adrv[d].szPath, 0, NULLHANDLE, ID_MAIN,
                                   &adrv[d].hwndPieClient);
    // A pie window whose scan failed has closed itself already; keeping its handle would block
    // the drive's button for good.
    if (WinIsWindow(NULLHANDLE, hwndFrame)) adrv[d].hwndPieFrame = hwndFrame;
  }
  WinSetFocus(HWND_DESKTOP, adrv[d].hwndPieFrame);
}

static void Rescan(HWND hwnd) {
  USHORT d;

  for (d = DRIVE_C; d <= DRIVE_Z; d++) {
    if (adrv[d].fPresent && adrv[d].hwndPieFrame != NULLHANDLE)
      WinPostMsg(adrv[d].hwndPieFrame, WM_CLOSE, MPVOID, MPVOID);
  }
  SurveyDrives();
  SizeMainFrame(hwnd, 0);
  LayoutHeaders();
  WinInvalidateRect(hwnd, NULL, TRUE);
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, DRIVE_C));
}

// The default font's cell is the measure of every row and column of the table.
static void CreateMainClient(HWND hwnd) {
  HPS hps;
  FONTMETRICS fm;

  hwndClient = hwnd;
  hwndMenu = WinWindowFromID(WinQueryWindow(hwnd, QW_PARENT, FALSE), FID_MENU);
  hps = WinGetPS(hwnd);
  memset(&fm, 0, sizeof(fm));
  // The length of the record we hand over, so the platform cannot write past it.
  GpiQueryFontMetrics(hps, (LONG)sizeof(fm), &fm);
  cxChar = (SHORT)LOUSHORT(fm.lEmInc);
  cyChar = (SHORT)LOUSHORT(fm.lMaxBaselineExt);
  WinReleasePS(hps);
  InitDriveTable();
  SurveyDrives();
  SizeMainFrame(hwnd, 1);
  LayoutHeaders();
}

// Proportional and Full Scale are one choice: the one chosen takes the check from the other.
static void ChooseScale(HWND hwnd, USHORT idChosen) {
  USHORT fNew = (idChosen == IDM_PROPORTIONAL) ? 1 : 0;

  if (fProportional == fNew) return;
  fProportional = fNew;
  SetCheck(idChosen, 1);
  SetCheck(fNew ? IDM_FULLSCALE : IDM_PROPORTIONAL, 0);
  WinInvalidateRect(hwnd, NULL, TRUE);
}

// What the pies show of each directory: the open ones show it again at once.
static void ToggleShown(USHORT id, USHORT* pfOption) {
  *pfOption = *pfOption ? 0 : 1;
  SetCheck(id, *pfOption);
  ShowSizesAgain();
}

// Menu items and drive buttons both come as commands.
static void CarryOutCommand(HWND hwnd, USHORT id) {
  switch (id) {
    case IDM_VOLUME:
      ToggleOption(hwnd, id, &fShowVolume);
      // The survey read no labels while the column was off: a drive found then would show
      // none until the next Rescan.
      if (fShowVolume) QueryMissingLabels();
      break;
    case IDM_BLOCK:
      ToggleOption(hwnd, id, &fShowBlock);
      break;
    case IDM_KB:
      ToggleOption(hwnd, id, &fShowKb);
      break;
    case IDM_RESCAN:
      Rescan(hwnd);
      break;
    case IDM_PROPORTIONAL:
    case IDM_FULLSCALE:
      ChooseScale(hwnd, id);
      break;
    case IDM_APPARENT:
      ToggleShown(id, &fApparent);
      break;
    case IDM_COUNTS:
      ToggleShown(id, &fCounts);
      break;
    case IDM_ABOUT:
      WinDlgBox(HWND_DESKTOP, hwnd, ABOUTDLGPROC, NULLHANDLE, IDD_ABOUT, NULL);
      break;
    default:
      if ((SHORT)id >= DRIVE_C && (SHORT)id <= DRIVE_Z) OpenDrive(id);
      break;
  }
}

static void TypeDriveLetter(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  UCHAR ch = CHAR1FROMMP(mp2);
  USHORT id;

  if (ch >= 'a' && ch <= 'z') ch = (UCHAR)(ch - 0x20);
  if ((signed char)ch < 'A' || (signed char)ch > 'Z') return;
  id = (USHORT)DRIVE_OF_LETTER(ch);
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, id));
  // The focused button takes the space bar as a click; its release reaches us through the
  // button's owner, so both halves of the key are imitated.
  if (!(CHAR1FROMMP(mp1) & KC_KEYUP))
    WinPostMsg(WinWindowFromID(hwnd, id), WM_CHAR, (MPARAM)0x39010007u, (MPARAM)0x00100020u);
  else
    WinPostMsg(WinWindowFromID(hwnd, id), WM_CHAR, (MPARAM)0x39010146u, (MPARAM)0x00103920u);
}

MRESULT EXPENTRY WNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  HPS hps;

  switch (msg) {
    case WM_CREATE:
      CreateMainClient(hwnd);
      return 0;

    case WM_SIZE:
      cxClient = (SHORT)SHORT1FROMMP(mp2);
      return 0;

    case WM_PAINT:
      hps = WinBeginPaint(hwnd, NULLHANDLE, NULL);
      PaintDriveTable(hps);
      WinEndPaint(hps);
      return 0;

    case WM_ERASEBACKGROUND:
      return 1;

    case WM_COMMAND:
      CarryOutCommand(hwnd, SHORT1FROMMP(mp1));
      return 0;

    case WM_FSINFOREADY:
      if (QueryLateFigures(LONGFROMMP(mp1))) {
        LayoutHeaders();
        WinInvalidateRect(hwnd, NULL, TRUE);
      }
      return 0;

    case WM_QUERYHELPTEXT:
      return (MRESULT)DriveHelpText((PHELPQUERY)mp1);

    case WM_DRIVESCHANGED:
      UpdateDriveTable(hwnd);
      return 0;

    case WM_CHAR:
      TypeDriveLetter(hwnd, mp1, mp2);
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
