// A search's listing on Linux: read whole from the directory's descriptor, or taken from the
// read ahead, its subdirectories queued to be read ahead in turn.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "linux_kernel.h"

namespace os2::dos::on_linux {

void LinuxKernel::QueueSubdirs(DriveState& d, Search& s) {
  std::vector<ReadAhead::Sub> subs;
  try {
    std::size_t i = 0;
    for (const detail::NameRecord& r : s.names) {
      if (r.type == DT_DIR)
        subs.push_back({r.name, s.stats.empty() || s.stats[i].err == EntryStat::kUnlooked
                                    ? nullptr
                                    : &s.stats[i]});
      ++i;
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  if (subs.empty()) return;
  s.below = ahead_->Begin(d.chain.cur.get(), d.chain.levels.back().id, subs, d.mountParents);
}

USHORT LinuxKernel::ReadNames(DriveState& d, Search& s, bool small) {
  Chain& c = d.chain;
  const bool rewind = c.curListed;
  c.curListed = true;
  s.stats.clear();
  s.names.clear();
  struct Read {
    int err = 0;
    detail::NameBuf names;
    std::vector<EntryStat> stats;
    EntryStat self;
  };
  // A large one may take long even where the file system answers: the watcher is told meanwhile.
  const bool here = s.answers && small;
  // Handed to another thread, the entries are looked at in the same call, not one call each.
  const bool lookAtAll = Watched() && !here;
  USHORT rc = NO_ERROR;
  const auto t0 =
      ahead_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  auto got = Off(
      rc, c.path,
      [fd = c.cur.get(), rewind, lookAtAll, lookAtDirs = s.lookAtDirs, root = s.depth == 0] {
        Read r;
        // No listing names a drive's root: its own figures come with its ".".
        if (root) r.self = detail::LookAtOpen(fd);
        if (rewind && lseek(fd, 0, SEEK_SET) < 0)
          r.err = errno;
        else
          r.err = detail::ReadDirNames(fd, r.names);
        if (!r.err && lookAtAll) LookAtAll(fd, r.names, lookAtDirs, r.stats);
        return r;
      },
      [&](detail::Outcall& call) { GiveChain(call, d); }, here);
  if (!got) return rc;
  if (got->err) return FromErrno(got->err);
  s.names = std::move(got->names);
  s.stats = std::move(got->stats);
  // The walk's own reads tell the read ahead how quick reads are before any of its own has.
  if (ahead_)
    ahead_->NoteRead(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
            .count(),
        s.stats.empty() ? s.names.Count() : s.stats.size());
  s.rootSize = got->self.err ? 0 : got->self.size;
  s.rootAlloc = got->self.err ? 0 : got->self.blocks * 512ull;
  s.rootMtime = got->self.err ? 0 : got->self.mtime;
  return NO_ERROR;
}

void LinuxKernel::LookAtAll(int fd, const detail::NameBuf& names, bool lookAtDirs,
                            std::vector<EntryStat>& stats) {
  constexpr std::size_t kMostLooked = 65536;
  const std::size_t n = names.Count();
  if (n > kMostLooked) return;
  try {
    stats.resize(n);
  } catch (const std::bad_alloc&) {
    return;
  }
  // By name beside a mount point: the look may cross into a share that hangs.
  detail::aside::Scope aside(lookAtDirs);
  std::size_t i = 0;
  for (const detail::NameRecord& r : names) {
    if (r.type == DT_DIR && !lookAtDirs)
      stats[i].err = EntryStat::kUnlooked;
    else
      stats[i] = detail::LookAt(fd, r.name);
    ++i;
  }
}

USHORT LinuxKernel::DirFor(const Search& s, Fd& owned, int& fd) {
  DriveState* d = Drive(s.drive);
  if (!d) return ERROR_PATH_NOT_FOUND;
  Chain& c = d->chain;
  if (s.depth >= c.levels.size() || c.levels[s.depth].serial != s.serial)
    return ERROR_PATH_NOT_FOUND;
  // Asked at every entry looked at: the current directory's own descriptor, at once.
  if (s.depth + 1 == c.levels.size() && c.Resolved() && c.cur) {
    fd = c.cur.get();
    return NO_ERROR;
  }
  return DirAbove(*d, s.depth, owned, fd);
}

USHORT LinuxKernel::DirAbove(DriveState& d, std::size_t depth, Fd& owned, int& fd) {
  Chain& c = d.chain;
  if (c.DirAtIsQuiet(depth)) return c.DirAt(d.at.path, depth, owned, fd);
  auto out = std::make_shared<std::pair<Fd, int>>(Fd(), -1);
  USHORT rc = ChainOff(d, [root = d.at.path, depth, out](Chain& ch) {
    return ch.DirAt(root, depth, out->first, out->second);
  });
  if (rc) return rc;
  owned = std::move(out->first);
  fd = out->second;
  return NO_ERROR;
}

bool LinuxKernel::Lost(const Search& s, const DriveState* d) {
  return d && d->chain.lost && s.depth + 1 == d->chain.levels.size() &&
         d->chain.levels[s.depth].serial == s.serial;
}

}  // namespace os2::dos::on_linux
