// The unit each drive's tree was counted in and the tree's total, kept per drive beyond any
// window that shows them: the main window's fly-over tells a drive's total after its pie closed.
#pragma once
#include "../os2/api/os2types.h"

// Set by each scan of the drive's pie: the unit it counted in, and its tree's total in them.
void NoteTreeScanned(USHORT usDrive, ULONG cbUnitScan);
void NoteTreeTotal(USHORT usDrive, ULONGLONG cUnits);
ULONGLONG TreeBytes(USHORT usDrive, ULONGLONG cUnits);  // units of the drive's tree in bytes
// The whole tree's size in bytes, once a pie of the drive has been opened in this run.
BOOL QueryTreeTotal(USHORT usDrive, ULONGLONG* pcb);
void ResetTreeSizes(void);
