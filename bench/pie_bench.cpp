// The pie window's own cost over a real directory, on the memory host: the program's main window
// and pie window as the program makes them, the directory named on the command line as drive C:.
//
//   pie_bench [--rounds N] DIR [CHILD]
//
// Prints, one figure a line:
//   scan S s (D directories) each round: the scanner alone over DIR (as scan_bench)
//   pie P s                  each round, after its scan: the drive's button pressed to the pie's
//                            first paint done: the scan, the ordering of the root's children, its
//                            legend and the drawing; the window is closed before the next round
//   median scan S pie P ratio R   the medians of the rounds, R the median of each round's pie
//                            over its scan (the two taken side by side, so a machine whose speed
//                            drifts moves both)
//   legend SLOT NAME UNITS   each subdirectory button of the root, in slot order
//   help SLOT H s            the fly-over's text for each legend button of the root (a
//                            subdirectory's counts the directories it holds)
//   step T s CHILD K         with CHILD: its legend button pressed to the repaint done (K: its
//                            subdirectories, all ordered for its legend)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drives/drives.h"
#include "os2/doscalls/kernel.h"
#include "pie/pie.h"
#include "scan_common.h"
#include "tree/tree.h"
#include "window_common.h"

namespace {

std::string TextOf(HWND hwnd) {
  char sz[4096] = "";
  WinQueryWindowText(hwnd, sizeof sz, sz);
  return sz;
}

unsigned long CountChildren(PDIRNODE pnode) {
  unsigned long n = 0;
  for (PDIRNODE p = pnode->pnodeChild; p != nullptr; p = p->pnodeNext) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  long cRounds = 1;
  if (!TakeRounds(argc, argv, "pie_bench", &cRounds)) return 2;
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: pie_bench [--rounds N] DIR [CHILD]\n");
    return 2;
  }
  os2::Platform& platform = os2::Platform::Get();
  InstallHeadlessHost();
  platform.SetKernel(os2::dos::MakeLinuxKernel({argv[1]}));

  HWND hwndMainClient = NULLHANDLE;
  HWND hwndMain = OpenMainWindow(&hwndMainClient);

  DRIVEINFO* pdrv = &adrv[3];
  std::vector<double> adScan, adPie, adRatio;
  for (long iRound = 0; iRound < cRounds; iRound++) {
    if (pdrv->hwndPieFrame != NULLHANDLE) {
      WinDestroyWindow(pdrv->hwndPieFrame);
      RunUntilIdle();
    }
    ScanFigures fig;
    if (!ScanDriveC(&fig)) {
      std::fprintf(stderr, "pie_bench: %s: scan failed (%u, %u)\n", argv[1], fig.rcQuery, usLastRc);
      return 1;
    }
    std::printf("scan %.4f s (%llu directories)\n", fig.wall, fig.directories);

    // The C: button pressed with the pointer.
    auto t0 = BenchClock::now();
    WinSendMsg(hwndMainClient, WM_COMMAND, MPFROMSHORT(3), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
    RunUntilIdle();
    double dPie = Since(t0);
    if (pdrv->hwndPieFrame == NULLHANDLE || !pdrv->fLegend) {
      std::fprintf(stderr, "pie_bench: %s: the pie window did not open\n", argv[1]);
      return 1;
    }
    std::printf("pie %.4f s\n", dPie);
    adScan.push_back(fig.wall);
    adPie.push_back(dPie);
    adRatio.push_back(dPie / fig.wall);
  }
  std::printf("median scan %.4f s pie %.4f s ratio %.3f\n", Median(adScan), Median(adPie),
              Median(adRatio));

  PDIRNODE pnodeChild = pdrv->pnodeCurrent->pnodeChild;
  for (USHORT i = 1; i + 1 < pdrv->cLegend && pnodeChild; i++, pnodeChild = pnodeChild->pnodeNext)
    std::printf("legend %u %s %llu\n", i, TextOf(pdrv->ahwndLegend[i]).c_str(),
                static_cast<unsigned long long>(pnodeChild->cUnits));

  static char szHelp[CCHHELPMAX];
  for (USHORT i = 0; i < pdrv->cLegend; i++) {
    HELPQUERY q{pdrv->ahwndLegend[i], POINTL{1, 1}, sizeof szHelp, szHelp};
    auto t0 = BenchClock::now();
    WinSendMsg(pdrv->hwndPieClient, WM_QUERYHELPTEXT, MPFROMP(&q), 0);
    std::printf("help %u %.6f s\n", i, Since(t0));
  }

  int rc = 0;
  if (argc == 3) {
    USHORT id = 0;
    for (USHORT i = 1; i + 1 < pdrv->cLegend; i++)
      if (TextOf(pdrv->ahwndLegend[i]) == argv[2]) id = i;
    if (id == 0) {
      std::fprintf(stderr, "pie_bench: %s has no legend button\n", argv[2]);
      rc = 1;
    } else {
      auto t0 = BenchClock::now();
      WinSendMsg(pdrv->hwndPieClient, WM_COMMAND, MPFROMSHORT(id),
                 MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
      RunUntilIdle();
      double dStep = Since(t0);
      if (pdrv->pnodeCurrent == pdrv->pnodeRoot) {
        std::fprintf(stderr, "pie_bench: the pie did not step into %s\n", argv[2]);
        rc = 1;
      } else {
        std::printf("step %.4f s %s %lu\n", dStep, argv[2], CountChildren(pdrv->pnodeCurrent));
      }
    }
  }
  WinDestroyWindow(pdrv->hwndPieFrame);
  WinDestroyWindow(hwndMain);
  platform.Reset();
  return rc;
}
