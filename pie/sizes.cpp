// The figures a pie shows, length or allocation, and the host path of a directory in its tree.
#include "sizes.h"

#include <cstring>
#include <vector>

#include "../table/figure_shown.h"
#include "pie.h"
#include "subtree.h"

USHORT ShownFigure(void) { return fCounts ? FIGURE_COUNTS : fApparent; }

ULONGLONG ShownSize(PDIRNODE pnode) { return NodeFigure(pnode, ShownFigure()); }

ULONGLONG ShownBytes(USHORT usDrive, ULONGLONG cShown) {
  return (fApparent || fCounts) ? cShown : TreeBytes(usDrive, cShown);
}

void FormatShown(USHORT usDrive, ULONGLONG cShown, char* psz, size_t cch) {
  if (fCounts)
    FormatCount(cShown, psz, cch);
  else
    FormatSizeOf(ShownBytes(usDrive, cShown), fApparent, psz, cch);
}

static void Append(char* psz, size_t cch, PCSZ pszMore) {
  size_t cchHave = strlen(psz);
  if (cchHave + 1 >= cch) return;
  size_t cchMore = strlen(pszMore);
  if (cchMore > cch - cchHave - 1) cchMore = cch - cchHave - 1;
  memcpy(psz + cchHave, pszMore, cchMore);
  psz[cchHave + cchMore] = '\0';
}

void RealPathOf(USHORT usDrive, PDIRNODE pnodeChild, char* psz, size_t cch) {
  static FSROOT fsroot;  // 4 KiB and more: not on the stack of a deep walk's thread
  DRIVEINFO* pdrv = &adrv[usDrive];
  if (cch == 0) return;
  psz[0] = '\0';

  // Without a host path the drive's own form of the path still says where.
  if (DosQFSInfo(usDrive, FSIL_ROOT, (PBYTE)&fsroot, sizeof(fsroot)) != NO_ERROR ||
      fsroot.szRoot[0] == '\0') {
    Append(psz, cch, pdrv->szPath);
    if (pnodeChild != nullptr) Append(psz, cch, pnodeChild->pszName);
    return;
  }
  Append(psz, cch, strcmp(fsroot.szRoot, "/") == 0 ? "" : fsroot.szRoot);
  std::vector<PDIRNODE> way;
  if (pdrv->pnodeRoot != nullptr && strlen(pdrv->szPath) > 3) {
    if (WayAlongPath(pdrv->pnodeRoot, pdrv->szPath + 3, pdrv->pnodeCurrent, &way)) {
      for (PDIRNODE pnode : way) {
        Append(psz, cch, "/");
        Append(psz, cch, pnode->pszName);
      }
    } else {
      // Not the way to the shown node (never so for paths built by navigation): say so plainly.
      psz[0] = '\0';
      Append(psz, cch, pdrv->szPath);
    }
  }
  if (pnodeChild != nullptr) {
    Append(psz, cch, "/");
    Append(psz, cch, pnodeChild->pszName);
  }
  if (psz[0] == '\0') Append(psz, cch, "/");
}

ULONGLONG CountDirsBelow(PDIRNODE pnode) {
  // A chain can be 100,000 levels deep: a list of the sibling chains still to walk.
  std::vector<PDIRNODE> apnode;
  ULONGLONG c = 0;
  if (pnode->pnodeChild != nullptr) apnode.push_back(pnode->pnodeChild);
  while (!apnode.empty()) {
    PDIRNODE pnodeNext = apnode.back();
    apnode.pop_back();
    for (; pnodeNext != nullptr; pnodeNext = pnodeNext->pnodeNext) {
      c++;
      if (pnodeNext->pnodeChild != nullptr) apnode.push_back(pnodeNext->pnodeChild);
    }
  }
  return c;
}
