// The slice under a point of the pie, and whether the black slice is there to be hit.
#include "slices.h"

#include <cmath>

#include "../table/table.h"
#include "figures.h"

SHORT SliceAtPoint(USHORT usDrive, PDIRNODE pnode, PIEGEOM* pgeom, LONG x, LONG y) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  LONG N = pdrv->cLegend;
  if (pnode == nullptr || N < 2 || pgeom->lRadiusX <= 0 || pgeom->lRadiusY <= 0) return SLICE_NONE;

  // On the unit circle the ellipse's point at angle A is (cos A, sin A), so the ray through the
  // point has the angle the slices were drawn with.
  double u = (double)(x - pgeom->ptlCenter.x) / pgeom->lRadiusX;
  double v = (double)(y - pgeom->ptlCenter.y) / pgeom->lRadiusY;
  if (u * u + v * v > 1.0) return SLICE_NONE;
  double t = atan2(u, v) * 180.0 / PI;  // clockwise from 12 o'clock
  if (t < 0.0) t += 360.0;

  // The drawing's own walk, so a slice is hit exactly where it was drawn; a point on a boundary
  // belongs to the slice that starts there.
  SLICEWALK walk;
  FirstSlice(&walk, usDrive, pnode, 360.0);
  SHORT iLast = 0;
  do {
    if (t < walk.dEnd) return (SHORT)walk.iSlot;
    if (walk.dEnd > walk.dStart) iLast = (SHORT)walk.iSlot;
  } while (NextSlice(&walk));
  // A remainder too thin to be drawn belongs to what is drawn next to it.
  if (RestAfter(walk.dEnd)) return SLICE_REST;
  return iLast;
}

BOOL RestShown(USHORT usDrive, PDIRNODE pnode) {
  if (pnode == nullptr || ShownSize(pnode) == 0 || adrv[usDrive].cLegend < 2) return FALSE;
  SLICEWALK walk;
  FirstSlice(&walk, usDrive, pnode, 360.0);
  // On to the end of the last slot's slice.
  while (NextSlice(&walk)) continue;
  return RestAfter(walk.dEnd);
}

// The pie's geometry as the last size and paint had it, without drawing anything.
static void QueryPieGeometry(HWND hwndClient, PIEGEOM* pgeom) {
  RECTL rcl;
  LONG vres = 0, hres = 0;
  WinQueryWindowRect(hwndClient, &rcl);
  HPS hps = WinGetPS(hwndClient);
  HDC hdc = GpiQueryDevice(hps);
  DevQueryCaps(hdc, CAPS_VERTICAL_RESOLUTION, 1, &vres);
  DevQueryCaps(hdc, CAPS_HORIZONTAL_RESOLUTION, 1, &hres);
  WinReleasePS(hps);
  FitPieToWindow(rcl.xRight - rcl.xLeft, rcl.yTop - rcl.yBottom, hres, vres, pgeom);
}

SHORT SliceAtClientPoint(HWND hwndClient, USHORT usDrive, LONG x, LONG y) {
  PIEGEOM geom;
  QueryPieGeometry(hwndClient, &geom);
  return SliceAtPoint(usDrive, adrv[usDrive].pnodeCurrent, &geom, x, y);
}
