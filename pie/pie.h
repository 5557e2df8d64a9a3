// The drive's pie window: legend, geometry and slices, leader lines, navigation.
#pragma once
#include <vector>

#include "../os2/api/os2.h"
#include "../tree/tree.h"

static const double PI = 3.14159265358979;

typedef struct _PIEGEOM {
  POINTL ptlCenter;
  LONG lRadiusX;
  LONG lRadiusY;
} PIEGEOM, *PPIEGEOM;

MRESULT EXPENTRY POPUPWNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

void CreateLegend(HWND hwndClient, PDIRNODE pnode, USHORT usDrive);
void PlaceLegend(USHORT usDrive, PIEGEOM* pgeom);
void DestroyLegend(USHORT usDrive);

void ComputePieGeometry(HWND hwndClient, HPS hps, USHORT usDrive, PIEGEOM* pgeom);
// The sizing part of ComputePieGeometry: a client of cx x cy pels on a device of hres x vres
// pels per metre.
void FitPieToWindow(LONG cx, LONG cy, LONG hres, LONG vres, PIEGEOM* pgeom);
void DrawSlice(HPS hps, POINTL ptlCenter, double a, double b, LONG lColor);
// The slices that have a legend slot, in the order drawn, each from where the one before ends:
// clockwise from 12 o'clock in a full turn of dTurn (360.0 degrees, or 2 x PI radians). The
// painting, the leader lines and the hit tests all take their angles from this one walk, so a
// slice is found exactly where it is drawn.
typedef struct _SLICEWALK {
  USHORT usDrive;
  PDIRNODE pnode;
  double dTurn;
  LONG iSlot;           // 0 the files, i the i-th child
  PDIRNODE pnodeChild;  // the slot's child; null for the files
  double dStart;
  double dEnd;
} SLICEWALK;

// The files' slice, slot 0: the whole turn in a directory of no units.
void FirstSlice(SLICEWALK* pwalk, USHORT usDrive, PDIRNODE pnode, double dTurn);
// On to the next subdirectory slot's slice; FALSE past the last, the walk left at the last.
BOOL NextSlice(SLICEWALK* pwalk);
// Whether slices ending at dEnd degrees leave a remainder wide enough to be drawn as the black
// slice: 0.02 degrees or less is not.
BOOL RestAfter(double dEnd);
void DrawPie(HPS hps, USHORT usDrive, PDIRNODE pnode, PIEGEOM* pgeom);

void DrawLeaderLines(HPS hps, USHORT usDrive, PDIRNODE pnode, PIEGEOM* pgeom);

// Every open pie built and drawn again for the figure now selected.
void ShowSizesAgain(void);

// id is the child's place (1 = the first child); 32-bit, as a list reaches every child.
void DescendToChild(HWND hwndClient, USHORT usDrive, ULONG id);
void AscendToParent(HWND hwndClient, USHORT usDrive);
// The directories below pnodeRoot down to pnodeTarget along pszPath (the rest of a path in the
// form of szPath, "A\\B\\"), in *pway; FALSE when the path does not lead there. A name may hold
// a backslash itself, so each child whose name and a backslash begin the path is tried, and the
// target's identity tells the way. Deep chains are walked without recursion.
BOOL WayAlongPath(PDIRNODE pnodeRoot, PCSZ pszPath, PDIRNODE pnodeTarget,
                  std::vector<PDIRNODE>* pway);
// The directory above the shown one (the shown one itself at the root) and its path as the
// pie's title gives it, in pszPath; null when the shown path does not lead there.
PDIRNODE ShownParent(USHORT usDrive, char* pszPath, size_t cch);

// The pies' menus as a fresh process has them.
void ResetPieMenus(void);
