// Button 1 on the pie and the menus of the black and white slices.
#include "slice_menus.h"

#include <cstdio>
#include <cstring>

#include "../table/table.h"
#include "figures.h"
#include "lists.h"
#include "pie.h"
#include "slices.h"

// The directory each pie's black-slice menu was opened for: a choice that arrives after the pie
// moved elsewhere is not taken.
static PDIRNODE apnodeMenu[27];

PDIRNODE FirstRestChild(USHORT usDrive, PDIRNODE pnode, ULONG* pcRest) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  PDIRNODE pnodeChild = pnode->pnodeChild;
  // The legend's subdirectory slots hold the first cLegend - 2 children.
  for (LONG i = 1; i <= (LONG)pdrv->cLegend - 2 && pnodeChild != nullptr; i++)
    pnodeChild = pnodeChild->pnodeNext;
  ULONG c = 0;
  for (PDIRNODE pnodeNext = pnodeChild; pnodeNext != nullptr; pnodeNext = pnodeNext->pnodeNext) c++;
  *pcRest = c;
  return pnodeChild;
}

USHORT BuildRestMenu(USHORT usDrive, PDIRNODE pnode, USHORT cItemsMax, MENUITEMDEF* pItems,
                     char* achText, size_t cchItem) {
  ULONG cRest;
  PDIRNODE pnodeChild = FirstRestChild(usDrive, pnode, &cRest);
  if (cRest == 0 || cItemsMax == 0) return 0;
  if (cItemsMax > CRESTMAX) cItemsMax = CRESTMAX;
  ULONG cNamed = (cRest <= cItemsMax) ? cRest : (ULONG)cItemsMax - 1;
  USHORT n = (USHORT)(adrv[usDrive].cLegend - 1);  // the first one's place among the children
  USHORT cItems = 0;
  char szSize[32];

  for (ULONG k = 0; k < cNamed && pnodeChild != nullptr; k++, n++) {
    char* psz = achText + (size_t)cItems * cchItem;
    FormatShown(usDrive, ShownSize(pnodeChild), szSize, sizeof(szSize));
    snprintf(psz, cchItem, "%s%s\t%s", pnodeChild->pszName, pnodeChild->usReadRc ? "!" : "",
             szSize);
    pItems[cItems] = MENUITEMDEF{MIS_TEXT, 0, (USHORT)(IDM_RESTFIRST + n), psz, nullptr, 0};
    cItems++;
    pnodeChild = pnodeChild->pnodeNext;
  }
  if (cNamed < cRest) {
    char* psz = achText + (size_t)cItems * cchItem;
    snprintf(psz, cchItem, "More...");
    pItems[cItems] = MENUITEMDEF{MIS_TEXT, 0, IDM_RESTMORE, psz, nullptr, 0};
    cItems++;
  }
  return cItems;
}

static void OpenRestMenu(HWND hwndClient, USHORT usDrive, LONG x, LONG y) {
  static MENUITEMDEF aItems[CRESTMAX];
  static char achText[CRESTMAX][300];
  LONG cyItem = WinQuerySysValue(HWND_DESKTOP, SV_CYMENUITEM);
  LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  LONG cMax = (cyItem > 0) ? (cyScreen - 2) / cyItem : 1;
  if (cMax < 1) cMax = 1;
  if (cMax > CRESTMAX) cMax = CRESTMAX;

  USHORT cItems = BuildRestMenu(usDrive, adrv[usDrive].pnodeCurrent, (USHORT)cMax, aItems,
                                &achText[0][0], sizeof(achText[0]));
  if (cItems == 0) return;
  apnodeMenu[usDrive] = adrv[usDrive].pnodeCurrent;
  WinPopupMenu(hwndClient, hwndClient, aItems, cItems, x, y, 0);
}

// The white slice lists the files; where the directories without a slice of their own are too
// small for the black one to be seen (empty ones, say), it offers them too.
static void OpenFilesMenu(HWND hwndClient, USHORT usDrive, LONG x, LONG y) {
  static const MENUITEMDEF aItems[] = {
      {MIS_TEXT, 0, IDM_FILES, "Files...", nullptr, 0},
      {MIS_TEXT, 0, IDM_RESTMORE, "Smaller directories...", nullptr, 0},
  };
  ULONG cRest;
  FirstRestChild(usDrive, adrv[usDrive].pnodeCurrent, &cRest);
  if (cRest == 0 || RestShown(usDrive, adrv[usDrive].pnodeCurrent))
    return OpenFilesList(hwndClient, usDrive);
  apnodeMenu[usDrive] = adrv[usDrive].pnodeCurrent;
  WinPopupMenu(hwndClient, hwndClient, aItems, 2, x, y, 0);
}

void PieButtonDown(HWND hwndClient, USHORT usDrive, LONG x, LONG y) {
  if (!adrv[usDrive].fLegend) return;
  SHORT sSlot = SliceAtClientPoint(hwndClient, usDrive, x, y);
  if (sSlot == SLICE_REST)
    OpenRestMenu(hwndClient, usDrive, x, y);
  else if (sSlot == 0)
    OpenFilesMenu(hwndClient, usDrive, x, y);
  else if (sSlot >= 1)
    DescendToChild(hwndClient, usDrive, (USHORT)sSlot);
}

void PieMenuCommand(HWND hwndClient, USHORT usDrive, USHORT id) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  if ((id < IDM_RESTFIRST && id != IDM_RESTMORE && id != IDM_FILES) || !pdrv->fLegend) return;
  if (apnodeMenu[usDrive] != pdrv->pnodeCurrent || pdrv->pnodeCurrent == nullptr) return;
  apnodeMenu[usDrive] = nullptr;
  if (id == IDM_RESTMORE) return OpenRestList(hwndClient, usDrive);
  if (id == IDM_FILES) return OpenFilesList(hwndClient, usDrive);
  USHORT n = (USHORT)(id - IDM_RESTFIRST);
  // Only the black slice's own directories: the others have their buttons.
  if (n + 1 < pdrv->cLegend) return;
  DescendToChild(hwndClient, usDrive, n);
}

void ResetPieMenus(void) { memset(apnodeMenu, 0, sizeof(apnodeMenu)); }
