// Where a pie window shows a slice, told by its pels alone: points chosen so are the ones a
// user would click, and a hit test that disagrees with the drawing is caught.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "pie/pie.h"
#include "pie/slices.h"
#include "tests/support/session.h"

namespace pie_pels {

// The six colours of the directories' slices, as shown.
inline bool IsSliceColour(uint32_t rgb) {
  for (uint32_t c : {0xFF0000u, 0xFF00FFu, 0x0000FFu, 0x00FFFFu, 0x00FF00u, 0xFFFF00u})
    if (rgb == c) return true;
  return false;
}

// A client pel of hwndPie well inside slice sSlot as drawn: 0 the white files slice,
// SLICE_REST the black remainder, n the n-th coloured slice clockwise from 12 o'clock. Well
// inside: its neighbours two pels away have its colour, so no outline or leader line is taken.
// False if the pie shows no such pel.
inline bool PointOfSlice(os2::test::Session& s, HWND hwndPie, SHORT sSlot, POINTL* ppt) {
  RECTL rcl;
  WinQueryWindowRect(hwndPie, &rcl);
  PIEGEOM g;
  FitPieToWindow(rcl.xRight, rcl.yTop, 1, 1, &g);
  const auto native = s.NativeOf(WinQueryWindow(hwndPie, QW_PARENT, FALSE));
  auto pel = [&](LONG x, LONG y) {
    POINTL p = s.ToNative(hwndPie, (int)x, (int)y);
    return s.host().PelAt(native, p.x, p.y);
  };
  for (double r : {0.6, 0.8, 0.4}) {
    // Runs of one colour along a ring, clockwise from just past 12 o'clock.
    struct Run {
      uint32_t rgb;
      std::vector<POINTL> points;
    };
    std::vector<Run> runs;
    for (int k = 1; k < 3600; k++) {
      const double a = k * M_PI / 1800.0;
      const LONG x = g.ptlCenter.x + (LONG)lround(r * g.lRadiusX * sin(a));
      const LONG y = g.ptlCenter.y + (LONG)lround(r * g.lRadiusY * cos(a));
      const uint32_t rgb = pel(x, y);
      if (rgb != 0xFFFFFF && rgb != 0x000000 && !IsSliceColour(rgb)) continue;
      if (pel(x - 2, y) != rgb || pel(x + 2, y) != rgb || pel(x, y - 2) != rgb ||
          pel(x, y + 2) != rgb)
        continue;
      if (runs.empty() || runs.back().rgb != rgb) runs.push_back({rgb, {}});
      runs.back().points.push_back(POINTL{x, y});
    }
    SHORT sColoured = 0;
    for (const Run& run : runs) {
      SHORT sRun = run.rgb == 0xFFFFFF ? 0 : run.rgb == 0x000000 ? SLICE_REST : ++sColoured;
      if (sRun == sSlot) {
        *ppt = run.points[run.points.size() / 2];
        return true;
      }
    }
  }
  return false;
}

}  // namespace pie_pels
