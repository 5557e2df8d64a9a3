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

enum class State : uint8_t { Queued, Running, Ready, Skip };

bool Enterable(const EntryStat& st, const Identity& in, const char* name) {
  if (st.err || !S_ISDIR(st.mode)) return false;
  return !(EntryAttributes(name, st, in) & FILE_SYSTEM);
}

}  // namespace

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
  std::shared_ptr<Fd> fd;  // while slots are still to be started
  Identity in;
  std::shared_ptr<const MountParents> mounts;
  std::string names;
  std::vector<Slot> slots;
  std::size_t next = 0;           // first slot not started
  std::size_t taken = 0;          // slots before it are the walk's past
  std::atomic<bool> open{false};  // changed under the lock
  // Where it lies: below slot slotInParent of parent, or, for a listing the walk began, a root
  // of its generation (later roots lie below earlier ones).
  AheadLevel* parent = nullptr;
  std::size_t slotInParent = 0;
  uint64_t generation = 0;
};

namespace {

// a's next work is needed by the walk before b's: depth first, a directory's subtree before its
// next sibling.
bool Sooner(const AheadLevel* a, const AheadLevel* b) {
  std::size_t da = 0, db = 0;
  const AheadLevel* ra = a;
  while (ra->parent) ra = ra->parent, ++da;
  const AheadLevel* rb = b;
  while (rb->parent) rb = rb->parent, ++db;
  if (ra != rb) return ra->generation > rb->generation;
  bool aDeeper = da > db;
  while (da > db) a = a->parent, --da;
  while (db > da) b = b->parent, --db;
  if (a == b) return aDeeper;
  while (a->parent != b->parent) a = a->parent, b = b->parent;
  return a->slotInParent < b->slotInParent;
}

thread_local bool tlHelper = false;

}  // namespace

Listing::~Listing() {
  if (level && owner) owner->EndNested(level);
}

ReadAhead::ReadAhead(unsigned workers, unsigned waiters) : workers_(workers), waiters_(waiters) {
  // Every listing held ahead holds a descriptor, and its level one more: the walk must never
  // run short for them.
  struct rlimit rl;
  std::size_t fds = 1024;
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    fds = static_cast<std::size_t>(rl.rlim_cur);
  std::size_t budget = fds / 4;
  maxAhead_ = std::clamp<std::size_t>(budget / 2, 1, 256);
  maxLevelFds_ = std::clamp<std::size_t>(budget / 4, 1, 128);
  maxBytes_ = 32u << 20;
}

ReadAhead::~ReadAhead() { Stop(); }

void ReadAhead::Stop() {
  PassRetired(true);
  std::unique_lock<SpinMutex> lock(mu_);
  stop_ = true;
  work_.notify_all();
  diskWork_.notify_all();
  std::vector<std::thread> threads = std::move(threads_);
  lock.unlock();
  for (auto& t : threads) t.join();
  lock.lock();
  ReleaseRetired(lock);
}

