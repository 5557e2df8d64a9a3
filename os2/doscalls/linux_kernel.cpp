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
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "drive_numbers.h"
#include "kernel.h"
#include "kernel_common.h"
#include "linux_ahead.h"
#include "linux_chain.h"
#include "linux_entry.h"
#include "linux_fs.h"
#include "linux_mounts.h"
#include "linux_offload.h"

namespace os2::dos {

namespace {

using detail::Chain;
using detail::Fd;
using detail::FromErrno;
using detail::Identity;

using detail::EntryStat;
using detail::Listing;
using detail::ReadAhead;

// What the survey asks of a drive, all in one call on a thread of its own.
struct Figures {
  USHORT rcAlloc = NO_ERROR;
  ULONG idFileSystem = 0, cSectorUnit = 0;
  ULONGLONG cUnit = 0, cUnitAvail = 0;
  USHORT cbSector = 0;
  FSSPACE space{};  // df's figures of the same status
  USHORT rcLabel = NO_ERROR;
  std::string label;
  std::string source, fsType;  // of the mount holding a named directory
};

Figures AskFigures(const detail::DriveRoot& at) {
  Figures f;
  // Opened rather than named, so that a root the user cannot read fails too.
  Fd root(open(at.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) {
    f.rcAlloc = f.rcLabel = FromErrno(errno);
    return f;
  }
  f.label = detail::CutLabel(detail::DriveLabel(at));
  if (at.named) {
    detail::MountEntry m;
    if (detail::MountOfPath(at.path, m)) {
      f.source = m.source;
      f.fsType = m.fsType;
    }
  }
  struct statvfs vfs;
  if (fstatvfs(root.get(), &vfs) != 0) {
    f.rcAlloc = FromErrno(errno);
    return f;
  }
  ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  if (unit != 0 && unit % 512 == 0 && unit / 512 <= 0xFFFFFFFFull) {
    f.cbSector = 512;
    f.cSectorUnit = static_cast<ULONG>(unit / 512);
  } else if (unit != 0 && unit <= 0xFFFF) {
    f.cbSector = static_cast<USHORT>(unit);
    f.cSectorUnit = 1;
  } else if (unit != 0 && unit <= 0xFFFFFFFFull) {
    // Odd units too large for one sector: count them in bytes.
    f.cbSector = 1;
    f.cSectorUnit = static_cast<ULONG>(unit);
  } else {
    f.rcAlloc = ERROR_GEN_FAILURE;
    return f;
  }
  f.idFileSystem = static_cast<ULONG>(vfs.f_fsid);
  f.cUnit = vfs.f_blocks;
  f.cUnitAvail = vfs.f_bavail;
  f.space = FSSPACE{unit, vfs.f_blocks, vfs.f_bfree, vfs.f_bavail};
  return f;
}

using FiguresCall = detail::OutcallOf<std::function<Figures()>>;

// A drive that has not told its figures within this long is taken as not responding.
constexpr std::chrono::milliseconds kFiguresDeadline{1000};

struct DriveState {
  detail::DriveRoot at;  // where its root is, and what
  Chain chain;
  detail::LinkSet links;  // files with several links counted since the root was last listed
  // The figures last asked, each level answered from them once, and when they are due.
  std::shared_ptr<FiguresCall> figures;
  std::optional<FSSPACE> space;  // as the last level 1 answer read it
  bool allocTaken = false, labelTaken = false;
  std::chrono::steady_clock::time_point due;
  // Where the mount points a walk of it can meet lie; null until its root is first listed.
  std::shared_ptr<const detail::MountParents> mountParents;
};

struct Search {
  USHORT drive = 0;
  std::size_t depth = 0;
  uint64_t serial = 0;
  USHORT mask = 0;
  bool all = true;
  std::string pattern;
  int dots = 0;                           // "." and ".." still to give
  ULONGLONG rootSize = 0, rootAlloc = 0;  // a root's own length and blocks, for its "."
  bool lookAtDirs = false;  // a mount point lies in it: look at subdirectories before opening
  detail::NameBuf names;
  std::vector<EntryStat> stats;  // each name's status, when it was read ahead
  std::size_t pos = 0, index = 0,
              dirIndex = 0;  // the next name, its number, and of the directories
  ReadAhead::Lease ahead;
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
  bool identified = false;         // id is what fd itself was seen to be
  std::unique_ptr<Listing> ahead;  // its listing, read already
};

class LinuxKernel final : public Kernel {
 public:
  LinuxKernel(std::vector<detail::DriveRoot> roots, std::string mountTable, unsigned threads,
              unsigned waiters)
      : mountTable_(std::move(mountTable)) {
    if (threads > 1) ahead_ = std::make_shared<ReadAhead>(threads - 1, waiters);
    Assign(std::move(roots));
    current_ = drives_[kDriveC] ? kDriveC : 0;
  }

  ~LinuxKernel() override {
    // What was read ahead goes before the read ahead does, whatever is still open.
    Forget();
    searches_.ForEachOpen([](Search& s) { s.ahead.reset(); });
    if (ahead_) ahead_->Stop();
  }

  USHORT QCurDisk(PUSHORT pusDrive, PULONG pulMap) override {
    Forget();
    if (!pusDrive || !pulMap) return ERROR_INVALID_PARAMETER;
    // File systems come and go between surveys.
    if (!mountTable_.empty())
      Assign(detail::MountedDrives(detail::ReadMountTable(mountTable_.c_str())));
    ULONG map = 0;
    // Every drive is asked at once, so the survey that follows waits a second at most in all.
    for (USHORT n = kDriveC; n <= kDriveZ; ++n)
      if (drives_[n]) {
        map |= 1UL << (n - 1);
        StartFigures(*drives_[n]);
      }
    *pulMap = map;
    *pusDrive = current_;
    return NO_ERROR;
  }

  USHORT QFSInfo(USHORT drive, USHORT level, PBYTE pb, USHORT cb) override {
    Forget();
    DriveState* d = Drive(drive);
    if (!d) return ERROR_INVALID_DRIVE;
    if (!pb) return ERROR_INVALID_PARAMETER;
    if (level != FSIL_ALLOC && level != FSIL_VOLSER && level != FSIL_ROOT && level != FSIL_SPACE)
      return ERROR_INVALID_LEVEL;
    if (level == FSIL_SPACE) {
      if (!d->space) return ERROR_NOT_READY;
      return detail::WriteSpace(pb, cb, *d->space);
    }
    if (level == FSIL_ROOT) {
      // Told from what the table and the last answer say: the fly-over asks while the pointer
      // rests, and must not wait on the file system.
      std::string_view source = d->at.source, fsType = d->at.fsType;
      if (d->at.named && !d->figures) {
        StartFigures(*d);
        d->figures->WaitUntil(d->due);
      }
      if (d->at.named && d->figures->Done()) {
        source = d->figures->Peek().source;
        fsType = d->figures->Peek().fsType;
      }
      return detail::WriteRoot(pb, cb, d->at.named, d->at.path,
                               d->at.device.empty() ? source : std::string_view(d->at.device),
                               fsType);
    }
    bool& taken = level == FSIL_ALLOC ? d->allocTaken : d->labelTaken;
    if (!d->figures || taken) StartFigures(*d);
    taken = true;
    if (!d->figures->WaitUntil(d->due)) return ERROR_NOT_RESPONDING;
    const Figures& f = d->figures->Peek();
    if (level == FSIL_VOLSER) return f.rcLabel ? f.rcLabel : detail::WriteLabel(pb, cb, f.label);
    if (f.rcAlloc) return f.rcAlloc;
    d->space = f.space;
    return detail::WriteAlloc(pb, cb, f.idFileSystem, f.cSectorUnit, f.cUnit, f.cUnitAvail,
                              f.cbSector);
  }

  USHORT SelectDisk(USHORT drive) override {
    Forget();
    if (drive == 0 || !Drive(drive)) return ERROR_INVALID_DRIVE;
    current_ = drive;
    cListed_ = cEntries_ = 0;
    return NO_ERROR;
  }

  USHORT ChDir(PCSZ path) override {
    Resting resting{*this};
    std::optional<Pending> listed = std::move(pending_);
    Forget();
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
      USHORT rc = d->chain.UpIsQuiet(true)
                      ? d->chain.Up(d->at.path, true)
                      : ChainOff(*d, [root = d->at.path](Chain& c) { return c.Up(root, true); });
      if (ahead_) ahead_->Retire(std::move(d->chain.left));
      d->chain.left.reset();
      return rc;
    }
    std::vector<std::string> parts(p.parts.begin(), p.parts.end());
    if (!p.rooted)
      if (USHORT rc = Resolve(*d)) return rc;
    uint64_t first = serial_;
    serial_ += parts.size() + 1;
    return ChainOff(*d, [root = d->at.path, rooted = p.rooted, parts = std::move(parts),
                         first](Chain& c) { return Walk(c, root, rooted, parts, first); });
  }

  USHORT FindFirst(PCSZ pattern, PHDIR phdir, USHORT attr, PFILEFINDBUF pfb, USHORT cb,
                   PUSHORT pcSearch) override {
    Resting resting{*this};
    pending_.reset();
    Entered entered = std::move(entered_);
    entered_ = {};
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
    if (USHORT rc = Resolve(*d)) return rc;
    if (d->chain.lost) return ERROR_PATH_NOT_FOUND;
    // A listing of the root begins a scan of the drive: every file counts afresh, and mounts
    // may have come or gone since the survey.
    if (d->chain.levels.size() == 1 || !d->mountParents) {
      if (d->chain.levels.size() == 1 && !(attr & FILE_EACHLINK)) d->links.Clear();
      if (USHORT rc = ReadMounts(*d)) return rc;
    }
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
    s.dots = s.depth > 0 ? 2 : 1;
    s.lookAtDirs = d->mountParents->Holds(d->chain.levels.back().id);
    if (entered.listing && entered.serial == s.serial && !d->chain.lost) {
      // Read ahead already: its names and their status as they were a moment ago.
      s.names = std::move(entered.listing->names);
      s.stats = std::move(entered.listing->stats);
      s.ahead = ahead_->Adopt(*entered.listing);
      ahead_->Retire(std::move(entered.listing));
      d->chain.curListed = true;
    } else if (USHORT rc = ReadNames(*d, s)) {
      Close(h);
      return rc;
    }
    s.pos = s.index = s.dirIndex = 0;
    if (ahead_ && !s.ahead && s.all && (s.mask & FILE_DIRECTORY)) BeginAhead(*d, s);
    *phdir = h;
    return Next(s, pfb, cb, pcSearch);
  }

  USHORT FindNext(HDIR hdir, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch) override {
    Forget();
    if (!pfb || !pcSearch) return ERROR_INVALID_PARAMETER;
    Search* s = searches_.Find(hdir);
    if (!s) return ERROR_INVALID_HANDLE;
    ++cEntries_;
    if (!Report()) return ERROR_INTERRUPT;
    return Next(*s, pfb, cb, pcSearch);
  }

  bool LastEntry(EntryDetail& out) const override {
    out = last_;
    return true;
  }

  HeldAhead MostHeldAhead() const override {
    if (!ahead_) return {};
    ReadAhead::Peak p = ahead_->Held();
    return {p.listings, p.bytes};
  }

  USHORT FindClose(HDIR hdir) override {
    Resting resting{*this};
    Forget();
    if (!searches_.Find(hdir)) return ERROR_INVALID_HANDLE;
    Close(hdir);
    return NO_ERROR;
  }

 private:
  // A directory just entered whose listing was read ahead, for the listing that follows.
  struct Entered {
    uint64_t serial = 0;
    std::unique_ptr<Listing> listing;  // none: nothing entered so
  };

  // With no listing open no scan is under way: the lane's thread rests until the next.
  struct Resting {
    LinuxKernel& k;
    ~Resting() {
      if (k.searches_.OpenCount() == 0) k.lane_.Rest();
    }
  };

  // What was kept for the very next call only.
  void Forget() {
    pending_.reset();
    entered_ = {};
  }

  // The subdirectories of the listing just begun, to be read while the walk is busy elsewhere.
  void BeginAhead(DriveState& d, Search& s) {
    std::vector<ReadAhead::Sub> subs;
    try {
      for (std::size_t at = 0, i = 0; at < s.names.size(); ++i) {
        const char* name = s.names.data() + at + 1;
        if (static_cast<unsigned char>(s.names.data()[at]) == DT_DIR)
          subs.push_back({name, s.stats.empty() || s.stats[i].err == EntryStat::kUnlooked
                                    ? nullptr
                                    : &s.stats[i]});
        at += std::strlen(name) + 2;
      }
    } catch (const std::bad_alloc&) {
      return;
    }
    if (subs.empty()) return;
    s.ahead = ahead_->Begin(d.chain.cur.get(), d.chain.levels.back().id, subs, d.mountParents);
  }

  // The figures asked afresh, unless the last asking has not returned yet: then its answer, when
  // it comes, is the new one, and no second thread waits on the same file system.
  static void StartFigures(DriveState& d) {
    if (!d.figures || d.figures->Done()) {
      d.figures =
          detail::MakeOutcall(std::function<Figures()>([at = d.at] { return AskFigures(at); }));
      if (!detail::Spawn(d.figures)) d.figures->RunAndFinish();
    }
    d.due = std::chrono::steady_clock::now() + kFiguresDeadline;
    d.allocTaken = d.labelTaken = false;
  }

  // The directories holding mount points that a walk of d can meet, looked at afresh.
  USHORT ReadMounts(DriveState& d) {
    std::vector<std::string> parents =
        detail::MountParentsWithin(detail::ReadMountTable("/proc/self/mountinfo"), d.at.path);
    USHORT rc = NO_ERROR;
    auto got = Off(rc, d.chain.path,
                   [parents = std::move(parents)] { return detail::LookAtMountParents(parents); });
    if (!got) return rc;
    d.mountParents = std::move(*got);
    return NO_ERROR;
  }

  // fn, which may wait on the file system, run where it cannot hold a caller that must keep
  // answering: while a watcher waits for the scan, on the lane, reporting while it waits; else
  // here. Empty when the watcher stopped the scan first (rc then ERROR_INTERRUPT): the call is
  // left to its thread, with what it may still use handed to it (giveUp).
  template <class F, class G>
  std::optional<std::invoke_result_t<F&>> Off(USHORT& rc, std::string_view path, F fn, G giveUp) {
    if (!Watched()) return fn();
    auto call = detail::MakeOutcall(std::move(fn));
    switch (lane_.Run(call, [&] { return Report(path); })) {
      case detail::Lane::Outcome::Done:
        return call->Take();
      case detail::Lane::Outcome::NoThread:
        rc = ERROR_NOT_ENOUGH_MEMORY;
        return std::nullopt;
      case detail::Lane::Outcome::GivenUp:
        break;
    }
    giveUp(*call);
    rc = ERROR_INTERRUPT;
    return std::nullopt;
  }
  template <class F>
  std::optional<std::invoke_result_t<F&>> Off(USHORT& rc, std::string_view path, F fn) {
    return Off(rc, path, std::move(fn), [](detail::Outcall&) {});
  }

  // op on d's chain, which may wait on the file system: the chain is the call's while it runs,
  // and stays with it if it is given up on (the drive then starts again at its root).
  template <class Op>
  USHORT ChainOff(DriveState& d, Op op) {
    if (!Watched()) return op(d.chain);
    const std::string path = d.chain.path;  // the chain's own changes as op goes
    auto box = std::make_shared<Chain>(std::move(d.chain));
    d.chain = Chain{};
    USHORT rc = NO_ERROR;
    auto got = Off(rc, path, [box, op]() mutable { return op(*box); });
    if (!got) return rc;
    d.chain = std::move(*box);
    return *got;
  }

  // What the chain borrows goes with a call given up on: the drive starts again at its root.
  static void GiveChain(detail::Outcall& call, DriveState& d) {
    call.Keep(std::move(d.chain));
    d.chain = Chain{};
  }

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
    return ChainOff(
        d, [root = d.at.path, serial = ++serial_](Chain& c) { return c.Start(root, serial); });
  }

