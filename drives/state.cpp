// The drive table and the main window's state, zero at start.
#include "drives.h"

DRIVEINFO adrv[27];
SHORT cDrives;
HWND hwndClient;
SHORT cxClient;
SHORT cxChar;
SHORT cyChar;
SHORT axColumn[3];
