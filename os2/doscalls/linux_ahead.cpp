// The read ahead: a queue of directories below the walk's listings, the helpers that open and
// read them, the window and descriptor budget that bound what they hold, and the hand-over of a
// listing to the walk when it reaches it.
#include "linux_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "linux_entry.h"

namespace os2::dos::detail {

bool NameBuf::Append(unsigned char type, const char* name, std::size_t len) {
  if (cap_ - size_ < len + 2) {
    std::size_t cap = std::max<std::size_t>(cap_ ? cap_ * 2 : 4096, size_ + len + 2);
    // Large blocks are mapped, so growing one moves pages rather than copying them.
    auto* p = static_cast<char*>(std::realloc(p_, cap));
    if (!p) return false;
    p_ = p;
    cap_ = cap;
  }
  p_[size_++] = static_cast<char>(type);
  std::memcpy(p_ + size_, name, len + 1);
  size_ += len + 1;
  return true;
}

void NameBuf::Shrink() {
  if (size_ == 0) {
    clear();
    return;
  }
  if (cap_ - size_ < 4096) return;
  if (auto* p = static_cast<char*>(std::realloc(p_, size_))) {
    p_ = p;
    cap_ = size_;
  }
}

int ReadDirNames(int fd, NameBuf& out, std::size_t most) {
  out.clear();
  alignas(8) char chunk[32768];
  std::size_t count = 0;
  for (;;) {
    ssize_t n = getdents64(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;  // ENOENT: removed since it was opened
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      auto* e = reinterpret_cast<const dirent64*>(chunk + at);
      at += e->d_reclen;
      const char* name = e->d_name;
      if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
      if (++count > most) return E2BIG;
      if (!out.Append(e->d_type, name, std::strlen(name))) return ENOMEM;
    }
  }
  out.Shrink();
  return 0;
}

EntryStat LookAt(int dirfd, const char* name) {
  EntryStat e;
  struct statx st;
  if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kEntryMask, &st) != 0) {
    e.err = errno;
    return e;
  }
  e.mask = st.stx_mask;
  e.mode = st.stx_mode;
  e.nlink = st.stx_nlink;
  e.devMajor = st.stx_dev_major;
  e.devMinor = st.stx_dev_minor;
  e.ino = st.stx_ino;
  e.size = st.stx_size;
  e.blocks = st.stx_blocks;
  e.mntId = st.stx_mnt_id;
  return e;
}

EntryStat LookAtOpen(int fd) {
  // "." rather than the descriptor itself, so that a directory that may not be searched says so.
  EntryStat e = LookAt(fd, ".");
  if (!e.err && (e.mask & STATX_NLINK) && e.nlink == 0) e.err = ENOENT;
  return e;
}

void OpenDirectory(int dirfd, const char* name, Fd& fd, EntryStat& st, int& err) {
  err = 0;
  fd.reset(openat(dirfd, name, kDirOpen));
  if (fd) {
    st = LookAtOpen(fd.get());
    if (st.err != EACCES && st.err != EPERM) return;
    err = st.err;
    fd.reset();
  } else {
    err = errno;
    if (err == ENOENT || err == ESTALE) {
      st = EntryStat{};
      st.err = err;
      err = 0;
      return;
    }
  }
  // A link or a file now, or a directory that cannot be read: what it is now, by name.
  st = LookAt(dirfd, name);
}

Identity IdentityOf(const EntryStat& e) {
  Identity id;
  id.dev = makedev(e.devMajor, e.devMinor);
  id.ino = e.ino;
  id.hasMnt = (e.mask & STATX_MNT_ID) != 0;
  id.mnt = e.mntId;
  return id;
}

USHORT EntryAttributes(std::string_view name, const EntryStat& e, const Identity& in) {
  return EntryAttributes(name, e.mode, IdentityOf(e), in);
}

namespace {

// Larger directories are left to the walk, which looks at their entries one by one and can be
// stopped between any two.
constexpr std::size_t kMostNames = 65536;
// Pauses a helper out of work spins for new work before it sleeps, and the walk for the listing
// it needs before it takes pieces or waits: each about what a sleep and a wake-up cost.
constexpr int kIdleSpins = 4000, kTakeSpins = 2000;

enum class State : uint8_t { Queued, Running, Ready, Skip };

bool Enterable(const EntryStat& st, const Identity& in, const char* name) {
  if (st.err || !S_ISDIR(st.mode)) return false;
  return !(EntryAttributes(name, st, in) & FILE_SYSTEM);
}

}  // namespace

