// What the fly-over help says about a pie's slices and buttons.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../sizes/format.h"
#include "../table/figure_shown.h"
#include "../table/table.h"
#include "../table/tree_sizes.h"
#include "figures.h"
#include "lists.h"
#include "real_path.h"
#include "slice_menus.h"
#include "slices.h"
#include "subtree.h"

static const char* Plural(ULONGLONG c, const char* pszOne, const char* pszMany) {
  return c == 1 ? pszOne : pszMany;
}

// Both sizes of a piece of the tree, units allocated and bytes of length, and its entries
// with each directory counted.
typedef struct _BOTHSIZES {
  ULONGLONG cUnits;
  ULONGLONG cbApparent;
  ULONGLONG cEntries;
} BOTHSIZES;

static void AddSizes(BOTHSIZES* psizes, PDIRNODE pnode) {
  psizes->cUnits += pnode->cUnits;
  psizes->cbApparent += pnode->cbApparent;
  psizes->cEntries += NodeFigure(pnode, FIGURE_COUNTS);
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
  if (fCounts) {
    // The count leads, the size it holds beside it.
    szOther[0] = '\n';
    memcpy(szOther + 1, szSize, sizeof(szSize) - 1);
    szOther[sizeof(szOther) - 1] = '\0';
    FormatCount(sizes.cEntries, szSize, sizeof(szSize));
    FormatShare(sizes.cEntries, cWhole, szShare, sizeof(szShare));
  } else if (diff * 10 > cbShown) {
    szOther[0] = '\n';
    FormatSizeOf(cbOther, !fApparent, szOther + 1, sizeof(szOther) - 1);
  }
  if (fShare)
    snprintf(psz, cch, "%s, %s of this directory%s", szSize, szShare, szOther);
  else
    snprintf(psz, cch, "%s in all%s", szSize, szOther);
}

// Appends to the help text, which may already be full.
static void AddLine(PHELPQUERY pq, const char* pszFormat, ...)
    __attribute__((format(printf, 2, 3)));
static void AddLine(PHELPQUERY pq, const char* pszFormat, ...) {
  size_t cch = strnlen(pq->pchText, pq->cchMax);
  if (cch + 1 >= pq->cchMax) return;
  va_list args;
  va_start(args, pszFormat);
  vsnprintf(pq->pchText + cch, pq->cchMax - cch, pszFormat, args);
  va_end(args);
}

// When the directory's tree last changed, and why it could not be read.
static void DateAndFailure(PDIRNODE pnode, PHELPQUERY pq) {
  char szDate[32];
  FormatDate(pnode->tNewest, szDate, sizeof(szDate));
  if (szDate[0] != '\0') AddLine(pq, "\nnewest change %s", szDate);
  PCSZ pszWhy = ReadErrorText(pnode);
  if (pszWhy != nullptr) AddLine(pq, "\ncould not be read: %s", pszWhy);
}

static void ChildText(USHORT usDrive, PDIRNODE pnode, PDIRNODE pnodeChild, PHELPQUERY pq) {
  static char szPath[CCHHELPMAX];
  char szLine[128];
  BOTHSIZES sizes = {0, 0, 0};
  AddSizes(&sizes, pnodeChild);
  RealPathOf(usDrive, pnodeChild, szPath, sizeof(szPath));
  KeepToOneLine(szPath);
  SizeLine(usDrive, sizes, ShownSize(pnode), TRUE, szLine, sizeof(szLine));
  ULONGLONG cDirs = CountDirsBelow(pnodeChild);
  snprintf(pq->pchText, pq->cchMax, "%s\n%s\n%llu %s inside", szPath, szLine,
           (unsigned long long)cDirs, Plural(cDirs, "directory", "directories"));
  DateAndFailure(pnodeChild, pq);
}

