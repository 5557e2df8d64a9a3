// What the read ahead's files share: the queue of one listing's subdirectories, its slots and
// their states, and the counts that pace the helpers.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linux_ahead.h"
#include "linux_entry.h"

namespace os2::dos::detail {

// Pauses a helper out of work spins for new work before it sleeps: new work mostly follows within
// microseconds, and a sleep and a wake-up cost more.
inline constexpr int kIdleSpins = 4000;
// Pauses the walk spins for the listing it needs before it takes pieces or sleeps: most
// directories take less time to finish than a sleep and a wake-up.
inline constexpr int kTakeSpins = 2000;

enum class SlotState : uint8_t { Queued, Running, Ready, Skip };

inline bool Enterable(const EntryStat& st, const Identity& in, const char* name) {
  if (st.err || !S_ISDIR(st.mode)) return false;
  return !(EntryAttributes(name, st, in) & FILE_SYSTEM);
}

// A queue's own descriptor, shared by the reads it starts, counted in its read ahead's budget.
struct QueueFd {
  QueueFd(int f, std::atomic<std::size_t>& h) : fd(f), held(&h) {}
  QueueFd(const QueueFd&) = delete;
  QueueFd& operator=(const QueueFd&) = delete;
  ~QueueFd() {
    fd.reset();
    held->fetch_sub(1, std::memory_order_relaxed);
  }
  Fd fd;
  std::atomic<std::size_t>* held;
  std::atomic<unsigned> opening{0};  // reads opening a subdirectory through it
};

// The subdirectories one listing names, queued to be read ahead in its order: a slot each.
struct SubdirQueue : std::enable_shared_from_this<SubdirQueue> {
  struct Slot {
    std::size_t name = 0;  // offset in names
    EntryStat known;
    bool hasKnown = false;
    SlotState state = SlotState::Queued;
    std::atomic<bool> dropped{false};
    std::atomic<bool> settled{false};  // read, or given up
    std::unique_ptr<Listing> result;
  };
  SubdirQueue() = default;
  SubdirQueue(const SubdirQueue&) = delete;
  SubdirQueue& operator=(const SubdirQueue&) = delete;
  ~SubdirQueue();
  std::shared_ptr<QueueFd> fd;  // while slots are still to be started
  Identity in;
  std::shared_ptr<const MountParents> mounts;
  std::string names;
  std::vector<Slot> slots;
  std::size_t next = 0;           // first slot not started
  std::size_t taken = 0;          // slots before it are the walk's past
  std::atomic<bool> open{false};  // changed under the lock
  // Where it lies: below slot slotInParent of parent, which it keeps, or, for a listing the walk
  // began, a root of its generation (later roots lie below earlier ones). A queue is ended before
  // it is let go, so one let go holds no listing and may go under the lock.
  std::shared_ptr<SubdirQueue> parent;
  std::size_t slotInParent = 0;
  uint64_t generation = 0;
};

// The read ahead whose helper this thread is, if any: a helper never waits for its own.
extern thread_local constinit const ReadAhead* tlHelping;

}  // namespace os2::dos::detail