// A level's own descriptor, shared by the reads it starts, counted in its read ahead's budget.
struct LevelFd {
  LevelFd(int f, std::atomic<std::size_t>& h) : fd(f), held(&h) {}
  LevelFd(const LevelFd&) = delete;
  LevelFd& operator=(const LevelFd&) = delete;
  ~LevelFd() {
    fd.reset();
    held->fetch_sub(1, std::memory_order_relaxed);
  }
  Fd fd;
  std::atomic<std::size_t>* held;
};

struct AheadLevel {
  struct Slot {
    std::size_t name = 0;  // offset in names
    EntryStat known;
    bool hasKnown = false;
    State state = State::Queued;
    std::atomic<bool> dropped{false};
    std::atomic<bool> settled{false};  // read, or given up
    std::unique_ptr<Listing> result;
  };
  AheadLevel() = default;
  AheadLevel(const AheadLevel&) = delete;
  AheadLevel& operator=(const AheadLevel&) = delete;
  ~AheadLevel();
  std::shared_ptr<LevelFd> fd;  // while slots are still to be started
  Identity in;
  std::shared_ptr<const MountParents> mounts;
  std::string names;
  std::vector<Slot> slots;
  std::size_t next = 0;           // first slot not started
  std::size_t taken = 0;          // slots before it are the walk's past
  std::atomic<bool> open{false};  // changed under the lock
  // Where it lies: below slot slotInParent of parent, which it keeps, or, for a listing the walk
  // began, a root of its generation (later roots lie below earlier ones). A level is ended before
  // it is let go, so one let go holds no listing and may go under the lock.
  std::shared_ptr<AheadLevel> parent;
  std::size_t slotInParent = 0;
  uint64_t generation = 0;
};

namespace {
// A deep chain let go at once goes one level at a time, not one frame per level: a level let go
// while another is being let go on this thread leaves its parent in the outer one's slot, for it
// to let go next. An ended level holds nothing else that holds a level, so one slot suffices.
// The slot is a plain pointer: a thread-local with a destructor costs glibc an allocation it
// aborts on when memory is short.
thread_local std::shared_ptr<AheadLevel>* tlParentLeft = nullptr;
}  // namespace

AheadLevel::~AheadLevel() {
  if (!parent) return;
  if (tlParentLeft) {
    if (!*tlParentLeft) *tlParentLeft = std::move(parent);
    return;
  }
  std::shared_ptr<AheadLevel> left;
  tlParentLeft = &left;
  std::shared_ptr<AheadLevel> up = std::move(parent);
  while (up) {
    up.reset();
    up = std::move(left);
  }
  tlParentLeft = nullptr;
}

namespace {

// a's next work is needed by the walk before b's: depth first, a directory's subtree before its
// next sibling.
bool Sooner(const AheadLevel* a, const AheadLevel* b) {
  std::size_t da = 0, db = 0;
  const AheadLevel* ra = a;
  while (ra->parent) ra = ra->parent.get(), ++da;
  const AheadLevel* rb = b;
  while (rb->parent) rb = rb->parent.get(), ++db;
  if (ra != rb) return ra->generation > rb->generation;
  bool aDeeper = da > db;
  while (da > db) a = a->parent.get(), --da;
  while (db > da) b = b->parent.get(), --db;
  if (a == b) return aDeeper;
  while (a->parent != b->parent) a = a->parent.get(), b = b->parent.get();
  return a->slotInParent < b->slotInParent;
}

// The read ahead whose helper this thread is, if any: a helper never waits for its own.
thread_local const ReadAhead* tlHelping = nullptr;

}  // namespace

void AheadLease::reset() noexcept {
  if (!level_) return;
  std::shared_ptr<AheadLevel> lv = std::move(level_);
  owner_->EndLevel(lv);
}

Garbage& Garbage::operator=(Garbage&& o) noexcept {
  if (this != &o) {
    clear();
    head_ = o.head_;
    size_ = o.size_;
    o.head_ = nullptr;
    o.size_ = 0;
  }
  return *this;
}

void Garbage::Add(std::unique_ptr<Listing> l) noexcept {
  if (!l) return;
  l->next = head_;
  head_ = l.release();
  ++size_;
}

void Garbage::Add(Garbage&& o) noexcept {
  while (Listing* l = o.head_) {
    o.head_ = l->next;
    l->next = head_;
    head_ = l;
  }
  size_ += o.size_;
  o.size_ = 0;
}