void ReadAhead::Release(Level& lv) {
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
  std::shared_ptr<Level> lv;
  try {
    lv = std::make_shared<Level>();
    lv->slots = std::vector<Level::Slot>(subs.size());
    std::size_t bytes = 0;
    for (const Sub& s : subs) bytes += std::strlen(s.name) + 1;
    lv->names.reserve(bytes);
    for (std::size_t i = 0; i < subs.size(); ++i) {
      Level::Slot& slot = lv->slots[i];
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
  int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return nullptr;
  lv->fd = std::make_shared<Fd>(dup);
  lv->in = in;
  lv->mounts = std::move(mounts);
  return lv;
}

void ReadAhead::Place(const std::shared_ptr<Level>& lv) {
  // Kept from the latest needed to the soonest; a handful at most.
  auto at = levels_.begin();
  while (at != levels_.end() && Sooner(lv.get(), at->get())) ++at;
  levels_.insert(at, lv);
}

bool ReadAhead::Register(const std::shared_ptr<Level>& lv) {
  if (levels_.size() >= maxLevelFds_) {
    // The level needed last gives up what it has not started; the walk reads that itself.
    Level& last = *levels_.front();
    if (!Sooner(lv.get(), &last)) return false;
    last.next = last.slots.size();
    Release(last);
  }
  Place(lv);
  lv->open = true;
  ++open_;
  return true;
}

std::shared_ptr<AheadLevel> ReadAhead::Begin(int fd, const Identity& in,
                                             const std::vector<Sub>& subs,
                                             std::shared_ptr<const MountParents> mounts) {
  if (workers_ == 0 || subs.empty()) return nullptr;
  std::shared_ptr<Level> lv = MakeLevel(fd, in, subs, std::move(mounts));
  if (!lv) return nullptr;
  std::unique_lock<SpinMutex> lock(mu_);
  lv->generation = ++generation_;
  Register(lv);
  while (threads_.size() < workers_ + waiters_) {
    try {
      const bool waiter = threads_.size() >= workers_;
      threads_.emplace_back([this, waiter] { Work(waiter); });
    } catch (const std::system_error&) {
      break;  // fewer helpers, or none: the walk reads all the same
    }
  }
  // As many helpers as there is work for; the others sleep on.
  std::size_t queued = 0;
  for (const auto& slot : lv->slots) queued += slot.state == State::Queued;
  Announce(queued);
  return lv;
}

std::shared_ptr<AheadLevel> ReadAhead::Adopt(Listing& listing) {
  std::shared_ptr<Level> lv = std::move(listing.level);
  if (!lv) return nullptr;
  // It keeps its place: the walk is inside the directory of its parent, which stays open
  // until this one has ended.
  return lv->open.load(std::memory_order_acquire) ? lv : nullptr;
}

bool ReadAhead::PickJob(std::shared_ptr<Level>& level, std::size_t& i) {
  if (ahead_ >= maxAhead_ || bytes_ >= maxBytes_) {
    full_ = true;
    return false;
  }
  for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
    Level& lv = **it;
    while (lv.next < lv.slots.size() && lv.slots[lv.next].state != State::Queued) ++lv.next;
    if (lv.next == lv.slots.size()) continue;
    i = lv.next++;
    lv.slots[i].state = State::Running;
    ++ahead_;
    peak_.listings = std::max(peak_.listings, ahead_);
    level = *it;
    return true;
  }
  // What is left is started or given up: those levels need no descriptor any more.
  std::erase_if(levels_, [](const std::shared_ptr<Level>& lv) {
    if (lv->next < lv->slots.size()) return false;
    lv->fd.reset();
    return true;
  });
  return false;
}

void ReadAhead::Work(bool waiter) {
  tlHelper = true;
  std::unique_lock<SpinMutex> lock(mu_);
  for (;;) {
    if (stop_) return;
    if (waiter && !onDisk_.load(std::memory_order_relaxed)) {
      diskWork_.wait(lock);
      continue;
    }
    if (!splits_.empty()) {
      // A directory being read goes before one not begun.
      std::shared_ptr<Split> split = splits_.front();
      RunPiece(lock, split);
      continue;
    }
    if (!retired_.empty()) {
      ReleaseRetired(lock);
      continue;
    }
    std::shared_ptr<Level> lv;
    std::size_t i = 0;
    if (!PickJob(lv, i)) {
      // New work mostly follows within microseconds: a sleep and a wake-up cost more.
      const uint64_t seen = workSeq_.load(std::memory_order_relaxed);
      lock.unlock();
      bool more = false;
      for (int k = 0; k < 4000 && !more; ++k) {
        more = workSeq_.load(std::memory_order_relaxed) != seen;
        CpuRelax();
      }
      lock.lock();
      if (more || workSeq_.load(std::memory_order_relaxed) != seen || stop_) continue;
      ++idle_;
      work_.wait(lock);
      --idle_;
      continue;
    }
    RunJob(lock, std::move(lv), i);
  }
}

void ReadAhead::RunJob(std::unique_lock<SpinMutex>& lock, std::shared_ptr<Level> lv,
                       std::size_t i) {
  std::shared_ptr<Fd> parent = lv->fd;
  if (lv->next == lv->slots.size()) Release(*lv);
  lock.unlock();
  const auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<Listing> got = Open(*lv, i, parent->get());
  parent.reset();
  if (got && got->stats.size() > kPiece) {
    if (std::shared_ptr<Split> split = MakeSplit(lv, i, std::move(got))) {
      lock.lock();
      splits_.push_back(split);
      Announce(split->starts.size() - 1);
      while (split->next < split->starts.size()) RunPiece(lock, split);
      return;
    }
    Finish(lock, std::move(lv), i, nullptr);  // no memory to share it out: the walk reads it
    return;
  }
  if (got && !LookAtRange(*got, 0, got->stats.size(), 0, lv->slots[i].dropped)) got.reset();
  if (waiters_ && got)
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
  const uint64_t now = was - was / 16 + sample / 16;  // races only blur it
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

std::shared_ptr<ReadAhead::Split> ReadAhead::MakeSplit(std::shared_ptr<Level> lv, std::size_t i,
                                                       std::unique_ptr<Listing> got) {
  std::shared_ptr<Split> split;
  try {
    split = std::make_shared<Split>();
    const std::size_t n = got->stats.size();
    split->starts.reserve((n + kPiece - 1) / kPiece);
    std::size_t at = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (k % kPiece == 0) split->starts.push_back(at);
      at += std::strlen(got->names.data() + at + 1) + 2;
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

void ReadAhead::Finish(std::unique_lock<SpinMutex>& lock, std::shared_ptr<Level> lv, std::size_t i,
                       std::unique_ptr<Listing> got) {
  // Its own subdirectories are read ahead in turn, numbered as the walk numbers them.
  std::shared_ptr<Level> below;
  if (got) {
    std::vector<Sub> subs;
    try {
      for (std::size_t at = 0, k = 0; at < got->names.size(); ++k) {
        const char* name = got->names.data() + at + 1;
        const EntryStat& st = got->stats[k];
        if (static_cast<unsigned char>(got->names.data()[at]) == DT_DIR)
          subs.push_back({name, st.err == EntryStat::kUnlooked ? nullptr : &st});
        at += std::strlen(name) + 2;
      }
    } catch (const std::bad_alloc&) {
      subs.clear();
    }
    if (!subs.empty()) below = MakeLevel(got->fd.get(), got->id, subs, lv->mounts);
  }
  lock.lock();
  Level::Slot& slot = lv->slots[i];
  Garbage garbage;
  if (got && !slot.dropped && lv->open) {
    if (below) {
      below->parent = lv.get();
      below->slotInParent = i;
      if (Register(below)) {
        got->owner = this;
        got->level = std::move(below);
        std::size_t queued = 0;
        for (const auto& s : got->level->slots) queued += s.state == State::Queued;
        Announce(queued);
      }
    }
    slot.result = std::move(got);
    slot.state = State::Ready;
    bytes_ += slot.result->Bytes();
    peak_.bytes = std::max(peak_.bytes, bytes_);
  } else {
    garbage.push_back(std::move(got));
    slot.state = State::Skip;
    --ahead_;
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
  r = Retired{};
  lock.lock();
}

void ReadAhead::RetiredOne() {
  // Helpers get to it between reads; a handful at most waits for one asleep.
  if (retired_.size() >= 64) Announce(1);
}

void ReadAhead::Announce(std::size_t jobs) {
  workSeq_.fetch_add(1, std::memory_order_relaxed);
  for (std::size_t n = std::min(jobs, idle_); n > 0; --n) work_.notify_one();
}

// The walk's own retirements go to the helpers a few dozen at a time, for one lock.
void ReadAhead::PassRetired(bool all) {
  if (walkRetired_.empty() || (!all && walkRetired_.size() < 32)) return;
  Retired batch = std::move(walkRetired_);
  walkRetired_ = Retired{};
  std::unique_lock<SpinMutex> lock(mu_);
  if (threads_.empty()) {
    lock.unlock();
    for (int fd : batch.fds) ::close(fd);
    return;  // the rest is let go here
  }
  auto append = [](auto& to, auto& from) {
    for (auto& x : from) to.push_back(std::move(x));
  };
  append(retired_.fds, batch.fds);
  append(retired_.names, batch.names);
  append(retired_.stats, batch.stats);
  append(retired_.listings, batch.listings);
  RetiredOne();
}

void ReadAhead::Retire(Fd fd) {
  if (!fd) return;
  walkRetired_.fds.push_back(fd.release());
  PassRetired(false);
}

void ReadAhead::Retire(NameBuf names, std::vector<EntryStat> stats) {
  if (names.size()) walkRetired_.names.push_back(std::move(names));
  if (!stats.empty()) walkRetired_.stats.push_back(std::move(stats));
  PassRetired(false);
}

void ReadAhead::Retire(std::unique_ptr<Listing> listing) {
  if (!listing) return;
  walkRetired_.listings.push_back(std::move(listing));
  PassRetired(false);
}

std::unique_ptr<Listing> ReadAhead::Open(Level& lv, std::size_t i, int parent) {
  Level::Slot& slot = lv.slots[i];
  const char* name = lv.names.data() + slot.name;
  std::unique_ptr<Listing> out(new (std::nothrow) Listing);
  if (!out) return nullptr;
  out->fd.reset(openat(parent, name, kDirOpen));
  if (!out->fd) return nullptr;
  out->self = LookAtOpen(out->fd.get());
  if (!Enterable(out->self, lv.in, name)) return nullptr;
  out->id = IdentityOf(out->self);
  // Swapped for another since it was looked at: the walk finds out which.
  if (slot.hasKnown && !(out->id == IdentityOf(slot.known))) return nullptr;
  if (ReadDirNames(out->fd.get(), out->names, kMostNames) != 0) return nullptr;
  out->lookAtDirs = lv.mounts && lv.mounts->Holds(out->id);
  try {
    std::size_t n = 0;
    for (std::size_t at = 0; at < out->names.size();
         at += std::strlen(out->names.data() + at + 1) + 2)
      ++n;
    out->stats.resize(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return out;
}

bool ReadAhead::LookAtRange(Listing& l, std::size_t from, std::size_t to, std::size_t at,
                            const std::atomic<bool>& dropped) {
  for (std::size_t k = from; k < to; ++k) {
    const char* entry = l.names.data() + at + 1;
    if ((k & 255) == 255 && dropped.load(std::memory_order_relaxed)) return false;
    if (static_cast<unsigned char>(l.names.data()[at]) == DT_DIR && !l.lookAtDirs)
      l.stats[k].err = EntryStat::kUnlooked;  // looked at once, when it is opened
    else
      l.stats[k] = LookAt(l.fd.get(), entry);
    at += std::strlen(entry) + 2;
  }
  return true;
}

void ReadAhead::Drop(Level& lv, std::size_t i, Garbage& garbage) {
  Level::Slot& slot = lv.slots[i];
  switch (slot.state) {
    case State::Queued:
      slot.state = State::Skip;
      break;
    case State::Running:
      slot.dropped = true;
      break;
    case State::Ready:
      bytes_ -= slot.result->Bytes();
      --ahead_;
      if (slot.result->level) EndLocked(*slot.result->level, garbage);
      garbage.push_back(std::move(slot.result));
      slot.state = State::Skip;
      break;
    case State::Skip:
      break;
  }
}

void ReadAhead::EndLocked(Level& lv, Garbage& garbage) {
  if (!lv.open) return;
  lv.open = false;
  --open_;
  for (std::size_t j = lv.taken; j < lv.slots.size(); ++j) Drop(lv, j, garbage);
  lv.taken = lv.next = lv.slots.size();
  Release(lv);
}

std::unique_ptr<Listing> ReadAhead::Take(Level& lv, std::size_t i, const char* name) {
  Garbage garbage;
  std::unique_ptr<Listing> got;
  {
    std::unique_lock<SpinMutex> lock(mu_);
    if (!lv.open || i >= lv.slots.size() || i < lv.taken) return nullptr;
    if (std::strcmp(lv.names.data() + lv.slots[i].name, name) != 0) return nullptr;
    for (std::size_t j = lv.taken; j < i; ++j) Drop(lv, j, garbage);
    lv.taken = i + 1;
    if (lv.next <= i) lv.next = i + 1;
    if (lv.next == lv.slots.size()) Release(lv);
    Level::Slot& slot = lv.slots[i];
    if (slot.state == State::Queued) slot.state = State::Skip;
    // With one or two helpers, rather than wait for the one reading it, the walk reads what it
    // needs after it; with more, they keep ahead, and the walk only waits a moment.
    while (workers_ <= 2 && slot.state == State::Running) {
      std::shared_ptr<Level> job;
      std::size_t j = 0;
      if (!PickJob(job, j)) break;
      RunJob(lock, std::move(job), j);
    }
    if (slot.state == State::Running) {
      // Most directories take less time to finish than a sleep and a wake-up.
      lock.unlock();
      for (int k = 0; k < 2000 && !slot.settled.load(std::memory_order_acquire); ++k) CpuRelax();
      lock.lock();
      // A large directory, perhaps this one, is read a piece at a time: the walk takes pieces.
      while (slot.state == State::Running && !splits_.empty()) {
        std::shared_ptr<Split> split = splits_.front();
        RunPiece(lock, split);
      }
    }
    if (slot.state == State::Running) {
      waiting_ = &slot;
      done_.wait(lock, [&] { return slot.state != State::Running; });
      waiting_ = nullptr;
    }
    if (slot.state == State::Ready) {
      bytes_ -= slot.result->Bytes();
      --ahead_;
      got = std::move(slot.result);
      slot.state = State::Skip;
    }
    // Retired to the helpers; else let go once the lock is given up (their levels end under it).
    if (!threads_.empty())
      for (auto& g : garbage) retired_.listings.push_back(std::move(g));
    // Helpers stopped by a full window go on once half of it is free again, not at every
    // listing taken: waking one costs more than most reads.
    if (full_ && ahead_ <= maxAhead_ / 2 && bytes_ <= maxBytes_ / 2) {
      full_ = false;
      Announce(idle_);
    }
  }
  return got;
}

void ReadAhead::End(const std::shared_ptr<Level>& level) {
  if (!level) return;
  Garbage garbage;
  {
    std::unique_lock<SpinMutex> lock(mu_);
    EndLocked(*level, garbage);
    if (!garbage.empty()) Announce(1);
    StopIfIdle(lock);
  }
}

void ReadAhead::EndNested(const std::shared_ptr<Level>& level) {
  Garbage garbage;
  std::unique_lock<SpinMutex> lock(mu_);
  EndLocked(*level, garbage);
  // A helper never waits for the others.
  if (!tlHelper) StopIfIdle(lock);
  lock.unlock();
  garbage.clear();
}

void ReadAhead::StopIfIdle(std::unique_lock<SpinMutex>& lock) {
  if (open_ != 0 || threads_.empty()) return;
  if (!walkRetired_.empty()) {
    lock.unlock();
    PassRetired(true);
    lock.lock();
    if (open_ != 0 || threads_.empty()) return;
  }
  // No listing is open: nothing is left for the helpers, and none outlives the scan.
  stop_ = true;
  work_.notify_all();
  diskWork_.notify_all();
  std::vector<std::thread> threads = std::move(threads_);
  threads_.clear();
  lock.unlock();
  for (auto& t : threads) t.join();
  lock.lock();
  stop_ = false;
  ReleaseRetired(lock);
}

ReadAhead::Peak ReadAhead::Held() const {
  std::lock_guard<SpinMutex> g(mu_);
  return peak_;
}

}  // namespace os2::dos::detail
