// The pie window's procedure: the drive scanned when it opens, then its painting, sizing, buttons,
// keys and menus.
#include <cstring>

#include "../table/allocation.h"
#include "../table/table.h"
#include "../table/tree_sizes.h"
#include "help.h"
#include "pie.h"
#include "reach.h"
#include "slice_menus.h"

// 0 when the window shows no drive it could index: its messages then leave the table alone.
static USHORT QueryDrive(HWND hwnd) {
  USHORT usDrive = WinQueryWindowUShort(WinQueryWindow(hwnd, QW_PARENT, FALSE), 0);
  return (usDrive >= DRIVE_C && usDrive <= DRIVE_Z) ? usDrive : 0;
}

static MRESULT CreatePie(HWND hwnd) {
  CHAR szTitle[CCHPATHMAX];

  // The drive's letter comes with the title the frame was created with.
  HWND hwndFrame = WinQueryWindow(hwnd, QW_PARENT, FALSE);
  szTitle[0] = '\0';
  WinQueryWindowText(hwndFrame, CCHPATHMAX, szTitle);

  SHORT sDrive = DRIVE_OF_LETTER((signed char)szTitle[0]);
  USHORT usDrive = (sDrive >= DRIVE_C && sDrive <= DRIVE_Z) ? (USHORT)sDrive : 0;

  // Kept with the frame, so that every later message knows its drive; 0 for none.
  WinSetWindowUShort(hwndFrame, 0, usDrive);
  if (usDrive == 0) goto failed;
  {
    DRIVEINFO* pdrv = &adrv[usDrive];

    // A scan file's drive still being read has no figures yet: they come once it is read.
    if (pdrv->fNotResponding) WaitForDriveRead(usDrive);

    // Listed before its figures came: the main window asks for them again, and for the drive
    // selected the kernel waits for them, as for the rest of the scan.
    if ((ULONGLONG)pdrv->cSectorUnit * pdrv->cbSector == 0 && pdrv->fNotResponding &&
        DosSelectDisk(usDrive) == NO_ERROR)
      WinSendMsg(WinQueryWindow(pdrv->hwndDrive, QW_OWNER, FALSE), WM_FSINFOREADY,
                 MPFROMLONG((ULONG)1 << usDrive), 0);
    if (!ScanDrive(usDrive, &pdrv->pnodeRoot)) goto failed;
    pdrv->pnodeCurrent = pdrv->pnodeRoot;
    NoteTreeScanned(usDrive, cbUnit);
    NoteTreeTotal(usDrive, pdrv->pnodeRoot->cUnits);

    CreateLegend(hwnd, pdrv->pnodeRoot, usDrive);
  }

  return 0;

failed:
  // The box's loop lets the drive's button open a new window for the drive meanwhile, so this
  // one lets go of the drive first: its destruction must not free the new one's tree.
  if (usDrive != 0) {
    FreeDirTree(adrv[usDrive].pnodeRoot);
    adrv[usDrive].pnodeRoot = nullptr;
    adrv[usDrive].pnodeCurrent = nullptr;
    WinSetWindowUShort(hwndFrame, 0, 0);
  }
  // A scan the user stopped is no error: the window goes as if the drive had not been chosen;
  // a failure the platform told of already needs no second box.
  if (usLastRc != ERROR_INTERRUPT && usLastRc != ERROR_REPORTED)
    WinMessageBox(HWND_DESKTOP, hwnd, "error while scanning!", "Error", 0,
                  MB_OK | MB_ICONEXCLAMATION);
  WinSendMsg(hwnd, WM_CLOSE, 0, 0);
  return 0;
}

static void DestroyPie(HWND hwnd) {
  USHORT usDrive = QueryDrive(hwnd);

  if (usDrive == 0) return;
  DestroyLegend(usDrive);
  adrv[usDrive].hwndPieFrame = NULLHANDLE;
  FreeDirTree(adrv[usDrive].pnodeRoot);
  // Left pointing at freed nodes they would be a trap; the next window sets them anew.
  adrv[usDrive].pnodeRoot = nullptr;
  adrv[usDrive].pnodeCurrent = nullptr;
}

