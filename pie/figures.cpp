// The figures a pie shows: allocation, length or counts, as bytes or as text.
#include "figures.h"

#include <vector>

#include "../sizes/format.h"
#include "../table/figure_shown.h"
#include "../table/tree_sizes.h"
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
