// The read ahead's helpers: the threads that open and read the queued directories, a large one
// shared out in pieces, and what they learn of the disk's speed.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "linux_ahead_queue.h"

namespace os2::dos::detail {

thread_local constinit const ReadAhead* tlHelping = nullptr;

ReadAhead::ReadAhead(unsigned workers, unsigned waiters) : workers_(workers), waiters_(waiters) {
  SetBudget();
}

ReadAhead::~ReadAhead() {
  Stop();
  // What holders did not end goes now, before the members it refers to.
  Garbage garbage;
  std::vector<std::shared_ptr<SubdirQueue>> queues;
  {
    std::lock_guard<SpinMutex> lock(mu_);
    queues.swap(queuesWithFd_);
    for (auto& lv : queues) EndLocked(*lv, garbage);
  }
  garbage.clear();
}

void ReadAhead::Stop() {
  PassRetired(true);
  std::unique_lock<SpinMutex> lock(mu_);
  // Pieces still queued are finished at once, as dropped.
  for (auto& split : splits_) split->queue->slots[split->slot].dropped = true;
  StopHelpers(lock);
  FreeRetired(lock);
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
      FreeRetired(lock);
      continue;
    }
    if (stop) return;
    if (waiter && !onDisk_.load(std::memory_order_relaxed)) {
      diskWork_.wait(lock);
      continue;
    }
    std::shared_ptr<SubdirQueue> lv;
    std::size_t i = 0;
    if (!PickJob(lv, i)) {
      // New work mostly follows within microseconds: a sleep and a wake-up cost more. One helper
      // waiting so is enough to take it at once; the others sleep, and are woken for more.
      if (!spinning_) {
        spinning_ = true;
        const uint64_t seen = workSeq_.load(std::memory_order_relaxed);
        lock.unlock();
        bool more = false;
        for (int k = 0; k < kIdleSpins && !more; ++k) {
          more = workSeq_.load(std::memory_order_relaxed) != seen;
          CpuRelax();
        }
        lock.lock();
        spinning_ = false;
        if (more || workSeq_.load(std::memory_order_relaxed) != seen || epoch_ != epoch) continue;
      }
      ++idle_;
      work_.wait(lock);
      --idle_;
      continue;
    }
    RunJob(lock, std::move(lv), i);
  }
}

