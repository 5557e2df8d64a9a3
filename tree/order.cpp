// The order of a directory's children for its pie, and the freeing of a tree.
#include <algorithm>
#include <cstring>

#include "tree.h"

// Largest first, equal figures in their old chain order, as a bottom-up merge of ever longer runs
// along the links: no allocation and no recursion, for when no scratch array can be had.
static void MergeChildrenBy(PDIRNODE pnode, USHORT fApparent) {
  PDIRNODE pnodeList = pnode->pnodeChild;

  for (size_t cRun = 1;; cRun *= 2) {
    PDIRNODE pnodeLeft = pnodeList;
    PDIRNODE pnodeTail = nullptr;
    size_t cMerges = 0;
    pnodeList = nullptr;

    while (pnodeLeft != nullptr) {
      cMerges++;
      PDIRNODE pnodeRight = pnodeLeft;
      size_t cLeft = 0;
      while (cLeft < cRun && pnodeRight != nullptr) {
        cLeft++;
        pnodeRight = pnodeRight->pnodeNext;
      }
      size_t cRight = cRun;

      while (cLeft > 0 || (cRight > 0 && pnodeRight != nullptr)) {
        PDIRNODE pnodeTaken;
        // The left run came first in the chain, so on a tie it goes first.
        if (cLeft > 0 && (cRight == 0 || pnodeRight == nullptr ||
                          NodeFigure(pnodeLeft, fApparent) >= NodeFigure(pnodeRight, fApparent))) {
          pnodeTaken = pnodeLeft;
          pnodeLeft = pnodeLeft->pnodeNext;
          cLeft--;
        } else {
          pnodeTaken = pnodeRight;
          pnodeRight = pnodeRight->pnodeNext;
          cRight--;
        }
        if (pnodeTail == nullptr)
          pnodeList = pnodeTaken;
        else
          pnodeTail->pnodeNext = pnodeTaken;
        pnodeTail = pnodeTaken;
      }
      pnodeLeft = pnodeRight;
    }
    pnodeTail->pnodeNext = nullptr;
    if (cMerges <= 1) break;
  }
  pnode->pnodeChild = pnodeList;
}

typedef struct _SORTKEY {
  ULONGLONG cFigure;
  PDIRNODE pnode;
} SORTKEY;

void SortChildren(PDIRNODE pnode) { SortChildrenBy(pnode, FALSE); }

void SortChildrenBy(PDIRNODE pnode, USHORT fApparent) {
  // The children lie wherever the scan put them, far apart among their own descendants: every
  // step along the links misses the caches, so a sort that follows them pass after pass costs a
  // fair part of the scan. One walk gathers the figures into an array, which is sorted there and
  // linked once.
  SORTKEY* akey = nullptr;
  size_t cKeys = 0;
  size_t cMost = 0;
  BOOL fInOrder = TRUE;
  for (PDIRNODE p = pnode->pnodeChild; p != nullptr; p = p->pnodeNext) {
    if (cKeys == cMost) {
      size_t cMore = cMost == 0 ? 256 : 2 * cMost;
      SORTKEY* akeyMore = (SORTKEY*)TreeAlloc(cMore * sizeof(SORTKEY));
      if (akeyMore == nullptr) {
        TreeFree(akey);
        MergeChildrenBy(pnode, fApparent);
        return;
      }
      if (cKeys != 0) memcpy(akeyMore, akey, cKeys * sizeof(SORTKEY));
      TreeFree(akey);
      akey = akeyMore;
      cMost = cMore;
    }
    akey[cKeys] = SORTKEY{NodeFigure(p, fApparent), p};
    // A legend made again for a directory shown before finds it in order.
    if (cKeys != 0 && akey[cKeys].cFigure > akey[cKeys - 1].cFigure) fInOrder = FALSE;
    cKeys++;
  }

  if (!fInOrder) {
    // Stable: equal figures keep their old order.
    std::stable_sort(akey, akey + cKeys,
                     [](const SORTKEY& a, const SORTKEY& b) { return a.cFigure > b.cFigure; });
    pnode->pnodeChild = akey[0].pnode;
    for (size_t i = 0; i + 1 < cKeys; i++) akey[i].pnode->pnodeNext = akey[i + 1].pnode;
    akey[cKeys - 1].pnode->pnodeNext = nullptr;
  }
  TreeFree(akey);
}

void FreeDirTree(PDIRNODE pnode) {
  while (pnode != nullptr) {
    if (pnode->pnodeChild != nullptr) FreeDirTree(pnode->pnodeChild);
    if (pnode->pszName != nullptr) TreeFree(pnode->pszName);
    PDIRNODE pnodeNext = pnode->pnodeNext;
    TreeFree(pnode);
    pnode = pnodeNext;
  }
}
