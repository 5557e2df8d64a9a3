// The character cell of the main window's font, of which every size and place in the main window
// and the pies is a multiple or a fraction; measured when the main window is created.
#pragma once
#include "../os2/api/os2types.h"

extern SHORT cxChar;
extern SHORT cyChar;
