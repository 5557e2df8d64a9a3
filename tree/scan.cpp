// The scan of a directory tree into DIRNODEs: each level listed from the current directory and
// entered in turn, its units summed, the subdirectories that could not be read counted.
#include <cstring>

#include "tree.h"

// One record serves every level: a level reads it only between its own find call and its own
// descent.
static FILEFINDBUF ffbScan;
static USHORT cSearch;

// A node's figures before its level is read; its name and place in the tree are the caller's.
static void ClearFigures(PDIRNODE pnode) {
  pnode->cUnits = 0;
  pnode->cbApparent = 0;
  pnode->pnodeNext = nullptr;
  pnode->pnodeChild = nullptr;
  pnode->cUnread = 0;
  pnode->tNewest = 0;
  pnode->cEntries = 0;
  pnode->cExcluded = 0;
  pnode->usReadRc = 0;
}

static PDIRNODE NewNode(void) {
  PDIRNODE pnode = (PDIRNODE)TreeAlloc(sizeof(DIRNODE));
  if (pnode == nullptr) return nullptr;
  pnode->pszName = nullptr;
  ClearFigures(pnode);
  return pnode;
}

static void NoteChange(PDIRNODE pnode, LONGLONG tWrite) {
  if (tWrite > pnode->tNewest) pnode->tNewest = tWrite;
}

// A live file system loses directories between their listing and their reading, and holds
// some the user may not read: such a code costs that one directory, not the drive.
static BOOL IsDirectoryOnlyFailure(USHORT rc) {
  switch (rc) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_DIRECTORY:
    case ERROR_NOT_READY:
    case ERROR_GEN_FAILURE:
    case ERROR_FILENAME_EXCED_RANGE:
      return TRUE;
  }
  return FALSE;
}

// Only these two stand for no directory of their own; every other name is entered.
static BOOL IsDotEntry(PCSZ pszName) {
  return pszName[0] == '.' && (pszName[1] == '\0' || (pszName[1] == '.' && pszName[2] == '\0'));
}

// The entry just found, a file or the root's own ".", adds its space and its time to pnode.
static void AddEntrySpace(PDIRNODE pnode) {
  pnode->cUnits += ffbScan.cbFileAlloc / (ULONGLONG)cbUnit;
  pnode->cbApparent += ffbScan.cbFile;
  NoteChange(pnode, ffbScan.tLastWrite);
}

// A listing's code that ends the scan; below the root a directory's listing that breaks off
// costs only that directory, whose figures keep what was counted.
static BOOL ListingFailed(PDIRNODE pnode, BOOL fRoot, BOOL* pfUnread) {
  if (fRoot || !IsDirectoryOnlyFailure(usLastRc)) return TRUE;
  *pfUnread = TRUE;
  pnode->usReadRc = usLastRc;
  return FALSE;
}

static ULONGLONG ScanLevel(PDIRNODE pnode, BOOL fRoot, BOOL* pfUnread);

