// Moving through the tree in a pie window: down into a subdirectory, up to the parent, and every
// open pie redrawn when the sizes shown change.
#include <cstdio>
#include <cstring>
#include <vector>

#include "../table/table.h"
#include "pie.h"

void RefreshPie(HWND hwndClient, USHORT usDrive) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  PIEGEOM geom;

  DestroyLegend(usDrive);
  CreateLegend(hwndClient, pdrv->pnodeCurrent, usDrive);

  HPS hps = WinBeginPaint(hwndClient, NULLHANDLE, nullptr);
  ComputePieGeometry(hwndClient, hps, usDrive, &geom);
  PlaceLegend(usDrive, &geom);
  WinEndPaint(hps);

  WinInvalidateRect(hwndClient, nullptr, FALSE);
}

void ShowSizesAgain(void) {
  // A black slice's menu chose by the old order.
  ResetPieMenus();
  for (USHORT d = DRIVE_C; d <= DRIVE_Z; d++) {
    DRIVEINFO* pdrv = &adrv[d];
    if (pdrv->hwndPieFrame == NULLHANDLE || !pdrv->fLegend || pdrv->pnodeCurrent == nullptr)
      continue;
    RefreshPie(WinWindowFromID(pdrv->hwndPieFrame, FID_CLIENT), d);
  }
}

void DescendToChild(HWND hwndClient, USHORT usDrive, ULONG id) {
  DRIVEINFO* pdrv = &adrv[usDrive];

  // "*files*" leads nowhere.
  if (id == 0) return;

  if (pdrv->pnodeCurrent == nullptr) return;
  PDIRNODE pnodeChild = pdrv->pnodeCurrent->pnodeChild;
  if (pnodeChild == nullptr) return;

  for (ULONG i = 1; i < id; i++) {
    pnodeChild = pnodeChild->pnodeNext;
    if (pnodeChild == nullptr) return;
  }

  if (pnodeChild->pnodeChild == nullptr) {
    WinMessageBox(HWND_DESKTOP, hwndClient, "   No subdirectories to show!", "Orbisect", 0,
                  MB_OK | MB_ICONEXCLAMATION);
    return;
  }

  // The name, its backslash and the NUL must fit, or the directory is not entered.
  size_t cchPath = strlen(pdrv->szPath);
  size_t cchName = strlen(pnodeChild->pszName);
  if (cchPath + cchName + 2 > CCHPATHMAX) {
    WinMessageBox(HWND_DESKTOP, hwndClient, "   Path too long to show!", "Orbisect", 0,
                  MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  memcpy(pdrv->szPath + cchPath, pnodeChild->pszName, cchName);
  pdrv->szPath[cchPath + cchName] = '\\';
  pdrv->szPath[cchPath + cchName + 1] = '\0';

  pdrv->pnodeCurrent = pnodeChild;

  RefreshPie(hwndClient, usDrive);
}

BOOL WayAlongPath(PDIRNODE pnodeRoot, PCSZ pszPath, PDIRNODE pnodeTarget,
                  std::vector<PDIRNODE>* pway) {
  std::vector<PDIRNODE>& way = *pway;
  std::vector<PCSZ> apszRest;  // for each node on the way, the path where its name begins
  way.clear();
  if (*pszPath == '\0') return pnodeRoot == pnodeTarget;
  PDIRNODE pnode = pnodeRoot->pnodeChild;
  PCSZ psz = pszPath;
  for (;;) {
    while (pnode != nullptr) {
      size_t cch = strlen(pnode->pszName);
      if (strncmp(psz, pnode->pszName, cch) == 0 && psz[cch] == '\\') break;
      pnode = pnode->pnodeNext;
    }
    if (pnode != nullptr) {
      way.push_back(pnode);
      apszRest.push_back(psz);
      psz += strlen(pnode->pszName) + 1;
      if (*psz != '\0') {
        pnode = pnode->pnodeChild;
        continue;
      }
      if (pnode == pnodeTarget) return TRUE;
    }
    // This child, or every child at this level, led elsewhere: try the next at the level above.
    if (way.empty()) return FALSE;
    pnode = way.back()->pnodeNext;
    psz = apszRest.back();
    way.pop_back();
    apszRest.pop_back();
  }
}

// The node above the last of a way found from pnodeRoot.
static PDIRNODE ParentOnWay(PDIRNODE pnodeRoot, const std::vector<PDIRNODE>& way) {
  return way.size() >= 2 ? way[way.size() - 2] : pnodeRoot;
}

void AscendToParent(HWND hwndClient, USHORT usDrive) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  PDIRNODE pnodeChild = pdrv->pnodeCurrent;

  // There is nothing above a drive's root.
  size_t cchPath = strlen(pdrv->szPath);
  if (cchPath <= CCHROOT) return;
  if (pnodeChild == nullptr || pnodeChild->pszName == nullptr) return;
  std::vector<PDIRNODE> way;
  PDIRNODE pnode = WayAlongPath(pdrv->pnodeRoot, pdrv->szPath + CCHROOT, pnodeChild, &way)
                       ? ParentOnWay(pdrv->pnodeRoot, way)
                       : nullptr;

  // The last name is the shown node's own, so its length is known, backslashes and all.
  size_t cchLast = strlen(pnodeChild->pszName) + 1;
  if (cchLast <= cchPath - CCHROOT) pdrv->szPath[cchPath - cchLast] = '\0';

  if (pnode == nullptr) {
    // A path that does not lead to the shown node: show the root rather than a wrong node.
    pnode = pdrv->pnodeRoot;
    pdrv->szPath[CCHROOT] = '\0';
  }

  pdrv->pnodeCurrent = pnode;

  RefreshPie(hwndClient, usDrive);
}

PDIRNODE ShownParent(USHORT usDrive, char* pszPath, size_t cch) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  PDIRNODE pnodeShown = pdrv->pnodeCurrent;
  size_t cchPath = strlen(pdrv->szPath);
  if (cch == 0 || pnodeShown == nullptr || pdrv->pnodeRoot == nullptr) return nullptr;
  snprintf(pszPath, cch, "%s", pdrv->szPath);
  if (cchPath <= CCHROOT || pnodeShown->pszName == nullptr) return pnodeShown;
  size_t cchLast = strlen(pnodeShown->pszName) + 1;
  if (cchLast > cchPath - CCHROOT || cchPath >= cch) return nullptr;
  pszPath[cchPath - cchLast] = '\0';
  std::vector<PDIRNODE> way;
  if (!WayAlongPath(pdrv->pnodeRoot, pdrv->szPath + CCHROOT, pnodeShown, &way)) return nullptr;
  return ParentOnWay(pdrv->pnodeRoot, way);
}
