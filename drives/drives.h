// The drive table and the main window's program-wide state.
#pragma once
#include "../os2/api/os2.h"
#include "../resources/ids.h"
#include "../tree/tree.h"

// Drives by number, 1 = A:; only the hard drives C: to Z: are listed, and a drive's button
// carries its number as its id.
#define DRIVE_C 3
#define DRIVE_Z 26
#define DRIVE_LETTER(d) ((CHAR)('@' + (d)))
#define DRIVE_OF_LETTER(ch) ((SHORT)((ch) - '@'))

// The root path "C:\" without its NUL: a drive's path never gets shorter.
#define CCHROOT 3

// Legend buttons a pie window holds at most: "*files*", the subdirectories and "CD ..".
#define CLEGENDMAX 30

// A drive's path with its NUL: as long as Linux lets a path be (PATH_MAX).
#define CCHPATHMAX 4096

// Unit counts and the figures derived from them are 64-bit: real volumes have more than 2^32
// units and more than 4 GiB.
typedef struct _DRIVEINFO {
  USHORT fPresent;
  CHAR szVolume[12];
  ULONG cSectorUnit;
  ULONGLONG cUnitAvail;
  USHORT cbSector;
  ULONGLONG cUnit;
  ULONG ulUsed1600;
  ULONGLONG ulKbTotal;
  HWND hwndPieFrame;
  HWND hwndPieClient;
  ULONGLONG cUnitFiles;  // in the figure the pies show: units, or bytes of length
  USHORT fLegend;
  USHORT cLegend;
  USHORT cLegendRight;
  HWND hwndDrive;
  HWND ahwndLegend[CLEGENDMAX];
  CHAR szPath[CCHPATHMAX];
  PDIRNODE pnodeCurrent;
  PDIRNODE pnodeRoot;
  USHORT fNotResponding;  // present, but its figures did not come in time: all 0, not shown
} DRIVEINFO;

extern DRIVEINFO adrv[DRIVE_Z + 1];
extern SHORT cDrives;
extern HWND hwndClient;
extern SHORT cxClient;
extern SHORT cxChar;
extern SHORT cyChar;
extern SHORT axColumn[3];  // indexed by header id - ID_HDR_VOLUME

extern USHORT fShowVolume;
extern USHORT fShowBlock;
extern USHORT fShowKb;
extern USHORT fProportional;
extern USHORT fApparent;  // the pies show lengths instead of space allocated; 0 at start
extern HWND hwndMenu;

// Header group boxes and the state they were last laid out for.
extern HWND hwndHdrVolume;
extern HWND hwndHdrBlock;
extern HWND hwndHdrKb;
extern USHORT fLastShowVolume;
extern USHORT fLastShowBlock;
extern USHORT fLastShowKb;
extern SHORT cLastDrives;
extern SHORT cchLastKbCell;

// Frame-creation flags of every pie frame (the main frame's are the entry routine's own).
extern ULONG flCreatePie;

// Back to the zero start of a fresh process: tests run many sessions in one process.
void ResetDriveTable(void);

// survey
void InitDriveTable(void);
void SurveyDrives(void);
void DestroyDriveButtons(void);
USHORT QueryVolumeLabel(USHORT usDrive);

// layout
void CreateDriveButtons(void);
void CreateHeader(PCSZ pszText, HWND* phwnd, USHORT id, SHORT x, SHORT y, SHORT cx, SHORT cy);
void LayoutHeaders(void);
void SizeMainFrame(HWND hwndClient, USHORT fInitial);
SHORT KbHeaderWidth(void);
// The bottom of row k's drive button (k = 1 the top row).
USHORT DriveButtonY(SHORT k);

// painting
void PaintDriveTable(HPS hps);
void DrawColumnText(HPS hps, PCSZ pszText, USHORT idColumn, SHORT k);
SHORT KbCellChars(void);

// main client window procedure
MRESULT EXPENTRY WNDPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
