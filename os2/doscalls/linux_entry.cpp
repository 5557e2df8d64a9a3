// The attributes a listing gives one entry on Linux, a directory on another mount marked as a
// system one: a pure rule, kept apart so it is tested without a file system.
#include "linux_entry.h"

namespace os2::dos::detail {

USHORT EntryAttributes(std::string_view name, unsigned mode, const Identity& id,
                       const Identity& in) {
  if (S_ISDIR(mode)) {
    USHORT attr = UnseenDirectoryAttributes(name);
    // Mount ids tell a bind mount of the same device; without them only the device can.
    bool foreign = (id.hasMnt && in.hasMnt) ? id.mnt != in.mnt : id.dev != in.dev;
    return foreign ? attr | FILE_SYSTEM : attr;
  }
  USHORT attr = !name.empty() && name[0] == '.' ? FILE_HIDDEN : 0;
  if ((mode & 0222) == 0) attr |= FILE_READONLY;
  return attr;
}

}  // namespace os2::dos::detail
