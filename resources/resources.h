// The program's module resources: menu 301, icon 301, dialog 302, and the About box procedure.
#pragma once
#include "../os2/api/os2.h"

MRESULT EXPENTRY ABOUTDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
