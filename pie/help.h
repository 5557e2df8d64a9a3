// The pie window's fly-over texts.
#pragma once
#include "../os2/api/os2.h"

// Fly-over text of a pie window.
BOOL PieHelpText(HWND hwndClient, USHORT usDrive, PHELPQUERY pq);
