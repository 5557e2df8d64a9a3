// Calls handed to threads of their own, and the lane a scan makes its calls on while watched.
#include "linux_offload.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <system_error>

#include "linux_aside.h"
#include "linux_spin.h"

namespace os2::dos::detail {

namespace {

using Clock = std::chrono::steady_clock;

// Spinning this long before sleeping keeps a walk's calls, a microsecond or so apart, from paying
// a sleep and a wake-up each.
constexpr std::chrono::microseconds kSpin{50};

void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const struct timespec* timeout) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, timeout,
          nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
          nullptr, 0);
}

// Spins until word differs from old or kSpin has passed; true if it changed.
bool SpinWhile(const std::atomic<uint32_t>& word, uint32_t old) {
  const Clock::time_point until = Clock::now() + kSpin;
  for (unsigned i = 1;; ++i) {
    if (word.load(std::memory_order_acquire) != old) return true;
    CpuRelax();
    if ((i & 63) == 0 && Clock::now() >= until) return false;
  }
}

}  // namespace

void Outcall::RunAndFinish(void (*before)()) {
  Run();
  if (before) before();
  std::vector<std::unique_ptr<HeldBase>> kept;
  void (*told)(unsigned) = nullptr;
  {
    std::lock_guard lock(mu_);
    done_ = true;
    kept.swap(kept_);
    told = told_;
  }
  cv_.notify_all();
  if (told) told(toldWhat_);
}

bool Outcall::TellWhenDone(void (*told)(unsigned), unsigned what) {
  std::lock_guard lock(mu_);
  if (done_) return false;
  told_ = told;
  toldWhat_ = what;
  return true;
}

bool Outcall::Done() {
  std::lock_guard lock(mu_);
  return done_;
}

bool Outcall::WaitUntil(Clock::time_point deadline) {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadline, [&] { return done_; });
}

bool Spawn(std::shared_ptr<Outcall> call) {
  try {
    // Its way to the helper goes before the call is done, not later with the thread, so that
    // whoever waited for it finds nothing of it left open.
    std::thread([call = std::move(call)] { call->RunAndFinish(&aside::Release); }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

struct Lane::State {
  std::shared_ptr<Outcall> call;  // written before posted moves, taken after
  std::atomic<uint32_t> posted{0}, finished{0};
  std::atomic<bool> serverSleeps{false}, callerSleeps{false}, quit{false}, ended{false};
};

void Lane::Serve(std::shared_ptr<State> st) {
  struct Ended {
    State& st;
    ~Ended() { st.ended.store(true); }
  } ended{*st};
  uint32_t seen = 0;
  for (;;) {
    if (!SpinWhile(st->posted, seen)) {
      st->serverSleeps.store(true);
      while (st->posted.load() == seen && !st->quit.load()) FutexWait(st->posted, seen, nullptr);
      st->serverSleeps.store(false);
    }
    seen = st->posted.load(std::memory_order_acquire);
    // A call its caller gave up on before this thread took it is made all the same: whoever
    // holds it may wait for its answer, which would otherwise never come.
    if (std::shared_ptr<Outcall> call = std::move(st->call)) {
      call->RunAndFinish();
      call.reset();
      st->finished.store(seen);
      if (st->callerSleeps.load()) FutexWake(st->finished);
    }
    if (st->quit.load()) return;
  }
}

Lane::~Lane() {
  Rest();
  // Calls that have not returned keep their threads, which end when they do.
  for (Left& l : left_) l.thread.detach();
}

void Lane::Rest() {
  if (thread_.joinable()) {
    st_->quit.store(true);
    st_->posted.fetch_add(1);
    FutexWake(st_->posted);
    thread_.join();
    st_.reset();
  }
  for (std::size_t i = 0; i < left_.size();) {
    Left& l = left_[i];
    if (!l.waited) {
      l.waited = true;
      const Clock::time_point until = Clock::now() + std::chrono::milliseconds(20);
      while (!l.st->ended.load() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (l.st->ended.load()) {
      l.thread.join();
      left_.erase(left_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

Lane::Outcome Lane::Run(const std::shared_ptr<Outcall>& call, const std::function<bool()>& goOn) {
  if (!thread_.joinable()) {
    auto st = std::make_shared<State>();
    try {
      thread_ = std::thread(Serve, st);
    } catch (const std::system_error&) {
      return Outcome::NoThread;
    }
    st_ = std::move(st);
  }
  State& st = *st_;
  st.call = call;
  const uint32_t ticket = st.posted.fetch_add(1) + 1;
  if (st.serverSleeps.load()) FutexWake(st.posted);
  if (SpinWhile(st.finished, ticket - 1)) return Outcome::Done;
  const struct timespec slice = {0, std::chrono::nanoseconds(kSlice).count()};
  for (;;) {
    st.callerSleeps.store(true);
    if (st.finished.load() != ticket) FutexWait(st.finished, ticket - 1, &slice);
    st.callerSleeps.store(false);
    if (st.finished.load(std::memory_order_acquire) == ticket) return Outcome::Done;
    if (goOn()) continue;
    if (call->Done()) {
      // Finished just now: the lane is free again once its thread has said so.
      while (st.finished.load(std::memory_order_acquire) != ticket) CpuRelax();
      return Outcome::Done;
    }
    // Left to its thread, which ends once the call returns.
    st.quit.store(true);
    try {
      left_.push_back(Left{std::move(st_), std::move(thread_)});
    } catch (const std::bad_alloc&) {
      thread_.detach();
    }
    st_.reset();
    return Outcome::GivenUp;
  }
}

}  // namespace os2::dos::detail
