// What the fly-over help says about a pie's slices and buttons.
#include <cstdio>
#include <cstring>

#include "lists.h"
#include "sizes.h"

static const char* Plural(ULONGLONG c, const char* pszOne, const char* pszMany) {
  return c == 1 ? pszOne : pszMany;
}

// Both sizes of a piece of the tree: units allocated and bytes of length.
typedef struct _BOTHSIZES {
  ULONGLONG cUnits;
  ULONGLONG cbApparent;
} BOTHSIZES;

static void AddSizes(BOTHSIZES* psizes, PDIRNODE pnode) {
  psizes->cUnits += pnode->cUnits;
  psizes->cbApparent += pnode->cbApparent;
}

// "<size>, <share> of this directory", and the other size on a line of its own when it differs
// from the shown one by more than a tenth of it: a sparse file, or many small files.
static void SizeLine(USHORT usDrive, BOTHSIZES sizes, ULONGLONG cWhole, BOOL fShare, char* psz,
                     size_t cch) {
  char szSize[48], szShare[32], szOther[48];
  ULONGLONG cbDisk = TreeBytes(usDrive, sizes.cUnits);
  ULONGLONG cbShown = fApparent ? sizes.cbApparent : cbDisk;
  ULONGLONG cbOther = fApparent ? cbDisk : sizes.cbApparent;
  FormatSizeOf(cbShown, fApparent, szSize, sizeof(szSize));
  FormatShare(fApparent ? sizes.cbApparent : sizes.cUnits, cWhole, szShare, sizeof(szShare));
  unsigned __int128 diff = (cbOther > cbShown) ? cbOther - cbShown : cbShown - cbOther;
  szOther[0] = '\0';
  if (diff * 10 > cbShown) {
    szOther[0] = '\n';
    FormatSizeOf(cbOther, !fApparent, szOther + 1, sizeof(szOther) - 1);
  }
  if (fShare)
    snprintf(psz, cch, "%s, %s of this directory%s", szSize, szShare, szOther);
  else
    snprintf(psz, cch, "%s in all%s", szSize, szOther);
}

static void ChildText(USHORT usDrive, PDIRNODE pnode, PDIRNODE pnodeChild, PHELPQUERY pq) {
  static char szPath[CCHHELPMAX];
  char szLine[128];
  BOTHSIZES sizes = {0, 0};
  AddSizes(&sizes, pnodeChild);
  RealPathOf(usDrive, pnodeChild, szPath, sizeof(szPath));
  KeepToOneLine(szPath);
  SizeLine(usDrive, sizes, ShownSize(pnode), TRUE, szLine, sizeof(szLine));
  ULONGLONG cDirs = CountDirsBelow(pnodeChild);
  snprintf(pq->pchText, pq->cchMax, "%s\n%s\n%llu %s inside", szPath, szLine,
           (unsigned long long)cDirs, Plural(cDirs, "directory", "directories"));
}

static void FilesText(USHORT usDrive, PDIRNODE pnode, PHELPQUERY pq) {
  static char szPath[CCHHELPMAX];
  char szLine[128];
  // What the subdirectories do not hold: the files and the directory's own space.
  BOTHSIZES sizes = {pnode->cUnits, pnode->cbApparent};
  for (PDIRNODE pnodeChild = pnode->pnodeChild; pnodeChild != nullptr;
       pnodeChild = pnodeChild->pnodeNext) {
    sizes.cUnits -= pnodeChild->cUnits;
    sizes.cbApparent -= pnodeChild->cbApparent;
  }
  RealPathOf(usDrive, nullptr, szPath, sizeof(szPath));
  KeepToOneLine(szPath);
  SizeLine(usDrive, sizes, ShownSize(pnode), TRUE, szLine, sizeof(szLine));
  int cch = snprintf(pq->pchText, pq->cchMax, "Files directly in %s, and the directory itself\n%s",
                     szPath, szLine);
  // The files are not in the tree: the directory is read for this answer.
  std::vector<FILEROW> files;
  if (cch >= 0 && (size_t)cch < pq->cchMax && ReadShownFiles(usDrive, &files) && !files.empty()) {
    char szSize[32];
    FormatSizeOf(files[0].cbAlloc, FALSE, szSize, sizeof(szSize));
    snprintf(pq->pchText + cch, pq->cchMax - cch, "\nLargest: %s, %s", files[0].name.c_str(),
             szSize);
  }
}

