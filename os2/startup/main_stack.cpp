// The program's walks go one frame per directory level, the scan down and the release of the
// tree: a chain 100,000 levels deep needs far more than the 8 MiB a process starts with. main
// runs on a thread whose stack is reserved at 1 GiB and committed only as it is used. Every
// executable that scans is linked with --wrap=main, so the C run time's call lands here.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" int __real_main(int argc, char** argv, char** envp);
// What the desktop host keeps per thread it frees only for threads it made itself; this one it
// did not. An executable without a desktop host has none to free.
extern "C" void orbisect_host_thread_end(void) __attribute__((weak));

namespace {

struct MainCall {
  int argc;
  char** argv;
  char** envp;
  int result;
};

void* RunMain(void* p) {
  auto* call = static_cast<MainCall*>(p);
  call->result = __real_main(call->argc, call->argv, call->envp);
  if (orbisect_host_thread_end) orbisect_host_thread_end();
  return nullptr;
}

constexpr size_t kMost = size_t(1) << 30, kLeast = size_t(8) << 20;

// The address space the process takes now.
size_t AddressSpace(size_t page) {
  char buf[64] = {};
  int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  return n > 0 ? std::strtoull(buf, nullptr, 10) * page : 0;
}

// The stack to reserve: where the address space is limited (ulimit -v, a checker's own), a
// quarter of what is left, so that what loads later (fonts, the display's libraries) still fits.
size_t Reservation(size_t page) {
  size_t size = kMost;
  struct rlimit rl;
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    const size_t limit = static_cast<size_t>(rl.rlim_cur), used = AddressSpace(page);
    size = std::min(size, limit > used ? (limit - used) / 4 : 0);
  }
  return size / page * page;
}

}  // namespace

extern "C" int __wrap_main(int argc, char** argv, char** envp) {
  MainCall call{argc, argv, envp, 0};
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (size_t size = Reservation(page); size >= kLeast; size = size / 2 / page * page) {
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) continue;
    // The lowest page stays unmapped for access: an overflow faults instead of writing on.
    mprotect(base, page, PROT_NONE);
    pthread_attr_t attr;
    pthread_t thread;
    bool ran = false;
    if (pthread_attr_init(&attr) == 0) {
      if (pthread_attr_setstack(&attr, base, size) == 0 &&
          pthread_create(&thread, &attr, RunMain, &call) == 0) {
        pthread_join(thread, nullptr);
        ran = true;
      }
      pthread_attr_destroy(&attr);
    }
    munmap(base, size);
    if (ran) return call.result;
  }
  // No more than the process's own stack to be had.
  return __real_main(argc, argv, envp);
}
