// The right button's menu in a pie window and on the rows of its lists: the directory (or a
// list's file) under the pointer opened in the desktop's file manager, its path copied for
// pasting, the drive scanned again, and for a directory its lists and its exclusion from the
// drive's scans. None of it writes to the scanned file system.
#include <cstring>

#include "../table/table.h"
#include "lists.h"
#include "pie.h"
#include "reach.h"
#include "real_path.h"
#include "slice_menus.h"
#include "slices.h"
#include "subtree.h"

// Room for a host root, a drive path and a name below it: a path is never cut short here.
#define CCHMENUPATH (2 * CCHPATHMAX + 260)

// What the open menu acts on: the pie that opened it, the host path to copy and the directory to
// open (the same but for a file's row in a list), taken when the menu opened.
static USHORT usMenuDrive;
static CHAR szMenuPath[CCHMENUPATH];
static CHAR szMenuOpen[CCHMENUPATH];
// The directory the lists stand for (null on a file's row), its path as the pie's title gives
// it, and what the pie showed.
static PDIRNODE pnodeMenuDir;
static PDIRNODE pnodeMenuShown;
static CHAR szMenuDirPath[CCHPATHMAX];

// The directory of a legend slot or a list row: a child of the shown one at its path.
static void MenuOnChild(USHORT usDrive, PDIRNODE pnodeChild) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  size_t cchPath = strlen(pdrv->szPath);
  size_t cchName = strlen(pnodeChild->pszName);
  if (cchPath + cchName + 2 > CCHPATHMAX) return;
  memcpy(szMenuDirPath, pdrv->szPath, cchPath);
  memcpy(szMenuDirPath + cchPath, pnodeChild->pszName, cchName);
  szMenuDirPath[cchPath + cchName] = '\\';
  szMenuDirPath[cchPath + cchName + 1] = '\0';
  pnodeMenuDir = pnodeChild;
}

static void MenuOnSlot(USHORT usDrive, SHORT sSlot) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  if (sSlot >= 1 && sSlot <= (SHORT)pdrv->cLegend - 2) {
    PDIRNODE pnodeChild = pdrv->pnodeCurrent->pnodeChild;
    for (SHORT i = 1; i < sSlot && pnodeChild != nullptr; i++) pnodeChild = pnodeChild->pnodeNext;
    if (pnodeChild != nullptr) MenuOnChild(usDrive, pnodeChild);
  } else if (sSlot == (SHORT)pdrv->cLegend - 1) {
    pnodeMenuDir = ShownParent(usDrive, szMenuDirPath, sizeof(szMenuDirPath));
  } else {
    strcpy(szMenuDirPath, pdrv->szPath);
    pnodeMenuDir = pdrv->pnodeCurrent;
  }
}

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
  static MENUITEMDEF aItems[10];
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
  pnodeMenuDir = nullptr;
  if (fPie) {
    SlotPath(usDrive, sSlot, szMenuPath, sizeof(szMenuPath));
    strcpy(szMenuOpen, szMenuPath);
    MenuOnSlot(usDrive, sSlot);
  } else if (!ListRowPaths(hwndFrom, usDrive, szMenuPath, szMenuOpen, sizeof(szMenuPath))) {
    return;  // a row of a list that no longer stands for what the pie shows, or no row at all
  } else if (PDIRNODE pnodeRow = ListRowDir(hwndFrom, usDrive)) {
    MenuOnChild(usDrive, pnodeRow);
  }
  usMenuDrive = usDrive;
  pnodeMenuShown = pdrv->pnodeCurrent;

  USHORT c = 0;
  // Only a path of the host's own file system means anything to a file manager.
  aItems[c++] = {
      MIS_TEXT,   (USHORT)((szMenuOpen[0] == '/' && !IsScanFile(usDrive)) ? 0 : MIA_DISABLED),
      IDM_OPENFM, "~Open in file manager",
      nullptr,    0};
  aItems[c++] = {MIS_TEXT, 0, IDM_COPYPATH, "~Copy path", nullptr, 0};
  aItems[c++] = {MIS_TEXT, 0, IDM_REFRESH, "~Refresh", nullptr, 0};
  if (pnodeMenuDir != nullptr) {
    ULONG cRest = 0;
    if (pnodeMenuDir == pdrv->pnodeCurrent) FirstRestChild(usDrive, pnodeMenuDir, &cRest);
    aItems[c++] = {MIS_TEXT, 0, IDM_FILESOF, "~Files", nullptr, 0};
    if (cRest != 0) aItems[c++] = {MIS_TEXT, 0, IDM_SMALLER, "~Smaller directories", nullptr, 0};
    aItems[c++] = {MIS_TEXT, 0, IDM_LARGEST, "~Largest files below", nullptr, 0};
    aItems[c++] = {MIS_TEXT, 0, IDM_OLDEST, "Ol~dest files below", nullptr, 0};
    aItems[c++] = {MIS_TEXT, 0, IDM_TYPES, "File ~types below", nullptr, 0};
    // A drive is never left out of its own scan.
    aItems[c++] = {MIS_TEXT,    (USHORT)(pnodeMenuDir == pdrv->pnodeRoot ? MIA_DISABLED : 0),
                   IDM_EXCLUDE, "~Exclude",
                   nullptr,     0};
    if (pnodeMenuDir->cUnread != 0)
      aItems[c++] = {MIS_TEXT, 0, IDM_UNREAD, "~Unreadable directories", nullptr, 0};
  }
  WinPopupMenu(hwnd, hwnd, aItems, c, x, y, PU_MNEMONIC);
}

BOOL PieContextCommand(HWND hwnd, USHORT usDrive, USHORT id) {
  PCSZ apszArgs[] = {szMenuOpen, nullptr};
  if (id < IDM_OPENFM || id > IDM_UNREAD) return FALSE;
  if (usMenuDrive != usDrive) return TRUE;
  // The lists stand for a directory of the tree the menu was opened on.
  if (id >= IDM_FILESOF && (pnodeMenuDir == nullptr || !adrv[usDrive].fLegend ||
                            adrv[usDrive].pnodeCurrent != pnodeMenuShown))
    return TRUE;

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
    case IDM_FILESOF:
      OpenFilesListOf(hwnd, usDrive, pnodeMenuDir, szMenuDirPath);
      break;
    case IDM_SMALLER:
      OpenRestList(hwnd, usDrive);
      break;
    case IDM_LARGEST:
    case IDM_OLDEST:
      OpenSubtreeFiles(hwnd, usDrive, pnodeMenuDir, szMenuDirPath,
                       id == IDM_OLDEST ? SUBTREE_OLDEST : SUBTREE_LARGEST, nullptr);
      break;
    case IDM_TYPES:
      OpenTypesList(hwnd, usDrive, pnodeMenuDir, szMenuDirPath);
      break;
    case IDM_UNREAD:
      OpenUnreadList(hwnd, usDrive, pnodeMenuDir, szMenuDirPath);
      break;
    case IDM_EXCLUDE:
      if (DosExcludePath(usDrive, szMenuDirPath) != NO_ERROR)
        WinMessageBox(HWND_DESKTOP, hwnd, "   Cannot leave the directory out!", "Orbisect", 0,
                      MB_OK | MB_ICONEXCLAMATION);
      else
        RescanPie(hwnd, usDrive);
      break;
  }
  return TRUE;
}
