// The right button's menu in a pie window and on the rows of its lists: the directory (or a
// list's file) under the pointer opened in the desktop's file manager, its path copied for
// pasting, or the drive scanned again. None of it writes to the scanned file system.
#include <cstring>

#include "../table/table.h"
#include "lists.h"
#include "pie.h"
#include "reach.h"
#include "sizes.h"

// Room for a host root, a drive path and a name below it: a path is never cut short here.
#define CCHMENUPATH (2 * CCHPATHMAX + 260)

// What the open menu acts on: the pie that opened it, the host path to copy and the directory to
// open (the same but for a file's row in a list), taken when the menu opened.
static USHORT usMenuDrive;
static CHAR szMenuPath[CCHMENUPATH];
static CHAR szMenuOpen[CCHMENUPATH];

// The directory a legend slot stands for: its subdirectory, the one above for "CD ..", and the
// shown one for the files, the black slice and the background.
static void SlotPath(USHORT usDrive, SHORT sSlot, char* psz, size_t cch) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  PDIRNODE pnodeChild = nullptr;
  if (sSlot >= 1 && sSlot <= (SHORT)pdrv->cLegend - 2) {
    pnodeChild = pdrv->pnodeCurrent->pnodeChild;
    for (SHORT i = 1; i < sSlot && pnodeChild != nullptr; i++) pnodeChild = pnodeChild->pnodeNext;
  }
  RealPathOf(usDrive, pnodeChild, psz, cch);
  if (sSlot != (SHORT)pdrv->cLegend - 1 || strlen(pdrv->szPath) <= CCHROOT || psz[0] != '/') return;
  char* pszLast = strrchr(psz, '/');
  if (pszLast == psz)
    psz[1] = '\0';
  else if (pszLast != nullptr)
    *pszLast = '\0';
}

// A drive read from a scan file names paths of the machine and the time it was scanned on.
static BOOL IsScanFile(USHORT usDrive) {
  static FSROOT fsroot;  // 4 KiB and more: not on the stack
  return DosQFSInfo(usDrive, FSIL_ROOT, (PBYTE)&fsroot, sizeof(fsroot)) == NO_ERROR &&
         fsroot.fNamed == FSROOT_SCANFILE;
}

void PieContextMenu(HWND hwnd, USHORT usDrive, HWND hwndFrom, LONG x, LONG y) {
  static MENUITEMDEF aItems[] = {
      {MIS_TEXT, 0, IDM_OPENFM, "~Open in file manager", nullptr, 0},
      {MIS_TEXT, 0, IDM_COPYPATH, "~Copy path", nullptr, 0},
      {MIS_TEXT, 0, IDM_REFRESH, "~Refresh", nullptr, 0},
  };
  DRIVEINFO* pdrv = &adrv[usDrive];
  if (!pdrv->fLegend || pdrv->pnodeCurrent == nullptr) return;

  SHORT sSlot = SLICE_NONE;
  BOOL fPie = (hwndFrom == hwnd);
  if (fPie) sSlot = SliceAtClientPoint(hwnd, usDrive, x, y);
  for (USHORT i = 0; i < pdrv->cLegend; i++)
    if (pdrv->ahwndLegend[i] == hwndFrom) {
      sSlot = (SHORT)i;
      fPie = TRUE;
    }
  if (fPie) {
    SlotPath(usDrive, sSlot, szMenuPath, sizeof(szMenuPath));
    strcpy(szMenuOpen, szMenuPath);
  } else if (!ListRowPaths(hwndFrom, usDrive, szMenuPath, szMenuOpen, sizeof(szMenuPath))) {
    return;  // a row of a list that no longer stands for what the pie shows, or no row at all
  }
  usMenuDrive = usDrive;

  // Only a path of the host's own file system means anything to a file manager.
  aItems[0].afAttribute = (szMenuOpen[0] == '/' && !IsScanFile(usDrive)) ? 0 : MIA_DISABLED;
  WinPopupMenu(hwnd, hwnd, aItems, sizeof(aItems) / sizeof(aItems[0]), x, y, PU_MNEMONIC);
}

BOOL PieContextCommand(HWND hwnd, USHORT usDrive, USHORT id) {
  PCSZ apszArgs[] = {szMenuOpen, nullptr};
  if (id != IDM_OPENFM && id != IDM_COPYPATH && id != IDM_REFRESH) return FALSE;
  if (usMenuDrive != usDrive) return TRUE;

  switch (id) {
    case IDM_OPENFM:
      if (DosExecDetached("xdg-open", apszArgs) != NO_ERROR)
        WinMessageBox(HWND_DESKTOP, hwnd, "   Cannot start xdg-open!", "Orbisect", 0,
                      MB_OK | MB_ICONEXCLAMATION);
      break;
    case IDM_COPYPATH:
      if (!WinSetClipboardText(NULLHANDLE, szMenuPath))
        WinMessageBox(HWND_DESKTOP, hwnd, "   Cannot copy the path!", "Orbisect", 0,
                      MB_OK | MB_ICONEXCLAMATION);
      break;
    case IDM_REFRESH:
      RescanPie(hwnd, usDrive);
      break;
  }
  return TRUE;
}
