// Directories read ahead of a depth-first walk on Linux: while the walk is busy in one
// directory, worker threads open its subdirectories by descriptor, read their names whole and
// look at every entry, so that entering one and listing it finds everything in memory. What the
// walk will not need (passed, closed, failed, beyond memory) is dropped; the walk then does it,
// so a read ahead changes only how soon a listing is ready, never what it says.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "linux_chain.h"
#include "linux_fs.h"
#include "linux_look.h"
#include "linux_mounts.h"
#include "linux_names.h"
#include "linux_spin.h"

namespace os2::dos::detail {

class ReadAhead;
struct SubdirQueue;
struct Listing;
struct QueueFd;

// The read ahead below one listing, for as long as its holder keeps it: let go, it ends. Its read
// ahead must outlive it.
class QueueLease {
 public:
  QueueLease() = default;
  QueueLease(ReadAhead& owner, std::shared_ptr<SubdirQueue> queue) noexcept
      : owner_(&owner), queue_(std::move(queue)) {}
  QueueLease(QueueLease&& o) noexcept : owner_(o.owner_), queue_(std::move(o.queue_)) {}
  QueueLease& operator=(QueueLease&& o) noexcept {
    if (this != &o) {
      reset();
      owner_ = o.owner_;
      queue_ = std::move(o.queue_);
    }
    return *this;
  }
  ~QueueLease() { reset(); }
  void reset() noexcept;
  SubdirQueue* get() const { return queue_.get(); }
  explicit operator bool() const { return queue_ != nullptr; }

 private:
  friend class ReadAhead;
  ReadAhead* owner_ = nullptr;
  std::shared_ptr<SubdirQueue> queue_;
};

// Listings let go of together, linked through themselves: gathering them takes no memory, so no
// failure can leave one to be freed where it must not be.
class Garbage {
 public:
  Garbage() = default;
  Garbage(Garbage&& o) noexcept : head_(o.head_), size_(o.size_) { o.head_ = nullptr, o.size_ = 0; }
  Garbage& operator=(Garbage&& o) noexcept;
  ~Garbage() { clear(); }
  void Add(std::unique_ptr<Listing> l) noexcept;
  void Add(Garbage&& o) noexcept;
  bool empty() const { return head_ == nullptr; }
  std::size_t size() const { return size_; }
  void clear() noexcept;

 private:
  Listing* head_ = nullptr;
  std::size_t size_ = 0;
};

// A directory read ahead: opened, identified, its names and each name's status, and its own
// subdirectories being read ahead in turn.
struct Listing {
  Fd fd;  // its offset at the end of the names
  // Or, once its subdirectories are queued, the same descriptor, which their queue shares.
  std::shared_ptr<QueueFd> shared;
  EntryStat self;           // the directory's own status, looked at through fd
  bool lookAtDirs = false;  // a mount point lies in it: its subdirectories are looked at too
  Identity id;
  NameBuf names;
  std::vector<EntryStat> stats;  // one per name, in order
  QueueLease below;              // its own subdirectories read ahead
  // The read ahead whose descriptor budget fd counts in, until the walk takes it.
  ReadAhead* counted = nullptr;
  Listing* next = nullptr;  // in a Garbage
  Listing() = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  ~Listing();
  std::size_t Bytes() const { return names.size() + stats.size() * sizeof(EntryStat); }
};

class ReadAhead : public std::enable_shared_from_this<ReadAhead> {
 public:
  using Lease = QueueLease;
  // One subdirectory a listing names, and its status if that is known already.
  struct Sub {
    const char* name;
    const EntryStat* known;
  };

