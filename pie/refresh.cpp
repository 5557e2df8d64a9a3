// A pie's drive scanned: the one start of a scan, at the opening and again in place (F5). Again,
// the new tree is built beside the old one, which stays shown until the new one is complete: a
// failed or stopped scan changes nothing.
#include <cstring>
#include <vector>

#include "../table/table.h"
#include "../table/tree_sizes.h"
#include "pie.h"
#include "reach.h"

static PDIRNODE ChildNamed(PDIRNODE pnode, PCSZ pszName) {
  for (PDIRNODE pnodeChild = pnode->pnodeChild; pnodeChild != nullptr;
       pnodeChild = pnodeChild->pnodeNext)
    if (strcmp(pnodeChild->pszName, pszName) == 0) return pnodeChild;
  return nullptr;
}

BOOL ScanDrive(USHORT usDrive, PDIRNODE* ppnodeRoot) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  *ppnodeRoot = nullptr;
  // Formed in full: a unit of 64 KiB or more must not reach the scan cut short or as 0.
  ULONGLONG cb = (ULONGLONG)pdrv->cSectorUnit * pdrv->cbSector;
  usLastRc = ERROR_INVALID_DRIVE;
  if (cb == 0) return FALSE;
  cbUnit = (cb > 0xFFFFFFFFull) ? 0xFFFFFFFFu : (ULONG)cb;

  // The scan walks by changing directories, from the drive's root; from anywhere else it
  // would show another directory under the root's name.
  usLastRc = DosSelectDisk(usDrive);
  if (usLastRc != NO_ERROR) return FALSE;
  usLastRc = DosChDir("\\", 0);
  if (usLastRc != NO_ERROR) return FALSE;

  PDIRNODE pnodeRoot = (PDIRNODE)TreeAlloc(sizeof(DIRNODE));
  if (pnodeRoot == nullptr) return FALSE;
  // Every field, those the scan leaves alone included, starts at zero.
  memset(pnodeRoot, 0, sizeof(DIRNODE));
  *ppnodeRoot = pnodeRoot;
  if (ScanDirectory(pnodeRoot) == SCAN_FAILED) {
    // Through the holder: what it holds by now is what is freed.
    FreeDirTree(*ppnodeRoot);
    *ppnodeRoot = nullptr;
    return FALSE;
  }
  return TRUE;
}

void RescanPie(HWND hwnd, USHORT usDrive) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  std::vector<PDIRNODE> apnodeWay;
  if (!pdrv->fLegend || pdrv->pnodeRoot == nullptr || pdrv->pnodeCurrent == nullptr) return;
  if (!WayAlongPath(pdrv->pnodeRoot, pdrv->szPath + CCHROOT, pdrv->pnodeCurrent, &apnodeWay))
    apnodeWay.clear();

  PDIRNODE pnodeRoot = nullptr;
  if (!ScanDrive(usDrive, &pnodeRoot)) {
    if (usLastRc != ERROR_INTERRUPT && usLastRc != ERROR_REPORTED)
      WinMessageBox(HWND_DESKTOP, hwnd, "error while scanning!", "Error", 0,
                    MB_OK | MB_ICONEXCLAMATION);
    return;
  }

  // Down the new tree along the old way, as far as it still goes.
  PDIRNODE pnode = pnodeRoot;
  size_t cchPath = CCHROOT;
  for (PDIRNODE pnodeOld : apnodeWay) {
    PDIRNODE pnodeChild = ChildNamed(pnode, pnodeOld->pszName);
    size_t cchName = strlen(pnodeOld->pszName);
    if (pnodeChild == nullptr || cchPath + cchName + 2 > CCHPATHMAX) break;
    memcpy(pdrv->szPath + cchPath, pnodeOld->pszName, cchName);
    pdrv->szPath[cchPath + cchName] = '\\';
    cchPath += cchName + 1;
    pnode = pnodeChild;
  }
  pdrv->szPath[cchPath] = '\0';

  FreeDirTree(pdrv->pnodeRoot);
  pdrv->pnodeRoot = pnodeRoot;
  pdrv->pnodeCurrent = pnode;
  NoteTreeScanned(usDrive, cbUnit);
  NoteTreeTotal(usDrive, pnodeRoot->cUnits);
  RefreshPie(hwnd, usDrive);
}