void Garbage::clear() noexcept {
  while (Listing* l = head_) {
    head_ = l->next;
    --size_;
    delete l;
  }
}

Listing::~Listing() {
  if (counted && fd) {
    fd.reset();
    counted->Unhold();
  }
}

ReadAhead::ReadAhead(unsigned workers, unsigned waiters) : workers_(workers), waiters_(waiters) {
  Size();
}

ReadAhead::~ReadAhead() {
  Stop();
  // What holders did not end goes now, before the members it refers to.
  Garbage garbage;
  std::vector<std::shared_ptr<AheadLevel>> levels;
  {
    std::lock_guard<SpinMutex> lock(mu_);
    levels.swap(levels_);
    for (auto& lv : levels) EndLocked(*lv, garbage);
  }
  garbage.clear();
}

void ReadAhead::Size() {
  const std::size_t limit = DescriptorLimit();
  // The walk and its kept levels first, and a sixteenth for the desktop; of what is left, half.
  const std::size_t reserve = kWalkFds + KeptLevels(limit) + limit / 16;
  budget_ = limit > reserve ? std::min((limit - reserve) / 2, limit / 4) : 0;
  // A read under way holds its directory's descriptor, its own and its subdirectories' level's.
  threadsMost_ = static_cast<unsigned>(std::min<std::size_t>(budget_ / 3, workers_ + waiters_));
  maxAhead_ = std::clamp<std::size_t>(budget_ / 2, 1, 256);
  maxLevelFds_ = std::clamp<std::size_t>(budget_ / 4, 1, 128);
  // Room made now, so that nothing the helpers do under the lock needs memory.
  levels_.reserve(maxLevelFds_ + 1);
  splits_.reserve(maxAhead_);
  threads_.reserve(threadsMost_);
}

bool ReadAhead::Hold() {
  if (held_.fetch_add(1, std::memory_order_relaxed) < budget_) return true;
  held_.fetch_sub(1, std::memory_order_relaxed);
  return false;
}

void ReadAhead::Unhold(std::size_t n) { held_.fetch_sub(n, std::memory_order_relaxed); }

void ReadAhead::Stop() {
  PassRetired(true);
  std::unique_lock<SpinMutex> lock(mu_);
  // Pieces still queued are finished at once, as dropped.
  for (auto& split : splits_) split->level->slots[split->slot].dropped = true;
  StopHelpers(lock);
  ReleaseRetired(lock);
}

void ReadAhead::StopHelpers(std::unique_lock<SpinMutex>& lock) {
  ++epoch_;
  work_.notify_all();
  diskWork_.notify_all();
  std::vector<Helper> helpers = std::move(threads_);
  threads_.clear();
  auto ended = [&] {
    return std::all_of(helpers.begin(), helpers.end(), [](const Helper& h) { return *h.ended; });
  };
  // A helper in a call to a file system that does not answer is left to end by itself: it
  // keeps the read ahead alive until then. One not shared must be waited for.
  if (weak_from_this().expired())
    exited_.wait(lock, ended);
  else
    exited_.wait_for(lock, kStopWait, ended);
  for (Helper& h : helpers) h.join = *h.ended;
  lock.unlock();
  for (Helper& h : helpers) {
    if (h.join)
      h.thread.join();
    else
      h.thread.detach();
  }
  lock.lock();
}

void ReadAhead::ReleaseDescriptor(AheadLevel& lv) {
  if (!lv.fd) return;
  lv.fd.reset();
  for (auto it = levels_.end(); it != levels_.begin();)
    if ((--it)->get() == &lv) {
      levels_.erase(it);
      break;
    }
}

std::shared_ptr<AheadLevel> ReadAhead::MakeLevel(int fd, const Identity& in,
                                                 const std::vector<Sub>& subs,
                                                 std::shared_ptr<const MountParents> mounts) {
  std::shared_ptr<AheadLevel> lv;
  try {
    lv = std::make_shared<AheadLevel>();
    lv->slots = std::vector<AheadLevel::Slot>(subs.size());
    std::size_t bytes = 0;
    for (const Sub& s : subs) bytes += std::strlen(s.name) + 1;
    lv->names.reserve(bytes);
    for (std::size_t i = 0; i < subs.size(); ++i) {
      AheadLevel::Slot& slot = lv->slots[i];
      slot.name = lv->names.size();
      lv->names.append(subs[i].name);
      lv->names.push_back('\0');
      if (subs[i].known) {
        slot.known = *subs[i].known;
        slot.hasKnown = true;
        if (!Enterable(slot.known, in, subs[i].name)) slot.state = State::Skip;
      }
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!Hold()) return nullptr;
  int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) {
    Unhold();
    return nullptr;
  }
  try {
    lv->fd = std::make_shared<LevelFd>(dup, held_);
  } catch (const std::bad_alloc&) {
    ::close(dup);
    Unhold();
    return nullptr;
  }
  lv->in = in;
  lv->mounts = std::move(mounts);
  return lv;
}

