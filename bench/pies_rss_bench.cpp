// What the process keeps of its pies once they are closed: the program's windows on the desktop
// (SDL, as the program has them: the memory host keeps what closed windows showed), over real
// directories (one drive each, C: upwards), every pie opened and then every pie closed, round
// after round, and the resident set read after each round.
//
//   pies_rss_bench [--rounds N] DIR...        (under a display: xvfb-run -a, say)
//
// Prints, one figure a line:
//   start R KiB           resident once the main window is up
//   round K R KiB         resident after round K, every pie closed again
//   growth G KiB          the last round's figure over the start's
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drives/drives.h"
#include "os2/doscalls/kernel.h"
#include "os2/host/sdl.h"
#include "pie/pie.h"
#include "window_common.h"

namespace {

long ResidentKiB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  std::fclose(f);
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  long cRounds = 35;
  if (!TakeRounds(argc, argv, "pies_rss_bench", &cRounds)) return 2;
  if (argc < 2 || argc > 25) {
    std::fprintf(stderr, "usage: pies_rss_bench [--rounds N] DIR... (at most 24)\n");
    return 2;
  }
  os2::Platform& platform = os2::Platform::Get();
  std::string error;
  auto host = os2::host::MakeSdlHost(&error);
  if (!host) {
    std::fprintf(stderr, "pies_rss_bench: cannot open a display: %s\n", error.c_str());
    return 1;
  }
  platform.SetHost(std::move(host));
  platform.SetKernel(os2::dos::MakeLinuxKernel(std::vector<std::string>(argv + 1, argv + argc)));

  HWND hwndMainClient = NULLHANDLE;
  HWND hwndMain = OpenMainWindow(&hwndMainClient);

  const USHORT cDrivesGiven = static_cast<USHORT>(argc - 1);
  const long kibStart = ResidentKiB();
  std::printf("start %ld KiB\n", kibStart);
  long kib = kibStart;
  for (long iRound = 1; iRound <= cRounds; iRound++) {
    for (USHORT d = DRIVE_C; d < DRIVE_C + cDrivesGiven; d++) {
      // The drive's button pressed with the pointer.
      WinSendMsg(hwndMainClient, WM_COMMAND, MPFROMSHORT(d), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
      RunUntilIdle();
      if (adrv[d].hwndPieFrame == NULLHANDLE || !adrv[d].fLegend) {
        std::fprintf(stderr, "pies_rss_bench: the pie of %s did not open\n", argv[d - DRIVE_C + 1]);
        return 1;
      }
    }
    // Closed as their close buttons close them.
    for (USHORT d = DRIVE_C; d < DRIVE_C + cDrivesGiven; d++)
      WinPostMsg(adrv[d].hwndPieFrame, WM_CLOSE, MPVOID, MPVOID);
    RunUntilIdle();
    kib = ResidentKiB();
    std::printf("round %ld %ld KiB\n", iRound, kib);
  }
  std::printf("growth %ld KiB\n", kib - kibStart);
  WinDestroyWindow(hwndMain);
  return 0;
}
