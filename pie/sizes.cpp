#include "sizes.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Kept per drive beyond its pie window: the unit its tree was counted in, and the tree's total.
static ULONG acbTreeUnit[27];
static ULONGLONG acUnitTree[27];
static USHORT afTreeTotal[27];

static const char* const apszUnit[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};

// Rounded to the nearest, halves up, without overflow: every figure a ULONGLONG can hold.
static ULONGLONG RoundedQuotient(ULONGLONG cb, ULONGLONG ulScale, ULONGLONG ulDivisor) {
  unsigned __int128 n = (unsigned __int128)cb * ulScale + ulDivisor / 2;
  return (ULONGLONG)(n / ulDivisor);
}

void FormatSize(ULONGLONG cb, char* psz, size_t cch) {
  if (cch == 0) return;
  if (cb < 1024) {
    snprintf(psz, cch, "%llu %s", (unsigned long long)cb, cb == 1 ? "byte" : "bytes");
    return;
  }
  // The unit is the largest that leaves at least 1; rounding up to 1024 of it moves on one.
  int iUnit = 0;
  ULONGLONG ulDivisor = 1024;
  while (iUnit < 5 && cb / ulDivisor >= 1024) {
    ulDivisor *= 1024;
    iUnit++;
  }
  for (;;) {
    ULONGLONG q = RoundedQuotient(cb, 100, ulDivisor);
    if (q < 1000) {
      snprintf(psz, cch, "%llu.%02llu %s", (unsigned long long)(q / 100),
               (unsigned long long)(q % 100), apszUnit[iUnit]);
      return;
    }
    q = RoundedQuotient(cb, 10, ulDivisor);
    if (q < 1000) {
      snprintf(psz, cch, "%llu.%llu %s", (unsigned long long)(q / 10), (unsigned long long)(q % 10),
               apszUnit[iUnit]);
      return;
    }
    q = RoundedQuotient(cb, 1, ulDivisor);
    if (q < 1024 || iUnit == 5) {
      snprintf(psz, cch, "%llu %s", (unsigned long long)q, apszUnit[iUnit]);
      return;
    }
    ulDivisor *= 1024;
    iUnit++;
  }
}

void FormatSizeOf(ULONGLONG cb, USHORT fLength, char* psz, size_t cch) {
  char szSize[32];
  FormatSize(cb, szSize, sizeof(szSize));
  snprintf(psz, cch, "%s %s", szSize, fLength ? "apparent" : "on disk");
}

void FormatShare(ULONGLONG cPart, ULONGLONG cWhole, char* psz, size_t cch) {
  ULONGLONG ulTenths = (cWhole == 0) ? 0 : RoundedQuotient(cPart, 1000, cWhole);
  snprintf(psz, cch, "%llu.%llu %%", (unsigned long long)(ulTenths / 10),
           (unsigned long long)(ulTenths % 10));
}

void NoteTreeScanned(USHORT usDrive, ULONG cbUnitScan) {
  if (usDrive < 27) acbTreeUnit[usDrive] = cbUnitScan;
}

void NoteTreeTotal(USHORT usDrive, ULONGLONG cUnits) {
  if (usDrive >= 27) return;
  acUnitTree[usDrive] = cUnits;
  afTreeTotal[usDrive] = 1;
}

ULONGLONG TreeBytes(USHORT usDrive, ULONGLONG cUnits) {
  ULONG cb = (usDrive < 27) ? acbTreeUnit[usDrive] : 0;
  unsigned __int128 n = (unsigned __int128)cUnits * cb;
  return (n > 0xFFFFFFFFFFFFFFFFull) ? 0xFFFFFFFFFFFFFFFFull : (ULONGLONG)n;
}

ULONGLONG ShownSize(PDIRNODE pnode) { return NodeFigure(pnode, fApparent); }

ULONGLONG ShownBytes(USHORT usDrive, ULONGLONG cShown) {
  return fApparent ? cShown : TreeBytes(usDrive, cShown);
}

BOOL QueryTreeTotal(USHORT usDrive, ULONGLONG* pcb) {
  if (usDrive >= 27 || !afTreeTotal[usDrive]) return FALSE;
  *pcb = TreeBytes(usDrive, acUnitTree[usDrive]);
  return TRUE;
}

