// The slice under a point of the pie, found by the drawing's own walk of the slices.
#pragma once
#include "../os2/api/os2.h"
#include "../tree/tree.h"
#include "pie.h"

#define SLICE_NONE (-1)  // outside the pie
#define SLICE_REST (-2)  // the black slice

// The legend slot whose slice holds client pel (x, y), SLICE_REST or SLICE_NONE.
SHORT SliceAtPoint(USHORT usDrive, PDIRNODE pnode, PIEGEOM* pgeom, LONG x, LONG y);
// The same for the pie window's own geometry.
SHORT SliceAtClientPoint(HWND hwndClient, USHORT usDrive, LONG x, LONG y);
// Whether pnode's pie shows its black slice: a remainder too thin is not drawn.
BOOL RestShown(USHORT usDrive, PDIRNODE pnode);
