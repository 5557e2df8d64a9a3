// The drive table and the main window's state, zero at start.
#include "drives.h"

DRIVEINFO adrv[DRIVE_Z + 1];
SHORT cDrives;
HWND hwndClient;
SHORT cxClient;
SHORT cxChar;
SHORT cyChar;
SHORT axColumn[3];
