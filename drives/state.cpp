// The drive table and the program-wide state, zero at start, kept apart from the code so the
// scanner can be linked without the window system.
#include "drives.h"

DRIVEINFO adrv[27];
SHORT cDrives;
HWND hwndClient;
ULONG cbUnit;
SHORT cxClient;
USHORT usLastRc;
SHORT cxChar;
SHORT cyChar;
SHORT axColumn[3];
