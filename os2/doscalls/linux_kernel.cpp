// Drives over the Linux file system: the mount table or the directories the user named, the
// allocation figures from statvfs, listings read straight from directory descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "../platform.h"
#include "drive_numbers.h"
#include "kernel.h"
#include "kernel_common.h"
#include "linux_chain.h"
#include "linux_entry.h"
#include "linux_fs.h"
#include "linux_mounts.h"

namespace os2::dos {

namespace {

using detail::Chain;
using detail::Fd;
using detail::FromErrno;
using detail::Identity;

constexpr unsigned kEntryMask =
    STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_MNT_ID;

struct DriveState {
  detail::DriveRoot at;  // where its root is, and what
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

class LinuxKernel final : public Kernel {
 public:
  LinuxKernel(std::vector<detail::DriveRoot> roots, std::string mountTable)
      : mountTable_(std::move(mountTable)) {
    Assign(std::move(roots));
    current_ = drives_[kDriveC] ? kDriveC : 0;
  }

  USHORT QCurDisk(PUSHORT pusDrive, PULONG pulMap) override {
    pending_.reset();
    if (!pusDrive || !pulMap) return ERROR_INVALID_PARAMETER;
    // File systems come and go between surveys.
    if (!mountTable_.empty())
      Assign(detail::MountedDrives(detail::ReadMountTable(mountTable_.c_str())));
    ULONG map = 0;
    for (USHORT n = kDriveC; n <= kDriveZ; ++n)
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
      if (!detail::MountOfPath(d->at.path, m)) m = {};
      return detail::WriteRoot(pb, cb, d->at.named, d->at.path,
                               d->at.device.empty() ? m.source : d->at.device, m.fsType);
    }
    // Opened rather than named, so that a root the user cannot read fails too.
    Fd root(open(d->at.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) return FromErrno(errno);
    if (level == FSIL_VOLSER)
      return detail::WriteLabel(pb, cb, detail::CutLabel(detail::DriveLabel(d->at)));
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
    if (drive == 0 || !Drive(drive)) return ERROR_INVALID_DRIVE;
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
      return d->chain.Up(d->at.path, true);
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
    std::array<std::optional<DriveState>, kDriveZ + 1> next;
    USHORT n = kDriveC;
    for (auto& r : roots) {
      if (n > kDriveZ) break;
      auto& old = drives_[n];
      auto& d = next[n++];
      if (old && old->at.path == r.path && old->at.named == r.named && old->at.device == r.device &&
          old->at.mountId == r.mountId) {
        d = std::move(old);
        continue;
      }
      d.emplace();
      d->at = std::move(r);
    }
    drives_ = std::move(next);
    if (!drives_[current_]) current_ = drives_[kDriveC] ? kDriveC : 0;
  }

  DriveState* Drive(USHORT drive) {
    if (drive == 0) drive = current_;
    if (!IsDriveNumber(drive) || !drives_[drive]) return nullptr;
    return &*drives_[drive];
  }

  USHORT EnsureCurrent(DriveState& d) {
    if (!d.chain.levels.empty()) return NO_ERROR;
    return d.chain.Start(d.at.path, ++serial_);
  }

  // Into the directory the listing has just handed out: the very one listed, or the code for it.
  USHORT Enter(DriveState& d, Pending& p) {
    if (p.rc) return p.rc;
    Identity id;
    if (int e = detail::IdentifyEntered(p.fd.get(), id)) return FromErrno(e);
    if (!(id == p.id)) return ERROR_PATH_NOT_FOUND;  // swapped between its listing and opening
    d.chain.Push(std::move(p.fd), id, p.name, ++serial_);
    return NO_ERROR;
  }

  // Any other form, one name at a time; nothing changes unless the whole path is walked.
  USHORT Walk(DriveState& d, const detail::ChDirPath& p) {
    Chain c;
    if (p.rooted) {
      if (USHORT rc = c.Start(d.at.path, ++serial_)) return rc;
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
        if (USHORT rc = c.Up(d.at.path, false)) return rc;
        continue;
      }
      std::string name(part);
      Fd next(openat(c.cur.get(), name.c_str(), detail::kDirOpen));
      if (!next)
        return errno == ELOOP || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : FromErrno(errno);
      Identity id;
      if (int e = detail::IdentifyEntered(next.get(), id)) return FromErrno(e);
      c.Push(std::move(next), id, part, ++serial_);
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
  // search left open further up, that ancestor's.
  USHORT DirFor(const Search& s, Fd& owned, int& fd) {
    DriveState* d = Drive(s.drive);
    if (!d) return ERROR_PATH_NOT_FOUND;
    const Chain& c = d->chain;
    if (s.depth >= c.levels.size() || c.levels[s.depth].serial != s.serial)
      return ERROR_PATH_NOT_FOUND;
    return c.DirAt(d->at.path, s.depth, owned, fd);
  }

  // The current level could not be reached again on the way up: its listing is gone with it.
  bool Lost(const Search& s) {
    DriveState* d = Drive(s.drive);
    return d && d->chain.lost && s.depth + 1 == d->chain.levels.size() &&
           d->chain.levels[s.depth].serial == s.serial;
  }

  // One entry as a listing gives it.
  struct Found {
    USHORT attr = 0;
    ULONGLONG size = 0, alloc = 0;
    std::optional<Pending> sub;  // a directory that may be entered, or why it may not
    bool linked = false;         // a file of several links, met first in this scan
    ULONGLONG dev = 0, ino = 0;
  };

  static bool Gone(int e) { return e == ENOENT || e == ESTALE; }

  // The entry name of the directory dirfd, looked at without following it. false: passed by,
  // gone since the directory was read or left out by the mask, or with rc the listing fails.
  bool Look(const Search& s, const Identity& in, int dirfd, const char* name, unsigned char type,
            Found& f, USHORT& rc) {
    rc = NO_ERROR;
    struct statx st;
    if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kEntryMask, &st) != 0) {
      int e = errno;
      if (Gone(e)) return false;
      // Not searchable, or short of memory: the listing itself fails. A directory that cannot be
      // looked at is listed all the same, and entering it tells why.
      if (type != DT_DIR || e == EACCES || e == EPERM || e == ENOMEM) {
        rc = FromErrno(e);
        return false;
      }
      f.attr = detail::UnseenDirectoryAttributes(name);
      f.sub.emplace();
      f.sub->rc = FromErrno(e);
      return true;
    }
    f.attr = detail::EntryAttributes(name, st, in);
    if (!detail::MaskAdmits(s.mask, f.attr)) return false;
    if (f.attr & FILE_DIRECTORY) return (f.attr & FILE_SYSTEM) || PreOpen(dirfd, name, st, f);
    f.size = st.stx_size;
    f.alloc = st.stx_blocks * 512ull;
    if ((st.stx_mask & STATX_NLINK) && st.stx_nlink > 1) {
      f.linked = true;
      f.dev = makedev(st.stx_dev_major, st.stx_dev_minor);
      f.ino = st.stx_ino;
    }
    return true;
  }

