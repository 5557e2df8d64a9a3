// Short waits for another thread on Linux: a processor pause, and a mutex that spins before it
// sleeps.
#pragma once
#include <mutex>

namespace os2::dos::detail {

// A moment's pause in a loop that waits for another thread.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// A mutex that spins a moment before it sleeps: it is held for a few steps of bookkeeping only,
// and putting a thread to sleep and waking it costs more than that.
class SpinMutex {
 public:
  // Pauses before sleeping: about as long as the bookkeeping it guards.
  static constexpr int kLockSpins = 2000;
  void lock() {
    for (int i = 0; i < kLockSpins; ++i) {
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

}  // namespace os2::dos::detail
