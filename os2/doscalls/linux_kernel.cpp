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

USHORT FromErrno(int e) {
  switch (e) {
    case 0:
      return NO_ERROR;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ELOOP:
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
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENOTCONN:
      return ERROR_NOT_READY;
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
constexpr unsigned kEntryMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_INO |
                                STATX_SIZE | STATX_BLOCKS | STATX_MNT_ID;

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

struct DriveState {
  std::string root;    // absolute path of the drive's root directory
  bool named = false;  // a directory the user named, not a mount
  std::string device;  // block device the file system lives on, if any
  Fd cur;              // current directory; opened when first needed
  bool curListed = false;
  std::vector<Level> levels;
  std::string path;  // "\A\B" for display; empty at the root
};

struct Search {
  USHORT drive = 0;
  std::size_t depth = 0;
  uint64_t serial = 0;
  USHORT mask = 0;
  bool all = true;
  std::string pattern;
  int dots = 0;                 // "." and ".." still to give
  std::unique_ptr<char[]> buf;  // the directory's raw records
  std::size_t cap = 0, end = 0, pos = 0;
};

// A directory just listed and opened, waiting for the DosChDir that enters it.
struct Pending {
  Fd fd;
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
  explicit LinuxKernel(std::vector<detail::DriveRoot> roots) {
    USHORT n = 3;
    for (auto& r : roots) {
      if (n > 26) break;
      auto& d = drives_[n++];
      d.emplace();
      d->root = std::move(r.path);
      d->named = r.named;
      d->device = std::move(r.device);
    }
    euid_ = geteuid();
    egid_ = getegid();
    int ng = getgroups(0, nullptr);
    if (ng > 0) {
      groups_.resize(ng);
      ng = getgroups(ng, groups_.data());
      groups_.resize(ng > 0 ? ng : 0);
    }
    current_ = drives_[3] ? 3 : 0;
  }

  USHORT QCurDisk(PUSHORT pusDrive, PULONG pulMap) override {
    pending_.reset();
    if (!pusDrive || !pulMap) return ERROR_INVALID_PARAMETER;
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
    if (level != FSIL_ALLOC && level != FSIL_VOLSER) return ERROR_INVALID_LEVEL;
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
    if (!path) {
      pending_.reset();
      return ERROR_INVALID_PARAMETER;
    }
    if (pending_ && pending_->drive == current_) {
      DriveState* d = Drive(0);
      if (d && d->cur && d->levels.back().serial == pending_->serial &&
          pending_->name == std::string_view(path)) {
        Pending p = std::move(*pending_);
        pending_.reset();
        // Removed since it was listed: what is held open is no longer in the tree.
        struct stat st;
        if (fstat(p.fd.get(), &st) != 0) return FromErrno(errno);
        if (st.st_nlink == 0) return ERROR_PATH_NOT_FOUND;
        Push(*d, std::move(p.fd), p.id, p.name);
        return NO_ERROR;
      }
    }
    pending_.reset();
    detail::ChDirPath p;
    if (!detail::ParseChDir(path, p)) return ERROR_PATH_NOT_FOUND;
    DriveState* d = Drive(p.drive);
    if (!d) return ERROR_INVALID_DRIVE;
    if (!p.rooted && p.parts.size() == 1 && p.parts[0] == "..") return Up(*d);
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
    HDIR h = *phdir;
    if (h != HDIR_CREATE && h != HDIR_SYSTEM && !searches_.Find(h)) return ERROR_INVALID_HANDLE;
    if (h != HDIR_CREATE) Close(h);
    h = searches_.Open(h);
    if (h == 0) return ERROR_NO_MORE_SEARCH_HANDLES;
    Search& s = *searches_.Find(h);
    s.drive = current_;
    s.depth = d->levels.size() - 1;
    s.serial = d->levels.back().serial;
    s.mask = attr;
    s.all = detail::MatchesAll(pat);
    s.pattern.assign(s.all ? std::string_view() : pat);
    s.dots = s.depth > 0 ? 2 : 0;
    if (USHORT rc = ReadNames(*d, s)) {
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

  USHORT OpenRoot(const DriveState& d, Fd& fd, Identity& id) {
    fd.reset(open(d.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return FromErrno(errno);
    if (int e = IdentifyFd(fd.get(), id)) return FromErrno(e);
    return NO_ERROR;
  }

  USHORT EnsureCurrent(DriveState& d) {
    if (d.cur) return NO_ERROR;
    Fd fd;
    Identity id;
    if (USHORT rc = OpenRoot(d, fd, id)) return rc;
    d.cur = std::move(fd);
    d.curListed = false;
    d.levels.assign(1, Level{id, ++serial_, 0, nullptr});
    d.path.clear();
    return NO_ERROR;
  }

  void Push(DriveState& d, Fd fd, const Identity& id, std::string_view name) {
    if (d.levels.size() <= kKeptLevels && d.cur)
      d.levels.back().kept = std::make_shared<Fd>(std::move(d.cur));
    d.cur = std::move(fd);
    d.curListed = false;
    d.path += '\\';
    d.path += name;
    d.levels.push_back(Level{id, ++serial_, d.path.size(), nullptr});
  }

  // ".." of the current directory: the parent reopened and checked against the identity it had
  // when it was entered, so a directory moved meanwhile cannot lead anywhere else.
  USHORT Up(DriveState& d) {
    if (USHORT rc = EnsureCurrent(d)) return rc;
    if (d.levels.size() < 2) return ERROR_PATH_NOT_FOUND;
    // The very directory left when the current one was entered: nothing to check.
    if (Level& up = d.levels[d.levels.size() - 2]; up.kept && *up.kept) {
      d.cur = std::move(*up.kept);
      up.kept.reset();
      d.levels.pop_back();
      d.curListed = true;  // its offset is where its listing left it
      d.path.resize(d.levels.back().pathLen);
      return NO_ERROR;
    }
    Fd parent(openat(d.cur.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return FromErrno(errno);
    Identity id;
    if (int e = IdentifyFd(parent.get(), id)) return FromErrno(e);
    if (!(id == d.levels[d.levels.size() - 2].id)) return ERROR_PATH_NOT_FOUND;
    d.levels.pop_back();
    d.cur = std::move(parent);
    d.curListed = false;
    d.path.resize(d.levels.back().pathLen);
    return NO_ERROR;
  }

  // Any other form, one name at a time; nothing changes unless the whole path is walked.
  USHORT Walk(DriveState& d, const detail::ChDirPath& p) {
    Fd fd;
    std::vector<Level> levels;
    std::string path;
    if (p.rooted) {
      Identity id;
      if (USHORT rc = OpenRoot(d, fd, id)) return rc;
      levels.assign(1, Level{id, ++serial_, 0, nullptr});
    } else {
      if (USHORT rc = EnsureCurrent(d)) return rc;
      fd.reset(dup(d.cur.get()));
      if (!fd) return FromErrno(errno);
      levels = d.levels;
      path = d.path;
    }
    for (std::string_view part : p.parts) {
      Fd next;
      Identity id;
      if (part == "..") {
        if (levels.size() < 2) return ERROR_PATH_NOT_FOUND;
        next.reset(openat(fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!next) return FromErrno(errno);
        if (int e = IdentifyFd(next.get(), id)) return FromErrno(e);
        if (!(id == levels[levels.size() - 2].id)) return ERROR_PATH_NOT_FOUND;
        levels.pop_back();
        path.resize(levels.back().pathLen);
      } else {
        std::string name(part);
        next.reset(openat(fd.get(), name.c_str(), kDirOpen));
        if (!next)
          return errno == ELOOP || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : FromErrno(errno);
        if (int e = IdentifyFd(next.get(), id)) return FromErrno(e);
        path += '\\';
        path += part;
        levels.push_back(Level{id, ++serial_, path.size(), nullptr});
      }
      fd = std::move(next);
    }
    d.cur = std::move(fd);
    d.curListed = true;  // a dup shares the old offset
    d.levels = std::move(levels);
    d.path = std::move(path);
    return NO_ERROR;
  }

  // The whole directory in one go, so no descriptor stays open for it while its
  // subdirectories are listed.
  USHORT ReadNames(DriveState& d, Search& s) {
    if (d.curListed && lseek(d.cur.get(), 0, SEEK_SET) < 0) return FromErrno(errno);
    d.curListed = true;
    if (scratch_.size() < 65536) scratch_.resize(65536);
    std::size_t used = 0;
    for (;;) {
      if (scratch_.size() - used < 32768) scratch_.resize(scratch_.size() * 2);
      ssize_t n = getdents64(d.cur.get(), scratch_.data() + used, scratch_.size() - used);
      if (n < 0) return FromErrno(errno);
      if (n == 0) break;
      used += static_cast<std::size_t>(n);
    }
    if (s.cap < used || s.cap > 4 * used + 65536) {
      s.buf.reset(new (std::nothrow) char[used ? used : 1]);
      if (!s.buf) {
        s.cap = 0;
        return ERROR_NOT_ENOUGH_MEMORY;
      }
      s.cap = used ? used : 1;
    }
    std::memcpy(s.buf.get(), scratch_.data(), used);
    s.end = used;
    s.pos = 0;
    if (scratch_.size() > (1u << 20)) {
      scratch_.resize(65536);
      scratch_.shrink_to_fit();
    }
    return NO_ERROR;
  }

  // The descriptor entries of the search's directory are looked up against: the current one,
  // or for a search left open further up, that ancestor reached again through "..".
  USHORT DirFor(const Search& s, Fd& owned, int& fd) {
    DriveState* d = Drive(s.drive);
    if (!d || !d->cur || s.depth >= d->levels.size() || d->levels[s.depth].serial != s.serial)
      return ERROR_PATH_NOT_FOUND;
    fd = d->cur.get();
    if (const auto& kept = d->levels[s.depth].kept;
        s.depth + 1 < d->levels.size() && kept && *kept) {
      fd = kept->get();
      return NO_ERROR;
    }
    for (std::size_t lvl = d->levels.size() - 1; lvl > s.depth; --lvl) {
      Fd up(openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!up) return FromErrno(errno);
      Identity id;
      if (int e = IdentifyFd(up.get(), id)) return FromErrno(e);
      if (!(id == d->levels[lvl - 1].id)) return ERROR_PATH_NOT_FOUND;
      owned = std::move(up);
      fd = owned.get();
    }
    return NO_ERROR;
  }

  bool MayList(const struct statx& st) const {
    unsigned bits;
    if (st.stx_uid == euid_)
      bits = st.stx_mode >> 6;
    else if (st.stx_gid == egid_ ||
             std::find(groups_.begin(), groups_.end(), st.stx_gid) != groups_.end())
      bits = st.stx_mode >> 3;
    else
      bits = st.stx_mode;
    return (bits & 5) == 5;
  }

  USHORT Next(Search& s, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch) {
    *pcSearch = 0;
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
      auto* e = reinterpret_cast<const dirent64*>(s.buf.get() + s.pos);
      const std::size_t here = s.pos;
      s.pos += e->d_reclen;
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      const bool hidden = name[0] == '.';
      if (hidden && !(s.mask & FILE_HIDDEN)) continue;
      if (e->d_type == DT_DIR && !(s.mask & FILE_DIRECTORY)) continue;
      if (!s.all && !detail::PatternMatches(s.pattern, name)) continue;
      if (dirfd < 0)
        if (USHORT rc = DirFor(s, owned, dirfd)) return rc;
      struct statx st;
      if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kEntryMask, &st) != 0) {
        if (errno == ENOENT) continue;  // gone since the directory was read
        return FromErrno(errno);
      }
      USHORT attr = hidden ? FILE_HIDDEN : 0;
      ULONGLONG size = 0, alloc = 0;
      Fd sub;
      Identity id;
      if (S_ISDIR(st.stx_mode)) {
        attr |= FILE_DIRECTORY;
        if (!(s.mask & FILE_DIRECTORY)) continue;
        id = IdentityOf(st);
        const Identity& in = Drive(s.drive)->levels[s.depth].id;
        bool system = (id.hasMnt && in.hasMnt) ? id.mnt != in.mnt : id.dev != in.dev;
        if (!system && !MayList(st) &&
            faccessat(dirfd, name, R_OK | X_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
          system = true;
        if (!system) {
          sub.reset(openat(dirfd, name, kDirOpen));
          if (!sub) {
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;
            if (errno != EACCES && errno != EPERM) return FromErrno(errno);
            system = true;
          }
        }
        if (system) {
          attr |= FILE_SYSTEM;
          if (!(s.mask & FILE_SYSTEM)) continue;
        }
      } else {
        if ((st.stx_mode & 0222) == 0) attr |= FILE_READONLY;
        size = st.stx_size;
        alloc = st.stx_blocks * 512ull;
      }
      std::size_t len = std::strlen(name);
      if (USHORT rc = detail::WriteFindBuf(pfb, cb, attr, size, alloc, name, len)) {
        s.pos = here;  // kept for a larger record
        return rc;
      }
      if (sub) {
        pending_.emplace();
        pending_->fd = std::move(sub);
        pending_->drive = s.drive;
        pending_->serial = s.serial;
        pending_->name = std::string_view(name, len);
        pending_->id = id;
      }
      *pcSearch = 1;
      return NO_ERROR;
    }
    return ERROR_NO_MORE_FILES;
  }

  void Close(HDIR h) {
    if (Search* s = searches_.Find(h)) {
      if (s->cap > 65536) {
        s->buf.reset();
        s->cap = 0;
      }
      s->end = s->pos = 0;
    }
    searches_.Close(h);
  }

  std::array<std::optional<DriveState>, 27> drives_;
  USHORT current_ = 0;
  unsigned long long cListed_ = 0;   // listings begun since the drive was selected
  unsigned long long cEntries_ = 0;  // entries fetched since then

  // A scan handles no message until it ends: whoever watches is told how far it has come.
  bool Report() {
    dos::ScanProgress p;
    p.drive = current_;
    p.listings = cListed_;
    p.entries = cEntries_;
    if (const DriveState* d = Drive(0)) p.path = d->path;
    return Platform::Get().ReportProgress(p);
  }
  uint64_t serial_ = 0;
  detail::HandleTable<Search> searches_;
  std::optional<Pending> pending_;
  std::vector<char> scratch_;
  uid_t euid_;
  gid_t egid_;
  std::vector<gid_t> groups_;
};

}  // namespace

std::unique_ptr<Kernel> MakeLinuxKernel(std::vector<std::string> directories) {
  std::vector<detail::DriveRoot> roots;
  if (directories.empty()) {
    roots = detail::MountedDrives(detail::ReadMountTable("/proc/self/mountinfo"));
  } else {
    for (auto& dir : directories) {
      char real[PATH_MAX];
      detail::DriveRoot r;
      r.path = realpath(dir.c_str(), real) ? std::string(real) : dir;
      r.named = true;
      roots.push_back(std::move(r));
    }
  }
  return std::make_unique<LinuxKernel>(std::move(roots));
}

}  // namespace os2::dos