static void SizePie(HWND hwnd) {
  USHORT usDrive = QueryDrive(hwnd);
  HPS hps = WinGetPS(hwnd);
  PIEGEOM geom;

  if (usDrive != 0) {
    ComputePieGeometry(hwnd, hps, usDrive, &geom);
    // Only a window whose scan succeeded has a legend; a size can come while the error
    // box of a failed one is up.
    if (adrv[usDrive].fLegend) PlaceLegend(usDrive, &geom);
  }
  WinReleasePS(hps);
}

static void PaintPie(HWND hwnd) {
  USHORT usDrive = QueryDrive(hwnd);
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
  PIEGEOM geom;

  if (usDrive != 0) {
    ComputePieGeometry(hwnd, hps, usDrive, &geom);
    if (adrv[usDrive].fLegend) {
      DrawPie(hps, usDrive, adrv[usDrive].pnodeCurrent, &geom);
      DrawLeaderLines(hps, usDrive, adrv[usDrive].pnodeCurrent, &geom);
    }
  } else {
    GpiErase(hps);
  }
  WinEndPaint(hps);
}

// Menu choices, and legend buttons pressed; any other command is the default procedure's.
static MRESULT PieCommand(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  USHORT usDrive = QueryDrive(hwnd);
  USHORT id = SHORT1FROMMP(mp1);

  if (SHORT1FROMMP(mp2) == CMDSRC_MENU && usDrive != 0) {
    if (!PieContextCommand(hwnd, usDrive, id)) PieMenuCommand(hwnd, usDrive, id);
    return 0;
  }
  // A button pressed from the keyboard goes where a click goes: a keyboard user has no
  // other way into a directory.
  if (SHORT1FROMMP(mp2) != CMDSRC_PUSHBUTTON || usDrive == 0)
    return WinDefWindowProc(hwnd, WM_COMMAND, mp1, mp2);
  if (!adrv[usDrive].fLegend) return 0;
  if ((USHORT)(adrv[usDrive].cLegend - id - 1) == 0)
    AscendToParent(hwnd, usDrive);
  else
    DescendToChild(hwnd, usDrive, id);
  return 0;
}

MRESULT EXPENTRY POPUPWNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  USHORT usDrive;

  switch (msg) {
    case WM_CREATE:
      return CreatePie(hwnd);

    case WM_DESTROY:
      DestroyPie(hwnd);
      return 0;

    case WM_SIZE:
      SizePie(hwnd);
      return 0;

    case WM_COMMAND:
      return PieCommand(hwnd, mp1, mp2);

    case WM_PAINT:
      PaintPie(hwnd);
      return 0;

    case WM_BUTTON1DOWN:
      usDrive = QueryDrive(hwnd);
      if (usDrive != 0)
        PieButtonDown(hwnd, usDrive, (SHORT)SHORT1FROMMP(mp1), (SHORT)SHORT2FROMMP(mp1));
      return 0;

    case WM_CHAR:
      usDrive = QueryDrive(hwnd);
      if (usDrive != 0 && PieKey(hwnd, usDrive, mp1, mp2)) return 0;
      return WinDefWindowProc(hwnd, msg, mp1, mp2);

    case WM_CONTEXTMENU:
      usDrive = QueryDrive(hwnd);
      if (usDrive != 0)
        PieContextMenu(hwnd, usDrive, (HWND)mp2, (SHORT)SHORT1FROMMP(mp1),
                       (SHORT)SHORT2FROMMP(mp1));
      return 0;

    case WM_QUERYHELPTEXT:
      usDrive = QueryDrive(hwnd);
      return (usDrive != 0) ? (MRESULT)PieHelpText(hwnd, usDrive, (PHELPQUERY)mp1) : FALSE;

    case WM_CLOSE:
      WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT, FALSE));
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