void ReadAhead::Place(const std::shared_ptr<AheadLevel>& lv) {
  // Kept from the latest needed to the soonest; a handful at most, room made for them already.
  auto at = levels_.begin();
  while (at != levels_.end() && Sooner(lv.get(), at->get())) ++at;
  levels_.insert(at, lv);
}

bool ReadAhead::Register(const std::shared_ptr<AheadLevel>& lv) {
  while (levels_.size() >= maxLevelFds_) {
    // The level needed last gives up what it has not started; the walk reads that itself.
    AheadLevel& last = *levels_.front();
    if (!Sooner(lv.get(), &last)) return false;
    last.next = last.slots.size();
    ReleaseDescriptor(last);
  }
  Place(lv);
  lv->open = true;
  ++openLevels_;
  return true;
}

AheadLease ReadAhead::Begin(int fd, const Identity& in, const std::vector<Sub>& subs,
                            std::shared_ptr<const MountParents> mounts) {
  if (workers_ == 0 || subs.empty()) return {};
  {
    std::lock_guard<SpinMutex> lock(mu_);
    // A new scan: the descriptor limit may have changed since the last.
    if (openLevels_ == 0 && threads_.empty()) {
      try {
        Size();
      } catch (const std::bad_alloc&) {
        threadsMost_ = 0;
      }
    }
    if (threadsMost_ == 0) return {};  // no room for any helper: the walk reads alone
  }
  std::shared_ptr<AheadLevel> lv = MakeLevel(fd, in, subs, std::move(mounts));
  if (!lv) return {};
  std::unique_lock<SpinMutex> lock(mu_);
  lv->generation = ++generation_;
  if (!Register(lv)) return {};
  while (threads_.size() < threadsMost_) {
    try {
      const bool waiter = threads_.size() >= workers_;
      auto ended = std::make_shared<bool>(false);
      std::thread t([this, self = weak_from_this().lock(), waiter, epoch = epoch_, ended] {
        Work(waiter, epoch);
        std::lock_guard<SpinMutex> g(mu_);
        *ended = true;
        exited_.notify_all();
      });
      threads_.push_back({std::move(t), std::move(ended), false});  // room made for it already
    } catch (const std::exception&) {
      break;  // fewer helpers, or none: the walk reads all the same
    }
  }
  AheadLease lease(*this, lv);
  if (threads_.empty()) {
    lock.unlock();
    return {};  // the lease ends it
  }
  // As many helpers as there is work for; the others sleep on.
  std::size_t queued = 0;
  for (const auto& slot : lv->slots) queued += slot.state == State::Queued;
  Announce(queued);
  return lease;
}

AheadLease ReadAhead::Adopt(Listing& listing) {
  AheadLease lease = std::move(listing.level);
  // It keeps its place: the walk is inside the directory of its parent, which stays open
  // until this one has ended.
  if (!lease || !lease.get()->open.load(std::memory_order_acquire)) return {};
  return lease;
}

bool ReadAhead::PickJob(std::shared_ptr<AheadLevel>& level, std::size_t& i) {
  if (listingsAhead_ >= maxAhead_ || bytes_ >= maxBytes_) {
    full_ = true;
    return false;
  }
  for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
    AheadLevel& lv = **it;
    while (lv.next < lv.slots.size() && lv.slots[lv.next].state != State::Queued) ++lv.next;
    if (lv.next == lv.slots.size()) continue;
    // The descriptor the read opens.
    if (!Hold()) {
      full_ = true;
      return false;
    }
    i = lv.next++;
    lv.slots[i].state = State::Running;
    ++listingsAhead_;
    peak_.listings = std::max(peak_.listings, listingsAhead_);
    level = *it;
    return true;
  }
  // What is left is started or given up: those levels need no descriptor any more. Each is
  // held by its lease as well, so none is let go here.
  std::erase_if(levels_, [](const std::shared_ptr<AheadLevel>& lv) {
    if (lv->next < lv->slots.size()) return false;
    lv->fd.reset();
    return true;
  });
  return false;
}

