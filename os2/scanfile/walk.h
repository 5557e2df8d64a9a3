// A drive walked through a kernel as a tree stream: the same kernel, read ahead and counting the
// interactive scan uses, giving what the export writes of a scan of the file system.
#pragma once
#include <cstdint>
#include <string>

#include "../doscalls/kernel.h"
#include "scan_tree.h"

namespace os2::scanfile {

// How a scan through the kernel went.
struct WalkResult {
  USHORT rc = NO_ERROR;  // the call that ended it, if it failed
  uint64_t unread = 0;   // directories that could not be read whole
  std::string failedAt;  // the directory where it failed
};

// Scans drive C: of kernel (a Linux kernel whose C: is root) into sink, the root named rootPath.
// false: stopped or failed (rc: ERROR_INTERRUPT when stopped; otherwise sink.why(), or the
// call's code).
bool WalkKernel(dos::Kernel& kernel, const std::string& rootPath, Sink& sink, WalkResult& result);

}  // namespace os2::scanfile
