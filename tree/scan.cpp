#include <cstring>

#include "../drives/drives.h"
#include "tree.h"

// One record serves every level: a level reads it only between its own find call and its own
// descent.
static FILEFINDBUF ffbScan;
static USHORT cSearch;

static PDIRNODE NewNode(void) {
  PDIRNODE pnode = (PDIRNODE)TreeAlloc(sizeof(DIRNODE));
  if (pnode == nullptr) return nullptr;
  pnode->pszName = nullptr;
  pnode->cUnits = 0;
  pnode->pnodeNext = nullptr;
  pnode->pnodeChild = nullptr;
  return pnode;
}

ULONGLONG ScanDirectory(PDIRNODE pnode) {
  HDIR hdir = HDIR_CREATE;
  PDIRNODE pnodePrev = nullptr;

  // 1.
  pnode->cUnits = 0;
  pnode->pnodeNext = nullptr;
  pnode->pnodeChild = nullptr;

  // 2.
  cSearch = 1;
  usLastRc = DosFindFirst("*.*", &hdir, FILE_DIRECTORY | FILE_HIDDEN, &ffbScan, sizeof(FILEFINDBUF),
                          &cSearch, 0);
  if (usLastRc != NO_ERROR && usLastRc != ERROR_NO_MORE_FILES) return SCAN_FAILED;

  while (usLastRc == NO_ERROR) {
    // 3.
    if (!(ffbScan.attrFile & FILE_DIRECTORY)) {
      pnode->cUnits += ffbScan.cbFileAlloc / (ULONGLONG)cbUnit;
    } else if (ffbScan.achName[0] != '.') {
      PDIRNODE pnodeNew = NewNode();
      if (pnodeNew == nullptr) goto failed;
      if (pnodePrev == nullptr)
        pnode->pnodeChild = pnodeNew;
      else
        pnodePrev->pnodeNext = pnodeNew;

      USHORT cch = ffbScan.cchName;
      pnodeNew->pszName = (char*)TreeAlloc(cch + 1u);
      if (pnodeNew->pszName == nullptr) goto failed;
      strncpy(pnodeNew->pszName, ffbScan.achName, cch + 1u);
      pnodeNew->pszName[cch] = '\0';  // a length shorter than the name must still end it
      pnodePrev = pnodeNew;

      usLastRc = DosChDir(ffbScan.achName, 0);
      if (usLastRc != NO_ERROR) goto failed;
      ULONGLONG cUnitsChild = ScanDirectory(pnodeNew);
      if (cUnitsChild == SCAN_FAILED) goto failed;
      usLastRc = DosChDir("..", 0);
      if (usLastRc != NO_ERROR) goto failed;
      pnode->cUnits += cUnitsChild;
    }

    // 4.
    cSearch = 1;
    usLastRc = DosFindNext(hdir, &ffbScan, sizeof(FILEFINDBUF), &cSearch);
    if (usLastRc != NO_ERROR && usLastRc != ERROR_NO_MORE_FILES) goto failed;
  }

  // 5.
  if (pnodePrev != nullptr) pnodePrev->pnodeNext = nullptr;
  DosFindClose(hdir);
  return pnode->cUnits;

failed:
  DosFindClose(hdir);
  return SCAN_FAILED;
}
