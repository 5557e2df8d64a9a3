// Drives over the Linux file system: the mount table or the directories the user named, the
// allocation figures from statvfs, listings read straight from directory descriptors.
#include <blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include "../platform.h"
#include "kernel.h"
#include "kernel_common.h"
#include "linux_mounts.h"

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

namespace os2::dos {

namespace {

// How a failure of the system is told. A scan loses only the one directory for
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DIRECTORY,
// ERROR_NOT_READY, ERROR_GEN_FAILURE and ERROR_FILENAME_EXCED_RANGE, so what is no one directory's
// fault (memory, descriptors) is told as something else.
USHORT FromErrno(int e) {
  switch (e) {
    case 0:
      return NO_ERROR;
    case EACCES:  // may not be opened, listed or searched
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOENT:  // gone
    case ESTALE:  // gone on the server
    case ELOOP:   // a link where a directory was
      return ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
      return ERROR_DIRECTORY;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENODEV:  // no medium, or its server cannot be reached
    case ENXIO:
    case ENOMEDIUM:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENOTCONN:
    case ECONNREFUSED:
    case ECONNRESET:
    case ESHUTDOWN:
      return ERROR_NOT_READY;
    case EIO:  // the device failed, or the file system is damaged
    case EUCLEAN:
    case EBADMSG:
    default:
      return ERROR_GEN_FAILURE;
  }
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

constexpr int kDirOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr unsigned kEntryMask =
    STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_MNT_ID;

struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t mnt = 0;
  bool hasMnt = false;
  bool operator==(const Identity& o) const { return dev == o.dev && ino == o.ino; }
};

Identity IdentityOf(const struct statx& st) {
  Identity id;
  id.dev = makedev(st.stx_dev_major, st.stx_dev_minor);
  id.ino = st.stx_ino;
  id.hasMnt = (st.stx_mask & STATX_MNT_ID) != 0;
  id.mnt = st.stx_mnt_id;
  return id;
}

// The identity of an open directory; errno on failure.
int IdentifyFd(int fd, Identity& id) {
  struct statx st;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &st) != 0) return errno;
  id = IdentityOf(st);
  return 0;
}

// The identity of a directory about to be entered; errno when it may not be searched (looking up
// "." in it needs that) or has been removed.
int IdentifyEntered(int fd, Identity& id) {
  struct statx st;
  if (statx(fd, ".", AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_NLINK | STATX_MNT_ID, &st) != 0)
    return errno;
  if ((st.stx_mask & STATX_NLINK) && st.stx_nlink == 0) return ENOENT;
  id = IdentityOf(st);
  return 0;
}

// One level of a drive's current directory, from the root down.
struct Level {
  Identity id;
  uint64_t serial;      // tells this entering of the directory from any other
  std::size_t pathLen;  // length of the display path once here
  // The directory itself, kept open while a subdirectory is current, for the first few levels
  // only: the way back up then needs no reopening, and deep trees still hold no descriptor per
  // level.
  std::shared_ptr<Fd> kept;
};

constexpr std::size_t kKeptLevels = 16;

// Where a drive's current directory is: the levels down to it and, unless it could not be reached
// again on the way up ("lost"), a descriptor of it.
struct Chain {
  Fd cur;
  bool lost = false;
  bool curListed = false;     // cur's offset may have moved: rewind before reading
  std::vector<Level> levels;  // empty: not opened yet
  std::string path;           // "\A\B" for display; empty at the root

  // The name level i (1 and up) was entered by; the display path holds it whole, backslashes
  // in names included.
  std::string Name(std::size_t i) const {
    std::size_t from = levels[i - 1].pathLen + 1;
    return path.substr(from, levels[i].pathLen - from);
  }
};

struct DriveState {
  std::string root;    // absolute path of the drive's root directory
  bool named = false;  // a directory the user named, not a mount
  std::string device;  // block device the file system lives on, if any
  uint64_t mountId = 0;
  Chain chain;
  detail::LinkSet links;  // files with several links counted since the root was last listed
};

struct Search {
  USHORT drive = 0;
  std::size_t depth = 0;
  uint64_t serial = 0;
  USHORT mask = 0;
  bool all = true;
  std::string pattern;
  int dots = 0;  // "." and ".." still to give
  // The directory's names as read, each a type byte, the name and its NUL, "." and ".." left
  // out: one allocation the size of the listing.
  std::unique_ptr<char[]> buf;
  std::size_t end = 0, pos = 0;
};

