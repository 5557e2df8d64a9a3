// The main window's client, where the drive table is drawn: it opens a drive's pie on its
// button's WM_COMMAND, and is drawn again when a drive's figures come.
#pragma once
#include "../os2/api/os2types.h"

extern HWND hwndClient;
