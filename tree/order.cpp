// The order of a directory's children for its pie, and the freeing of a tree.
#include <algorithm>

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
  size_t iChain;  // the place in the old chain, which settles a tie
  PDIRNODE pnode;
} SORTKEY;

void SortChildren(PDIRNODE pnode) { SortChildrenBy(pnode, FALSE); }

void SortChildrenBy(PDIRNODE pnode, USHORT fApparent) {
  // One walk counts the chain and sees whether it is in order already, as it is each time the
  // legend of a directory shown before is made again.
  size_t cChildren = 0;
  BOOL fInOrder = TRUE;
  for (PDIRNODE p = pnode->pnodeChild; p != nullptr; p = p->pnodeNext) {
    cChildren++;
    if (p->pnodeNext != nullptr && NodeFigure(p->pnodeNext, fApparent) > NodeFigure(p, fApparent))
      fInOrder = FALSE;
  }
  if (fInOrder) return;

  // The children lie wherever the scan put them, among their own descendants, so every step
  // along the links is a cache miss: a sort that follows them pass after pass costs as much as
  // a fair part of the scan. The figures are gathered once, sorted side by side, linked once.
  SORTKEY* akey = (SORTKEY*)TreeAlloc(cChildren * sizeof(SORTKEY));
  if (akey == nullptr) {
    MergeChildrenBy(pnode, fApparent);
    return;
  }
  size_t i = 0;
  for (PDIRNODE p = pnode->pnodeChild; p != nullptr; p = p->pnodeNext, i++)
    akey[i] = SORTKEY{NodeFigure(p, fApparent), i, p};
  std::sort(akey, akey + cChildren, [](const SORTKEY& a, const SORTKEY& b) {
    return a.cFigure != b.cFigure ? a.cFigure > b.cFigure : a.iChain < b.iChain;
  });
  pnode->pnodeChild = akey[0].pnode;
  for (i = 0; i + 1 < cChildren; i++) akey[i].pnode->pnodeNext = akey[i + 1].pnode;
  akey[cChildren - 1].pnode->pnodeNext = nullptr;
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
