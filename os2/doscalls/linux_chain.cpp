// A drive's current directory on Linux as a chain of levels from its root: descriptors kept within
// the process's limit, and a level let go of reached again by its identity.
#include "linux_chain.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

namespace os2::dos::detail {

std::size_t DescriptorLimit() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 1024;
  return rl.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20
                                      : static_cast<std::size_t>(rl.rlim_cur);
}

std::size_t KeptLevels(std::size_t limit) {
  return std::clamp<std::size_t>(limit / 8, Chain::kKeptLevels, Chain::kMostKeptLevels);
}

USHORT OpenRoot(const std::string& root, Fd& fd, Identity& id) {
  fd.reset(aside::Open(root.c_str(), O_RDONLY | O_DIRECTORY));
  if (!fd) return FromErrno(errno);
  if (int e = IdentifyFd(fd.get(), id)) return FromErrno(e);
  return NO_ERROR;
}

USHORT Chain::Start(const std::string& root, uint64_t serial) {
  Identity id;
  Fd fd;
  if (USHORT rc = OpenRoot(root, fd, id)) return rc;
  cur = std::move(fd);
  above = 0;
  lost = false;
  curListed = false;
  levels.clear();
  levels.push_back(Level{id, serial, 0, Fd()});
  path.clear();
  // The rest of the descriptors stay for the walk itself, the read ahead and the desktop.
  keep = KeptLevels(DescriptorLimit());
  return NO_ERROR;
}

void Chain::Push(Fd fd, const Identity& id, std::string_view name, uint64_t serial) {
  // Room made first: short of memory, the chain stays as it was.
  if (levels.size() == levels.capacity()) levels.reserve(levels.size() * 2 + 1);
  path.reserve(path.size() + 1 + name.size());
  if (levels.size() <= keep && cur && above == 0) levels.back().kept = std::move(cur);
  cur = std::move(fd);
  above = 0;
  lost = false;
  curListed = false;
  path += '\\';
  path += name;
  levels.push_back(Level{id, serial, path.size(), Fd()});
}

Chain::Way Chain::ReachDown(const std::string& root, std::size_t t, Fd& out) const {
  Fd w;
  std::size_t j = t + 1;
  while (j-- > 0) {
    if (const Fd& kept = levels[j].kept) {
      w.reset(dup(kept.get()));
      break;
    }
  }
  if (!w) {
    Identity id;
    if (OpenRoot(root, w, id) != NO_ERROR || !(id == levels[0].id)) return Way::Nothing;
    j = 0;
  }
  for (std::size_t k = j + 1; k <= t; ++k) {
    Fd next = OpenSame(w.get(), Name(k).c_str(), levels[k].id);
    if (!next) return Way::Lost;
    w = std::move(next);
  }
  out = std::move(w);
  return Way::Reached;
}

USHORT Chain::Up(const std::string& root, bool mayLose) {
  if (levels.size() < 2) return ERROR_PATH_NOT_FOUND;
  const std::size_t t = levels.size() - 2;
  Fd fd;
  bool listed = false;
  if (levels[t].kept) {
    fd = std::move(levels[t].kept);
    listed = true;  // its offset is where its listing left it
  }
  if (!fd && cur && mayLose) {
    levels.pop_back();
    ++above;
    curListed = false;
    path.resize(levels.back().pathLen);
    return NO_ERROR;
  }
  if (!fd && cur) {
    Resolve(root);
    if (lost) return ERROR_PATH_NOT_FOUND;
    fd = ReopenParent(cur.get(), levels[t].id);
  }
  if (!fd) {
    Way way = ReachDown(root, t, fd);
    if (way == Way::Nothing || (way == Way::Lost && !mayLose)) return ERROR_PATH_NOT_FOUND;
  }
  levels.pop_back();
  left = std::move(cur);
  cur = std::move(fd);
  above = 0;
  lost = !cur;
  curListed = listed;
  path.resize(levels.back().pathLen);
  return NO_ERROR;
}

void Chain::Resolve(const std::string& root) {
  if (above == 0 || !cur) return;
  const std::size_t t = levels.size() - 1;
  // Up in one lookup per thousand levels, then checked to be the directory it was.
  Fd fd;
  int at = cur.get();
  for (std::size_t left = above; left > 0;) {
    std::size_t n = std::min<std::size_t>(left, 1000);
    std::string ups;
    ups.reserve(3 * n);
    for (std::size_t i = 0; i < n; ++i) ups += i ? "/.." : "..";
    fd.reset(aside::OpenAt(at, ups.c_str(), kDirOpen));
    if (!fd) break;
    at = fd.get();
    left -= n;
  }
  Identity id;
  if (fd && (IdentifyFd(fd.get(), id) != 0 || !(id == levels[t].id))) fd.reset();
  if (!fd && ReachDown(root, t, fd) != Way::Reached) fd.reset();
  cur = std::move(fd);
  above = 0;
  lost = !cur;
}

USHORT Chain::DirAt(const std::string& root, std::size_t depth, Fd& owned, int& fd) {
  if (depth >= levels.size()) return ERROR_PATH_NOT_FOUND;
  Resolve(root);
  if (depth + 1 == levels.size()) {
    if (!cur) return ERROR_PATH_NOT_FOUND;
    fd = cur.get();
    return NO_ERROR;
  }
  if (const Fd& kept = levels[depth].kept) {
    fd = kept.get();
    return NO_ERROR;
  }
  if (cur) {
    int at = cur.get();
    Fd up;
    std::size_t lvl = levels.size() - 1;
    for (; lvl > depth; --lvl) {
      Fd next = ReopenParent(at, levels[lvl - 1].id);
      if (!next) break;
      up = std::move(next);
      at = up.get();
    }
    if (lvl == depth) {
      owned = std::move(up);
      fd = owned.get();
      return NO_ERROR;
    }
  }
  if (ReachDown(root, depth, owned) != Way::Reached) return ERROR_PATH_NOT_FOUND;
  fd = owned.get();
  return NO_ERROR;
}

}  // namespace os2::dos::detail
