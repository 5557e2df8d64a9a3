// The legend buttons of a pie: which subdirectories get a slot of their own, and where the buttons
// stand around the pie.
#include <string>

#include "../table/cell.h"
#include "../table/table.h"
#include "figures.h"
#include "pie.h"

#define CDUP_TEXT "CD .."
#define FILES_TEXT "*files*"
#define LEGEND_STYLE (WS_VISIBLE | BS_PUSHBUTTON)

// The last slot is "CD ..", so the subdirectories get the slots up to the one before it.
#define CLEGENDSUBMAX (CLEGENDMAX - 2)

static const float fTwoPow64 = 18446744073709551616.0f;

// 2 x S < d, exactly: S is a whole number of units kept in single precision, never negative.
static bool TwiceBelow(float S, ULONGLONG d) {
  float twice = 2.0f * S;  // exact: a power of two
  if (twice >= fTwoPow64) return false;
  // For a non-negative value and a whole d, value < d exactly when trunc(value) < d.
  return (ULONGLONG)twice < d;
}

// c + S rounded once to single precision, as the sum of two whole numbers is.
static float AddRounded(ULONGLONG c, float S) {
  if (S < fTwoPow64) {
    ULONGLONG sum = c + (ULONGLONG)S;
    if (sum >= c) return (float)sum;
  }
  return (float)c + S;
}

static HWND CreateLegendButton(HWND hwndClient, PCSZ pszText, USHORT id) {
  return WinCreateWindow(hwndClient, WC_BUTTON, pszText, LEGEND_STYLE, 0, 0, 0, 0, hwndClient,
                         HWND_BOTTOM, id, nullptr, nullptr);
}

void CreateLegend(HWND hwndClient, PDIRNODE pnode, USHORT usDrive) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  ULONGLONG T = ShownSize(pnode);

  // The slots go largest first.
  SortChildrenBy(pnode, ShownFigure());

  // What the subdirectories do not hold lies in the directory's own files.
  pdrv->cUnitFiles = T;
  for (PDIRNODE pnodeChild = pnode->pnodeChild; pnodeChild != nullptr;
       pnodeChild = pnodeChild->pnodeNext)
    pdrv->cUnitFiles -= ShownSize(pnodeChild);

  // The units of the slices before the next one: a slice whose middle lies in the right
  // half of the pie has its button in the right-hand column.
  float S = (float)pdrv->cUnitFiles;

  pdrv->ahwndLegend[0] = CreateLegendButton(hwndClient, FILES_TEXT, 0);
  pdrv->cLegendRight = 1;
  pdrv->cLegend = 1;

  for (PDIRNODE pnodeChild = pnode->pnodeChild; pnodeChild != nullptr;
       pnodeChild = pnodeChild->pnodeNext) {
    ULONGLONG c = ShownSize(pnodeChild);
    // 100 x c > T, without forming the product: the same as c > T / 100 for whole numbers.
    if (!(c > T / 100)) break;
    // Past the slots a subdirectory joins the remainder slice.
    if (pdrv->cLegend > CLEGENDSUBMAX) break;

    // A directory that could not be read is marked where its name stands.
    std::string name = pnodeChild->pszName;
    if (pnodeChild->usReadRc != 0) name += '!';
    pdrv->ahwndLegend[pdrv->cLegend] = CreateLegendButton(hwndClient, name.c_str(), pdrv->cLegend);
    pdrv->cLegend++;

    if (TwiceBelow(S, T - c)) pdrv->cLegendRight++;

    S = AddRounded(c, S);
  }

  // "CD .." always takes the last slot.
  pdrv->ahwndLegend[pdrv->cLegend] = CreateLegendButton(hwndClient, CDUP_TEXT, pdrv->cLegend);
  pdrv->cLegend++;
  pdrv->fLegend = 1;
}

void PlaceLegend(USHORT usDrive, PIEGEOM* pgeom) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  LONG N = pdrv->cLegend;
  LONG R = pdrv->cLegendRight;
  LONG xc = pgeom->ptlCenter.x;
  LONG yc = pgeom->ptlCenter.y;
  LONG rx = pgeom->lRadiusX;
  LONG ry = pgeom->lRadiusY;
  LONG cx = 8 * cxChar;
  LONG cy = (5 * cyChar) / 4;

  if (N < 2) return;

  for (LONG i = 0; i <= N - 2; i++) {
    LONG x, y;
    if (i < R) {
      x = xc + rx + 3 * cxChar;
      y = yc + ry - (2 * ry * i) / R;
    } else {
      x = xc - (rx + 11 * cxChar);
      y = yc - ry + (2 * ry * (i - R + 1)) / (N - R);
    }
    WinSetWindowPos(pdrv->ahwndLegend[i], NULLHANDLE, (SHORT)x, (SHORT)y, (SHORT)cx, (SHORT)cy,
                    SWP_SIZE | SWP_MOVE | SWP_SHOW);
  }
  WinSetWindowPos(pdrv->ahwndLegend[N - 1], NULLHANDLE, (SHORT)(xc - 2 * cxChar),
                  (SHORT)(yc + ry + cyChar), (SHORT)(4 * cxChar), (SHORT)cy,
                  SWP_SIZE | SWP_MOVE | SWP_SHOW);
}

void DestroyLegend(USHORT usDrive) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  if (pdrv->fLegend != 0 && pdrv->cLegend != 0) {
    for (USHORT i = 0; i < pdrv->cLegend; i++) WinDestroyWindow(pdrv->ahwndLegend[i]);
  }
  pdrv->fLegend = 0;
  pdrv->cLegend = 0;
}