void ReadAhead::Work(bool waiter, uint64_t epoch) {
  tlHelping = this;
  std::unique_lock<SpinMutex> lock(mu_);
  for (;;) {
    const bool stop = epoch_ != epoch;
    if (!splits_.empty() && (stop || !waiter || onDisk_.load(std::memory_order_relaxed))) {
      // A directory being read goes before one not begun; and its descriptor before stopping.
      std::shared_ptr<Split> split = splits_.front();
      RunPiece(lock, split);
      continue;
    }
    if (!retired_.empty()) {
      ReleaseRetired(lock);
      continue;
    }
    if (stop) return;
    if (waiter && !onDisk_.load(std::memory_order_relaxed)) {
      diskWork_.wait(lock);
      continue;
    }
    std::shared_ptr<AheadLevel> lv;
    std::size_t i = 0;
    if (!PickJob(lv, i)) {
      // New work mostly follows within microseconds: a sleep and a wake-up cost more.
      const uint64_t seen = workSeq_.load(std::memory_order_relaxed);
      lock.unlock();
      bool more = false;
      for (int k = 0; k < kIdleSpins && !more; ++k) {
        more = workSeq_.load(std::memory_order_relaxed) != seen;
        CpuRelax();
      }
      lock.lock();
      if (more || workSeq_.load(std::memory_order_relaxed) != seen || epoch_ != epoch) continue;
      ++idle_;
      work_.wait(lock);
      --idle_;
      continue;
    }
    RunJob(lock, std::move(lv), i);
  }
}

void ReadAhead::RunJob(std::unique_lock<SpinMutex>& lock, std::shared_ptr<AheadLevel> lv,
                       std::size_t i) {
  std::shared_ptr<LevelFd> parent = lv->fd;
  if (lv->next == lv->slots.size()) ReleaseDescriptor(*lv);
  lock.unlock();
  const auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<Listing> got = Open(*lv, i, parent->fd.get());
  parent.reset();
  if (got && got->stats.size() > kPiece) {
    if (std::shared_ptr<Split> split = MakeSplit(lv, i, std::move(got))) {
      lock.lock();
      splits_.push_back(split);  // no more than the listings ahead: room is made for them
      Announce(split->starts.size() - 1);
      while (split->next < split->starts.size()) RunPiece(lock, split);
      return;
    }
    Finish(lock, std::move(lv), i, nullptr);  // no memory to share it out: the walk reads it
    return;
  }
  if (got && !LookAtRange(*got, 0, got->stats.size(), 0, lv->slots[i].dropped)) got.reset();
  if (got)
    NoteRead(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
            .count(),
        got->stats.size());
  Finish(lock, std::move(lv), i, std::move(got));
}

void ReadAhead::NoteRead(uint64_t ns, std::size_t entries) {
  // A cached look at an entry takes 2 to 6 us here; one that waits on a disk, from 50 us up.
  constexpr uint64_t kDiskNs = 20000, kCachedNs = 8000;
  // One read held up (a thread put aside, say) moves it little; a run of them moves it over.
  const uint64_t sample = std::min<uint64_t>(ns / (entries + 1), 4 * kDiskNs);
  const uint64_t was = nsPerEntry_.load(std::memory_order_relaxed);
  const uint64_t now = std::max<uint64_t>(was - was / 16 + sample / 16, 1);  // races only blur it
  nsPerEntry_.store(now, std::memory_order_relaxed);
  const bool waiting = onDisk_.load(std::memory_order_relaxed);
  if (!waiting && now > kDiskNs) {
    std::lock_guard<SpinMutex> lock(mu_);  // so no waiter misses it
    onDisk_.store(true, std::memory_order_relaxed);
    diskWork_.notify_all();
  } else if (waiting && now < kCachedNs) {
    onDisk_.store(false, std::memory_order_relaxed);
  }
}

bool ReadAhead::QuickReads() const {
  // A piece read in a few milliseconds: the walk is back to its own work within a slice.
  const uint64_t ns = nsPerEntry_.load(std::memory_order_relaxed);
  return ns != 0 && !OnDisk() && ns * kPiece < 4'000'000;
}

