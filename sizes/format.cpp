// Sizes and shares as text, rounded without overflow.
#include "format.h"

#include <cstdio>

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

void KeepToOneLine(char* psz) {
  for (; *psz != '\0'; psz++)
    if ((unsigned char)*psz < 0x20 || *psz == 0x7F) *psz = '?';
}
