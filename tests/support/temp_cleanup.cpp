// The stop handler behind RemoveOnStop: only async-signal-safe calls, rm run in a child.
#include "temp_cleanup.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace os2::test {

namespace {

char gPath[4096];
pid_t gOwner;  // a forked child stopped with its parent leaves the directory to it

void OnStop(int sig) {
  if (gPath[0] != '\0' && getpid() == gOwner) {
    const pid_t pid = fork();
    if (pid == 0) {
      char* argv[] = {const_cast<char*>("rm"), const_cast<char*>("-rf"), const_cast<char*>("--"),
                      gPath, nullptr};
      execv("/bin/rm", argv);
      _exit(127);
    }
    int status;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void RemoveOnStop(const std::string& path) {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    return true;
  }();
  (void)installed;
  // Blocked while the path changes, so a stop never sees half of it.
  sigset_t stops, was;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, &was);
  if (path.size() < sizeof gPath) std::memcpy(gPath, path.c_str(), path.size() + 1);
  gOwner = getpid();
  pthread_sigmask(SIG_SETMASK, &was, nullptr);
}

}  // namespace os2::test
