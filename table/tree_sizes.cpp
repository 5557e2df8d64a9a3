// Each drive's tree unit and total, kept beyond its pie window.
#include "tree_sizes.h"

#include <cstring>

// Kept per drive beyond its pie window: the unit its tree was counted in, and the tree's total.
static ULONG acbTreeUnit[27];
static ULONGLONG acUnitTree[27];
static USHORT afTreeTotal[27];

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
