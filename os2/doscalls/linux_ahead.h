// Directories read ahead of a depth-first walk on Linux: while the walk is busy in one
// directory, worker threads open its subdirectories by descriptor, read their names whole and
// look at every entry, so that entering one and listing it finds everything in memory. What the
// walk will not need (passed, closed, too large, failed) is dropped; the walk then does it itself,
// so a read ahead changes only how soon a listing is ready, never what it says.
#pragma once
#include <sys/stat.h>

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
#include "linux_mounts.h"

namespace os2::dos::detail {

inline constexpr unsigned kEntryMask =
    STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_MNT_ID;

// A directory's names as read: each a type byte, the name and its NUL, "." and ".." left out.
class NameBuf {
 public:
  NameBuf() = default;
  NameBuf(NameBuf&& o) noexcept : p_(o.p_), size_(o.size_), cap_(o.cap_) {
    o.p_ = nullptr;
    o.size_ = o.cap_ = 0;
  }
  NameBuf& operator=(NameBuf&& o) noexcept {
    if (this != &o) {
      std::free(p_);
      p_ = o.p_;
      size_ = o.size_;
      cap_ = o.cap_;
      o.p_ = nullptr;
      o.size_ = o.cap_ = 0;
    }
    return *this;
  }
  ~NameBuf() { std::free(p_); }
  const char* data() const { return p_; }
  std::size_t size() const { return size_; }
  void clear() {
    std::free(p_);
    p_ = nullptr;
    size_ = cap_ = 0;
  }
  // false: no memory, nothing lost.
  bool Append(unsigned char type, const char* name, std::size_t len);
  void Shrink();
  // The record at offset at: its type, its name, and where the next one begins.
  unsigned char TypeAt(std::size_t at) const { return static_cast<unsigned char>(p_[at]); }
  const char* NameAt(std::size_t at) const { return p_ + at + 1; }
  std::size_t NextAt(std::size_t at) const { return at + std::strlen(p_ + at + 1) + 2; }

 private:
  char* p_ = nullptr;
  std::size_t size_ = 0, cap_ = 0;
};

// The names of the directory fd from its start, read a piece at a time straight into out, so
// that a huge directory costs its names and not its kernel records too. errno on failure;
// E2BIG when it has more than most names.
int ReadDirNames(int fd, NameBuf& out, std::size_t most = SIZE_MAX);

// What a listing needs of one entry's status; err is the errno of the look, 0 when it succeeded,
// kUnlooked for a directory left to be looked at when it is opened.
struct EntryStat {
  static constexpr int kUnlooked = -1;
  int err = 0;
  uint32_t mask = 0;
  uint16_t mode = 0;
  uint32_t nlink = 0;
  uint32_t devMajor = 0, devMinor = 0;
  uint64_t ino = 0, size = 0, blocks = 0, mntId = 0;
};
// The entry name in dirfd, never following it nor mounting anything.
EntryStat LookAt(int dirfd, const char* name);
// The open directory fd itself, as an entry; ENOENT once it has been removed, EACCES when it may
// not be searched.
EntryStat LookAtOpen(int fd);
// The directory name in dirfd opened first and then looked at through the descriptor: one look,
// and entering the descriptor enters what was looked at. Where it cannot be opened or searched,
// the look is taken by name instead, fd stays closed and err tells why (0: gone, or opened).
void OpenDirectory(int dirfd, const char* name, Fd& fd, EntryStat& st, int& err);
Identity IdentityOf(const EntryStat& e);
// What a listing says of the entry name of that status in the directory in.
USHORT EntryAttributes(std::string_view name, const EntryStat& e, const Identity& in);

// A moment's pause in a loop that waits for another thread.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

class ReadAhead;
struct AheadLevel;
struct Listing;

// The read ahead below one listing, for as long as its holder keeps it: let go, it ends. Its read
// ahead must outlive it.
class AheadLease {
 public:
  AheadLease() = default;
  AheadLease(ReadAhead& owner, std::shared_ptr<AheadLevel> level) noexcept
      : owner_(&owner), level_(std::move(level)) {}
  AheadLease(AheadLease&& o) noexcept : owner_(o.owner_), level_(std::move(o.level_)) {}
  AheadLease& operator=(AheadLease&& o) noexcept {
    if (this != &o) {
      reset();
      owner_ = o.owner_;
      level_ = std::move(o.level_);
    }
    return *this;
  }
  ~AheadLease() { reset(); }
  void reset() noexcept;
  AheadLevel* get() const { return level_.get(); }
  explicit operator bool() const { return level_ != nullptr; }

 private:
  friend class ReadAhead;
  ReadAhead* owner_ = nullptr;
  std::shared_ptr<AheadLevel> level_;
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

// A mutex that spins a moment before it sleeps: it is held for a few steps of bookkeeping only,
// and putting a thread to sleep and waking it costs more than that.
class SpinMutex {
 public:
  // About as long as the bookkeeping it guards.
  static constexpr int kSpins = 2000;
  void lock() {
    for (int i = 0; i < kSpins; ++i) {
      if (m_.try_lock()) return;
      CpuRelax();
    }
    m_.lock();
  }
  bool try_lock() { return m_.try_lock(); }
  void unlock() { m_.unlock(); }

