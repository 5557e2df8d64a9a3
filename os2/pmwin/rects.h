// Rectangle arithmetic of the window manager and its controls: window pels, y up, right and top
// exclusive, so an empty rectangle has no pels at all.
#pragma once
#include <algorithm>
#include <vector>

#include "../api/os2types.h"

namespace os2::win {

inline RECTL Intersect(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom),
               std::min(a.xRight, b.xRight), std::min(a.yTop, b.yTop)};
}

inline bool IsEmpty(const RECTL& r) { return r.xRight <= r.xLeft || r.yTop <= r.yBottom; }

// The smallest rectangle holding both.
inline RECTL Union(const RECTL& a, const RECTL& b) {
  return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom),
               std::max(a.xRight, b.xRight), std::max(a.yTop, b.yTop)};
}

inline RECTL Offset(const RECTL& r, int dx, int dy) {
  return RECTL{r.xLeft + dx, r.yBottom + dy, r.xRight + dx, r.yTop + dy};
}

// The parts of a outside b, as up to four rectangles.
inline std::vector<RECTL> Subtract(const RECTL& a, const RECTL& b) {
  RECTL i = Intersect(a, b);
  if (IsEmpty(i)) return {a};
  std::vector<RECTL> parts;
  if (a.xLeft < i.xLeft) parts.push_back(RECTL{a.xLeft, a.yBottom, i.xLeft, a.yTop});
  if (a.xRight > i.xRight) parts.push_back(RECTL{i.xRight, a.yBottom, a.xRight, a.yTop});
  if (a.yBottom < i.yBottom) parts.push_back(RECTL{i.xLeft, a.yBottom, i.xRight, i.yBottom});
  if (a.yTop > i.yTop) parts.push_back(RECTL{i.xLeft, i.yTop, i.xRight, a.yTop});
  return parts;
}

}  // namespace os2::win
