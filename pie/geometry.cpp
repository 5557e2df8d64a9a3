// The pie's shape and slices: the ellipse fitted to the window, the angle where each slice ends,
// and the slices drawn in their colours.
#include <cmath>

#include "../table/cell.h"
#include "../table/table.h"
#include "figures.h"
#include "pie.h"

static const LONG aclrSlice[6] = {CLR_RED, CLR_PINK, CLR_BLUE, CLR_CYAN, CLR_GREEN, CLR_YELLOW};

void FitPieToWindow(LONG cx, LONG cy, LONG hres, LONG vres, PIEGEOM* pgeom) {
  pgeom->ptlCenter.x = cx / 2;
  pgeom->ptlCenter.y = cy / 2;

  // A device that gives no resolution is taken as square.
  if (vres <= 0 || hres <= 0) vres = hres = 1;

  // The pie's height is at most three fifths of the width, both as physical length, so the
  // sides are left to the legend. The products are formed in 64 bits: a wide window on a fine
  // display passes 2^31.
  LONGLONG A = 3LL * vres * cx;
  LONGLONG B = 5LL * hres * cy;
  LONG h = (A < B) ? (LONG)((A / 5) / hres) : cy;

  // Three character heights stay free: "CD .." stands above the pie.
  pgeom->lRadiusY = h / 2 - 2 * ((3 * cyChar) / 2);
  if (pgeom->lRadiusY <= 1) pgeom->lRadiusY = 1;

  // A circle in physical length, also on a device whose pels are not square.
  pgeom->lRadiusX = (LONG)(((LONGLONG)pgeom->lRadiusY * hres) / vres);
}

void ComputePieGeometry(HWND hwndClient, HPS hps, USHORT usDrive, PIEGEOM* pgeom) {
  RECTL rcl;
  LONG vres = 0, hres = 0;

  GpiErase(hps);

  WinQueryWindowRect(hwndClient, &rcl);
  LONG cx = rcl.xRight - rcl.xLeft;
  LONG cy = rcl.yTop - rcl.yBottom;

  HDC hdc = GpiQueryDevice(hps);
  DevQueryCaps(hdc, CAPS_VERTICAL_RESOLUTION, 1, &vres);
  DevQueryCaps(hdc, CAPS_HORIZONTAL_RESOLUTION, 1, &hres);
  FitPieToWindow(cx, cy, hres, vres, pgeom);

  // The frame's title names the directory shown.
  WinSetWindowText(WinQueryWindow(hwndClient, QW_PARENT, FALSE), adrv[usDrive].szPath);
}

static double SliceEnd(const SLICEWALK* pwalk, ULONGLONG cUnits) {
  return ((double)cUnits / (double)ShownSize(pwalk->pnode)) * pwalk->dTurn + pwalk->dStart;
}

void FirstSlice(SLICEWALK* pwalk, USHORT usDrive, PDIRNODE pnode, double dTurn) {
  *pwalk = SLICEWALK{usDrive, pnode, dTurn, 0, nullptr, 0.0, dTurn};
  // An empty directory is all files: no division by 0.
  if (ShownSize(pnode) != 0) pwalk->dEnd = SliceEnd(pwalk, adrv[usDrive].cUnitFiles);
}

BOOL NextSlice(SLICEWALK* pwalk) {
  PDIRNODE pnodeChild =
      (pwalk->iSlot == 0) ? pwalk->pnode->pnodeChild : pwalk->pnodeChild->pnodeNext;
  // The subdirectory slots end before "CD ..".
  if (pwalk->iSlot + 1 > (LONG)adrv[pwalk->usDrive].cLegend - 2 || pnodeChild == nullptr)
    return FALSE;
  pwalk->iSlot++;
  pwalk->pnodeChild = pnodeChild;
  pwalk->dStart = pwalk->dEnd;
  pwalk->dEnd = SliceEnd(pwalk, ShownSize(pnodeChild));
  return TRUE;
}

BOOL RestAfter(double dEnd) { return fabs(360.0 - dEnd) > 0.02; }

void DrawSlice(HPS hps, POINTL ptlCenter, double a, double b, LONG lColor) {
  GpiSetColor(hps, lColor);
  GpiBeginArea(hps, BA_NOBOUNDARY | BA_ALTERNATE);
  GpiMove(hps, &ptlCenter);

  // The start one turn on keeps it positive: a is never below -270.
  FIXED fxStart = (FIXED)((360.0 + a) * 65536.0);
  FIXED fxSweep = (FIXED)((b - a) * 65536.0);

  GpiPartialArc(hps, &ptlCenter, MAKEFIXED(1, 0), fxStart, fxSweep);
  GpiEndArea(hps);

  // The outline is the radius at the clockwise end and the arc; the slice drawn before
  // outlines the other radius.
  GpiSetColor(hps, CLR_BLACK);
  GpiMove(hps, &ptlCenter);
  GpiPartialArc(hps, &ptlCenter, MAKEFIXED(1, 0), fxStart, fxSweep);
}

void DrawPie(HPS hps, USHORT usDrive, PDIRNODE pnode, PIEGEOM* pgeom) {
  LONG N = adrv[usDrive].cLegend;

  // Arcs of radius 1 are the pie's ellipse.
  ARCPARAMS arcp = {pgeom->lRadiusX, pgeom->lRadiusY, 0, 0};
  GpiSetArcParams(hps, &arcp);

  // Clockwise from 12 o'clock, the files first.
  SLICEWALK walk;
  FirstSlice(&walk, usDrive, pnode, 360.0);
  DrawSlice(hps, pgeom->ptlCenter, 90.0 - walk.dEnd, 90.0 - walk.dStart, CLR_WHITE);

  while (NextSlice(&walk)) {
    LONG i = walk.iSlot;
    LONG k = i;
    // A last slice that would share pink with the first takes cyan instead.
    if ((N - 1) % 6 == 2 && N - i == 2) k = i + 2;
    DrawSlice(hps, pgeom->ptlCenter, 90.0 - walk.dEnd, 90.0 - walk.dStart, aclrSlice[k % 6]);
  }

  // The remainder, back to 12 o'clock, stands for the subdirectories without a button.
  if (RestAfter(walk.dEnd)) DrawSlice(hps, pgeom->ptlCenter, -270.0, 90.0 - walk.dEnd, CLR_BLACK);
}
