// A drive's allocation figures taken into its record from the kernel's allocation record: the one
// copy every look at a drive makes, and the wait for a scan file's drive still being read.
#pragma once
#include "../os2/api/os2.h"

// The figures of the allocation record a drive's record keeps; its file-system id is not kept.
void CopyAllocation(USHORT usDrive, const FSALLOCATE* pfsalloc);
// A scan file's drive pressed while it is being read: waits for it (the progress window and its
// Cancel meanwhile) and takes its figures; FALSE, with usLastRc, for any other drive, or when the
// wait was stopped or the file could not be read.
BOOL WaitForDriveRead(USHORT usDrive);
