// The drive table and the program-wide state beside it, zero at start.
#include "table.h"

#include "cell.h"
#include "figure_shown.h"
#include "main_client.h"

DRIVEINFO adrv[DRIVE_Z + 1];
SHORT cDrives;
HWND hwndClient;
SHORT cxChar;
SHORT cyChar;
USHORT fApparent;
USHORT fCounts;