 private:
  std::mutex m_;
};

// A directory read ahead: opened, identified, its names and each name's status, and its own
// subdirectories being read ahead in turn.
struct Listing {
  Fd fd;                    // its offset at the end of the names
  EntryStat self;           // the directory's own status, looked at through fd
  bool lookAtDirs = false;  // a mount point lies in it: its subdirectories are looked at too
  Identity id;
  NameBuf names;
  std::vector<EntryStat> stats;  // one per name, in order
  AheadLease level;              // its own subdirectories read ahead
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
  using Lease = AheadLease;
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
  // The walk is at sub i of the level, of the given name: its listing if it was read, else null
  // and the walk reads it itself. Everything before i is dropped. While a helper still reads it,
  // the walk waits in slices and asks keepOn between them; once that says no, stopped is set
  // and nothing is returned.
  static constexpr std::chrono::milliseconds kWaitSlice{10};
  std::unique_ptr<Listing> Take(AheadLevel& level, std::size_t i, const char* name,
                                const std::function<bool()>& keepOn, bool& stopped);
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

  // For tests and benchmarks: the most the read ahead held at once.
  struct Peak {
    std::size_t listings = 0, bytes = 0;
  };
  Peak Held() const;
  // How many descriptors it may hold at once, all told, under the current limit.
  std::size_t FdBudget() const { return budget_; }

 private:
  friend class AheadLease;
  friend struct Listing;
  void EndLevel(const std::shared_ptr<AheadLevel>& level);
  // The budget and the window under the descriptor limit now.
  void Size();
  // One descriptor more held, if the budget allows; Unhold when it is closed or handed over.
  bool Hold();
  void Unhold(std::size_t n = 1);
  void Work(bool waiter, uint64_t epoch);
  void StopHelpers(std::unique_lock<SpinMutex>& lock);
  bool PickJob(std::shared_ptr<AheadLevel>& level, std::size_t& i);
  // Reads slot i of the level, picked already; the lock is held on entry and on return.
  void RunJob(std::unique_lock<SpinMutex>& lock, std::shared_ptr<AheadLevel> level, std::size_t i);
  // A directory opened, identified and its names read; its entries not yet looked at.
  std::unique_ptr<Listing> Open(AheadLevel& level, std::size_t i, int parent);
  // Looks at entries from to to, the first of them at offset at of the names; false once the
  // slot was dropped.
  static bool LookAtRange(Listing& l, std::size_t from, std::size_t to, std::size_t at,
                          const std::atomic<bool>& dropped);
  // A large directory's entries are looked at by several threads, a piece each.
  static constexpr std::size_t kPiece = 256;
  struct Split {
    std::shared_ptr<AheadLevel> level;
    std::size_t slot = 0;
    std::unique_ptr<Listing> listing;
    std::vector<std::size_t> starts;  // where each piece's names begin
    std::size_t next = 0, done = 0;   // pieces taken and finished, under the lock
    std::atomic<bool> failed{false};
  };
  std::shared_ptr<Split> MakeSplit(std::shared_ptr<AheadLevel> level, std::size_t i,
                                   std::unique_ptr<Listing> got);
  // Takes the split's next piece and, after the last, puts its listing in place; the lock is
  // held on entry and on return.
  void RunPiece(std::unique_lock<SpinMutex>& lock, const std::shared_ptr<Split>& split);
  // Puts what a read gave in place (null: nothing); the lock is not held on entry, and is on
  // return.
  void Finish(std::unique_lock<SpinMutex>& lock, std::shared_ptr<AheadLevel> level, std::size_t i,
              std::unique_ptr<Listing> got);
  std::shared_ptr<AheadLevel> MakeLevel(int fd, const Identity& in, const std::vector<Sub>& subs,
                                        std::shared_ptr<const MountParents> mounts);
  void Place(const std::shared_ptr<AheadLevel>& level);
  bool Register(const std::shared_ptr<AheadLevel>& level);
  void Drop(AheadLevel& level, std::size_t i, Garbage& garbage);
  void EndLocked(AheadLevel& level, Garbage& garbage);
  void ReleaseDescriptor(AheadLevel& level);
  void StopIfIdle(std::unique_lock<SpinMutex>& lock);
  // Lets go of what was retired; the lock is held on entry and on return.
  void ReleaseRetired(std::unique_lock<SpinMutex>& lock);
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
  std::size_t maxAhead_ = 1, maxBytes_ = 32u << 20, maxLevelFds_ = 1;
  std::size_t budget_ = 0;
  std::atomic<std::size_t> held_{0};  // descriptors held: levels', listings', retired
  mutable SpinMutex mu_;
  std::condition_variable_any work_, done_;
  // The levels still holding their directory's descriptor for work not started, shallowest
  // first: maxLevelFds_ at most.
  std::vector<std::shared_ptr<AheadLevel>> levels_;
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
  std::atomic<uint64_t> workSeq_{0};  // counts work added, for helpers about to sleep
  const void* waiting_ = nullptr;     // the slot the walk waits for
  std::size_t listingsAhead_ = 0, bytes_ = 0;
  std::size_t openLevels_ = 0;  // levels begun and not ended
  uint64_t generation_ = 0;
  Peak peak_;
};

}  // namespace os2::dos::detail