std::shared_ptr<ReadAhead::Split> ReadAhead::MakeSplit(std::shared_ptr<AheadLevel> lv,
                                                       std::size_t i,
                                                       std::unique_ptr<Listing> got) {
  std::shared_ptr<Split> split;
  try {
    split = std::make_shared<Split>();
    const std::size_t n = got->stats.size();
    split->starts.reserve((n + kPiece - 1) / kPiece);
    std::size_t at = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (k % kPiece == 0) split->starts.push_back(at);
      at = got->names.NextAt(at);
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  split->level = std::move(lv);
  split->slot = i;
  split->listing = std::move(got);
  return split;
}

void ReadAhead::RunPiece(std::unique_lock<SpinMutex>& lock, const std::shared_ptr<Split>& split) {
  const std::size_t c = split->next++;
  if (split->next == split->starts.size()) std::erase(splits_, split);
  lock.unlock();
  Listing& l = *split->listing;
  const std::size_t from = c * kPiece, to = std::min(from + kPiece, l.stats.size());
  if (!LookAtRange(l, from, to, split->starts[c], split->level->slots[split->slot].dropped))
    split->failed = true;
  lock.lock();
  if (++split->done < split->starts.size()) return;
  lock.unlock();
  std::unique_ptr<Listing> got = std::move(split->listing);
  if (split->failed) got.reset();
  Finish(lock, split->level, split->slot, std::move(got));
}

void ReadAhead::Finish(std::unique_lock<SpinMutex>& lock, std::shared_ptr<AheadLevel> lv,
                       std::size_t i, std::unique_ptr<Listing> got) {
  // Its own subdirectories are read ahead in turn, numbered as the walk numbers them.
  std::shared_ptr<AheadLevel> below;
  if (got) {
    std::vector<Sub> subs;
    try {
      for (std::size_t at = 0, k = 0; at < got->names.size(); at = got->names.NextAt(at), ++k) {
        const EntryStat& st = got->stats[k];
        if (got->names.TypeAt(at) == DT_DIR)
          subs.push_back({got->names.NameAt(at), st.err == EntryStat::kUnlooked ? nullptr : &st});
      }
    } catch (const std::bad_alloc&) {
      subs.clear();
    }
    if (!subs.empty()) below = MakeLevel(got->fd.get(), got->id, subs, lv->mounts);
  }
  lock.lock();
  AheadLevel::Slot& slot = lv->slots[i];
  Garbage garbage;
  if (got && !slot.dropped && lv->open) {
    if (below) {
      below->parent = lv;
      below->slotInParent = i;
      if (Register(below)) {
        std::size_t queued = 0;
        for (const auto& s : below->slots) queued += s.state == State::Queued;
        got->level = AheadLease(*this, std::move(below));
        Announce(queued);
      }
    }
    slot.result = std::move(got);
    slot.state = State::Ready;
    bytes_ += slot.result->Bytes();
    peak_.bytes = std::max(peak_.bytes, bytes_);
  } else {
    garbage.Add(std::move(got));
    slot.state = State::Skip;
    --listingsAhead_;
  }
  slot.settled.store(true, std::memory_order_release);
  if (waiting_ == &slot) done_.notify_one();
  lock.unlock();
  garbage.clear();
  below.reset();
  lv.reset();
  lock.lock();
}

void ReadAhead::ReleaseRetired(std::unique_lock<SpinMutex>& lock) {
  Retired r = std::move(retired_);
  retired_ = Retired{};
  lock.unlock();
  for (int fd : r.fds) ::close(fd);
  Unhold(r.fds.size());
  r = Retired{};
  lock.lock();
}

void ReadAhead::WakeForRetired() {
  // Helpers get to it between reads; a handful at most waits for one asleep, fewer where
  // descriptors are short.
  if (retired_.size() >= std::clamp<std::size_t>(budget_ / 4, 1, 64)) Announce(1);
}

void ReadAhead::Announce(std::size_t jobs) {
  workSeq_.fetch_add(1, std::memory_order_relaxed);
  for (std::size_t n = std::min(jobs, idle_); n > 0; --n) work_.notify_one();
}

// The walk's own retirements go to the helpers a few dozen at a time, for one lock; with none
// left, at once. Only the walk changes threads_: it may look at it without the lock.
void ReadAhead::PassRetired(bool all) {
  if (walkRetired_.empty() || (!all && !threads_.empty() &&
                               walkRetired_.size() < std::clamp<std::size_t>(budget_ / 8, 1, 32)))
    return;
  Retired batch = std::move(walkRetired_);
  walkRetired_ = Retired{};
  {
    std::lock_guard<SpinMutex> lock(mu_);
    if (!threads_.empty()) {
      auto append = [](auto& to, auto& from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()),
                  std::make_move_iterator(from.end()));
        from.clear();
      };
      try {
        append(retired_.fds, batch.fds);
        append(retired_.names, batch.names);
        append(retired_.stats, batch.stats);
      } catch (const std::bad_alloc&) {
        // What did not fit is let go here.
      }
      retired_.listings.Add(std::move(batch.listings));
      WakeForRetired();
    }
  }
  for (int fd : batch.fds) ::close(fd);
  Unhold(batch.fds.size());
}

