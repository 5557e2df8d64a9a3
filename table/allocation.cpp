// A drive's figures taken into its record: copied from the allocation record, or waited for.
#include "allocation.h"

#include <cstring>

#include "main_client.h"
#include "table.h"

void CopyAllocation(USHORT usDrive, const FSALLOCATE* pfsalloc) {
  adrv[usDrive].cUnitAvail = pfsalloc->cUnitAvail;
  adrv[usDrive].cbSector = pfsalloc->cbSector;
  adrv[usDrive].cUnit = pfsalloc->cUnit;
  adrv[usDrive].cSectorUnit = pfsalloc->cSectorUnit;
}

// Its selection waits for the reading; the table is drawn again with the figures it then has.
BOOL WaitForDriveRead(USHORT usDrive) {
  static FSROOT fsroot;
  FSALLOCATE fsalloc;

  if (DosQFSInfo(usDrive, FSIL_ROOT, (PBYTE)&fsroot, sizeof(fsroot)) != 0 ||
      fsroot.fNamed != FSROOT_SCANFILE)
    return FALSE;
  usLastRc = DosSelectDisk(usDrive);
  if (usLastRc != NO_ERROR) return FALSE;
  memset(&fsalloc, 0, sizeof(fsalloc));
  usLastRc = DosQFSInfo(usDrive, FSIL_ALLOC, (PBYTE)&fsalloc, sizeof(fsalloc));
  if (usLastRc != NO_ERROR) return FALSE;
  adrv[usDrive].fNotResponding = 0;
  CopyAllocation(usDrive, &fsalloc);
  WinInvalidateRect(hwndClient, NULL, TRUE);
  return TRUE;
}
