// What a listing says of one entry on Linux: a pure rule, from the entry's own status (taken
// without following a link) and the identity of the directory it lies in.
#pragma once
#include <sys/stat.h>

#include <string_view>

#include "linux_look.h"

namespace os2::dos::detail {

// FILE_HIDDEN for a name beginning with "."; FILE_DIRECTORY for a directory, with FILE_SYSTEM
// where another file system is mounted on it (never to be entered); FILE_READONLY for any other
// entry nobody may write. Links, devices, sockets and pipes are files.
// id is the entry's own identity.
USHORT EntryAttributes(std::string_view name, unsigned mode, const Identity& id,
                       const Identity& in);
inline USHORT EntryAttributes(std::string_view name, const EntryStat& e, const Identity& in) {
  return EntryAttributes(name, e.mode, IdentityOf(e), in);
}
inline USHORT EntryAttributes(std::string_view name, const struct statx& st, const Identity& in) {
  return EntryAttributes(name, StatOf(st), in);
}

// A directory the listing names but whose status cannot be had: listed all the same, so that
// entering it tells why.
inline USHORT UnseenDirectoryAttributes(std::string_view name) {
  return FILE_DIRECTORY | (!name.empty() && name[0] == '.' ? FILE_HIDDEN : 0);
}

}  // namespace os2::dos::detail
