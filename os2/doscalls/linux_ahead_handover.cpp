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

std::unique_ptr<Listing> ReadAhead::Take(SubdirQueue& lv, std::size_t i, const char* name,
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
    SubdirQueue::Slot& slot = lv.slots[i];
    // Tells how far the walk has come; once that says stop, its helpers let the slot go.
    auto goOn = [&] {
      lock.unlock();
      const bool on = keepOn();
      lock.lock();
      if (!on) slot.dropped = stopped = true;
      return on;
    };
    // Not begun: where reads are quick the walk begins it itself, so that a large directory is
    // shared out all the same, whichever thread comes to it first.
    if (slot.state == SlotState::Queued && lv.fd && QuickReads() && Pick(lv, i))
      RunJob(lock, lv.shared_from_this(), i, false);
    if (lv.next == lv.slots.size()) CloseQueueFd(lv);
    if (slot.state == SlotState::Queued) slot.state = SlotState::Skip;
    // With one or two helpers, rather than wait for the one reading it, the walk reads what it
    // needs after it; with more, they keep ahead, and the walk only waits a moment. Where reads
    // are slow it only waits, and tells how far it has come between waits.
    while (std::min(workers_, threadsMost_) <= 2 && slot.state == SlotState::Running &&
           QuickReads()) {
      std::shared_ptr<SubdirQueue> job;
      std::size_t j = 0;
      if (!PickJob(job, j)) break;
      RunJob(lock, std::move(job), j);
    }
    if (slot.state == SlotState::Running) {
      // Most directories take less time to finish than a sleep and a wake-up.
      lock.unlock();
      for (int k = 0; k < kTakeSpins && !slot.settled.load(std::memory_order_acquire); ++k)
        CpuRelax();
      lock.lock();
      // A large directory, perhaps this one, is read a piece at a time: the walk takes pieces,
      // and tells how far it has come between them.
      while (slot.state == SlotState::Running && !splits_.empty() && QuickReads()) {
        std::shared_ptr<Split> split = splits_.front();
        RunPiece(lock, split);
        if (slot.state != SlotState::Running || !goOn()) break;
      }
    }
    while (!stopped && slot.state == SlotState::Running) {
      waiting_ = &slot;
      const bool settled =
          done_.wait_for(lock, kWaitSlice, [&] { return slot.state != SlotState::Running; });
      waiting_ = nullptr;
      if (settled || !goOn()) break;
    }
    if (slot.state == SlotState::Ready) {
      bytes_ -= slot.result->Bytes();
      --listingsHeld_;
      got = std::move(slot.result);
      slot.state = SlotState::Skip;
    }
    // Retired to the helpers; else let go once the lock is given up (their queues end under it).
    if (!threads_.empty()) retired_.listings.Add(std::move(garbage));
    // Helpers stopped by a full window go on once half of it is free again, not at every
    // listing taken: waking one costs more than most reads.
    if (full_ && listingsHeld_ <= maxListings_ / 2 && bytes_ <= maxBytes_ / 2 &&
        held_.load(std::memory_order_relaxed) <= budget_ / 2 + budget_ / 4) {
      full_ = false;
      Announce(idle_);
    }
  }
  if (!got) return nullptr;
  if (std::shared_ptr<QueueFd> shared = std::move(got->shared)) {
    // Taken back once no read below needs it any more, every opening through it done; else a
    // copy.
    if (shared.use_count() == 1 && shared->opening.load(std::memory_order_acquire) == 0)
      got->fd.reset(shared->fd.release());
    else
      got->fd.reset(fcntl(shared->fd.get(), F_DUPFD_CLOEXEC, 0));
    shared.reset();
    if (!got->fd) return nullptr;  // no descriptor to spare: the walk reads it itself
  }
  // Its descriptor is the walk's from now on.
  if (got->counted && got->fd) Unhold();
  got->counted = nullptr;
  return got;
}

}  // namespace os2::dos::detail
