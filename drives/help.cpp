// The fly-over help of the main window: the drive under a row or button, and its figures as df
// would give them.
#include "help.h"

#include <cstdio>

#include "../sizes/format.h"
#include "../table/tree_sizes.h"

USHORT DriveAtRow(LONG y) {
  SHORT k = 0;
  for (USHORT d = 3; d <= 26; d++) {
    if (!adrv[d].fPresent) continue;
    k++;
    // The rows stand where the drive buttons do.
    LONG yRow = (LONG)DriveButtonY(k);
    if (y >= yRow && y < yRow + (cyChar * 5) / 4) return d;
  }
  return 0;
}

// The drive's figures as df gives them: used are the units not free, and the share is of what
// users may have (used and available), rounded up; the table counts the units kept for root as
// used, so its share is larger where the file system keeps some.
template <class More>
static void MoreDfFigures(USHORT d, More& more) {
  FSSPACE fss;
  if (DosQFSInfo(d, FSIL_SPACE, (PBYTE)&fss, sizeof(fss)) != NO_ERROR) return;
  ULONGLONG cUnitFree = fss.cUnitFree < fss.cUnit ? fss.cUnitFree : fss.cUnit;
  ULONGLONG cUnitAvail = fss.cUnitAvail < cUnitFree ? fss.cUnitAvail : cUnitFree;
  unsigned __int128 cbUnitDf = fss.cbUnit;
  auto bytes = [&](ULONGLONG c) {
    unsigned __int128 n = cbUnitDf * c;
    return n > 0xFFFFFFFFFFFFFFFFull ? 0xFFFFFFFFFFFFFFFFull : (ULONGLONG)n;
  };
  char szSize[32], szUsed[32], szAvail[32], szReserved[32], szPct[8];
  ULONGLONG cUsed = fss.cUnit - cUnitFree;
  FormatSize(bytes(fss.cUnit), szSize, sizeof(szSize));
  FormatSize(bytes(cUsed), szUsed, sizeof(szUsed));
  FormatSize(bytes(cUnitAvail), szAvail, sizeof(szAvail));
  FormatSize(bytes(cUnitFree - cUnitAvail), szReserved, sizeof(szReserved));
  unsigned __int128 cOfUsers = (unsigned __int128)cUsed + cUnitAvail;
  if (cOfUsers == 0)
    snprintf(szPct, sizeof(szPct), "-");
  else
    snprintf(szPct, sizeof(szPct), "%u %%",
             (unsigned)((cUsed * (unsigned __int128)100 + cOfUsers - 1) / cOfUsers));
  more("\ndf: size %s, used %s, available %s", szSize, szUsed, szAvail);
  more(", %s used%s%s", szPct, "", "");
  more("\nreserved for root %s, which the table counts as used%s%s", szReserved, "", "");
}

BOOL DriveHelpText(PHELPQUERY pq) {
  static FSROOT fsroot;
  if (pq == nullptr || pq->pchText == nullptr || pq->cchMax == 0) return FALSE;

  USHORT d = 0;
  if (pq->hwnd == hwndClient) {
    d = DriveAtRow(pq->ptl.y);
  } else {
    for (USHORT i = 3; i <= 26; i++)
      if (adrv[i].fPresent && adrv[i].hwndDrive == pq->hwnd) d = i;
  }
  if (d == 0) return FALSE;
  DRIVEINFO* pdrv = &adrv[d];

  if (DosQFSInfo(d, FSIL_ROOT, (PBYTE)&fsroot, sizeof(fsroot)) != NO_ERROR) fsroot = FSROOT{};
  KeepToOneLine(fsroot.szRoot);
  ULONGLONG cbUnitDrive = (ULONGLONG)pdrv->cSectorUnit * pdrv->cbSector;
  char szTotal[32], szFree[32], szUsed[32];
  ULONGLONG cbTotal = pdrv->cUnit * cbUnitDrive;
  ULONGLONG cbFree = pdrv->cUnitAvail * cbUnitDrive;
  FormatSize(cbTotal, szTotal, sizeof(szTotal));
  FormatSize(cbFree, szFree, sizeof(szFree));
  FormatSize(cbTotal > cbFree ? cbTotal - cbFree : 0, szUsed, sizeof(szUsed));

  int cch = snprintf(pq->pchText, pq->cchMax, "%c:  %s (%s)", (char)('@' + d),
                     fsroot.szRoot[0] ? fsroot.szRoot : "?",
                     fsroot.fNamed == FSROOT_SCANFILE ? "scan file"
                     : fsroot.fNamed                  ? "directory"
                                                      : "mount point");
  auto more = [&](const char* pszFormat, const char* psz1, const char* psz2, const char* psz3) {
    if (cch < 0 || (size_t)cch >= pq->cchMax) return;
    int n = snprintf(pq->pchText + cch, pq->cchMax - cch, pszFormat, psz1, psz2, psz3);
    if (n > 0) cch += n;
  };
  if (fsroot.szDevice[0] || fsroot.szFsType[0])
    more("\n%s%s%s", fsroot.szDevice, (fsroot.szDevice[0] && fsroot.szFsType[0]) ? ", " : "",
         fsroot.szFsType);
  if (pdrv->fNotResponding) {
    // A scan file's drive is being read: its line above says how far.
    more("\n%s%s%s", fsroot.fNamed == FSROOT_SCANFILE ? "being read" : "not responding", "", "");
  } else {
    more("\ntotal %s, free %s, used %s, as the table (its KB are 1024 bytes)", szTotal, szFree,
         szUsed);
    // A scan file's drive has no file system to tell df's figures of.
    if (fsroot.fNamed != FSROOT_SCANFILE) MoreDfFigures(d, more);
  }
  if (fsroot.fNamed == FSROOT_SCANFILE)
    more("\na scan file holds no free space: its total is the tree's%s%s%s", "", "", "");
  ULONGLONG cbTree;
  if (fsroot.fNamed == 1 && QueryTreeTotal(d, &cbTree)) {
    char szTree[48];
    FormatSizeOf(cbTree, 0, szTree, sizeof(szTree));
    more("\n%s%s%s in this directory's tree", szTree, "", "");
  }
  return TRUE;
}
