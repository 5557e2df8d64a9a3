// Opens a scan file as orbisect opens one (read into the in-memory kernel, then the program's
// own scan of that drive), for timing against ncdu -f and gdu -f. Its last line, as
// scan_bench's: directories N units U unit-bytes B. With --read, the reading alone, to tell the
// in-memory drive's share of the peak from the program's tree.
#include <chrono>
#include <cstdio>

#include "os2/doscalls/loaded_kernel.h"
#include "os2/scanfile/readers.h"
#include "os2/scanfile/scan_drive.h"
#include "scan_common.h"

int main(int argc, char** argv) {
  const bool readOnly = argc == 3 && std::string(argv[1]) == "--read";
  if (readOnly) ++argv;
  if (argc != 2 + readOnly) {
    std::fprintf(stderr, "usage: scanfile_bench [--read] FILE\n");
    return 2;
  }
  auto t0 = std::chrono::steady_clock::now();
  auto kernel = std::make_unique<os2::dos::LoadedKernel>();
  os2::scanfile::Facts facts;
  os2::scanfile::Fault fault;
  if (!os2::scanfile::LoadScanFile(*kernel, 3, argv[1], facts, fault)) {
    std::fprintf(stderr, "scanfile_bench: %s: %s\n", argv[1],
                 os2::scanfile::Describe(fault).c_str());
    return 1;
  }
  double read = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (readOnly) {
    std::fprintf(stderr, "read wall %.4f\n", read);
    return 0;
  }
  os2::Platform::Get().SetKernel(std::move(kernel));
  ScanFigures fig;
  bool fOk = ScanDriveC(&fig);
  std::fprintf(stderr, "read wall %.4f scan wall %.4f\n", read, fig.wall);
  if (!fOk) {
    std::fprintf(stderr, "scanfile_bench: %s: scan failed (%u)\n", argv[1], usLastRc);
    return 1;
  }
  std::printf("directories %llu units %llu unit-bytes %lu\n", fig.directories,
              static_cast<unsigned long long>(fig.units), static_cast<unsigned long>(cbUnit));
  return 0;
}