  // The chain's current directory made its own, where that takes the file system.
  USHORT Resolve(DriveState& d) {
    if (d.chain.Resolved()) return NO_ERROR;
    return ChainOff(d, [root = d.at.path](Chain& c) {
      c.Resolve(root);
      return USHORT{NO_ERROR};
    });
  }

  // Into the directory the listing has just handed out: the very one listed, or the code for it.
  USHORT Enter(DriveState& d, Pending& p) {
    if (p.rc) return p.rc;
    Identity id = p.id;
    if (!p.identified) {
      USHORT rc = NO_ERROR;
      auto got = Off(
          rc, d.chain.path,
          [fd = p.fd.get()] {
            std::pair<int, Identity> r;
            r.first = detail::IdentifyEntered(fd, r.second);
            return r;
          },
          [&](detail::Outcall& call) { call.Keep(std::move(p.fd)); });
      if (!got) return rc;
      if (got->first) return FromErrno(got->first);
      id = got->second;
      if (!(id == p.id)) return ERROR_PATH_NOT_FOUND;  // swapped between its listing and opening
    }
    d.chain.Push(std::move(p.fd), id, p.name, ++serial_);
    if (p.ahead) {
      d.chain.curListed = true;  // read to its end already
      entered_ = {serial_, std::move(p.ahead)};
    }
    return NO_ERROR;
  }