void ReadAhead::RunJob(std::unique_lock<SpinMutex>& lock, std::shared_ptr<SubdirQueue> lv,
                       std::size_t i, bool takeAllPieces) {
  std::shared_ptr<QueueFd> parent = lv->fd;
  parent->opening.fetch_add(1, std::memory_order_relaxed);
  if (lv->next == lv->slots.size()) CloseQueueFd(*lv);
  lock.unlock();
  const auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<Listing> got = Open(*lv, i, parent->fd.get());
  parent->opening.fetch_sub(1, std::memory_order_release);
  parent.reset();
  if (got && got->stats.size() > kPiece) {
    if (std::shared_ptr<Split> split = MakeSplit(lv, i, std::move(got))) {
      lock.lock();
      splits_.push_back(split);  // no more than the listings ahead: room is made for them
      Announce(split->starts.size() - 1);
      while (takeAllPieces && split->next < split->starts.size()) RunPiece(lock, split);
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

std::shared_ptr<ReadAhead::Split> ReadAhead::MakeSplit(std::shared_ptr<SubdirQueue> lv,
                                                       std::size_t i,
                                                       std::unique_ptr<Listing> got) {
  std::shared_ptr<Split> split;
  try {
    split = std::make_shared<Split>();
    const std::size_t n = got->stats.size();
    split->starts.reserve((n + kPiece - 1) / kPiece);
    std::size_t k = 0;
    for (const NameRecord& r : got->names)
      if (k++ % kPiece == 0) split->starts.push_back(r.at);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  split->queue = std::move(lv);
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
  if (!LookAtRange(l, from, to, split->starts[c], split->queue->slots[split->slot].dropped))
    split->failed = true;
  lock.lock();
  if (++split->done < split->starts.size()) return;
  lock.unlock();
  std::unique_ptr<Listing> got = std::move(split->listing);
  if (split->failed) got.reset();
  Finish(lock, split->queue, split->slot, std::move(got));
}

void ReadAhead::Finish(std::unique_lock<SpinMutex>& lock, std::shared_ptr<SubdirQueue> lv,
                       std::size_t i, std::unique_ptr<Listing> got) {
  // Its own subdirectories are read ahead in turn, numbered as the walk numbers them.
  std::shared_ptr<SubdirQueue> below;
  if (got) {
    std::vector<Sub> subs;
    try {
      std::size_t k = 0;
      for (const NameRecord& r : got->names) {
        const EntryStat& st = got->stats[k++];
        if (r.type == DT_DIR)
          subs.push_back({r.name, st.err == EntryStat::kUnlooked ? nullptr : &st});
      }
    } catch (const std::bad_alloc&) {
      subs.clear();
    }
    if (!subs.empty()) below = MakeQueue(got->fd.get(), got.get(), got->id, subs, lv->mounts);
  }
  lock.lock();
  SubdirQueue::Slot& slot = lv->slots[i];
  Garbage garbage;
  if (got && !slot.dropped && lv->open) {
    if (below) {
      below->parent = lv;
      below->slotInParent = i;
      if (Register(below)) {
        std::size_t queued = 0;
        for (const auto& s : below->slots) queued += s.state == SlotState::Queued;
        got->below = QueueLease(*this, std::move(below));
        Announce(queued);
      }
    }
    slot.result = std::move(got);
    slot.state = SlotState::Ready;
    bytes_ += slot.result->Bytes();
    peak_.bytes = std::max(peak_.bytes, bytes_);
  } else {
    garbage.Add(std::move(got));
    slot.state = SlotState::Skip;
    --listingsHeld_;
  }
  slot.settled.store(true, std::memory_order_release);
  if (waiting_ == &slot) done_.notify_one();
  lock.unlock();
  garbage.clear();
  below.reset();
  lv.reset();
  lock.lock();
}

void ReadAhead::Announce(std::size_t jobs) {
  workSeq_.fetch_add(1, std::memory_order_relaxed);
  // The helper waiting a moment takes one at once; a wake-up is a system call of the caller's.
  if (spinning_ && jobs > 0) --jobs;
  for (std::size_t n = std::min(jobs, idle_); n > 0; --n) work_.notify_one();
}

std::unique_ptr<Listing> ReadAhead::Open(SubdirQueue& lv, std::size_t i, int parent) {
  SubdirQueue::Slot& slot = lv.slots[i];
  const char* name = lv.names.data() + slot.name;
  // The walk begins a read itself only where no look can cross a mount point: one into a share
  // that hangs would hold it where its watcher is never asked. It reads such a one on its own way.
  const bool byWalk = tlHelping != this;
  if (byWalk && lv.mounts && lv.mounts->Holds(lv.in)) {
    Unhold();  // the descriptor held for it when the read was picked
    return nullptr;
  }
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
  if (ReadDirNames(out->fd.get(), out->names) != 0) return nullptr;
  out->lookAtDirs = lv.mounts && lv.mounts->Holds(out->id);
  if (byWalk && out->lookAtDirs) return nullptr;
  try {
    out->stats.resize(out->names.Count());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return out;
}

bool ReadAhead::LookAtRange(Listing& l, std::size_t from, std::size_t to, std::size_t at,
                            const std::atomic<bool>& dropped) {
  // By name in a directory holding a mount point: the look may cross into a share that hangs.
  aside::Scope aside(l.lookAtDirs);
  auto r = l.names.From(at);
  for (std::size_t k = from; k < to; ++k, ++r) {
    // Every look may be slow: one dropped is given up at the next.
    if (dropped.load(std::memory_order_relaxed)) return false;
    if (r->type == DT_DIR && !l.lookAtDirs)
      l.stats[k].err = EntryStat::kUnlooked;  // looked at once, when it is opened
    else
      l.stats[k] = LookAt(l.fd.get(), r->name);
  }
  return true;
}
}  // namespace os2::dos::detail
