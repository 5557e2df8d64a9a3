// The host path of a directory in a pie's tree.
#include "real_path.h"

#include <cstring>
#include <vector>

#include "../table/table.h"
#include "pie.h"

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
