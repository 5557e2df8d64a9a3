// The drive table every window reads: each drive's record (its figures, its pie window, its
// legend buttons, the directory shown) and the count of drives present.
#pragma once
#include "../os2/api/os2.h"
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