  // Opened now, while it is the directory just looked at, so that entering it enters this one.
  // false: gone meanwhile.
  static bool PreOpen(int dirfd, const char* name, const struct statx& st, Found& f) {
    f.sub.emplace();
    f.sub->id = detail::IdentityOf(st);
    f.sub->fd.reset(openat(dirfd, name, detail::kDirOpen));
    if (!f.sub->fd) {
      int e = errno;
      if (Gone(e)) return false;
      f.sub->rc = e == ELOOP || e == ENOTDIR ? ERROR_PATH_NOT_FOUND : FromErrno(e);
    }
    return true;
  }

  // A file of several links is counted at the first one a scan meets, as du counts. false: no
  // memory to remember it.
  static bool CountOnce(DriveState& d, Found& f) {
    if (!f.linked) return true;
    if (d.links.Contains(f.dev, f.ino)) {
      f.alloc = 0;
      f.linked = false;
      return true;
    }
    return d.links.Reserve();
  }

  // "." and ".." first where the directory has them; false when they are given already.
  static bool NextDot(Search& s, PFILEFINDBUF pfb, USHORT cb, USHORT& rc) {
    for (; s.dots > 0; --s.dots) {
      const char* name = s.dots == 2 ? "." : "..";
      if (!detail::MaskAdmits(s.mask, FILE_DIRECTORY) ||
          (!s.all && !detail::PatternMatches(s.pattern, name)))
        continue;
      rc = detail::WriteFindBuf(pfb, cb, FILE_DIRECTORY, 0, 0, name, std::strlen(name));
      if (rc == NO_ERROR) --s.dots;
      return true;
    }
    return false;
  }

  USHORT Next(Search& s, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch) {
    *pcSearch = 0;
    if (Lost(s)) return ERROR_PATH_NOT_FOUND;
    if (USHORT rc; NextDot(s, pfb, cb, rc)) {
      if (rc == NO_ERROR) *pcSearch = 1;
      return rc;
    }
    Fd owned;
    int dirfd = -1;
    while (s.pos < s.end) {
      const std::size_t here = s.pos;
      const unsigned char type = static_cast<unsigned char>(s.buf[here]);
      const char* name = s.buf.get() + here + 1;
      const std::size_t len = std::strlen(name);
      s.pos += len + 2;
      // What the name and its type rule out costs no look at the entry.
      if (name[0] == '.' && !(s.mask & FILE_HIDDEN)) continue;
      if (type == DT_DIR && !(s.mask & FILE_DIRECTORY)) continue;
      if (!s.all && !detail::PatternMatches(s.pattern, name)) continue;
      if (dirfd < 0)
        if (USHORT rc = DirFor(s, owned, dirfd)) return rc;
      DriveState& d = *Drive(s.drive);
      Found f;
      if (USHORT rc; !Look(s, d.chain.levels[s.depth].id, dirfd, name, type, f, rc)) {
        if (rc) return rc;
        continue;
      }
      if (!CountOnce(d, f)) {
        s.pos = here;
        return ERROR_NOT_ENOUGH_MEMORY;
      }
      if (USHORT rc = detail::WriteFindBuf(pfb, cb, f.attr, f.size, f.alloc, name, len)) {
        s.pos = here;  // kept for a larger record
        return rc;
      }
      if (f.linked) d.links.Insert(f.dev, f.ino);
      if (f.sub) {
        f.sub->drive = s.drive;
        f.sub->serial = s.serial;
        f.sub->name = std::string_view(name, len);
        pending_ = std::move(f.sub);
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
      detail::DriveRoot r;
      r.path = detail::RealPath(dir);
      r.named = true;
      roots.push_back(std::move(r));
    }
  }
  return std::make_unique<LinuxKernel>(std::move(roots), std::move(mountTable));
}

}  // namespace os2::dos
