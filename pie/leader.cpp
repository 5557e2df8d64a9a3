// The leader lines: from the middle of each slice, out beside the pie and on to its legend button.
#include <cmath>

#include "../table/cell.h"
#include "../table/table.h"
#include "pie.h"

void DrawLeaderLines(HPS hps, USHORT usDrive, PDIRNODE pnode, PIEGEOM* pgeom) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  LONG N = pdrv->cLegend;
  LONG R = pdrv->cLegendRight;
  LONG xc = pgeom->ptlCenter.x;
  LONG yc = pgeom->ptlCenter.y;
  LONG rx = pgeom->lRadiusX;
  LONG ry = pgeom->lRadiusY;

  // No legend, no buttons to lead to.
  if (N < 2) return;

  SLICEWALK walk;
  FirstSlice(&walk, usDrive, pnode, 2 * PI);
  do {
    LONG i = walk.iSlot;

    // The middle of a slice of more than three quarters is far from its button: the line
    // leaves from a point on the button's side instead.
    double mid = (walk.dStart + walk.dEnd) * 0.5;
    double span = walk.dEnd - walk.dStart;
    if (span > 3 * PI / 2) mid = (i < R) ? span * 0.25 + walk.dStart : span * 0.75 + walk.dStart;

    // Clockwise from 12 o'clock, turned into the platform's counter-clockwise from 3 o'clock.
    double theta = PI / 2 - mid;
    POINTL ptl1 = {xc + (LONG)(cos(theta) * rx), yc + (LONG)(ry * sin(theta))};

    // Level out to beside the pie, then on to the button, half a line above its bottom.
    POINTL ptl2, ptl3;
    if (i < R) {
      ptl2 = {xc + (rx + cxChar / 2), ptl1.y};
      ptl3 = {xc + rx + 3 * cxChar, yc + cyChar / 2 + ry - (2 * ry * i) / R};
    } else {
      ptl2 = {xc - (rx + cxChar / 2), ptl1.y};
      ptl3 = {xc - (rx + (13 * cxChar) / 4),
              yc + cyChar / 2 + (2 * ry * (i - R + 1)) / (N - R) - ry};
    }

    GpiMove(hps, &ptl1);
    GpiLine(hps, &ptl2);
    GpiLine(hps, &ptl3);
  } while (NextSlice(&walk));
}