static void FilesText(USHORT usDrive, PDIRNODE pnode, PHELPQUERY pq) {
  static char szPath[CCHHELPMAX];
  char szLine[128];
  // What the subdirectories do not hold: the files and the directory's own space.
  BOTHSIZES sizes = {pnode->cUnits, pnode->cbApparent, NodeFigure(pnode, FIGURE_COUNTS)};
  for (PDIRNODE pnodeChild = pnode->pnodeChild; pnodeChild != nullptr;
       pnodeChild = pnodeChild->pnodeNext) {
    sizes.cUnits -= pnodeChild->cUnits;
    sizes.cbApparent -= pnodeChild->cbApparent;
    sizes.cEntries -= NodeFigure(pnodeChild, FIGURE_COUNTS);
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
  BOTHSIZES sizes = {0, 0, 0};
  for (; pnodeChild != nullptr; pnodeChild = pnodeChild->pnodeNext) AddSizes(&sizes, pnodeChild);
  char szLine[128];
  SizeLine(usDrive, sizes, ShownSize(pnode), TRUE, szLine, sizeof(szLine));
  snprintf(pq->pchText, pq->cchMax, "%lu smaller %s\n%s", (unsigned long)cRest,
           Plural(cRest, "directory", "directories"), szLine);
}

static void ShownText(USHORT usDrive, PDIRNODE pnode, PHELPQUERY pq) {
  static char szPath[CCHHELPMAX];
  char szLine[128];
  BOTHSIZES sizes = {0, 0, 0};
  AddSizes(&sizes, pnode);
  RealPathOf(usDrive, nullptr, szPath, sizeof(szPath));
  KeepToOneLine(szPath);
  SizeLine(usDrive, sizes, ShownSize(pnode), FALSE, szLine, sizeof(szLine));
  snprintf(pq->pchText, pq->cchMax, "%s\n%s", szPath, szLine);
  DateAndFailure(pnode, pq);
  if (pnode->cUnread != 0) {
    AddLine(pq, "\n%lu %s below could not be read", (unsigned long)pnode->cUnread,
            Plural(pnode->cUnread, "directory", "directories"));
    // The first of them by name, so the user knows where to look.
    std::string first;
    PDIRNODE pnodeFirst = FirstUnreadBelow(pnode, &first);
    if (pnodeFirst != nullptr) {
      KeepToOneLine(first.data());
      PCSZ pszWhy = ReadErrorText(pnodeFirst);
      AddLine(pq, "\n%s: %s", first.c_str(), pszWhy ? pszWhy : "could not be read");
    }
  }
  if (pnode->cExcluded != 0)
    AddLine(pq, "\n%lu %s excluded", (unsigned long)pnode->cExcluded,
            Plural(pnode->cExcluded, "directory", "directories"));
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

// A file of a list: where it is, both its sizes, when it was last written, its links, and what
// its drive notes of it (an object's storage class).
static void FileText(PCSZ pszPath, ULONGLONG cbAlloc, ULONGLONG cbFile, LONGLONG t, ULONG cLinks,
                     USHORT iNote, PHELPQUERY pq) {
  char szAlloc[48], szFile[48], szDate[32];
  FormatSizeOf(cbAlloc, FALSE, szAlloc, sizeof(szAlloc));
  FormatSizeOf(cbFile, TRUE, szFile, sizeof(szFile));
  snprintf(pq->pchText, pq->cchMax, "%s\n%s, %s", pszPath, szAlloc, szFile);
  FormatDate(t, szDate, sizeof(szDate));
  if (szDate[0] != '\0') AddLine(pq, "\nchanged %s", szDate);
  if (cLinks > 1) AddLine(pq, "\n%lu links", (unsigned long)cLinks);
  if (*NoteText(iNote) != '\0') AddLine(pq, "\n%s", NoteText(iNote));
}

// The row of a pie's list under the point asked about.
static BOOL ListRowText(USHORT usDrive, PHELPQUERY pq) {
  static char szPath[CCHHELPMAX], szDir[CCHHELPMAX];
  const LISTSOURCE* psrc = ListSourceOf(pq->hwnd, usDrive);
  if (psrc == nullptr) return FALSE;
  LONG iRow = (LONG)LONGFROMMR(
      WinSendMsg(pq->hwnd, LM_QUERYITEMAT, MPFROM2SHORT((SHORT)pq->ptl.x, (SHORT)pq->ptl.y), 0));
  if (iRow < 0) return FALSE;
  if (psrc->psub != nullptr) {
    if (!SubRowPaths(psrc->psub, iRow, szPath, szDir, sizeof(szPath))) return FALSE;
    KeepToOneLine(szPath);
    const SUBFILE& f = psrc->psub->files[(size_t)iRow];
    if (!f.name.empty()) {
      FileText(szPath, f.cbAlloc, f.cbFile, f.tLastWrite, f.cLinks, f.iNote, pq);
    } else {
      PCSZ pszWhy = ReadErrorText(psrc->psub->dirs[f.iDir].pnode);
      snprintf(pq->pchText, pq->cchMax, "%s\ncould not be read: %s", szPath,
               pszWhy ? pszWhy : "unknown");
    }
    return TRUE;
  }
  if (psrc->pfiles != nullptr) {
    if ((size_t)iRow >= psrc->pfiles->size()) return FALSE;
    const FILEROW& f = (*psrc->pfiles)[(size_t)iRow];
    HostPathOfDir(usDrive, psrc->pnodeDir ? psrc->pnodeDir : psrc->pnodeShown, szPath,
                  sizeof(szPath));
    size_t cch = strlen(szPath);
    snprintf(szPath + cch, sizeof(szPath) - cch, "%s%s",
             (cch > 0 && szPath[cch - 1] == '/') ? "" : "/", f.name.c_str());
    KeepToOneLine(szPath);
    FileText(szPath, f.cbAlloc, f.cbFile, f.tLastWrite, f.cLinks, f.iNote, pq);
    return TRUE;
  }
  PDIRNODE pnodeChild = psrc->pnodeShown->pnodeChild;
  for (ULONG i = 1; i < psrc->idLegendFirst + (ULONG)iRow && pnodeChild != nullptr; i++)
    pnodeChild = pnodeChild->pnodeNext;
  if (pnodeChild == nullptr) return FALSE;
  ChildText(usDrive, psrc->pnodeShown, pnodeChild, pq);
  return TRUE;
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
  return ListRowText(usDrive, pq);
}