// A directory just listed, waiting for the DosChDir that enters it: opened already, or the code
// entering it gives.
struct Pending {
  Fd fd;
  USHORT rc = NO_ERROR;
  USHORT drive = 0;
  uint64_t serial = 0;  // of the directory it lies in
  std::string_view name;
  Identity id;
};

std::string BaseName(const std::string& path) {
  std::size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return {};
  std::size_t start = path.find_last_of('/', end);
  return path.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The label of a block device: udev's by-label links first, needing no access to the device,
// then libblkid.
std::string DeviceLabel(const std::string& device) {
  if (device.empty()) return {};
  char real[PATH_MAX];
  std::string dev = realpath(device.c_str(), real) ? std::string(real) : device;
  if (DIR* dir = opendir("/dev/disk/by-label")) {
    std::string found;
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      std::string link = std::string("/dev/disk/by-label/") + e->d_name;
      if (realpath(link.c_str(), real) && dev == real) {
        found = detail::UnescapeUdev(e->d_name);
        break;
      }
    }
    closedir(dir);
    if (!found.empty()) return found;
  }
  std::string label;
  blkid_cache cache = nullptr;
  if (blkid_get_cache(&cache, nullptr) == 0) {
    if (char* v = blkid_get_tag_value(cache, "LABEL", dev.c_str())) {
      label = v;
      free(v);
    }
    blkid_put_cache(cache);
  }
  return label;
}

class LinuxKernel final : public Kernel {
 public:
  LinuxKernel(std::vector<detail::DriveRoot> roots, std::string mountTable)
      : mountTable_(std::move(mountTable)) {
    Assign(std::move(roots));
    current_ = drives_[3] ? 3 : 0;
  }

  USHORT QCurDisk(PUSHORT pusDrive, PULONG pulMap) override {
    pending_.reset();
    if (!pusDrive || !pulMap) return ERROR_INVALID_PARAMETER;
    // File systems come and go between surveys.
    if (!mountTable_.empty())
      Assign(detail::MountedDrives(detail::ReadMountTable(mountTable_.c_str())));
    ULONG map = 0;
    for (USHORT n = 3; n <= 26; ++n)
      if (drives_[n]) map |= 1UL << (n - 1);
    *pulMap = map;
    *pusDrive = current_;
    return NO_ERROR;
  }

