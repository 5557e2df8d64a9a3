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

void SortChildren(PDIRNODE pnode) {
  PDIRNODE pnodeHead = pnode->pnodeChild;
  if (pnodeHead == nullptr) return;

  PDIRNODE pnodeLast = ExtractLargest(&pnodeHead);
  pnode->pnodeChild = pnodeLast;
  while (pnodeHead != nullptr) {
    PDIRNODE pnodeTaken = ExtractLargest(&pnodeHead);
    pnodeLast->pnodeNext = pnodeTaken;
    pnodeLast = pnodeTaken;
  }
  pnodeLast->pnodeNext = nullptr;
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
