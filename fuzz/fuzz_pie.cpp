// A generated drive scanned, shown and walked through its pie window: totals add up, the legend
// never overruns its slots, the slices cover the whole turn, the path stays inside its buffer,
// and a failed scan leaves no window behind.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drives/drives.h"
#include "os2/doscalls/loaded_kernel.h"
#include "os2/pmgpi/window_side.h"
#include "pie/pie.h"
#include "tests/support/session.h"

namespace {

using Node = os2::dos::LoadedKernel::Node;

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  bool empty() const { return n == 0; }
};

const char* const kNames[] = {"A", "a", "B", ".dot", "x\\y", "long name", "\xff\xfe", "C", "Dd"};

// Builds a tree from the bytes; returns the units the scan must find below dir.
ULONGLONG Build(Reader& r, os2::dos::LoadedKernel& k, Node& dir, ULONG cbUnit, int depth) {
  ULONGLONG cUnits = 0;
  int count = 0;
  while (!r.empty() && count++ < 40) {
    uint8_t op = r.Byte();
    const char* name = kNames[r.Byte() % (sizeof kNames / sizeof *kNames)];
    std::string unique = std::string(name) + std::to_string(count);
    if (op < 110) {
      ULONGLONG cb = (ULONGLONG)r.Byte() << (r.Byte() % 40);
      USHORT attr = op % 11 == 0 ? FILE_HIDDEN : op % 13 == 0 ? FILE_SYSTEM : 0;
      k.AddFile(dir, unique, cb, attr);
      if (!(attr & FILE_SYSTEM)) cUnits += cb / cbUnit;
    } else if (op < 200 && depth < 12) {
      USHORT attr =
          FILE_DIRECTORY | (op % 7 == 0 ? FILE_HIDDEN : 0) | (op % 17 == 0 ? FILE_SYSTEM : 0);
      Node& sub = k.AddDir(dir, unique, attr);
      ULONGLONG below = Build(r, k, sub, cbUnit, depth + 1);
      if (!(attr & FILE_SYSTEM)) cUnits += below;
    } else {
      break;  // back up a level
    }
  }
  return cUnits;
}

// Every node's total is its files plus its children: checked through the legend's own
// figure for the shown directory.
void CheckLegend(USHORT d) {
  const DRIVEINFO& drv = adrv[d];
  if (drv.cLegend < 2 || drv.cLegend > CLEGENDMAX) abort();
  if (drv.cLegendRight < 1 || drv.cLegendRight > drv.cLegend - 1) abort();
  if (drv.pnodeCurrent == nullptr) abort();
  ULONGLONG sum = drv.cUnitFiles;
  for (PDIRNODE p = drv.pnodeCurrent->pnodeChild; p; p = p->pnodeNext) sum += p->cUnits;
  if (sum != drv.pnodeCurrent->cUnits) abort();
  if (strlen(drv.szPath) >= sizeof drv.szPath || strncmp(drv.szPath, "C:\\", 3) != 0) abort();
}

// The filled slices' sweeps add up to the whole turn, less what truncation and the smallest
// remainder drop.
void CheckSlices(const std::vector<std::string>& calls) {
  long long sweep = 0;
  int slices = 0;
  bool inArea = false;
  for (const std::string& c : calls) {
    if (c.rfind("GpiBeginArea", 0) == 0) inArea = true;
    if (c.rfind("GpiEndArea", 0) == 0) inArea = false;
    if (inArea && c.rfind("GpiPartialArc", 0) == 0) {
      sweep += std::stoll(c.substr(c.rfind(", ") + 2));
      ++slices;
    }
  }
  if (slices == 0) return;
  const long long full = 360LL * 65536;
  if (sweep > full + slices || sweep < full - (long long)(0.0201 * 65536) - slices) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Reader r{data, size};
  os2::test::Session s;
  ResetDriveTable();
  cxChar = 8;
  cyChar = 16;
  WinRegisterClass(NULLHANDLE, "OrbisectPopup", POPUPWNDPROC, CS_SIZEREDRAW, 2);
  auto& k = s.kernel();
  auto& vol = k.AddDrive(3);
  vol.cSectorUnit = 1 + r.Byte() % 128;
  vol.cbSector = 512;
  ULONG cbUnit = vol.cSectorUnit * vol.cbSector;
  adrv[3].fPresent = 1;
  adrv[3].cSectorUnit = vol.cSectorUnit;
  adrv[3].cbSector = vol.cbSector;
  uint8_t failAt = r.Byte();
  ULONGLONG expected = Build(r, k, k.Root(3), cbUnit, 0);
  if (failAt < 16) k.FailCall(os2::dos::LoadedKernel::Op::Any, failAt + 1, ERROR_ACCESS_DENIED);

  int boxes = 0;
  s.OnModal([&boxes](HWND hwnd) {
    ++boxes;
    WinDismissDlg(hwnd, MBID_OK);
  });
  strcpy(adrv[3].szPath, "C:\\");
  HWND hwndFrame =
      WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE | WS_CLIPCHILDREN, &flCreatePie, "OrbisectPopup",
                         adrv[3].szPath, 0, NULLHANDLE, ID_MAIN, &adrv[3].hwndPieClient);
  if (hwndFrame == NULLHANDLE || !WinIsWindow(NULLHANDLE, hwndFrame)) {
    // Only an injected failure may stop the scan, and it leaves nothing behind.
    if (failAt >= 16 || adrv[3].pnodeRoot != nullptr || adrv[3].fLegend) abort();
    if (k.OpenSearches() != 0) abort();
    return 0;
  }
  adrv[3].hwndPieFrame = hwndFrame;
  HWND hwndPie = adrv[3].hwndPieClient;
  // A directory that the injected failure made unreadable takes its own units along, no more.
  ULONG cUnread = adrv[3].pnodeRoot->cUnread;
  if (cUnread > 1 || (cUnread == 1 && failAt >= 16)) abort();
  if (cUnread == 0 ? adrv[3].pnodeRoot->cUnits != expected : adrv[3].pnodeRoot->cUnits > expected) {
    fprintf(stderr, "cUnits %llu expected %llu\n", (unsigned long long)adrv[3].pnodeRoot->cUnits,
            (unsigned long long)expected);
    abort();
  }

  os2::gpi::SetJournal(hwndPie, true);
  while (!r.empty()) {
    CheckLegend(3);
    s.RunUntilIdle();
    CheckSlices(os2::gpi::TakeJournal(hwndPie));
    USHORT id = r.Byte() % (adrv[3].cLegend + 1);
    WinSendMsg(hwndPie, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
    if (r.Byte() % 8 == 0) {
      SHORT cx = (SHORT)(20 + r.Byte() * 4), cy = (SHORT)(20 + r.Byte() * 3);
      WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, cx, cy, SWP_SIZE);
    }
  }
  (void)boxes;
  WinDestroyWindow(hwndFrame);
  if (adrv[3].hwndPieFrame != NULLHANDLE) abort();
  return 0;
}
