// Button 1 on the pie: a coloured slice goes down as its legend button does; the black slice
// opens the menu of the directories it stands for, the white one the files.
#pragma once
#include <cstddef>

#include "../os2/api/os2.h"
#include "../tree/tree.h"

// Menu ids of the black slice's items: IDM_RESTFIRST + n stands for the n-th child (1 = the first)
// of the shown directory; IDM_RESTMORE for the last item, "More...", which opens the list of
// them all.
#define IDM_RESTFIRST 0x4000
#define IDM_RESTMORE 0x3FFF
#define IDM_FILES 0x3FFE  // the white slice's menu: the files list
#define CRESTMAX 256      // items of one menu: more than a screen holds

// The children of pnode that the black slice stands for: the first of them and how many.
PDIRNODE FirstRestChild(USHORT usDrive, PDIRNODE pnode, ULONG* pcRest);
// The black slice's menu items, largest first, at most cItemsMax with the "More..." item
// counted; texts go to achText, cchItem bytes each. Returns the number of items.
USHORT BuildRestMenu(USHORT usDrive, PDIRNODE pnode, USHORT cItemsMax, MENUITEMDEF* pItems,
                     char* achText, size_t cchItem);

// Button 1 on the pie: a coloured slice as its legend button, the black one opens its menu.
void PieButtonDown(HWND hwndClient, USHORT usDrive, LONG x, LONG y);
// A choice from the black slice's menu.
void PieMenuCommand(HWND hwndClient, USHORT usDrive, USHORT id);
