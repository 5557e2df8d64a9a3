#include "tree.h"

PDIRNODE ExtractLargest(PDIRNODE* ppnodeHead) {
  PDIRNODE pnodeBest = *ppnodeHead;
  PDIRNODE pnodeBestPrev = nullptr;

  for (PDIRNODE pnodePrev = pnodeBest, pnode = pnodeBest->pnodeNext; pnode != nullptr;
       pnodePrev = pnode, pnode = pnode->pnodeNext) {
    // Strictly greater: of equal counts the first stays first, which keeps the sort stable.
    if (pnode->cUnits > pnodeBest->cUnits) {
      pnodeBest = pnode;
      pnodeBestPrev = pnodePrev;
    }
  }

  if (pnodeBestPrev == nullptr)
    *ppnodeHead = pnodeBest->pnodeNext;
  else
    pnodeBestPrev->pnodeNext = pnodeBest->pnodeNext;
  return pnodeBest;
}

// Largest first, equal counts in their old order: the order repeated ExtractLargest gives, but
// as a bottom-up merge of ever longer runs, so a directory of many thousand subdirectories is
// put in order in n log n steps, with no allocation and no recursion.
void SortChildren(PDIRNODE pnode) { SortChildrenBy(pnode, FALSE); }

void SortChildrenBy(PDIRNODE pnode, USHORT fApparent) {
  PDIRNODE pnodeList = pnode->pnodeChild;
  if (pnodeList == nullptr) return;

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

void FreeDirTree(PDIRNODE pnode) {
  while (pnode != nullptr) {
    if (pnode->pnodeChild != nullptr) FreeDirTree(pnode->pnodeChild);
    if (pnode->pszName != nullptr) TreeFree(pnode->pszName);
    PDIRNODE pnodeNext = pnode->pnodeNext;
    TreeFree(pnode);
    pnode = pnodeNext;
  }
}
