// Sizes and shares as text, rounded without overflow, and each drive's tree unit and total kept
// beyond its pie window.
#include "sizes.h"

#include <cstdio>
#include <cstring>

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

void KeepToOneLine(char* psz) {
  for (; *psz != '\0'; psz++)
    if ((unsigned char)*psz < 0x20 || *psz == 0x7F) *psz = '?';
}