  // Any other form, one name at a time; nothing changes unless the whole path is walked. The
  // levels entered take serials from first on.
  static USHORT Walk(Chain& d, const std::string& root, bool rooted,
                     const std::vector<std::string>& parts, uint64_t serial) {
    Chain c;
    if (rooted || d.levels.empty()) {
      if (USHORT rc = c.Start(root, ++serial)) return rc;
    } else {
      if (d.lost) return ERROR_PATH_NOT_FOUND;
      c.cur.reset(dup(d.cur.get()));
      if (!c.cur) return FromErrno(errno);
      c.curListed = true;  // a dup shares the old offset
      c.levels = d.levels;
      c.path = d.path;
      c.keep = d.keep;
    }
    for (const std::string& part : parts) {
      if (part == "..") {
        if (USHORT rc = c.Up(root, false)) return rc;
        c.left.reset();
        continue;
      }
      Fd next(openat(c.cur.get(), part.c_str(), detail::kDirOpen));
      if (!next)
        return errno == ELOOP || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : FromErrno(errno);
      Identity id;
      if (int e = detail::IdentifyEntered(next.get(), id)) return FromErrno(e);
      c.Push(std::move(next), id, part, ++serial);
    }
    d = std::move(c);
    return NO_ERROR;
  }

  // The whole directory in one go, so no descriptor stays open for it while its
  // subdirectories are listed.
  USHORT ReadNames(DriveState& d, Search& s) {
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
    // Handed to another thread, the entries are looked at in the same call, not one call each.
    const bool lookAtAll = Watched();
    USHORT rc = NO_ERROR;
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
        [&](detail::Outcall& call) { GiveChain(call, d); });
    if (!got) return rc;
    if (got->err) return FromErrno(got->err);
    s.names = std::move(got->names);
    s.stats = std::move(got->stats);
    s.rootSize = got->self.err ? 0 : got->self.size;
    s.rootAlloc = got->self.err ? 0 : got->self.blocks * 512ull;
    return NO_ERROR;
  }