  // workers threads at most, started when there is something to read and stopped when the last
  // listing ends; and up to waiters more, which read only while reads wait on the disk (a cold
  // cache): then more reads in flight are what makes it faster, not more processors.
  explicit ReadAhead(unsigned workers, unsigned waiters = 0);
  ~ReadAhead();
  // The helpers stopped for good, before what they read is let go. One that does not stop within
  // kStopWait (a call to a file system that does not answer) is left to end by itself, keeping
  // the read ahead alive while it runs where the read ahead is shared.
  void Stop();
  static constexpr std::chrono::milliseconds kStopWait{50};
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // A listing of the directory fd (of identity in) begins, naming subs in order; empty when
  // there is nothing to read ahead, or no room for it.
  // Subdirectories of directories holding a mount point are looked at before they are opened.
  Lease Begin(int fd, const Identity& in, const std::vector<Sub>& subs,
              std::shared_ptr<const MountParents> mounts);
  // The listing the walk has just entered begins: what is read below it already goes on.
  Lease Adopt(Listing& listing);
  // The walk is at sub i of the queue, of the given name: its listing if it was read, else null
  // and the walk reads it itself. Everything before i is dropped. While a helper still reads it,
  // the walk waits in slices and asks keepOn between them; once that says no, stopped is set
  // and nothing is returned.
  // readsItself, if given, is asked once the walk has spun for a listing still being read:
  // true, the listing is given up and the walk reads the directory itself, which for a small
  // one costs less than waiting for a helper a busy machine may not be running.
  static constexpr std::chrono::milliseconds kWaitSlice{10};
  std::unique_ptr<Listing> Take(SubdirQueue& queue, std::size_t i, const char* name,
                                const std::function<bool()>& keepOn, bool& stopped,
                                const std::function<bool()>* readsItself = nullptr);
  // The listing ended: nothing more of it is wanted. Once none is left, the helpers stop.
  void End(Lease lease);

  // What the walk lets go of, for a helper to close and free: on the walk's thread a close, or
  // freeing memory another thread allocated, costs more than the rest of taking a listing.
  void Retire(Fd fd);
  void Retire(NameBuf names, std::vector<EntryStat> stats);
  void Retire(std::unique_ptr<Listing> listing);

  // A read of entries entries took ns nanoseconds: whether reads wait on the disk, and the
  // waiters are to read too.
  void NoteRead(uint64_t ns, std::size_t entries);
  bool OnDisk() const { return onDisk_.load(std::memory_order_relaxed); }
  // Reads are quick enough for the walk to do one while it waits, and be back within a slice.
  bool QuickReads() const;

  // For tests and benchmarks: the most the read ahead held at once, and what it holds now
  // (listings read and not yet taken, their bytes, descriptors counted in its budget).
  struct Peak {
    std::size_t listings = 0, bytes = 0, fds = 0;
  };
  Peak MostHeld() const;
  Peak HeldNow() const;
  // Helpers not asleep for want of work: reading, or about to.
  std::size_t HelpersAwake() const;
  // How many descriptors it may hold at once, all told, under the current limit.
  std::size_t FdBudget() const { return budget_; }

 private:
  friend class QueueLease;
  friend struct Listing;
  struct Taking;  // one hand-over under way (Take)
  void EndQueue(const std::shared_ptr<SubdirQueue>& queue);
  // The budget, the helpers it has room for and the window, from the descriptor limit now.
  void SetBudget();
  // One descriptor more held, if the budget allows; Unhold when it is closed or handed over.
  bool Hold();
  void Unhold(std::size_t n = 1);
  void Work(bool waiter, uint64_t epoch);
  void StopHelpers(std::unique_lock<SpinMutex>& lock);
  bool PickJob(std::shared_ptr<SubdirQueue>& queue, std::size_t& i);
  // Reads slot i of the queue, picked already; the lock is held on entry and on return. A large
  // directory is shared out in pieces; all of them taken before it returns unless only put up.
  void RunJob(std::unique_lock<SpinMutex>& lock, std::shared_ptr<SubdirQueue> queue, std::size_t i,
              bool takeAllPieces = true);
  // Slot i picked to be read, its descriptor held; false where the budget has no room.
  bool Pick(SubdirQueue& queue, std::size_t i);
  // A directory opened, identified and its names read; its entries not yet looked at.
  std::unique_ptr<Listing> Open(SubdirQueue& queue, std::size_t i, int parent);
  // Looks at entries from to to, the first of them at offset at of the names; false once the
  // slot was dropped.
  static bool LookAtRange(Listing& l, std::size_t from, std::size_t to, std::size_t at,
                          const std::atomic<bool>& dropped);
  // A large directory's entries are looked at by several threads, a piece each.
  static constexpr std::size_t kPiece = 256;
  struct Split {
    std::shared_ptr<SubdirQueue> queue;
    std::size_t slot = 0;
    std::unique_ptr<Listing> listing;
    std::vector<std::size_t> starts;  // where each piece's names begin
    std::size_t next = 0, done = 0;   // pieces taken and finished, under the lock
    std::atomic<bool> failed{false};
  };
  std::shared_ptr<Split> MakeSplit(std::shared_ptr<SubdirQueue> queue, std::size_t i,
                                   std::unique_ptr<Listing> got);
  // Takes the split's next piece and, after the last, puts its listing in place; the lock is
  // held on entry and on return.
  void RunPiece(std::unique_lock<SpinMutex>& lock, const std::shared_ptr<Split>& split);
  // Puts what a read gave in place (null: nothing); the lock is not held on entry, and is on
  // return.
  void Finish(std::unique_lock<SpinMutex>& lock, std::shared_ptr<SubdirQueue> queue, std::size_t i,
              std::unique_ptr<Listing> got);
  // The queue of the directory fd, or of the listing owner, whose descriptor it then shares.
  std::shared_ptr<SubdirQueue> MakeQueue(int fd, Listing* owner, const Identity& in,
                                         const std::vector<Sub>& subs,
                                         std::shared_ptr<const MountParents> mounts);
  void Place(const std::shared_ptr<SubdirQueue>& queue);
  bool Register(const std::shared_ptr<SubdirQueue>& queue);
  void Drop(SubdirQueue& queue, std::size_t i, Garbage& garbage);
  void EndLocked(SubdirQueue& queue, Garbage& garbage);
  void CloseQueueFd(SubdirQueue& queue);
  void StopIfIdle(std::unique_lock<SpinMutex>& lock);
  // Lets go of what was retired; the lock is held on entry and on return.
  void FreeRetired(std::unique_lock<SpinMutex>& lock);
  void WakeForRetired();
  // Work was added that jobs helpers could take: helpers about to sleep see it, and as many
  // asleep as there are jobs wake. The lock is held.
  void Announce(std::size_t jobs);

