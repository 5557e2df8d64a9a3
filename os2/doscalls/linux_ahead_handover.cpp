// The hand-over: the walk reaching a subdirectory takes its listing from the read ahead, or
// waits a moment for the helper reading it, and adopts what is read below it.
#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "linux_ahead_queue.h"

namespace os2::dos::detail {

QueueLease ReadAhead::Adopt(Listing& listing) {
  QueueLease lease = std::move(listing.below);
  // It keeps its place: the walk is inside the directory of its parent, which stays open
  // until this one has ended.
  if (!lease || !lease.get()->open.load(std::memory_order_acquire)) return {};
  return lease;
}

// One hand-over, from the walk's claim on its slot to the descriptor it takes; the lock is
// held through every step but the last.
struct ReadAhead::Taking {
  ReadAhead& ra;
  std::unique_lock<SpinMutex>& lock;
  SubdirQueue& lv;
  const std::size_t i;
  const std::function<bool()>& keepOn;
  bool& stopped;
  const std::function<bool()>* readsItself;

  SubdirQueue::Slot& slot() const { return lv.slots[i]; }

  // The slot is the walk's, if it is the one named; everything before it is dropped.
  bool Claim(const char* name, Garbage& garbage) {
    if (!lv.open || i >= lv.slots.size() || i < lv.taken) return false;
    if (std::strcmp(lv.names.data() + lv.slots[i].name, name) != 0) return false;
    for (std::size_t j = lv.taken; j < i; ++j) ra.Drop(lv, j, garbage);
    lv.taken = i + 1;
    if (lv.next <= i) lv.next = i + 1;
    return true;
  }

  // Tells how far the walk has come; once that says stop, its helpers let the slot go.
  bool GoOn() {
    lock.unlock();
    const bool on = keepOn();
    lock.lock();
    if (!on) slot().dropped = stopped = true;
    return on;
  }

  // Not begun: where reads are quick the walk begins it itself, so that a large directory is
  // shared out all the same, whichever thread comes to it first. Else no helper will.
  void BeginOrSkip() {
    if (slot().state == SlotState::Queued && lv.fd && ra.QuickReads() &&
        ra.listingsHeld_ < ra.maxListings_ && ra.Pick(lv, i))
      ra.RunJob(lock, lv.shared_from_this(), i, false);
    if (lv.next == lv.slots.size()) ra.CloseQueueFd(lv);
    if (slot().state == SlotState::Queued) slot().state = SlotState::Skip;
  }

  bool Running() const { return slot().state == SlotState::Running; }

  // With one or two helpers, rather than wait for the one reading it, the walk reads what it
  // needs after it; with more, they keep ahead, and the walk only waits a moment. Where reads
  // are slow it only waits, and tells how far it has come between waits.
  void HelpWhileRunning() {
    while (std::min(ra.workers_, ra.threadsMost_) <= 2 && Running() && ra.QuickReads()) {
      std::shared_ptr<SubdirQueue> job;
      std::size_t j = 0;
      if (!ra.PickJob(job, j)) break;
      ra.RunJob(lock, std::move(job), j);
    }
    if (!Running()) return;
    // Most directories take less time to finish than a sleep and a wake-up.
    lock.unlock();
    for (int k = 0; k < kTakeSpins && !slot().settled.load(std::memory_order_acquire); ++k)
      CpuRelax();
    lock.lock();
    // A large directory, perhaps this one, is read a piece at a time: the walk takes pieces,
    // and tells how far it has come between them.
    while (Running() && ra.QuickReads()) {
      std::shared_ptr<Split> split = PieceForTheWalk();
      if (!split) break;
      ra.RunPiece(lock, split);
      if (!Running() || !GoOn()) break;
    }
  }

  // A directory holding a mount point is looked at by name, which may cross into a share that
  // hangs: its pieces are the helpers', so that the walk waits where its watcher is asked.
  std::shared_ptr<Split> PieceForTheWalk() const {
    for (const auto& split : ra.splits_)
      if (!split->listing->lookAtDirs) return split;
    return nullptr;
  }

  // Still read by a helper after the spin, and not shared out in pieces: a small directory the
  // walk reads itself rather than wait, and the helper's listing is dropped when it comes.
  void ReadItselfIfSmall() {
    if (!readsItself || !Running() || !ra.QuickReads()) return;
    for (const auto& split : ra.splits_)
      if (split->queue.get() == &lv && split->slot == i) return;
    lock.unlock();
    const bool itself = (*readsItself)();
    lock.lock();
    if (itself && Running()) slot().dropped = true;
  }

  void WaitWhileRunning() {
    while (!stopped && Running() && !slot().dropped) {
      ra.waiting_ = &slot();
      const bool settled = ra.done_.wait_for(lock, kWaitSlice, [&] { return !Running(); });
      ra.waiting_ = nullptr;
      if (settled || !GoOn()) break;
    }
  }

  std::unique_ptr<Listing> Ready() {
    if (slot().state != SlotState::Ready) return nullptr;
    ra.bytes_ -= slot().result->Bytes();
    --ra.listingsHeld_;
    slot().state = SlotState::Skip;
    return std::move(slot().result);
  }

  // Helpers stopped by a full window go on once half of it is free again, not at every
  // listing taken: waking one costs more than most reads.
  void WakeIfHalfFree() {
    if (ra.full_ && ra.listingsHeld_ <= ra.maxListings_ / 2 && ra.bytes_ <= ra.maxBytes_ / 2 &&
        ra.held_.load(std::memory_order_relaxed) <= ra.budget_ / 2 + ra.budget_ / 4) {
      ra.full_ = false;
      ra.Announce(ra.idle_);
    }
  }

  // The listing gets a descriptor of its own, no longer counted in the budget; the lock is
  // given up.
  std::unique_ptr<Listing> HandOver(std::unique_ptr<Listing> got) {
    if (std::shared_ptr<QueueFd> shared = std::move(got->shared)) {
      // Taken back once no read below needs it any more, every opening through it done; else
      // a copy.
      if (shared.use_count() == 1 && shared->opening.load(std::memory_order_acquire) == 0)
        got->fd.reset(shared->fd.release());
      else
        got->fd.reset(fcntl(shared->fd.get(), F_DUPFD_CLOEXEC, 0));
      shared.reset();
      if (!got->fd) return nullptr;  // no descriptor to spare: the walk reads it itself
    }
    if (got->counted && got->fd) ra.Unhold();
    got->counted = nullptr;
    return got;
  }
};

std::unique_ptr<Listing> ReadAhead::Take(SubdirQueue& lv, std::size_t i, const char* name,
                                         const std::function<bool()>& keepOn, bool& stopped,
                                         const std::function<bool()>* readsItself) {
  stopped = false;
  Garbage garbage;  // let go of once the lock is given up (their queues end under it)
  std::unique_lock<SpinMutex> lock(mu_);
  Taking t{*this, lock, lv, i, keepOn, stopped, readsItself};
  if (!t.Claim(name, garbage)) return nullptr;
  t.BeginOrSkip();
  t.HelpWhileRunning();
  t.ReadItselfIfSmall();
  t.WaitWhileRunning();
  std::unique_ptr<Listing> got = t.Ready();
  if (!threads_.empty()) retired_.listings.Add(std::move(garbage));
  t.WakeIfHalfFree();
  lock.unlock();
  return got ? t.HandOver(std::move(got)) : nullptr;
}

}  // namespace os2::dos::detail
