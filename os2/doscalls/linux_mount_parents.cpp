// The mount points a walk of a drive can meet, read from the mount table afresh at each scan:
// the directories holding them are looked at aside, since any may be on a share that stopped
// answering.
#include <string>
#include <utility>
#include <vector>

#include "linux_kernel.h"

namespace os2::dos::on_linux {

USHORT LinuxKernel::ReadMounts(DriveState& d) {
  std::vector<std::string> parents =
      detail::MountParentsWithin(detail::ReadMountTable("/proc/self/mountinfo"), d.at.path);
  USHORT rc = NO_ERROR;
  auto got = Off(rc, d.chain.path,
                 [parents = std::move(parents)] { return detail::LookAtMountParents(parents); });
  if (!got) return rc;
  d.mountParents = std::move(*got);
  return NO_ERROR;
}

}  // namespace os2::dos::on_linux
