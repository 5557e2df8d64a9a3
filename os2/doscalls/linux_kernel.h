// What the Linux kernel's files share: what it keeps of each drive, of each search and of the
// directory just listed, and the class itself.
#pragma once
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "drive_numbers.h"
#include "kernel.h"
#include "kernel_common.h"
#include "linux_ahead.h"
#include "linux_chain.h"
#include "linux_entry.h"
#include "linux_fs.h"
#include "linux_mounts.h"
#include "linux_offload.h"

namespace os2::dos::on_linux {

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

// The figures of the drive at, asked of the file system: it may not answer.
Figures AskFigures(const detail::DriveRoot& at);

using FiguresCall = detail::OutcallOf<std::function<Figures()>>;

// How long a survey waits for the figures of all drives together, asked at once: long enough for
// any disk or share that answers, far short of what a user or the desktop's liveness check would
// notice. Figures that come later are told to the window side.
inline constexpr std::chrono::milliseconds kSurveyWait{40};

struct DriveState {
  detail::DriveRoot at;  // where its root is, and what
  Chain chain;
  detail::LinkSet links;  // files with several links counted since the root was last listed
  // The figures last asked, each level answered from them once, and when they are due.
  std::shared_ptr<FiguresCall> figures;
  std::optional<FSSPACE> space;  // as the last level 1 answer read it
  bool allocTaken = false, labelTaken = false;
  std::chrono::steady_clock::time_point due;
  std::chrono::steady_clock::time_point asked;  // when the figures last asked were asked
  // On a share or a user-space file system: its calls are made aside, nothing read ahead.
  bool mayHang = false;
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
  LONGLONG rootMtime = 0;
  detail::ExcludeTest exclude;
  bool lookAtDirs = false;  // a mount point lies in it: look at subdirectories before opening
  // On its drive's own file system, one that answers, with no mount point in it: even while
  // watched its calls are made here, sparing each a hand-over to the lane and back.
  bool answers = false;
  detail::NameBuf names;
  std::vector<EntryStat> stats;  // each name's status, when it was read ahead
  std::size_t pos = 0, index = 0,
              dirIndex = 0;  // the next name, its number, and of the directories
  ReadAhead::Lease below;    // its subdirectories read ahead
};
// A closed search's memory serves the next one, made new in place.
static_assert(std::is_nothrow_default_constructible_v<Search>);

// A directory just listed, waiting for the DosChDir that enters it: opened already, or the code
// entering it gives.
struct Pending {
  Fd fd;
  USHORT rc = NO_ERROR;
  USHORT drive = 0;
  uint64_t serial = 0;  // of the directory it lies in
  std::string_view name;
  Identity id;
  bool identified = false;           // id is what fd itself was seen to be
  std::unique_ptr<Listing> listing;  // its listing, read already
  ULONGLONG bytes = ~0ull;           // its directory's own length, where it was looked at
  bool answers = false;              // listed where Search::answers held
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
    searches_.ForEachOpen([](Search& s) { s.below.reset(); });
    if (ahead_) ahead_->Stop();
  }

  // Kernel
  USHORT QCurDisk(PUSHORT pusDrive, PULONG pulMap) override;
  USHORT QFSInfo(USHORT drive, USHORT level, PBYTE pb, USHORT cb) override;
  USHORT SelectDisk(USHORT drive) override;
  USHORT ChDir(PCSZ path) override;
  USHORT FindFirst(PCSZ pattern, PHDIR phdir, USHORT attr, PFILEFINDBUF pfb, USHORT cb,
                   PUSHORT pcSearch) override;
  USHORT FindNext(HDIR hdir, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch) override;
  USHORT FindClose(HDIR hdir) override;

  bool LastEntry(EntryDetail& out) const override {
    out = last_;
    return true;
  }

  // How often a drive's figures were asked, or, still on their way, waited for afresh: once
  // per drive and survey, and again for a level asked after it was answered.
  std::size_t FiguresStarted() const { return figuresStarted_; }

  HeldAhead MostHeldAhead() const override {
    if (!ahead_) return {};
    ReadAhead::Peak p = ahead_->MostHeld();
    return {p.listings, p.bytes};
  }

 private:
  // A directory just entered whose listing was read ahead, for the listing that follows.
  struct Entered {
    uint64_t serial = 0;
    std::unique_ptr<Listing> listing;  // none: nothing entered so
    ULONGLONG bytes = ~0ull;           // the directory's length, as its parent's listing saw it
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
  void QueueSubdirs(DriveState& d, Search& s);

