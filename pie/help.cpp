// What the fly-over help says about a pie's slices and buttons.
#include <cstdio>
#include <cstring>

#include "lists.h"
#include "sizes.h"

static const char* Plural(ULONGLONG c, const char* pszOne, const char* pszMany) {
  return c == 1 ? pszOne : pszMany;
}

// "<size>, <share> of this directory"
static void SizeLine(USHORT usDrive, ULONGLONG cUnits, ULONGLONG cWhole, char* psz, size_t cch) {
  char szSize[32], szShare[32];
  FormatSize(TreeBytes(usDrive, cUnits), szSize, sizeof(szSize));
  FormatShare(cUnits, cWhole, szShare, sizeof(szShare));
  snprintf(psz, cch, "%s, %s of this directory", szSize, szShare);
}

static void ChildText(USHORT usDrive, PDIRNODE pnode, PDIRNODE pnodeChild, PHELPQUERY pq) {
  static char szPath[CCHHELPMAX];
  char szLine[96];
  RealPathOf(usDrive, pnodeChild, szPath, sizeof(szPath));
  SizeLine(usDrive, pnodeChild->cUnits, pnode->cUnits, szLine, sizeof(szLine));
  ULONGLONG cDirs = CountDirsBelow(pnodeChild);
  snprintf(pq->pchText, pq->cchMax, "%s\n%s\n%llu %s inside", szPath, szLine,
           (unsigned long long)cDirs, Plural(cDirs, "directory", "directories"));
}

static void FilesText(USHORT usDrive, PDIRNODE pnode, PHELPQUERY pq) {
  static char szPath[CCHHELPMAX];
  char szLine[96];
  RealPathOf(usDrive, nullptr, szPath, sizeof(szPath));
  SizeLine(usDrive, adrv[usDrive].cUnitFiles, pnode->cUnits, szLine, sizeof(szLine));
  int cch = snprintf(pq->pchText, pq->cchMax, "Files directly in %s\n%s", szPath, szLine);
  // The files are not in the tree: the directory is read for this answer.
  std::vector<FILEROW> files;
  if (cch >= 0 && (size_t)cch < pq->cchMax && ReadShownFiles(usDrive, &files) && !files.empty()) {
    char szSize[32];
    FormatSize(files[0].cbAlloc, szSize, sizeof(szSize));
    snprintf(pq->pchText + cch, pq->cchMax - cch, "\nLargest: %s, %s", files[0].name.c_str(),
             szSize);
  }
}

static void RestText(USHORT usDrive, PDIRNODE pnode, PHELPQUERY pq) {
  ULONG cRest;
  PDIRNODE pnodeChild = FirstRestChild(usDrive, pnode, &cRest);
  ULONGLONG cUnits = 0;
  for (; pnodeChild != nullptr; pnodeChild = pnodeChild->pnodeNext) cUnits += pnodeChild->cUnits;
  char szLine[96];
  SizeLine(usDrive, cUnits, pnode->cUnits, szLine, sizeof(szLine));
  snprintf(pq->pchText, pq->cchMax, "%lu smaller %s\n%s", (unsigned long)cRest,
           Plural(cRest, "directory", "directories"), szLine);
}

static void ShownText(USHORT usDrive, PDIRNODE pnode, PHELPQUERY pq) {
  static char szPath[CCHHELPMAX];
  char szSize[32];
  RealPathOf(usDrive, nullptr, szPath, sizeof(szPath));
  FormatSize(TreeBytes(usDrive, pnode->cUnits), szSize, sizeof(szSize));
  int cch = snprintf(pq->pchText, pq->cchMax, "%s\n%s in all", szPath, szSize);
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
