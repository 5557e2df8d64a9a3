// Starting another program, detached: it runs in a session of its own with no tie to this
// process (reparented at once, so it leaves no zombie here), reading and writing /dev/null for
// standard input and output, and holding none of this process's descriptors (a directory kept
// open would keep a mount busy). The arguments go to it as they are: no shell sees them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "../api/doscalls.h"

extern char** environ;

namespace {

// Exit codes of the go-between, which lives only to start the program.
constexpr int kStarted = 0;
constexpr int kNotFound = 127;
constexpr int kNotStarted = 126;

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool ok = false;
  SpawnSetup() {
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    if (posix_spawnattr_init(&attr) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ok = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
         posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
         posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
         posix_spawnattr_setsigmask(&attr, &none) == 0 &&
         posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
         posix_spawnattr_setflags(
             &attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

USHORT DosExecDetached(PCSZ pszProgram, PCSZ const* apszArgs) {
  if (pszProgram == nullptr || *pszProgram == '\0') return ERROR_INVALID_PARAMETER;
  std::vector<char*> argv{const_cast<char*>(pszProgram)};
  for (PCSZ const* p = apszArgs; p != nullptr && *p != nullptr; ++p)
    argv.push_back(const_cast<char*>(*p));
  argv.push_back(nullptr);
  // Everything is made before the fork: the go-between, a copy of a process with threads,
  // only starts the program and ends.
  SpawnSetup setup;
  if (!setup.ok) return ERROR_NOT_ENOUGH_MEMORY;
  const pid_t between = fork();
  if (between < 0) return ERROR_NOT_ENOUGH_MEMORY;
  if (between == 0) {
    pid_t pid;
    const int rc =
        posix_spawnp(&pid, pszProgram, &setup.actions, &setup.attr, argv.data(), environ);
    _exit(rc == 0 ? kStarted : (rc == ENOENT ? kNotFound : kNotStarted));
  }
  int status = 0;
  while (waitpid(between, &status, 0) < 0)
    if (errno != EINTR) return ERROR_GEN_FAILURE;
  if (!WIFEXITED(status)) return ERROR_GEN_FAILURE;
  switch (WEXITSTATUS(status)) {
    case kStarted:
      return NO_ERROR;
    case kNotFound:
      return ERROR_FILE_NOT_FOUND;
    default:
      return ERROR_ACCESS_DENIED;
  }
}
