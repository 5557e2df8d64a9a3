// How big and where: the figures and host paths of what a pie shows, the slice under a point,
// and the black slice's menu.
#pragma once
#include <cstddef>

#include "../sizes/format.h"
#include "../table/table.h"
#include "../table/tree_sizes.h"
#include "pie.h"

#define SLICE_NONE (-1)  // outside the pie
#define SLICE_REST (-2)  // the black slice

// Menu ids of the black slice's items: IDM_RESTFIRST + n stands for the n-th child (1 = the first)
// of the shown directory; IDM_RESTMORE for the last item, "More...", which opens the list of
// them all.
#define IDM_RESTFIRST 0x4000
#define IDM_RESTMORE 0x3FFF
#define IDM_FILES 0x3FFE  // the white slice's menu: the files list
#define CRESTMAX 256      // items of one menu: more than a screen holds

// A figure the pies show (ShownSize, or a sum of them) in bytes, or the count itself.
ULONGLONG ShownBytes(USHORT usDrive, ULONGLONG cShown);
// The same as text: "3.13 GiB on disk", "40.0 GiB apparent", "12,345 files".
void FormatShown(USHORT usDrive, ULONGLONG cShown, char* psz, size_t cch);
// What NodeFigure is to give the pies: units, lengths or counts.
USHORT ShownFigure(void);
// The host path of the shown directory, or of its child pnodeChild when that is not null.
void RealPathOf(USHORT usDrive, PDIRNODE pnodeChild, char* psz, size_t cch);
// Directories anywhere below pnode.
ULONGLONG CountDirsBelow(PDIRNODE pnode);

// The legend slot whose slice holds client pel (x, y), SLICE_REST or SLICE_NONE.
SHORT SliceAtPoint(USHORT usDrive, PDIRNODE pnode, PIEGEOM* pgeom, LONG x, LONG y);
// The same for the pie window's own geometry.
SHORT SliceAtClientPoint(HWND hwndClient, USHORT usDrive, LONG x, LONG y);

// The children of pnode that the black slice stands for: the first of them and how many.
PDIRNODE FirstRestChild(USHORT usDrive, PDIRNODE pnode, ULONG* pcRest);
// The black slice's menu items, largest first, at most cItemsMax with the "More..." item
// counted; texts go to achText, cchItem bytes each. Returns the number of items.
USHORT BuildRestMenu(USHORT usDrive, PDIRNODE pnode, USHORT cItemsMax, MENUITEMDEF* pItems,
                     char* achText, size_t cchItem);

// Fly-over text of a pie window.
BOOL PieHelpText(HWND hwndClient, USHORT usDrive, PHELPQUERY pq);

// Button 1 on the pie: a coloured slice as its legend button, the black one opens its menu.
void PieButtonDown(HWND hwndClient, USHORT usDrive, LONG x, LONG y);
// A choice from the black slice's menu.
void PieMenuCommand(HWND hwndClient, USHORT usDrive, USHORT id);
