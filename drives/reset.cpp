// The drive table and the main window's state as a fresh process has them.
#include <cstring>

#include "../pie/pie.h"
#include "../table/tree_sizes.h"
#include "drives.h"

void ResetDriveTable(void) {
  memset(adrv, 0, sizeof(adrv));
  cDrives = 0;
  hwndClient = NULLHANDLE;
  cbUnit = 0;
  cxClient = 0;
  usLastRc = 0;
  cxChar = 0;
  cyChar = 0;
  memset(axColumn, 0, sizeof(axColumn));

  fShowVolume = 1;
  fShowBlock = 1;
  fShowKb = 1;
  fProportional = 1;
  fApparent = 0;
  fCounts = 0;
  hwndMenu = NULLHANDLE;

  hwndHdrVolume = NULLHANDLE;
  hwndHdrBlock = NULLHANDLE;
  hwndHdrKb = NULLHANDLE;
  fLastShowVolume = 0;
  fLastShowBlock = 0;
  fLastShowKb = 0;
  cLastDrives = 0;
  cchLastKbCell = 0;

  ResetTreeSizes();
  ResetPieMenus();
}
