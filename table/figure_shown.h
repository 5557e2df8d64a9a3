// Which figure of a directory the pies show, as the main window's Options menu sets it.
#pragma once
#include "../os2/api/os2types.h"

extern USHORT fApparent;  // the pies show lengths instead of space allocated; 0 at start
extern USHORT fCounts;    // the pies show numbers of entries instead of sizes; 0 at start