void ResetTreeSizes(void) {
  memset(acbTreeUnit, 0, sizeof(acbTreeUnit));
  memset(acUnitTree, 0, sizeof(acUnitTree));
  memset(afTreeTotal, 0, sizeof(afTreeTotal));
}

static void Append(char* psz, size_t cch, PCSZ pszMore) {
  size_t cchHave = strlen(psz);
  if (cchHave + 1 >= cch) return;
  size_t cchMore = strlen(pszMore);
  if (cchMore > cch - cchHave - 1) cchMore = cch - cchHave - 1;
  memcpy(psz + cchHave, pszMore, cchMore);
  psz[cchHave + cchMore] = '\0';
}

// Appends "/name" for each directory from pnode down to pnodeTarget along psz, the rest of a
// path in the form of szPath. A name may hold a backslash itself, so each child whose name and
// a backslash begin psz is tried, and the target's identity tells the way.
static BOOL AppendNames(PDIRNODE pnode, PCSZ psz, PDIRNODE pnodeTarget, char* pszOut, size_t cch) {
  if (*psz == '\0') return pnode == pnodeTarget;
  size_t cchMark = strlen(pszOut);
  for (PDIRNODE pnodeNext = pnode->pnodeChild; pnodeNext != nullptr;
       pnodeNext = pnodeNext->pnodeNext) {
    size_t cchName = strlen(pnodeNext->pszName);
    if (strncmp(psz, pnodeNext->pszName, cchName) != 0 || psz[cchName] != '\\') continue;
    Append(pszOut, cch, "/");
    Append(pszOut, cch, pnodeNext->pszName);
    if (AppendNames(pnodeNext, psz + cchName + 1, pnodeTarget, pszOut, cch)) return TRUE;
    pszOut[cchMark] = '\0';
  }
  return FALSE;
}

void RealPathOf(USHORT usDrive, PDIRNODE pnodeChild, char* psz, size_t cch) {
  static FSROOT fsroot;  // 4 KiB and more: not on the stack of a deep walk's thread
  DRIVEINFO* pdrv = &adrv[usDrive];
  if (cch == 0) return;
  psz[0] = '\0';

  // Without a host path the drive's own form of the path still says where.
  if (DosQFSInfo(usDrive, FSIL_ROOT, (PBYTE)&fsroot, sizeof(fsroot)) != NO_ERROR ||
      fsroot.szRoot[0] == '\0') {
    Append(psz, cch, pdrv->szPath);
    if (pnodeChild != nullptr) Append(psz, cch, pnodeChild->pszName);
    return;
  }
  Append(psz, cch, strcmp(fsroot.szRoot, "/") == 0 ? "" : fsroot.szRoot);
  if (pdrv->pnodeRoot != nullptr && strlen(pdrv->szPath) > 3 &&
      !AppendNames(pdrv->pnodeRoot, pdrv->szPath + 3, pdrv->pnodeCurrent, psz, cch)) {
    // Not the way to the shown node (never so for paths built by navigation): say so plainly.
    psz[0] = '\0';
    Append(psz, cch, pdrv->szPath);
  }
  if (pnodeChild != nullptr) {
    Append(psz, cch, "/");
    Append(psz, cch, pnodeChild->pszName);
  }
  if (psz[0] == '\0') Append(psz, cch, "/");
}

ULONGLONG CountDirsBelow(PDIRNODE pnode) {
  // A chain can be 100,000 levels deep: a list of the sibling chains still to walk.
  std::vector<PDIRNODE> apnode;
  ULONGLONG c = 0;
  if (pnode->pnodeChild != nullptr) apnode.push_back(pnode->pnodeChild);
  while (!apnode.empty()) {
    PDIRNODE pnodeNext = apnode.back();
    apnode.pop_back();
    for (; pnodeNext != nullptr; pnodeNext = pnodeNext->pnodeNext) {
      c++;
      if (pnodeNext->pnodeChild != nullptr) apnode.push_back(pnodeNext->pnodeChild);
    }
  }
  return c;
}