  struct Retired {
    std::vector<int> fds;  // each held in the budget
    std::vector<NameBuf> names;
    std::vector<std::vector<EntryStat>> stats;
    Garbage listings;
    bool empty() const { return fds.empty() && names.empty() && stats.empty() && listings.empty(); }
    std::size_t size() const { return fds.size() + names.size() + stats.size() + listings.size(); }
  };
  Retired retired_;
  Retired walkRetired_;  // the walk's alone, not yet passed on
  void PassRetired(bool all);

  const unsigned workers_, waiters_;
  unsigned threadsMost_ = 0;  // helpers the budget has room for
  // Reads' recent time per entry, smoothed; above a few times a cached look, they wait on the disk.
  std::atomic<uint64_t> nsPerEntry_{0};
  std::atomic<bool> onDisk_{false};
  std::condition_variable_any diskWork_;  // waiters sleep on it while reads are cached
  std::size_t maxListings_ = 1, maxBytes_ = 32u << 20, maxQueueFds_ = 1;
  std::size_t budget_ = 0;
  std::atomic<std::size_t> held_{0};  // descriptors held: queues', listings', retired
  std::atomic<std::size_t> mostFds_{0};
  mutable SpinMutex mu_;
  std::condition_variable_any work_, done_;
  // The queues still holding their directory's descriptor for work not started, shallowest
  // first: maxQueueFds_ at most.
  std::vector<std::shared_ptr<SubdirQueue>> queuesWithFd_;
  struct Helper {
    std::thread thread;
    std::shared_ptr<bool> ended;  // its work done, under the lock
    bool join;                    // ended when it was stopped
  };
  std::vector<Helper> threads_;
  std::condition_variable_any exited_;
  uint64_t epoch_ = 0;                          // helpers started before a change stop
  std::vector<std::shared_ptr<Split>> splits_;  // with pieces not yet taken
  bool full_ = false;                 // a helper found the window full since it was last woken
  std::size_t idle_ = 0;              // helpers asleep waiting for work
  bool spinning_ = false;             // a helper out of work waits a moment for more
  std::atomic<uint64_t> workSeq_{0};  // counts work added, for helpers about to sleep
  const void* waiting_ = nullptr;     // the slot the walk waits for
  std::size_t listingsHeld_ = 0, bytes_ = 0;
  std::size_t openQueues_ = 0;  // queues begun and not ended
  uint64_t generation_ = 0;
  Peak peak_;
};

}  // namespace os2::dos::detail
