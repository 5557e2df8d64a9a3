// The platform's start-up: it reads the command line before the program's main runs, where a
// C run time's start-up would, since main itself takes no arguments.
#include <SDL2/SDL_thread.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "os2/api/pmres.h"
#include "os2/doscalls/kernel.h"
#include "os2/host/sdl.h"
#include "os2/platform.h"
#include "os2/scanfile/scan_drive.h"
#include "os2/startup/command_line.h"
#include "os2/startup/export.h"

#ifndef ORBISECT_VERSION
#define ORBISECT_VERSION "1.0.0"
#endif

namespace {

std::vector<std::string> ReadArgs(int argc, char** argv) {
  std::vector<std::string> args;
  int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
    close(fd);
    if (n == 0 && !all.empty()) {
      std::size_t start = all.find('\0');  // past the program's own name
      while (start != std::string::npos) {
        std::size_t end = all.find('\0', start + 1);
        if (end == std::string::npos) break;
        args.push_back(all.substr(start + 1, end - start - 1));
        start = end;
      }
      return args;
    }
  }
  // No /proc: glibc hands constructors the arguments as well.
  for (int i = 1; argv && i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

__attribute__((constructor)) void StartUp(int argc, char** argv, char** /*envp*/) {
  WinRegisterModuleResources(&resModule);
  os2::dos::CommandLine c = os2::dos::ParseCommandLine(ReadArgs(argc, argv));
  switch (c.action) {
    case os2::dos::CommandLine::Action::Run:
      // The program's windows are the desktop's, opened when it initialises the window side.
      os2::Platform::Get().SetHostOpener(&os2::host::MakeSdlHost);
      if (!c.scanFiles.empty())
        os2::Platform::Get().SetKernel(os2::scanfile::MakeDriveMapKernel(
            os2::dos::MakeLinuxKernel(std::move(c.directories), c.threads),
            std::move(c.scanFiles)));
      else if (!c.directories.empty() || c.threads != 0)
        os2::Platform::Get().SetKernel(
            os2::dos::MakeLinuxKernel(std::move(c.directories), c.threads));
      return;
    case os2::dos::CommandLine::Action::Export:
      // Headless: no display is opened, the program's main never runs.
      std::fflush(nullptr);
      std::exit(os2::dos::RunExport(c, ORBISECT_VERSION));
    case os2::dos::CommandLine::Action::Help:
    case os2::dos::CommandLine::Action::Version:
      std::fputs(c.message.c_str(), stdout);
      break;
    case os2::dos::CommandLine::Action::Fail:
      std::fputs(c.message.c_str(), stderr);
      break;
  }
  std::fflush(nullptr);
  std::exit(c.exitCode);
}

}  // namespace

// The program's walks go one frame per directory level, the scan down and the release of the
// tree: a chain 100,000 levels deep needs far more than the 8 MiB a process starts with. main
// runs on a thread whose stack is reserved at 1 GiB and committed only as it is used. The
// executable is linked with --wrap=main, so the C run time's call lands here.
extern "C" int __real_main(int argc, char** argv, char** envp);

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
  // SDL frees the data it keeps per thread (its error text) only for threads it made itself.
  SDL_TLSCleanup();
  return nullptr;
}

}  // namespace

extern "C" int __wrap_main(int argc, char** argv, char** envp) {
  MainCall call{argc, argv, envp, 0};
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Smaller reservations where the address space is limited (ulimit -v, a checker's own).
  for (size_t size = size_t(1) << 30; size >= (size_t(64) << 20); size /= 2) {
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
  return __real_main(argc, argv, envp);
}