// The subdirectory just found becomes pnode's next child, entered and scanned, its figures
// added to pnode's; FALSE when the scan must stop.
static BOOL ScanSubdirectory(PDIRNODE pnode, PDIRNODE* ppnodePrev) {
  PDIRNODE pnodeNew = NewNode();
  if (pnodeNew == nullptr) return FALSE;
  if (*ppnodePrev == nullptr)
    pnode->pnodeChild = pnodeNew;
  else
    (*ppnodePrev)->pnodeNext = pnodeNew;

  USHORT cch = ffbScan.cchName;
  pnodeNew->pszName = (char*)TreeAlloc(cch + 1u);
  if (pnodeNew->pszName == nullptr) return FALSE;
  strncpy(pnodeNew->pszName, ffbScan.achName, cch + 1u);
  pnodeNew->pszName[cch] = '\0';  // a length shorter than the name must still end it
  *ppnodePrev = pnodeNew;
  // The directory's own space, counted with its files as du counts it, even where it
  // cannot be read; the record is overwritten below it.
  ULONGLONG cUnitsOwn = ffbScan.cbFileAlloc / (ULONGLONG)cbUnit;
  ULONGLONG cbOwn = ffbScan.cbFile;
  LONGLONG tOwn = ffbScan.tLastWrite;

  usLastRc = DosChDir(ffbScan.achName, 0);
  if (usLastRc != NO_ERROR) {
    if (!IsDirectoryOnlyFailure(usLastRc)) return FALSE;
    // Not entered, so there is no way back up to take.
    pnode->cUnread++;
    pnodeNew->usReadRc = usLastRc;
  } else {
    BOOL fChildUnread;
    ULONGLONG cUnitsChild = ScanLevel(pnodeNew, FALSE, &fChildUnread);
    if (cUnitsChild == SCAN_FAILED) return FALSE;
    usLastRc = DosChDir("..", 0);
    if (usLastRc != NO_ERROR) return FALSE;
    pnode->cUnread += pnodeNew->cUnread + (fChildUnread ? 1 : 0);
    pnode->cExcluded += pnodeNew->cExcluded;
  }
  pnodeNew->cUnits += cUnitsOwn;
  pnodeNew->cbApparent += cbOwn;
  NoteChange(pnodeNew, tOwn);
  pnode->cUnits += pnodeNew->cUnits;
  pnode->cbApparent += pnodeNew->cbApparent;
  pnode->cEntries += pnodeNew->cEntries + 1;
  NoteChange(pnode, pnodeNew->tNewest);
  return TRUE;
}

// A level below the root whose own listing breaks off keeps what it has counted and sets
// *pfUnread; the root's listing is the drive's, so there any failure fails the scan.
static ULONGLONG ScanLevel(PDIRNODE pnode, BOOL fRoot, BOOL* pfUnread) {
  HDIR hdir = HDIR_CREATE;
  PDIRNODE pnodePrev = nullptr;

  ClearFigures(pnode);
  *pfUnread = FALSE;

  cSearch = 1;
  // Excluded and system entries (another file system's mount point) are asked for only to be
  // counted: out, or as entries of no size, as find lists a mount point.
  usLastRc = DosFindFirst("*.*", &hdir, FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM | FILE_EXCLUDED,
                          &ffbScan, sizeof(FILEFINDBUF), &cSearch, 0);
  if (usLastRc != NO_ERROR && usLastRc != ERROR_NO_MORE_FILES)
    return ListingFailed(pnode, fRoot, pfUnread) ? SCAN_FAILED : 0;

  while (usLastRc == NO_ERROR) {
    if (ffbScan.attrFile & FILE_EXCLUDED) {
      if (ffbScan.attrFile & FILE_DIRECTORY) pnode->cExcluded++;
    } else if (ffbScan.attrFile & FILE_SYSTEM) {
      pnode->cEntries++;
    } else if (!(ffbScan.attrFile & FILE_DIRECTORY)) {
      AddEntrySpace(pnode);
      pnode->cEntries++;
    } else if (IsDotEntry(ffbScan.achName)) {
      // No listing names the root: its own space comes with its ".".
      if (fRoot && ffbScan.achName[1] == '\0') AddEntrySpace(pnode);
    } else if (!ScanSubdirectory(pnode, &pnodePrev)) {
      goto failed;
    }

    cSearch = 1;
    usLastRc = DosFindNext(hdir, &ffbScan, sizeof(FILEFINDBUF), &cSearch);
    if (usLastRc != NO_ERROR && usLastRc != ERROR_NO_MORE_FILES) {
      if (ListingFailed(pnode, fRoot, pfUnread)) goto failed;
      break;
    }
  }

  if (pnodePrev != nullptr) pnodePrev->pnodeNext = nullptr;
  DosFindClose(hdir);
  return pnode->cUnits;

failed:
  DosFindClose(hdir);
  return SCAN_FAILED;
}

ULONGLONG ScanDirectory(PDIRNODE pnode) {
  BOOL fUnread;
  return ScanLevel(pnode, TRUE, &fUnread);
}
