// What the fly-over help says about a drive's button and row.
#pragma once
#include "drives.h"

// The drive whose row holds the main client's pel row y, or 0.
USHORT DriveAtRow(LONG y);
BOOL DriveHelpText(PHELPQUERY pq);