void ReadAhead::Retire(Fd fd) {
  // Kept for a helper to close only while there are helpers, and the budget has room for it.
  if (!fd || threads_.empty() || !Hold()) return;
  try {
    walkRetired_.fds.push_back(fd.get());
  } catch (const std::bad_alloc&) {
    fd.reset();
    Unhold();
    return;
  }
  fd.release();
  PassRetired(false);
}

void ReadAhead::Retire(NameBuf names, std::vector<EntryStat> stats) {
  try {
    if (names.size()) walkRetired_.names.push_back(std::move(names));
    if (!stats.empty()) walkRetired_.stats.push_back(std::move(stats));
  } catch (const std::bad_alloc&) {
    return;  // let go here
  }
  PassRetired(false);
}

void ReadAhead::Retire(std::unique_ptr<Listing> listing) {
  if (!listing) return;
  walkRetired_.listings.Add(std::move(listing));
  PassRetired(false);
}

std::unique_ptr<Listing> ReadAhead::Open(AheadLevel& lv, std::size_t i, int parent) {
  AheadLevel::Slot& slot = lv.slots[i];
  const char* name = lv.names.data() + slot.name;
  std::unique_ptr<Listing> out(new (std::nothrow) Listing);
  if (out) out->fd.reset(openat(parent, name, kDirOpen));
  if (!out || !out->fd) {
    Unhold();  // the descriptor held for it when the read was picked
    return nullptr;
  }
  out->counted = this;
  out->self = LookAtOpen(out->fd.get());
  if (!Enterable(out->self, lv.in, name)) return nullptr;
  out->id = IdentityOf(out->self);
  // Swapped for another since it was looked at: the walk finds out which.
  if (slot.hasKnown && !(out->id == IdentityOf(slot.known))) return nullptr;
  if (ReadDirNames(out->fd.get(), out->names, kMostNames) != 0) return nullptr;
  out->lookAtDirs = lv.mounts && lv.mounts->Holds(out->id);
  try {
    std::size_t n = 0;
    for (std::size_t at = 0; at < out->names.size(); at = out->names.NextAt(at)) ++n;
    out->stats.resize(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return out;
}

bool ReadAhead::LookAtRange(Listing& l, std::size_t from, std::size_t to, std::size_t at,
                            const std::atomic<bool>& dropped) {
  for (std::size_t k = from; k < to; ++k, at = l.names.NextAt(at)) {
    // Every look may be slow: one dropped is given up at the next.
    if (dropped.load(std::memory_order_relaxed)) return false;
    if (l.names.TypeAt(at) == DT_DIR && !l.lookAtDirs)
      l.stats[k].err = EntryStat::kUnlooked;  // looked at once, when it is opened
    else
      l.stats[k] = LookAt(l.fd.get(), l.names.NameAt(at));
  }
  return true;
}

void ReadAhead::Drop(AheadLevel& lv, std::size_t i, Garbage& garbage) {
  AheadLevel::Slot& slot = lv.slots[i];
  switch (slot.state) {
    case State::Queued:
      slot.state = State::Skip;
      break;
    case State::Running:
      slot.dropped = true;
      break;
    case State::Ready:
      bytes_ -= slot.result->Bytes();
      --listingsAhead_;
      if (AheadLevel* below = slot.result->level.get()) EndLocked(*below, garbage);
      garbage.Add(std::move(slot.result));
      slot.state = State::Skip;
      break;
    case State::Skip:
      break;
  }
}

void ReadAhead::EndLocked(AheadLevel& lv, Garbage& garbage) {
  if (!lv.open) return;
  lv.open = false;
  --openLevels_;
  for (std::size_t j = lv.taken; j < lv.slots.size(); ++j) Drop(lv, j, garbage);
  lv.taken = lv.next = lv.slots.size();
  ReleaseDescriptor(lv);
}

std::unique_ptr<Listing> ReadAhead::Take(AheadLevel& lv, std::size_t i, const char* name,
                                         const std::function<bool()>& keepOn, bool& stopped) {
  stopped = false;
  Garbage garbage;
  std::unique_ptr<Listing> got;
  {
    std::unique_lock<SpinMutex> lock(mu_);
    if (!lv.open || i >= lv.slots.size() || i < lv.taken) return nullptr;
    if (std::strcmp(lv.names.data() + lv.slots[i].name, name) != 0) return nullptr;
    for (std::size_t j = lv.taken; j < i; ++j) Drop(lv, j, garbage);
    lv.taken = i + 1;
    if (lv.next <= i) lv.next = i + 1;
    if (lv.next == lv.slots.size()) ReleaseDescriptor(lv);
    AheadLevel::Slot& slot = lv.slots[i];
    if (slot.state == State::Queued) slot.state = State::Skip;
    // With one or two helpers, rather than wait for the one reading it, the walk reads what it
    // needs after it; with more, they keep ahead, and the walk only waits a moment. Where reads
    // are slow it only waits, and tells how far it has come between waits.
    while (std::min(workers_, threadsMost_) <= 2 && slot.state == State::Running && QuickReads()) {
      std::shared_ptr<AheadLevel> job;
      std::size_t j = 0;
      if (!PickJob(job, j)) break;
      RunJob(lock, std::move(job), j);
    }
    if (slot.state == State::Running) {
      // Most directories take less time to finish than a sleep and a wake-up.
      lock.unlock();
      for (int k = 0; k < kTakeSpins && !slot.settled.load(std::memory_order_acquire); ++k)
        CpuRelax();
      lock.lock();
      // A large directory, perhaps this one, is read a piece at a time: the walk takes pieces.
      while (slot.state == State::Running && !splits_.empty() && QuickReads()) {
        std::shared_ptr<Split> split = splits_.front();
        RunPiece(lock, split);
      }
    }
    while (slot.state == State::Running) {
      waiting_ = &slot;
      const bool settled =
          done_.wait_for(lock, kWaitSlice, [&] { return slot.state != State::Running; });
      waiting_ = nullptr;
      if (settled) break;
      lock.unlock();
      const bool goOn = keepOn();
      lock.lock();
      if (!goOn) {
        slot.dropped = true;  // its helper lets it go
        stopped = true;
        break;
      }
    }
    if (slot.state == State::Ready) {
      bytes_ -= slot.result->Bytes();
      --listingsAhead_;
      got = std::move(slot.result);
      slot.state = State::Skip;
    }
    // Retired to the helpers; else let go once the lock is given up (their levels end under it).
    if (!threads_.empty()) retired_.listings.Add(std::move(garbage));
    // Helpers stopped by a full window go on once half of it is free again, not at every
    // listing taken: waking one costs more than most reads.
    if (full_ && listingsAhead_ <= maxAhead_ / 2 && bytes_ <= maxBytes_ / 2 &&
        held_.load(std::memory_order_relaxed) <= budget_ / 2 + budget_ / 4) {
      full_ = false;
      Announce(idle_);
    }
  }
  // Its descriptor is the walk's from now on.
  if (got && got->counted && got->fd) Unhold();
  if (got) got->counted = nullptr;
  return got;
}

void ReadAhead::End(Lease lease) { lease.reset(); }

void ReadAhead::EndLevel(const std::shared_ptr<AheadLevel>& level) {
  Garbage garbage;
  std::unique_lock<SpinMutex> lock(mu_);
  EndLocked(*level, garbage);
  if (!garbage.empty() && !threads_.empty()) {
    retired_.listings.Add(std::move(garbage));
    WakeForRetired();
  }
  // A helper never waits for the others.
  if (tlHelping != this) StopIfIdle(lock);
  lock.unlock();
  garbage.clear();
}

void ReadAhead::StopIfIdle(std::unique_lock<SpinMutex>& lock) {
  if (openLevels_ != 0 || threads_.empty()) return;
  if (!walkRetired_.empty()) {
    lock.unlock();
    PassRetired(true);
    lock.lock();
    if (openLevels_ != 0 || threads_.empty()) return;
  }
  // No listing is open: nothing is left for the helpers, and none outlives the scan.
  StopHelpers(lock);
  ReleaseRetired(lock);
}

ReadAhead::Peak ReadAhead::Held() const {
  std::lock_guard<SpinMutex> g(mu_);
  return peak_;
}

}  // namespace os2::dos::detail
