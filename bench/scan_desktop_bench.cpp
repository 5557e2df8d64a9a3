// The scanner benchmark with the desktop host open, as in the program: the scan keeps the
// desktop answered and shows its progress. Timed against scan_bench, it gives what that costs.
#include <string>

#include "os2/host/host.h"
#include "os2/host/sdl.h"
#include "scan_common.h"

int main(int argc, char** argv) {
  std::string error;
  auto host = os2::host::MakeSdlHost(&error);
  if (!host) {
    std::fprintf(stderr, "scan_desktop_bench: cannot open a display: %s\n", error.c_str());
    return 1;
  }
  // A window on screen, as the main window is, for the progress to be shown in.
  os2::host::NativeSpec spec;
  spec.title = "Orbisect";
  spec.cx = 640;
  spec.cy = 140;
  host->Show(host->Create(spec), true);
  os2::Platform::Get().SetHost(std::move(host));
  return RunScanBench("scan_desktop_bench", argc, argv);
}
