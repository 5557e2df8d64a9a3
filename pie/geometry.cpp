#include <cmath>

#include "../drives/drives.h"
#include "pie.h"

static const LONG aclrSlice[6] = {CLR_RED, CLR_PINK, CLR_BLUE, CLR_CYAN, CLR_GREEN, CLR_YELLOW};

void FitPieToWindow(LONG cx, LONG cy, LONG hres, LONG vres, PIEGEOM* pgeom) {
  // 3.
  pgeom->ptlCenter.x = cx / 2;
  pgeom->ptlCenter.y = cy / 2;

  // A device that gives no resolution is taken as square.
  if (vres <= 0 || hres <= 0) vres = hres = 1;

  // 5. The products are formed in 64 bits: a wide window on a fine display passes 2^31.
  LONGLONG A = 3LL * vres * cx;
  LONGLONG B = 5LL * hres * cy;
  LONG h = (A < B) ? (LONG)((A / 5) / hres) : cy;

  // 6.
  pgeom->lRadiusY = h / 2 - 2 * ((3 * cyChar) / 2);
  if (pgeom->lRadiusY <= 1) pgeom->lRadiusY = 1;

  // 7.
  pgeom->lRadiusX = (LONG)(((LONGLONG)pgeom->lRadiusY * hres) / vres);
}

void ComputePieGeometry(HWND hwndClient, HPS hps, USHORT usDrive, PIEGEOM* pgeom) {
  RECTL rcl;
  LONG vres = 0, hres = 0;

  // 1.
  GpiErase(hps);

  // 2.
  WinQueryWindowRect(hwndClient, &rcl);
  LONG cx = rcl.xRight - rcl.xLeft;
  LONG cy = rcl.yTop - rcl.yBottom;

  // 3. - 7.
  HDC hdc = GpiQueryDevice(hps);
  DevQueryCaps(hdc, CAPS_VERTICAL_RESOLUTION, 1, &vres);
  DevQueryCaps(hdc, CAPS_HORIZONTAL_RESOLUTION, 1, &hres);
  FitPieToWindow(cx, cy, hres, vres, pgeom);

  // 8.
  WinSetWindowText(WinQueryWindow(hwndClient, QW_PARENT, FALSE), adrv[usDrive].szPath);
}

void DrawSlice(HPS hps, POINTL ptlCenter, double a, double b, LONG lColor) {
  // 1. - 3.
  GpiSetColor(hps, lColor);
  GpiBeginArea(hps, BA_NOBOUNDARY | BA_ALTERNATE);
  GpiMove(hps, &ptlCenter);

  // 4.
  FIXED fxStart = (FIXED)((360.0 + a) * 65536.0);
  FIXED fxSweep = (FIXED)((b - a) * 65536.0);

  // 5. - 6.
  GpiPartialArc(hps, &ptlCenter, MAKEFIXED(1, 0), fxStart, fxSweep);
  GpiEndArea(hps);

  // 7.
  GpiSetColor(hps, CLR_BLACK);
  GpiMove(hps, &ptlCenter);
  GpiPartialArc(hps, &ptlCenter, MAKEFIXED(1, 0), fxStart, fxSweep);
}

void DrawPie(HPS hps, USHORT usDrive, PDIRNODE pnode, PIEGEOM* pgeom) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  double T = (double)pnode->cUnits;
  LONG N = pdrv->cLegend;

  // 1.
  ARCPARAMS arcp = {pgeom->lRadiusX, pgeom->lRadiusY, 0, 0};
  GpiSetArcParams(hps, &arcp);

  // 2. An empty directory is all files: a whole white pie, and no division by 0.
  double F = (pnode->cUnits == 0) ? 360.0 : ((double)pdrv->cUnitFiles / T) * 360.0;
  double prev = F;

  // 3.
  DrawSlice(hps, pgeom->ptlCenter, 90.0 - F, 90.0, CLR_WHITE);

  // 4.
  if (pnode->pnodeChild != nullptr && N - 1 > 1) {
    PDIRNODE pnodeChild = pnode->pnodeChild;
    for (LONG i = 1; i <= N - 2 && pnodeChild != nullptr; i++) {
      double cum = ((double)pnodeChild->cUnits / T) * 360.0 + prev;
      LONG k = i;
      if ((N - 1) % 6 == 2 && N - i == 2) k = i + 2;
      DrawSlice(hps, pgeom->ptlCenter, 90.0 - cum, 90.0 - prev, aclrSlice[k % 6]);
      prev = cum;
      pnodeChild = pnodeChild->pnodeNext;
    }
  }

  // 5.
  if (fabs(360.0 - prev) > 0.02) DrawSlice(hps, pgeom->ptlCenter, -270.0, 90.0 - prev, CLR_BLACK);
}