  USHORT QFSInfo(USHORT drive, USHORT level, PBYTE pb, USHORT cb) override {
    pending_.reset();
    DriveState* d = Drive(drive);
    if (!d) return ERROR_INVALID_DRIVE;
    if (!pb) return ERROR_INVALID_PARAMETER;
    if (level != FSIL_ALLOC && level != FSIL_VOLSER && level != FSIL_ROOT)
      return ERROR_INVALID_LEVEL;
    if (level == FSIL_ROOT) {
      detail::MountEntry m;
      if (!detail::MountOfPath(d->root, m)) m = {};
      return detail::WriteRoot(pb, cb, d->named, d->root, d->device.empty() ? m.source : d->device,
                               m.fsType);
    }
    // Opened rather than named, so that a root the user cannot read fails too.
    Fd root(open(d->root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) return FromErrno(errno);
    if (level == FSIL_VOLSER) return detail::WriteLabel(pb, cb, detail::CutLabel(Label(*d)));
    struct statvfs vfs;
    if (fstatvfs(root.get(), &vfs) != 0) return FromErrno(errno);
    ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    ULONG cSectorUnit;
    USHORT cbSector;
    if (unit != 0 && unit % 512 == 0 && unit / 512 <= 0xFFFFFFFFull) {
      cbSector = 512;
      cSectorUnit = static_cast<ULONG>(unit / 512);
    } else if (unit != 0 && unit <= 0xFFFF) {
      cbSector = static_cast<USHORT>(unit);
      cSectorUnit = 1;
    } else if (unit != 0 && unit <= 0xFFFFFFFFull) {
      // Odd units too large for one sector: count them in bytes.
      cbSector = 1;
      cSectorUnit = static_cast<ULONG>(unit);
    } else {
      return ERROR_GEN_FAILURE;
    }
    return detail::WriteAlloc(pb, cb, static_cast<ULONG>(vfs.f_fsid), cSectorUnit, vfs.f_blocks,
                              vfs.f_bavail, cbSector);
  }

  USHORT SelectDisk(USHORT drive) override {
    pending_.reset();
    if (drive < 1 || drive > 26 || !drives_[drive]) return ERROR_INVALID_DRIVE;
    current_ = drive;
    cListed_ = cEntries_ = 0;
    return NO_ERROR;
  }

  USHORT ChDir(PCSZ path) override {
    std::optional<Pending> listed = std::move(pending_);
    pending_.reset();
    if (!path) return ERROR_INVALID_PARAMETER;
    if (listed && listed->drive == current_) {
      DriveState* d = Drive(0);
      if (d && d->chain.cur && !d->chain.levels.empty() &&
          d->chain.levels.back().serial == listed->serial && listed->name == std::string_view(path))
        return Enter(*d, *listed);
    }
    detail::ChDirPath p;
    if (!detail::ParseChDir(path, p)) return ERROR_PATH_NOT_FOUND;
    DriveState* d = Drive(p.drive);
    if (!d) return ERROR_INVALID_DRIVE;
    if (!p.rooted && p.parts.size() == 1 && p.parts[0] == "..") {
      if (USHORT rc = EnsureCurrent(*d)) return rc;
      return Up(d->root, d->chain, true);
    }
    return Walk(*d, p);
  }

  USHORT FindFirst(PCSZ pattern, PHDIR phdir, USHORT attr, PFILEFINDBUF pfb, USHORT cb,
                   PUSHORT pcSearch) override {
    pending_.reset();
    if (!pattern || !phdir || !pfb || !pcSearch) return ERROR_INVALID_PARAMETER;
    ++cListed_;
    if (!Report()) return ERROR_INTERRUPT;
    std::string_view pat(pattern);
    if (pat.empty()) return ERROR_FILE_NOT_FOUND;
    // Listings are of the current directory alone.
    if (pat.find_first_of("\\/:") != std::string_view::npos) return ERROR_PATH_NOT_FOUND;
    DriveState* d = Drive(0);
    if (!d) return ERROR_INVALID_DRIVE;
    if (USHORT rc = EnsureCurrent(*d)) return rc;
    if (d->chain.lost) return ERROR_PATH_NOT_FOUND;
    HDIR h = *phdir;
    if (h != HDIR_CREATE && h != HDIR_SYSTEM && !searches_.Find(h)) return ERROR_INVALID_HANDLE;
    if (h != HDIR_CREATE) Close(h);
    h = searches_.Open(h);
    if (h == 0) return ERROR_NO_MORE_SEARCH_HANDLES;
    Search& s = *searches_.Find(h);
    s.drive = current_;
    s.depth = d->chain.levels.size() - 1;
    s.serial = d->chain.levels.back().serial;
    s.mask = attr;
    s.all = detail::MatchesAll(pat);
    s.pattern.assign(s.all ? std::string_view() : pat);
    s.dots = s.depth > 0 ? 2 : 0;
    // A listing of the root begins a scan of the drive: every file counts afresh.
    if (s.depth == 0) d->links.Clear();
    if (USHORT rc = ReadNames(d->chain, s)) {
      Close(h);
      return rc;
    }
    *phdir = h;
    return Next(s, pfb, cb, pcSearch);
  }

  USHORT FindNext(HDIR hdir, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch) override {
    pending_.reset();
    if (!pfb || !pcSearch) return ERROR_INVALID_PARAMETER;
    Search* s = searches_.Find(hdir);
    if (!s) return ERROR_INVALID_HANDLE;
    ++cEntries_;
    if (!Report()) return ERROR_INTERRUPT;
    return Next(*s, pfb, cb, pcSearch);
  }

  USHORT FindClose(HDIR hdir) override {
    pending_.reset();
    if (!searches_.Find(hdir)) return ERROR_INVALID_HANDLE;
    Close(hdir);
    return NO_ERROR;
  }

 private:
  // The drives C: upward from roots. One whose root, device and mount are what they were keeps
  // its current directory; the others start at their root.
  void Assign(std::vector<detail::DriveRoot> roots) {
    std::array<std::optional<DriveState>, 27> next;
    USHORT n = 3;
    for (auto& r : roots) {
      if (n > 26) break;
      auto& old = drives_[n];
      auto& d = next[n++];
      if (old && old->root == r.path && old->named == r.named && old->device == r.device &&
          old->mountId == r.mountId) {
        d = std::move(old);
        continue;
      }
      d.emplace();
      d->root = std::move(r.path);
      d->named = r.named;
      d->device = std::move(r.device);
      d->mountId = r.mountId;
    }
    drives_ = std::move(next);
    if (!drives_[current_]) current_ = drives_[3] ? 3 : 0;
  }

  DriveState* Drive(USHORT drive) {
    if (drive == 0) drive = current_;
    if (drive < 1 || drive > 26 || !drives_[drive]) return nullptr;
    return &*drives_[drive];
  }

  std::string Label(const DriveState& d) {
    // A named directory is told by its own name; "/" has none, so it gets its volume's.
    if (d.named) {
      std::string base = BaseName(d.root);
      if (!base.empty()) return base;
      return DeviceLabel(detail::DeviceOfPath(d.root));
    }
    return DeviceLabel(d.device);
  }

  static USHORT OpenRoot(const std::string& root, Fd& fd, Identity& id) {
    fd.reset(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return FromErrno(errno);
    if (int e = IdentifyFd(fd.get(), id)) return FromErrno(e);
    return NO_ERROR;
  }

  USHORT EnsureCurrent(DriveState& d) {
    if (!d.chain.levels.empty()) return NO_ERROR;
    Chain c;
    Identity id;
    if (USHORT rc = OpenRoot(d.root, c.cur, id)) return rc;
    c.levels.assign(1, Level{id, ++serial_, 0, nullptr});
    d.chain = std::move(c);
    return NO_ERROR;
  }

  void Push(Chain& c, Fd fd, const Identity& id, std::string_view name) {
    if (c.levels.size() <= kKeptLevels && c.cur)
      c.levels.back().kept = std::make_shared<Fd>(std::move(c.cur));
    c.cur = std::move(fd);
    c.lost = false;
    c.curListed = false;
    c.path += '\\';
    c.path += name;
    c.levels.push_back(Level{id, ++serial_, c.path.size(), nullptr});
  }

  // Into the directory the listing has just handed out: the very one listed, or the code for it.
  USHORT Enter(DriveState& d, Pending& p) {
    if (p.rc) return p.rc;
    Identity id;
    if (int e = IdentifyEntered(p.fd.get(), id)) return FromErrno(e);
    if (!(id == p.id)) return ERROR_PATH_NOT_FOUND;  // swapped between its listing and opening
    Push(d.chain, std::move(p.fd), id, p.name);
    return NO_ERROR;
  }

  enum class Way { Reached, Lost, Nothing };

  // Level t of c opened again from the nearest level still held, else from the drive's root, down
  // the names the levels were entered by, each checked to be the directory it was.
  static Way ReachDown(const std::string& root, const Chain& c, std::size_t t, Fd& out) {
    Fd w;
    std::size_t j = t + 1;
    while (j-- > 0) {
      const auto& kept = c.levels[j].kept;
      if (kept && *kept) {
        w.reset(dup(kept->get()));
        break;
      }
    }
    if (!w) {
      Identity id;
      if (OpenRoot(root, w, id) != NO_ERROR || !(id == c.levels[0].id)) return Way::Nothing;
      j = 0;
    }
    for (std::size_t k = j + 1; k <= t; ++k) {
      std::string name = c.Name(k);
      Fd next(openat(w.get(), name.c_str(), kDirOpen));
      Identity id;
      if (!next || IdentifyFd(next.get(), id) != 0 || !(id == c.levels[k].id)) return Way::Lost;
      w = std::move(next);
    }
    out = std::move(w);
    return Way::Reached;
  }

  // ".." of c: the directory the current one was entered from, and never anything else, even
  // when the current one was moved or removed meanwhile. When that one is gone too, and mayLose,
  // c goes up all the same into a level without a descriptor, so the walk can go on above it.
  static USHORT Up(const std::string& root, Chain& c, bool mayLose) {
    if (c.levels.size() < 2) return ERROR_PATH_NOT_FOUND;
    const std::size_t t = c.levels.size() - 2;
    Fd fd;
    bool listed = false;
    if (const auto& kept = c.levels[t].kept; kept && *kept) {
      // Shared only with a walk under way, which must not lose it.
      if (kept.use_count() == 1)
        fd = std::move(*kept);
      else
        fd.reset(dup(kept->get()));
      listed = static_cast<bool>(fd);  // its offset is where its listing left it
    }
    if (!fd && c.cur) {
      Fd parent(openat(c.cur.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      Identity id;
      if (parent && IdentifyFd(parent.get(), id) == 0 && id == c.levels[t].id)
        fd = std::move(parent);
    }
    if (!fd) {
      Way way = ReachDown(root, c, t, fd);
      if (way == Way::Nothing || (way == Way::Lost && !mayLose)) return ERROR_PATH_NOT_FOUND;
    }
    c.levels.pop_back();
    c.levels.back().kept.reset();
    c.cur = std::move(fd);
    c.lost = !c.cur;
    c.curListed = listed;
    c.path.resize(c.levels.back().pathLen);
    return NO_ERROR;
  }

  // Any other form, one name at a time; nothing changes unless the whole path is walked.
  USHORT Walk(DriveState& d, const detail::ChDirPath& p) {
    Chain c;
    if (p.rooted) {
      Identity id;
      if (USHORT rc = OpenRoot(d.root, c.cur, id)) return rc;
      c.levels.assign(1, Level{id, ++serial_, 0, nullptr});
    } else {
      if (USHORT rc = EnsureCurrent(d)) return rc;
      if (d.chain.lost) return ERROR_PATH_NOT_FOUND;
      c.cur.reset(dup(d.chain.cur.get()));
      if (!c.cur) return FromErrno(errno);
      c.curListed = true;  // a dup shares the old offset
      c.levels = d.chain.levels;
      c.path = d.chain.path;
    }
    for (std::string_view part : p.parts) {
      if (part == "..") {
        if (USHORT rc = Up(d.root, c, false)) return rc;
        continue;
      }
      std::string name(part);
      Fd next(openat(c.cur.get(), name.c_str(), kDirOpen));
      if (!next)
        return errno == ELOOP || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : FromErrno(errno);
      Identity id;
      if (int e = IdentifyEntered(next.get(), id)) return FromErrno(e);
      Push(c, std::move(next), id, part);
    }
    d.chain = std::move(c);
    return NO_ERROR;
  }

  // The whole directory in one go, so no descriptor stays open for it while its
  // subdirectories are listed.
  USHORT ReadNames(Chain& c, Search& s) {
    if (c.curListed && lseek(c.cur.get(), 0, SEEK_SET) < 0) return FromErrno(errno);
    c.curListed = true;
    if (scratch_.size() < 65536) scratch_.resize(65536);
    std::size_t used = 0;
    for (;;) {
      if (scratch_.size() - used < 32768) scratch_.resize(scratch_.size() * 2);
      ssize_t n = getdents64(c.cur.get(), scratch_.data() + used, scratch_.size() - used);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return FromErrno(errno);  // ENOENT: removed since it was entered
      if (n == 0) break;
      used += static_cast<std::size_t>(n);
    }
    auto dots = [](const char* n) { return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2])); };
    std::size_t need = 0;
    for (std::size_t at = 0; at < used;) {
      auto* e = reinterpret_cast<const dirent64*>(scratch_.data() + at);
      at += e->d_reclen;
      if (!dots(e->d_name)) need += std::strlen(e->d_name) + 2;
    }
    s.buf.reset();
    if (need) {
      s.buf.reset(new (std::nothrow) char[need]);
      if (!s.buf) return ERROR_NOT_ENOUGH_MEMORY;
    }
    char* out = s.buf.get();
    for (std::size_t at = 0; at < used;) {
      auto* e = reinterpret_cast<const dirent64*>(scratch_.data() + at);
      at += e->d_reclen;
      if (dots(e->d_name)) continue;
      std::size_t len = std::strlen(e->d_name);
      *out++ = static_cast<char>(e->d_type);
      std::memcpy(out, e->d_name, len + 1);
      out += len + 1;
    }
    s.end = need;
    s.pos = 0;
    if (scratch_.size() > (1u << 20)) {
      scratch_.resize(65536);
      scratch_.shrink_to_fit();
    }
    return NO_ERROR;
  }

  // The descriptor a search's entries are looked up against: the current directory's, or for a
  // search left open further up, that ancestor's, reached again.
  USHORT DirFor(const Search& s, Fd& owned, int& fd) {
    DriveState* d = Drive(s.drive);
    if (!d) return ERROR_PATH_NOT_FOUND;
    const Chain& c = d->chain;
    if (s.depth >= c.levels.size() || c.levels[s.depth].serial != s.serial)
      return ERROR_PATH_NOT_FOUND;
    if (s.depth + 1 == c.levels.size()) {
      if (!c.cur) return ERROR_PATH_NOT_FOUND;
      fd = c.cur.get();
      return NO_ERROR;
    }
    if (const auto& kept = c.levels[s.depth].kept; kept && *kept) {
      fd = kept->get();
      return NO_ERROR;
    }
    if (c.cur) {
      int at = c.cur.get();
      Fd up;
      std::size_t lvl = c.levels.size() - 1;
      for (; lvl > s.depth; --lvl) {
        Fd next(openat(at, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        Identity id;
        if (!next || IdentifyFd(next.get(), id) != 0 || !(id == c.levels[lvl - 1].id)) break;
        up = std::move(next);
        at = up.get();
      }
      if (lvl == s.depth) {
        owned = std::move(up);
        fd = owned.get();
        return NO_ERROR;
      }
    }
    if (ReachDown(d->root, c, s.depth, owned) != Way::Reached) return ERROR_PATH_NOT_FOUND;
    fd = owned.get();
    return NO_ERROR;
  }

  // The current level could not be reached again on the way up: its listing is gone with it.
  bool Lost(const Search& s) {
    DriveState* d = Drive(s.drive);
    return d && d->chain.lost && s.depth + 1 == d->chain.levels.size() &&
           d->chain.levels[s.depth].serial == s.serial;
  }

  USHORT Next(Search& s, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch) {
    *pcSearch = 0;
    if (Lost(s)) return ERROR_PATH_NOT_FOUND;
    while (s.dots > 0) {
      const char* name = s.dots == 2 ? "." : "..";
      if (!detail::MaskAdmits(s.mask, FILE_DIRECTORY) ||
          (!s.all && !detail::PatternMatches(s.pattern, name))) {
        --s.dots;
        continue;
      }
      USHORT rc = detail::WriteFindBuf(pfb, cb, FILE_DIRECTORY, 0, 0, name, std::strlen(name));
      if (rc) return rc;
      --s.dots;
      *pcSearch = 1;
      return NO_ERROR;
    }
    Fd owned;
    int dirfd = -1;
    while (s.pos < s.end) {
      const std::size_t here = s.pos;
      const unsigned char type = static_cast<unsigned char>(s.buf[here]);
      const char* name = s.buf.get() + here + 1;
      const std::size_t len = std::strlen(name);
      s.pos += len + 2;
      const bool hidden = name[0] == '.';
      if (hidden && !(s.mask & FILE_HIDDEN)) continue;
      if (type == DT_DIR && !(s.mask & FILE_DIRECTORY)) continue;
      if (!s.all && !detail::PatternMatches(s.pattern, name)) continue;
      if (dirfd < 0)
        if (USHORT rc = DirFor(s, owned, dirfd)) return rc;
      DriveState& d = *Drive(s.drive);
      USHORT attr = hidden ? FILE_HIDDEN : 0;
      ULONGLONG size = 0, alloc = 0;
      std::optional<Pending> sub;
      std::optional<std::pair<ULONGLONG, ULONGLONG>> firstLink;
      struct statx st;
      if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kEntryMask, &st) != 0) {
        int e = errno;
        if (e == ENOENT || e == ESTALE) continue;  // gone since the directory was read
        // Not searchable, or short of memory: the listing itself fails. A directory that cannot
        // be looked at is listed all the same, and entering it tells why.
        if (type != DT_DIR || e == EACCES || e == EPERM || e == ENOMEM) return FromErrno(e);
        attr |= FILE_DIRECTORY;
        sub.emplace();
        sub->rc = FromErrno(e);
      } else if (S_ISDIR(st.stx_mode)) {
        if (!(s.mask & FILE_DIRECTORY)) continue;
        attr |= FILE_DIRECTORY;
        Identity id = IdentityOf(st);
        const Identity& in = d.chain.levels[s.depth].id;
        // Another file system mounted here: never entered.
        if ((id.hasMnt && in.hasMnt) ? id.mnt != in.mnt : id.dev != in.dev) {
          attr |= FILE_SYSTEM;
          if (!(s.mask & FILE_SYSTEM)) continue;
        } else {
          sub.emplace();
          sub->id = id;
          sub->fd.reset(openat(dirfd, name, kDirOpen));
          if (!sub->fd) {
            int e = errno;
            if (e == ENOENT || e == ESTALE) continue;  // gone meanwhile
            sub->rc = e == ELOOP || e == ENOTDIR ? ERROR_PATH_NOT_FOUND : FromErrno(e);
          }
        }
      } else {
        if ((st.stx_mode & 0222) == 0) attr |= FILE_READONLY;
        size = st.stx_size;
        alloc = st.stx_blocks * 512ull;
        // A file of several links is counted at the first one a scan meets, as du counts.
        if ((st.stx_mask & STATX_NLINK) && st.stx_nlink > 1) {
          std::pair<ULONGLONG, ULONGLONG> key{makedev(st.stx_dev_major, st.stx_dev_minor),
                                              st.stx_ino};
          if (d.links.Contains(key.first, key.second)) {
            alloc = 0;
          } else if (!d.links.Reserve()) {
            s.pos = here;
            return ERROR_NOT_ENOUGH_MEMORY;
          } else {
            firstLink = key;
          }
        }
      }
      if (USHORT rc = detail::WriteFindBuf(pfb, cb, attr, size, alloc, name, len)) {
        s.pos = here;  // kept for a larger record
        return rc;
      }
      if (firstLink) d.links.Insert(firstLink->first, firstLink->second);
      if (sub) {
        sub->drive = s.drive;
        sub->serial = s.serial;
        sub->name = std::string_view(name, len);
        pending_ = std::move(sub);
      }
      *pcSearch = 1;
      return NO_ERROR;
    }
    return ERROR_NO_MORE_FILES;
  }

  void Close(HDIR h) {
    if (Search* s = searches_.Find(h)) {
      s->buf.reset();
      s->end = s->pos = 0;
    }
    searches_.Close(h);
  }

  // A scan handles no message until it ends: whoever watches is told how far it has come.
  bool Report() {
    dos::ScanProgress p;
    p.drive = current_;
    p.listings = cListed_;
    p.entries = cEntries_;
    if (const DriveState* d = Drive(0)) p.path = d->chain.path;
    return Platform::Get().ReportProgress(p);
  }

  std::string mountTable_;  // read again at every survey; empty: the drives are named directories
  std::array<std::optional<DriveState>, 27> drives_;
  USHORT current_ = 0;
  unsigned long long cListed_ = 0;   // listings begun since the drive was selected
  unsigned long long cEntries_ = 0;  // entries fetched since then
  uint64_t serial_ = 0;
  detail::HandleTable<Search> searches_;
  std::optional<Pending> pending_;
  std::vector<char> scratch_;
};

}  // namespace

std::unique_ptr<Kernel> MakeLinuxKernel(std::vector<std::string> directories) {
  return MakeLinuxKernel(std::move(directories), "/proc/self/mountinfo");
}

std::unique_ptr<Kernel> MakeLinuxKernel(std::vector<std::string> directories,
                                        std::string mountTable) {
  std::vector<detail::DriveRoot> roots;
  if (directories.empty()) {
    roots = detail::MountedDrives(detail::ReadMountTable(mountTable.c_str()));
  } else {
    mountTable.clear();
    for (auto& dir : directories) {
      char real[PATH_MAX];
      detail::DriveRoot r;
      r.path = realpath(dir.c_str(), real) ? std::string(real) : dir;
      r.named = true;
      roots.push_back(std::move(r));
    }
  }
  return std::make_unique<LinuxKernel>(std::move(roots), std::move(mountTable));
}

}  // namespace os2::dos
