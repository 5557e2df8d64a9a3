// The survey of the hard drives C: to Z:.
#include <cstring>

#include "../table/allocation.h"
#include "drives.h"

void InitDriveTable(void) {
  USHORT d;

  for (d = DRIVE_C; d <= DRIVE_Z; d++) {
    adrv[d].fPresent = 0;
    adrv[d].hwndPieFrame = NULLHANDLE;
    adrv[d].szPath[0] = DRIVE_LETTER(d);
    adrv[d].szPath[1] = ':';
    adrv[d].szPath[2] = '\\';
    adrv[d].szPath[CCHROOT] = '\0';
  }
}

void DestroyDriveButtons(void) {
  USHORT d;

  // The handles stay: the next CreateDriveButtons overwrites them.
  for (d = DRIVE_C; d <= DRIVE_Z; d++) {
    if (adrv[d].fPresent) WinDestroyWindow(adrv[d].hwndDrive);
  }
}

USHORT QueryVolumeLabel(USHORT usDrive) {
  FSINFO fsinfo;
  USHORT i;

  adrv[usDrive].szVolume[0] = '\0';
  memset(&fsinfo, 0, sizeof(fsinfo));
  usLastRc = DosQFSInfo(usDrive, FSIL_VOLSER, (PBYTE)&fsinfo, sizeof(fsinfo));
  if (usLastRc != 0) return usLastRc;

  // A label without its NUL within the field is cut at 11 characters, never read past.
  for (i = 0; i < 11 && fsinfo.vol.szVolLabel[i] != '\0'; i++) {
    adrv[usDrive].szVolume[i] = fsinfo.vol.szVolLabel[i];
  }
  adrv[usDrive].szVolume[i] = '\0';
  return 0;
}

// The figures of the drives in ulDrives (bit 1 << d for drive d) the last survey had to list
// without them, asked again now that the platform says they have come, or a scan of one is to
// begin; the number of drives that got theirs.
USHORT QueryLateFigures(ULONG ulDrives) {
  FSALLOCATE fsalloc;
  USHORT d;
  USHORT cCame = 0;

  for (d = DRIVE_C; d <= DRIVE_Z; d++) {
    if (!adrv[d].fPresent || !adrv[d].fNotResponding) continue;
    if ((ulDrives & ((ULONG)1 << d)) == 0) continue;

    memset(&fsalloc, 0, sizeof(fsalloc));
    usLastRc = DosQFSInfo(d, FSIL_ALLOC, (PBYTE)&fsalloc, sizeof(fsalloc));
    // Still on their way, or failed: the drive stays listed with its figures unknown.
    if (usLastRc != 0) continue;

    CopyAllocation(d, &fsalloc);
    adrv[d].fNotResponding = 0;
    cCame++;

    if (fShowVolume) QueryVolumeLabel(d);
  }
  return cCame;
}

void QueryMissingLabels(void) {
  USHORT d;

  for (d = DRIVE_C; d <= DRIVE_Z; d++) {
    if (adrv[d].fPresent && !adrv[d].fNotResponding && adrv[d].szVolume[0] == '\0')
      QueryVolumeLabel(d);
  }
}

void SurveyDrives(void) {
  USHORT usCurrent = 0;
  ULONG ulDriveMap = 0;  // a failed map query then surveys nothing
  FSALLOCATE fsalloc;
  USHORT d;

  DestroyDriveButtons();
  cDrives = 0;
  usLastRc = DosQCurDisk(&usCurrent, &ulDriveMap);

  for (d = DRIVE_C; d <= DRIVE_Z; d++) {
    adrv[d].fPresent = 0;
    if ((ulDriveMap & ((ULONG)1 << (d - 1))) == 0) continue;

    memset(&fsalloc, 0, sizeof(fsalloc));
    usLastRc = DosQFSInfo(d, FSIL_ALLOC, (PBYTE)&fsalloc, sizeof(fsalloc));
    // A drive that does not answer in time (a share that hangs, or only wakes slowly) is listed
    // all the same, its figures unknown (0), rather than vanish from the table.
    adrv[d].fNotResponding = usLastRc == ERROR_NOT_RESPONDING;
    if (adrv[d].fNotResponding)
      memset(&fsalloc, 0, sizeof(fsalloc));
    else if (usLastRc != 0)
      continue;

    CopyAllocation(d, &fsalloc);

    adrv[d].fPresent = 1;
    cDrives++;

    if (fShowVolume) QueryVolumeLabel(d);
  }

  CreateDriveButtons();
}

// A drive read in the background is done: its figures are asked for again and the table is
// redrawn. The pies stay; a drive that could not be read leaves the table with its pie, the
// buttons are made anew and the focus goes to the first, as after a rescan.
void UpdateDriveTable(HWND hwnd) {
  FSALLOCATE fsalloc;
  USHORT d;
  ULONG ulGone = 0;

  for (d = DRIVE_C; d <= DRIVE_Z; d++) {
    if (!adrv[d].fPresent) continue;
    memset(&fsalloc, 0, sizeof(fsalloc));
    usLastRc = DosQFSInfo(d, FSIL_ALLOC, (PBYTE)&fsalloc, sizeof(fsalloc));
    adrv[d].fNotResponding = usLastRc == ERROR_NOT_RESPONDING;
    if (adrv[d].fNotResponding) continue;
    if (usLastRc != 0) {
      ulGone |= (ULONG)1 << d;
      continue;
    }
    CopyAllocation(d, &fsalloc);
    if (fShowVolume) QueryVolumeLabel(d);
  }
  if (ulGone != 0) {
    DestroyDriveButtons();
    for (d = DRIVE_C; d <= DRIVE_Z; d++) {
      if ((ulGone & ((ULONG)1 << d)) == 0) continue;
      if (adrv[d].hwndPieFrame != NULLHANDLE)
        WinPostMsg(adrv[d].hwndPieFrame, WM_CLOSE, MPVOID, MPVOID);
      adrv[d].fPresent = 0;
      cDrives--;
    }
    CreateDriveButtons();
    SizeMainFrame(hwnd, 0);
    LayoutHeaders();
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, DRIVE_C));
  }
  WinInvalidateRect(hwnd, NULL, TRUE);
}