  // Every entry of names in fd looked at, but for the directories to be opened first (unless
  // lookAtDirs); nothing for a directory too large to hold each entry's status.
  static void LookAtAll(int fd, const detail::NameBuf& names, bool lookAtDirs,
                        std::vector<EntryStat>& stats) {
    constexpr std::size_t kMostLooked = 65536;
    std::size_t n = 0;
    for (std::size_t at = 0; at < names.size(); ++n) at += std::strlen(names.data() + at + 1) + 2;
    if (n > kMostLooked) return;
    try {
      stats.resize(n);
    } catch (const std::bad_alloc&) {
      return;
    }
    std::size_t i = 0;
    for (std::size_t at = 0; at < names.size(); ++i) {
      const char* name = names.data() + at + 1;
      if (static_cast<unsigned char>(names.data()[at]) == DT_DIR && !lookAtDirs)
        stats[i].err = EntryStat::kUnlooked;
      else
        stats[i] = detail::LookAt(fd, name);
      at += std::strlen(name) + 2;
    }
  }

  // The descriptor a search's entries are looked up against: the current directory's, or for a
  // search left open further up, that ancestor's.
  USHORT DirFor(const Search& s, Fd& owned, int& fd) {
    DriveState* d = Drive(s.drive);
    if (!d) return ERROR_PATH_NOT_FOUND;
    Chain& c = d->chain;
    if (s.depth >= c.levels.size() || c.levels[s.depth].serial != s.serial)
      return ERROR_PATH_NOT_FOUND;
    if (c.DirAtIsQuiet(s.depth)) return c.DirAt(d->at.path, s.depth, owned, fd);
    auto out = std::make_shared<std::pair<Fd, int>>(Fd(), -1);
    USHORT rc = ChainOff(*d, [root = d->at.path, depth = s.depth, out](Chain& ch) {
      return ch.DirAt(root, depth, out->first, out->second);
    });
    if (rc) return rc;
    owned = std::move(out->first);
    fd = out->second;
    return NO_ERROR;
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
    ULONG links = 1;
    EntryDetail detail;
  };

