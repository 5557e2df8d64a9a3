// What the scan-file fuzz targets share: the bytes as a file, read by one reader into a sink
// that holds the readers to their promises, then into a drive as orbisect opens one.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "os2/doscalls/loaded_kernel.h"
#include "os2/scanfile/readers.h"
#include "os2/scanfile/scan_drive.h"

namespace scanfuzz {

// Names that can stand in a directory, directories closed as opened, nesting bounded.
class Checker final : public os2::scanfile::Sink {
 public:
  bool Directory(const os2::scanfile::Entry& e) override {
    if (depth_ > 0 && !os2::scanfile::IsEntryName(e.name)) std::abort();
    if (++depth_ > os2::scanfile::kMostDepth + 1) std::abort();
    return true;
  }
  bool File(const os2::scanfile::Entry& e) override {
    if (depth_ == 0 || !os2::scanfile::IsEntryName(e.name)) std::abort();
    return true;
  }
  bool End() override {
    if (depth_ == 0) std::abort();
    --depth_;
    return true;
  }
  unsigned depth() const { return depth_; }

 private:
  unsigned depth_ = 0;
};

// The file of fd opened as orbisect opens a scan file named on its command line.
inline void AsDrive(int fd) {
  os2::dos::LoadedKernel k;
  os2::scanfile::Facts facts;
  os2::scanfile::Fault fault;
  os2::scanfile::LoadScanFile(k, 3, "/proc/self/fd/" + std::to_string(fd), facts, fault);
}

using Reader = bool (*)(os2::scanfile::Input&, os2::scanfile::Sink&, os2::scanfile::Facts&,
                        os2::scanfile::Fault&);

inline int Run(Reader read, const uint8_t* data, size_t size) {
  int fd = memfd_create("scan", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  {
    lseek(fd, 0, SEEK_SET);
    os2::scanfile::Input in;
    std::string error;
    Checker check;
    os2::scanfile::Facts facts;
    os2::scanfile::Fault fault;
    if (in.OpenFd(fd, error)) {
      bool ok = read(in, check, facts, fault);
      // A sound file closes every directory it opens; a fault says what it is.
      if (ok && check.depth() != 0) std::abort();
      if (!ok && fault.what.empty()) std::abort();
    }
  }
  AsDrive(fd);
  close(fd);
  return 0;
}

}  // namespace scanfuzz
