// Runs a test body on a thread of its own with a stack of a chosen size: a large one for walks
// as deep as a real tree can be, a small one to show that something does not recurse. The
// caller waits for it to end.
#pragma once
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace os2::test {

// False if the thread could not be started (the body did not run).
inline bool RunWithStack(std::size_t cbStack, const std::function<void()>& body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool fStarted = false;
  pthread_t thread;
  if (pthread_attr_setstacksize(&attr, cbStack) == 0) {
    auto run = [](void* pv) -> void* {
      (*static_cast<const std::function<void()>*>(pv))();
      return nullptr;
    };
    fStarted = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)) == 0;
  }
  pthread_attr_destroy(&attr);
  if (fStarted) pthread_join(thread, nullptr);
  return fStarted;
}

}  // namespace os2::test