  static bool Gone(int e) { return e == ENOENT || e == ESTALE; }

  // The entry name of the directory dir gives, looked at without following it. false: passed
  // by, gone since the directory was read or left out by the mask, or with rc the listing fails.
  // What a look at an entry by its directory gave.
  struct Looked {
    EntryStat es;
    Fd fd;
    int err = 0;
  };

  template <class Dir, class G>
  bool Look(const Search& s, const Identity& in, Dir&& dir, G&& giveUp, const char* name,
            unsigned char type, const EntryStat* known, std::unique_ptr<Listing> ahead, Found& f,
            USHORT& rc) {
    rc = NO_ERROR;
    EntryStat es;
    Fd opened;
    int openErr = 0;
    int dirfd = -1;
    if (ahead) {
      es = ahead->self;  // looked at through the descriptor read ahead
    } else if (known) {
      es = *known;
    } else {
      if ((rc = dir(dirfd))) return false;
      auto got = Off(
          rc, Drive(s.drive)->chain.path,
          [dirfd, name, open = type == DT_DIR && !s.lookAtDirs] {
            Looked r;
            if (open)
              detail::OpenDirectory(dirfd, name, r.fd, r.es, r.err);
            else
              r.es = detail::LookAt(dirfd, name);
            return r;
          },
          giveUp);
      if (!got) return false;
      es = got->es;
      opened = std::move(got->fd);
      openErr = got->err;
    }
    if (es.err) {
      int e = es.err;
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
    f.attr = detail::EntryAttributes(name, es, in);
    if (!detail::MaskAdmits(s.mask, f.attr)) return false;
    // A directory's own blocks and length too, as du counts them.
    f.size = es.size;
    f.alloc = es.blocks * 512ull;
    f.detail = {makedev(es.devMajor, es.devMinor),
                es.ino,
                es.size,
                es.blocks * 512ull,
                es.nlink,
                true,
                S_ISREG(es.mode)};
    if (f.attr & FILE_DIRECTORY) {
      if (f.attr & FILE_SYSTEM) return true;
      f.sub.emplace();
      f.sub->id = detail::IdentityOf(es);
      if (ahead) {
        f.sub->fd = std::move(ahead->fd);
        f.sub->identified = true;
        f.sub->ahead = std::move(ahead);
      } else if (opened) {
        f.sub->fd = std::move(opened);
        f.sub->identified = true;
      } else if (openErr) {
        f.sub->rc = EnterCode(openErr);
      } else {
        if (dirfd < 0 && (rc = dir(dirfd))) return false;
        auto got = Off(
            rc, Drive(s.drive)->chain.path,
            [dirfd, name] {
              std::pair<Fd, int> r(Fd(openat(dirfd, name, detail::kDirOpen)), 0);
              r.second = errno;
              return r;
            },
            giveUp);
        if (!got) return false;
        return PreOpen(std::move(got->first), got->second, f);
      }
      return true;
    }
    if ((es.mask & STATX_NLINK) && es.nlink > 1) {
      f.links = es.nlink;
      f.linked = true;
      f.dev = makedev(es.devMajor, es.devMinor);
      f.ino = es.ino;
    }
    return true;
  }

  // Why a directory that cannot be opened cannot be entered.
  static USHORT EnterCode(int e) {
    return e == ELOOP || e == ENOTDIR ? ERROR_PATH_NOT_FOUND : FromErrno(e);
  }

  // A directory looked at by name, opened now, while it is the directory just looked at, so
  // that entering it enters this one. false: gone meanwhile.
  static bool PreOpen(Fd fd, int e, Found& f) {
    f.sub->fd = std::move(fd);
    if (!f.sub->fd) {
      if (Gone(e)) return false;
      f.sub->rc = EnterCode(e);
    }
    return true;
  }

  // A file of several links is counted at the first one a scan meets, as du counts. false: no
  // memory to remember it.
  static bool CountOnce(DriveState& d, Found& f) {
    if (!f.linked) return true;
    if (d.links.Contains(f.dev, f.ino)) {
      f.alloc = 0;
      f.size = 0;
      f.linked = false;
      return true;
    }
    return d.links.Reserve();
  }

  // "." and ".." first, "." alone at a root; false when they are given already.
  static bool NextDot(Search& s, PFILEFINDBUF pfb, USHORT cb, USHORT& rc) {
    for (; s.dots > 0; --s.dots) {
      const bool self = s.dots == 2 || s.depth == 0;
      const char* name = self ? "." : "..";
      if (!detail::MaskAdmits(s.mask, FILE_DIRECTORY) ||
          (!s.all && !detail::PatternMatches(s.pattern, name)))
        continue;
      // Every other directory's own figures come with the entry naming it in its parent.
      const bool own = self && s.depth == 0;
      rc = detail::WriteFindBuf(pfb, cb, FILE_DIRECTORY, own ? s.rootSize : 0,
                                own ? s.rootAlloc : 0, name, std::strlen(name));
      if (rc == NO_ERROR) --s.dots;
      return true;
    }
    return false;
  }

  USHORT Next(Search& s, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch) {
    *pcSearch = 0;
    if (Lost(s)) return ERROR_PATH_NOT_FOUND;
    if (USHORT rc; NextDot(s, pfb, cb, rc)) {
      last_ = {};
      if (rc == NO_ERROR) *pcSearch = 1;
      return rc;
    }
    Fd owned;
    int dirfd = -1;
    auto dir = [&](int& fd) -> USHORT {
      if (dirfd < 0)
        if (USHORT rc = DirFor(s, owned, dirfd)) return rc;
      fd = dirfd;
      return NO_ERROR;
    };
    while (s.pos < s.names.size()) {
      const std::size_t here = s.pos, index = s.index, dirIndex = s.dirIndex;
      const unsigned char type = static_cast<unsigned char>(s.names.data()[here]);
      const char* name = s.names.data() + here + 1;
      const std::size_t len = std::strlen(name);
      s.pos += len + 2;
      ++s.index;
      if (type == DT_DIR) ++s.dirIndex;
      auto keep = [&] {  // for a larger record, or more memory
        s.pos = here;
        s.index = index;
        s.dirIndex = dirIndex;
      };
      // What the name and its type rule out costs no look at the entry.
      if (name[0] == '.' && !(s.mask & FILE_HIDDEN)) continue;
      if (type == DT_DIR && !(s.mask & FILE_DIRECTORY)) continue;
      if (!s.all && !detail::PatternMatches(s.pattern, name)) continue;
      DriveState* d = Drive(s.drive);
      if (!d || s.depth >= d->chain.levels.size() || d->chain.levels[s.depth].serial != s.serial)
        return ERROR_PATH_NOT_FOUND;
      Found f;
      std::unique_ptr<Listing> ahead;
      if (s.ahead && type == DT_DIR) {
        bool stopped = false;
        ahead = ahead_->Take(
            *s.ahead.get(), dirIndex, name, [this, d] { return Report(d->chain.path); }, stopped);
        if (stopped) {
          keep();
          return ERROR_INTERRUPT;
        }
      }
      const EntryStat* known = nullptr;
      if (!s.stats.empty() && s.stats[index].err != EntryStat::kUnlooked) known = &s.stats[index];
      auto giveUp = [&](detail::Outcall& call) {
        call.Keep(std::move(owned));
        call.Keep(std::move(s.names));
        if (DriveState* dd = Drive(s.drive)) GiveChain(call, *dd);
      };
      if (USHORT rc; !Look(s, d->chain.levels[s.depth].id, dir, giveUp, name, type, known,
                           std::move(ahead), f, rc)) {
        if (rc) return rc;
        continue;
      }
      if (s.mask & FILE_EACHLINK) {
        f.linked = false;
      } else if (!CountOnce(*d, f)) {
        keep();
        return ERROR_NOT_ENOUGH_MEMORY;
      }
      if (USHORT rc = detail::WriteFindBuf(pfb, cb, f.attr, f.size, f.alloc, name, len, f.links)) {
        keep();
        return rc;
      }
      if (f.linked) d->links.Insert(f.dev, f.ino);
      last_ = f.detail;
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
      if (s->ahead) ahead_->End(std::move(s->ahead));
      if (ahead_) ahead_->Retire(std::move(s->names), std::move(s->stats));
      s->names.clear();
      s->stats = {};
      s->pos = s->index = s->dirIndex = 0;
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
    return ReportProgress(p);
  }
  // The same while a call waits on the file system, in the directory at path.
  bool Report(std::string_view path) {
    dos::ScanProgress p;
    p.drive = current_;
    p.listings = cListed_;
    p.entries = cEntries_;
    p.path = path;
    p.waiting = true;
    return ReportProgress(p);
  }

  std::string mountTable_;  // read again at every survey; empty: the drives are named directories
  std::array<std::optional<DriveState>, 27> drives_;
  USHORT current_ = 0;
  unsigned long long cListed_ = 0;   // listings begun since the drive was selected
  unsigned long long cEntries_ = 0;  // entries fetched since then
  uint64_t serial_ = 0;
  std::shared_ptr<ReadAhead> ahead_;  // none with one thread; outlives what it read
  detail::Lane lane_;                 // the calls a scan makes while a watcher waits for it
  detail::HandleTable<Search> searches_;
  std::optional<Pending> pending_;
  Entered entered_;
  EntryDetail last_;
};

}  // namespace

unsigned DefaultScanThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n < kBestScanThreads ? n : kBestScanThreads;
}

std::unique_ptr<Kernel> MakeLinuxKernel(std::vector<std::string> directories, unsigned threads) {
  return MakeLinuxKernel(std::move(directories), "/proc/self/mountinfo", threads);
}

std::unique_ptr<Kernel> MakeLinuxKernel(std::vector<std::string> directories,
                                        std::string mountTable) {
  return MakeLinuxKernel(std::move(directories), std::move(mountTable), 0);
}

std::unique_ptr<Kernel> MakeLinuxKernel(std::vector<std::string> directories,
                                        std::string mountTable, unsigned threads) {
  // By default, more threads read while reads wait on the disk.
  unsigned waiters = 0;
  if (threads == 0) {
    threads = DefaultScanThreads();
    if (threads > 1) waiters = kMostScanThreads - threads;
  }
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
  return std::make_unique<LinuxKernel>(std::move(roots), std::move(mountTable), threads, waiters);
}

}  // namespace os2::dos
