// The main window: its drive buttons, header and painting, the survey of drives, and the
// program-wide settings of its menu.
#pragma once
#include "../os2/api/os2.h"
#include "../resources/ids.h"
#include "../table/cell.h"
#include "../table/figure_shown.h"
#include "../table/main_client.h"
#include "../table/table.h"
#include "../tree/tree.h"

extern SHORT cxClient;
extern SHORT axColumn[3];  // indexed by header id - ID_HDR_VOLUME

extern USHORT fShowVolume;
extern USHORT fShowBlock;
extern USHORT fShowKb;
extern USHORT fProportional;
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
USHORT QueryLateFigures(ULONG ulDrives);
void DestroyDriveButtons(void);
USHORT QueryVolumeLabel(USHORT usDrive);
void UpdateDriveTable(HWND hwnd);
// The labels of the present drives that have none, as the survey reads them.
void QueryMissingLabels(void);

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
