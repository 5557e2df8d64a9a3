// The leader lines: from the middle of each slice, out beside the pie and on to its legend button.
#include <cmath>

#include "../table/cell.h"
#include "../table/table.h"
#include "figures.h"
#include "pie.h"

void DrawLeaderLines(HPS hps, USHORT usDrive, PDIRNODE pnode, PIEGEOM* pgeom) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  double T = (double)ShownSize(pnode);
  LONG N = pdrv->cLegend;
  LONG R = pdrv->cLegendRight;
  LONG xc = pgeom->ptlCenter.x;
  LONG yc = pgeom->ptlCenter.y;
  LONG rx = pgeom->lRadiusX;
  LONG ry = pgeom->lRadiusY;
  double prev = 0.0;
  PDIRNODE pnodeChild = pnode->pnodeChild;

  for (LONG i = 0; i <= N - 2; i++) {
    // An empty directory is all files, as its pie shows.
    double cum;
    if (i == 0) {
      cum = FilesSliceEnd(usDrive, pnode, 2 * PI);
    } else {
      if (pnodeChild == nullptr) break;
      cum = SliceEnd(ShownSize(pnodeChild), T, 2 * PI, prev);
      pnodeChild = pnodeChild->pnodeNext;
    }

    // The middle of a slice of more than three quarters is far from its button: the line
    // leaves from a point on the button's side instead.
    double mid = (prev + cum) * 0.5;
    double span = cum - prev;
    if (span > 3 * PI / 2) mid = (i < R) ? span * 0.25 + prev : span * 0.75 + prev;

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

    prev = cum;
  }
}