  // The figures asked afresh, unless the last asking has not returned yet: then its answer, when
  // it comes, is the new one, and no second thread waits on the same file system.
  void StartFigures(DriveState& d);

  // The directories holding mount points that a walk of d can meet, looked at afresh.
  USHORT ReadMounts(DriveState& d);

  // fn, which may wait on the file system, run where it cannot hold a caller that must keep
  // answering: while a watcher waits for the scan, on the lane, reporting while it waits; else
  // here. Empty when the watcher stopped the scan first (rc then ERROR_INTERRUPT): the call is
  // left to its thread, with what it may still use handed to it (giveUp).
  // answers: the call cannot wait long (Search::answers), so it is made here all the same.
  template <class F, class G>
  std::optional<std::invoke_result_t<F&>> Off(USHORT& rc, std::string_view path, F fn, G giveUp,
                                              bool answers = false) {
    if (answers || !Watched()) return fn();
    // Aside on its thread too if it is here.
    auto call = detail::MakeOutcall([aside = detail::aside::On(), fn = std::move(fn)]() mutable {
      detail::aside::Scope scope(aside);
      return fn();
    });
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
  void Assign(std::vector<detail::DriveRoot> roots);

  // Two directories on one mount (the same file system where the mount is not told).
  static bool OnOneMount(const Identity& a, const Identity& b) {
    return a.hasMnt && b.hasMnt ? a.mnt == b.mnt : a.dev == b.dev;
  }

  // Whether calls on drive go aside.
  bool MayHang(USHORT drive) {
    const DriveState* d = Drive(drive);
    return d && d->mayHang;
  }

  DriveState* Drive(USHORT drive) {
    if (drive == 0) drive = current_;
    if (!IsDriveNumber(drive) || !drives_[drive]) return nullptr;
    return &*drives_[drive];
  }

  USHORT EnsureCurrent(DriveState& d);

  // The chain's current directory made its own, where that takes the file system.
  USHORT Resolve(DriveState& d);

  // Into the directory the listing has just handed out: the very one listed, or the code for it.
  USHORT Enter(DriveState& d, Pending& p);

  // Any other form, one name at a time; nothing changes unless the whole path is walked. The
  // levels entered take serials from first on.
  static USHORT Walk(Chain& d, const std::string& root, bool rooted,
                     const std::vector<std::string>& parts, uint64_t serial);

  // The whole directory in one go, so no descriptor stays open for it while its
  // subdirectories are listed. small: the directory was seen to be small, so on a file system
  // that answers it is read here even while watched.
  USHORT ReadNames(DriveState& d, Search& s, bool small);

  // Every entry of names in fd looked at, but for the directories to be opened first (unless
  // lookAtDirs); nothing for a directory too large to hold each entry's status.
  static void LookAtAll(int fd, const detail::NameBuf& names, bool lookAtDirs,
                        std::vector<EntryStat>& stats);

  // The descriptor a search's entries are looked up against: the current directory's, or for a
  // search left open further up, that ancestor's.
  USHORT DirFor(const Search& s, Fd& owned, int& fd);
  // The same for a level other than the current one, or one not yet reached again.
  USHORT DirAbove(DriveState& d, std::size_t depth, Fd& owned, int& fd);

  // The current level of d, s's drive, could not be reached again on the way up: its listing is
  // gone with it.
  bool Lost(const Search& s, const DriveState* d);

  // One entry as a listing gives it.
  struct Found {
    USHORT attr = 0;
    ULONGLONG size = 0, alloc = 0;
    LONGLONG mtime = 0;
    std::optional<Pending> sub;  // a directory that may be entered, or why it may not
    bool linked = false;         // a file of several links, met first in this scan
    ULONGLONG dev = 0, ino = 0;
    ULONG links = 1;
    EntryDetail detail;
  };

  static bool Gone(int e) { return e == ENOENT || e == ESTALE; }

  // What a look at an entry by its directory gave.
  struct Looked {
    EntryStat es;
    Fd fd;
    int err = 0;
  };

  // The entry name of the directory dir gives, looked at without following it. false: passed
  // by, gone since the directory was read or left out by the mask, or with rc the listing fails.
  template <class Dir, class G>
  bool Look(const Search& s, const Identity& in, Dir&& dir, G&& giveUp, const char* name,
            unsigned char type, const EntryStat* known, std::unique_ptr<Listing> listing, Found& f,
            USHORT& rc);

  // Why a directory that cannot be opened cannot be entered.
  static USHORT EnterCode(int e) {
    return e == ELOOP || e == ENOTDIR ? ERROR_PATH_NOT_FOUND : FromErrno(e);
  }

  // A directory looked at by name, opened now, while it is the directory just looked at, so
  // that entering it enters this one. false: gone meanwhile.
  static bool PreOpen(Fd fd, int e, Found& f);

  // A file of several links is counted at the first one a scan meets, as du counts. false: no
  // memory to remember it.
  static bool CountOnce(DriveState& d, Found& f);

  // "." and ".." first, "." alone at a root; false when they are given already.
  static bool NextDot(Search& s, PFILEFINDBUF pfb, USHORT cb, USHORT& rc);

  // The search's next entry handed out, "." and ".." first.
  USHORT Next(Search& s, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch);

  // One name of a listing as the search passes it, and where the search stood before it, to go
  // back to when the entry cannot be handed out yet (a larger record, more memory, a cancel).
  struct Step {
    std::size_t here, index, dirIndex;
    unsigned char type;
    const char* name;
    std::size_t len;
    void Back(Search& s) const {
      s.pos = here;
      s.index = index;
      s.dirIndex = dirIndex;
    }
  };
  static Step TakeStep(Search& s);
  // What the name and its type rule out, with no look at the entry.
  static bool PassedByName(const Search& s, const Step& e);

  // The descriptor the entries of one call are looked up against, found once it is needed.
  struct EntryDir {
    Fd owned;
    int fd = -1;
    USHORT Get(LinuxKernel& k, const Search& s, int& out);
  };
  // What a call given up on takes with it: the search's names and the drive's chain.
  void GiveUp(detail::Outcall& call, Search& s, EntryDir& dir);

  // Whether an entry an exclusion leaves out is a directory; false with rc when that cannot be
  // told.
  bool ExcludedIsDir(Search& s, const Step& e, const EntryStat* known, EntryDir& dir, bool& isDir,
                     USHORT& rc);
  // An excluded entry, with no figures, to a search that asks for them: true when handed out, or
  // with rc when it could not be.
  bool HandOutExcluded(Search& s, const Step& e, bool isDir, PFILEFINDBUF pfb, USHORT cb,
                       PUSHORT pcSearch, USHORT& rc);
  // Directory e's listing if it was read ahead (else null); false once a watcher stopped the scan
  // while it waited for it. One still being read that is small the walk reads itself.
  bool TakeAhead(Search& s, DriveState& d, const Step& e, EntryDir& dir,
                 std::unique_ptr<Listing>& listing);
  // A directory of at most this many bytes (a few hundred entries) is read in less time than a
  // wait for a helper that is not running.
  static constexpr ULONGLONG kSmallDirBytes = 64 * 1024;
  // Whether directory e holds a cache tag; false with rc when that cannot be told.
  bool CacheTagged(Search& s, const Step& e, EntryDir& dir, bool& tagged, USHORT& rc);
  // The entry looked at handed out: counted once if it has several links, written, and a
  // directory kept for the DosChDir that may follow.
  USHORT HandOut(Search& s, DriveState& d, const Step& e, Found& f, PFILEFINDBUF pfb, USHORT cb,
                 PUSHORT pcSearch);

  void Close(HDIR h);

  // A scan handles no message until it ends: whoever watches is told how far it has come.
  bool Report();
  // The same while a call waits on the file system, in the directory at path.
  bool Report(std::string_view path);

  std::string mountTable_;  // read again at every survey; empty: the drives are named directories
  std::array<std::optional<DriveState>, 27> drives_;
  std::size_t figuresStarted_ = 0;
  USHORT current_ = 0;
  bool selected_ = false;           // a drive was selected since the last survey: a scan is to come
  unsigned long long cListed_ = 0;  // listings begun since the drive was selected
  unsigned long long cEntries_ = 0;  // entries fetched since then
  uint64_t serial_ = 0;
  std::shared_ptr<ReadAhead> ahead_;  // none with one thread; outlives what it read
  detail::Lane lane_;                 // the calls a scan makes while a watcher waits for it
  detail::HandleTable<Search> searches_;
  std::optional<Pending> pending_;
  Entered entered_;
  EntryDetail last_;
};

}  // namespace os2::dos::on_linux