static void RestText(USHORT usDrive, PDIRNODE pnode, PHELPQUERY pq) {
  ULONG cRest;
  PDIRNODE pnodeChild = FirstRestChild(usDrive, pnode, &cRest);
  BOTHSIZES sizes = {0, 0};
  for (; pnodeChild != nullptr; pnodeChild = pnodeChild->pnodeNext) AddSizes(&sizes, pnodeChild);
  char szLine[128];
  SizeLine(usDrive, sizes, ShownSize(pnode), TRUE, szLine, sizeof(szLine));
  snprintf(pq->pchText, pq->cchMax, "%lu smaller %s\n%s", (unsigned long)cRest,
           Plural(cRest, "directory", "directories"), szLine);
}

static void ShownText(USHORT usDrive, PDIRNODE pnode, PHELPQUERY pq) {
  static char szPath[CCHHELPMAX];
  char szLine[128];
  BOTHSIZES sizes = {0, 0};
  AddSizes(&sizes, pnode);
  RealPathOf(usDrive, nullptr, szPath, sizeof(szPath));
  KeepToOneLine(szPath);
  SizeLine(usDrive, sizes, ShownSize(pnode), FALSE, szLine, sizeof(szLine));
  int cch = snprintf(pq->pchText, pq->cchMax, "%s\n%s", szPath, szLine);
  if (pnode->cUnread != 0 && cch >= 0 && (size_t)cch < pq->cchMax)
    snprintf(pq->pchText + cch, pq->cchMax - cch, "\n%lu %s below could not be read",
             (unsigned long)pnode->cUnread, Plural(pnode->cUnread, "directory", "directories"));
}

// The slot's text: 0 the files, 1 to cLegend - 2 a subdirectory, cLegend - 1 the way up.
static void SlotText(USHORT usDrive, PDIRNODE pnode, SHORT sSlot, PHELPQUERY pq) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  if (sSlot == 0) return FilesText(usDrive, pnode, pq);
  if (sSlot == SLICE_REST) return RestText(usDrive, pnode, pq);
  if (sSlot < 0 || sSlot >= (SHORT)pdrv->cLegend - 1) return ShownText(usDrive, pnode, pq);
  PDIRNODE pnodeChild = pnode->pnodeChild;
  for (SHORT i = 1; i < sSlot && pnodeChild != nullptr; i++) pnodeChild = pnodeChild->pnodeNext;
  if (pnodeChild == nullptr) return ShownText(usDrive, pnode, pq);
  ChildText(usDrive, pnode, pnodeChild, pq);
}

BOOL PieHelpText(HWND hwndClient, USHORT usDrive, PHELPQUERY pq) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  PDIRNODE pnode = pdrv->pnodeCurrent;
  if (pq == nullptr || pq->pchText == nullptr || pq->cchMax == 0) return FALSE;
  if (!pdrv->fLegend || pnode == nullptr) return FALSE;

  if (pq->hwnd == hwndClient) {
    SlotText(usDrive, pnode, SliceAtClientPoint(hwndClient, usDrive, pq->ptl.x, pq->ptl.y), pq);
    return TRUE;
  }
  for (USHORT i = 0; i < pdrv->cLegend; i++)
    if (pdrv->ahwndLegend[i] == pq->hwnd) {
      SlotText(usDrive, pnode, (SHORT)i, pq);
      return TRUE;
    }
  return FALSE;
}
