// The state the scan shares with the windows, zero at start.
#include "tree.h"

ULONG cbUnit;
USHORT usLastRc;
