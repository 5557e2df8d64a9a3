#include "help.h"

#include <cstdio>

#include "../pie/sizes.h"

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
  ULONGLONG cbUnitDrive = (ULONGLONG)pdrv->cSectorUnit * pdrv->cbSector;
  char szTotal[32], szFree[32], szUsed[32];
  ULONGLONG cbTotal = pdrv->cUnit * cbUnitDrive;
  ULONGLONG cbFree = pdrv->cUnitAvail * cbUnitDrive;
  FormatSize(cbTotal, szTotal, sizeof(szTotal));
  FormatSize(cbFree, szFree, sizeof(szFree));
  FormatSize(cbTotal > cbFree ? cbTotal - cbFree : 0, szUsed, sizeof(szUsed));

  int cch =
      snprintf(pq->pchText, pq->cchMax, "%c:  %s (%s)", (char)('@' + d),
               fsroot.szRoot[0] ? fsroot.szRoot : "?", fsroot.fNamed ? "directory" : "mount point");
  auto more = [&](const char* pszFormat, const char* psz1, const char* psz2, const char* psz3) {
    if (cch < 0 || (size_t)cch >= pq->cchMax) return;
    int n = snprintf(pq->pchText + cch, pq->cchMax - cch, pszFormat, psz1, psz2, psz3);
    if (n > 0) cch += n;
  };
  if (fsroot.szDevice[0] || fsroot.szFsType[0])
    more("\n%s%s%s", fsroot.szDevice, (fsroot.szDevice[0] && fsroot.szFsType[0]) ? ", " : "",
         fsroot.szFsType);
  if (pdrv->fNotResponding)
    more("\n%s%s%s", "not responding", "", "");
  else
    more("\ntotal %s, free %s, used %s", szTotal, szFree, szUsed);
  ULONGLONG cbTree;
  if (fsroot.fNamed && QueryTreeTotal(d, &cbTree)) {
    char szTree[32];
    FormatSize(cbTree, szTree, sizeof(szTree));
    more("\n%s%s%s in this directory's tree", szTree, "", "");
  }
  return TRUE;
}
