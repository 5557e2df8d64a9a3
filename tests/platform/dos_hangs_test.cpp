// File systems that stop answering: which mount parents are looked at, calls made on another
// thread and given up on, and, where the FUSE test file system hangfs is built and the test runs
// as root, the kernel over a share whose statfs, lookups or listings never return (each such
// test in a child of its own, in a private mount namespace that goes with it).
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dos_fixture.h"
#include "os2/doscalls/linux_aside.h"
#include "os2/doscalls/linux_mounts.h"
#include "os2/doscalls/linux_offload.h"
#include "os2/platform.h"
#include "os2/startup/command_line.h"

namespace {

using os2::dos::detail::Lane;
using os2::dos::detail::MakeOutcall;
using os2::dos::detail::MountEntry;
using os2::dos::detail::MountParentsWithin;

MountEntry At(const std::string& point) {
  MountEntry e;
  e.mountPoint = point;
  return e;
}

// Only directories a walk of the root can meet: inside it and on its own file system. A mount
// inside another mount (the hung share /mnt/share holding /mnt/share/inner) is never among them
// unless the walk is of that other mount.
TEST(MountParents, OnlyThoseAWalkOfTheRootCanMeet) {
  const std::vector<MountEntry> table = {At("/"),           At("/home"),
                                         At("/mnt/share"),  At("/mnt/share/inner"),
                                         At("/home/u/usb"), At("/home/u/usb/x/y")};
  struct Case {
    const char* root;
    std::vector<std::string> parents;
  } cases[] = {
      {"/", {"/", "/mnt"}},           {"/home/u", {"/home/u"}},           {"/home/u/docs", {}},
      {"/mnt/share", {"/mnt/share"}}, {"/home/u/usb", {"/home/u/usb/x"}}, {"/mnt", {"/mnt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(MountParentsWithin(table, c.root), c.parents) << c.root;
}

// A call that does not return is given up on when the caller says so; what it borrowed goes
// only once it has returned, on its thread, and the lane takes a new thread for the next call.
TEST(Lane, ACallGivenUpOnKeepsWhatItBorrowedUntilItReturns) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  Lane lane;
  auto borrowed = std::make_shared<int>(7);
  std::weak_ptr<int> seen = borrowed;
  auto call = MakeOutcall([fd = p[0], ptr = borrowed.get()] {
    char c;
    return read(fd, &c, 1) == 1 ? *ptr : -1;
  });
  int asked = 0;
  EXPECT_EQ(lane.Run(call, [&] { return ++asked < 3; }), Lane::Outcome::GivenUp);
  EXPECT_EQ(asked, 3);
  call->Keep(std::move(borrowed));
  EXPECT_FALSE(seen.expired()) << "freed under a call still running";
  auto next = MakeOutcall([] { return 5; });
  ASSERT_EQ(lane.Run(next, [] { return true; }), Lane::Outcome::Done);
  EXPECT_EQ(next->Take(), 5);
  ASSERT_EQ(write(p[1], "x", 1), 1);
  ASSERT_TRUE(call->WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  EXPECT_EQ(call->Peek(), 7);
  for (int i = 0; i < 3000 && !seen.expired(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(seen.expired()) << "kept past the call's return";
  lane.Rest();
  close(p[0]);
  close(p[1]);
}

// The threads the process has now.
int Threads() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// Each call given up on keeps its thread only until it returns: once they have, a rest of the
// lane leaves no thread behind, however many calls were given up on.
TEST(Lane, ThreadsOfCallsGivenUpOnEndOnceTheyReturn) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  {
    Lane lane;
    // Counted from a lane that has served a call and rested: a sanitizer's own thread, started
    // with the first thread, is then there already.
    ASSERT_EQ(lane.Run(MakeOutcall([] { return 0; }), [] { return true; }), Lane::Outcome::Done);
    lane.Rest();
    const int before = Threads();
    ASSERT_GT(before, 0);
    std::vector<std::shared_ptr<os2::dos::detail::Outcall>> calls;
    for (int i = 0; i < 3; ++i) {
      auto call = MakeOutcall([fd = p[0]] {
        char c;
        return read(fd, &c, 1);
      });
      ASSERT_EQ(lane.Run(call, [] { return false; }), Lane::Outcome::GivenUp);
      calls.push_back(call);
    }
    EXPECT_GE(Threads(), before + 3);
    ASSERT_EQ(write(p[1], "xyz", 3), 3);
    for (auto& call : calls)
      ASSERT_TRUE(call->WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    // Each thread ends a moment after its call has returned.
    for (int i = 0; i < 3000 && Threads() > before; ++i) {
      lane.Rest();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LE(Threads(), before) << "threads left parked after their calls returned";
  }
  close(p[0]);
  close(p[1]);
}

// A call that returns is never given up on, however long the caller waits.
TEST(Lane, ACallThatReturnsIsDoneWhateverTheCallerSays) {
  Lane lane;
  for (int i = 0; i < 1000; ++i) {
    auto call = MakeOutcall([i] { return i; });
    ASSERT_EQ(lane.Run(call, [] { return true; }), Lane::Outcome::Done);
    ASSERT_EQ(call->Take(), i);
  }
  auto slow = MakeOutcall([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return 1;
  });
  int asked = 0;
  EXPECT_EQ(lane.Run(slow, [&] { return ++asked > 0; }), Lane::Outcome::Done);
  EXPECT_GE(asked, 1) << "not asked while it waited";
}

// A scan watched from the window, whose calls go to another thread, still reads ahead: the
// walk's own reading of a listing leaves its directories to the helpers.
TEST(Lane, AWatchedScanStillReadsAhead) {
  char tmpl[] = "/tmp/orbisect-ahead-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  for (int i = 0; i < 40; ++i) {
    const std::string d = root + "/d" + std::to_string(i);
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((d + "/sub").c_str(), 0755), 0);
    std::ofstream(d + "/sub/f") << "data";
  }
  auto k = os2::dos::MakeLinuxKernel({root}, 4);
  os2::Platform::Get().SetProgressHook([](const os2::dos::ScanProgress&) { return true; });
  ASSERT_EQ(k->ChDir("\\"), NO_ERROR);
  dostest::Walked w = dostest::WalkDrive(*k);
  os2::Platform::Get().SetProgressHook({});
  EXPECT_EQ(w.rc, NO_ERROR);
  EXPECT_EQ(w.files.size(), 40u);
  EXPECT_GT(k->MostHeldAhead().listings, 0u) << "nothing was read ahead";
  k.reset();
  std::filesystem::remove_all(root);
}

#ifdef ORBISECT_HANGFS
// A directory of the test's, made and removed outside the child's namespace, where no mount
// ever stands on it.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/orbisect-hangs-XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~TempDir() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

// In a child in a private mount namespace: hangfs in mode on mnt, not yet armed. The daemon
// dies with the child, and in any case after a minute, which ends every call still waiting on
// it: a test that hangs fails instead, and leaves nothing. "" or why not.
// The read end of the mounted daemon's "armed" descriptor, in the test's child.
int gArmed = -1;

std::string MountHangfs(const char* mode, const std::string& mnt, pid_t& daemon) {
  if (geteuid() != 0) return "SKIP: needs root to mount hangfs";
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "SKIP: no /dev/fuse";
  if (mnt.empty()) return "no directory to mount on";
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return "SKIP: no private mount namespace";
  os2::dos::detail::aside::StartAfresh();
  const char* argv[] = {ORBISECT_HANGFS, mode, mnt.c_str(), "60", nullptr};
  posix_spawn_file_actions_t quiet;  // libfuse's notes are no concern of the test's
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  // Descriptor 3 says when it is armed (ArmHangfs).
  int armed[2];
  if (pipe2(armed, O_CLOEXEC) != 0) return "no pipe";
  gArmed = armed[0];
  posix_spawn_file_actions_adddup2(&quiet, armed[1], 3);
  int e = posix_spawn(&daemon, ORBISECT_HANGFS, &quiet, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&quiet);
  close(armed[1]);
  if (e != 0) return "cannot start hangfs";
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line))
      if (line.find(" " + mnt + " ") != std::string::npos &&
          line.find(" - fuse.sshfs ") != std::string::npos)
        return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "hangfs did not mount";
}

// The daemon misbehaves from now on: told, and seen to be armed.
std::string ArmHangfs(pid_t daemon) {
  kill(daemon, SIGUSR1);
  struct pollfd p = {gArmed, POLLIN, 0};
  char c[8];
  if (poll(&p, 1, 10000) == 1 && read(gArmed, c, sizeof c) > 0) return "";
  return "hangfs did not say it was armed";
}

// The drive whose root is mnt, or 0.
USHORT DriveAt(os2::dos::Kernel& k, const std::string& mnt) {
  for (USHORT d = 3; d <= 26; ++d) {
    FSROOT fr;
    if (k.QFSInfo(d, FSIL_ROOT, reinterpret_cast<PBYTE>(&fr), sizeof fr) == NO_ERROR &&
        mnt == fr.szRoot)
      return d;
  }
  return 0;
}

// The survey: a share whose statfs never returns is listed as a network drive that does not
// respond, in about a second; the other drives answer as ever; Rescan waits no longer.
TEST(Hangfs, AShareWhoseStatfsHangsDoesNotRespond) {
  TempDir share;
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    const std::string& mnt = share.path;
    pid_t daemon = 0;
    if (std::string r = MountHangfs("statfs", mnt, daemon); !r.empty()) return r;
    if (std::string r = ArmHangfs(daemon); !r.empty()) return r;
    auto k = os2::dos::MakeLinuxKernel({});
    for (int survey = 0; survey < 2; ++survey) {
      USHORT cur;
      ULONG map;
      if (k->QCurDisk(&cur, &map) != NO_ERROR) return "no drive map";
      USHORT d = DriveAt(*k, mnt);
      if (d == 0) return "the share is not a drive";
      FSALLOCATE a;
      FSINFO info;
      const auto t0 = std::chrono::steady_clock::now();
      for (USHORT n = 3; n <= 26; ++n) {
        if (!(map & (1UL << (n - 1)))) continue;
        USHORT rc = k->QFSInfo(n, FSIL_ALLOC, reinterpret_cast<PBYTE>(&a), sizeof a);
        USHORT rcLabel = k->QFSInfo(n, FSIL_VOLSER, reinterpret_cast<PBYTE>(&info), sizeof info);
        if (n == d && (rc != ERROR_NOT_RESPONDING || rcLabel != ERROR_NOT_RESPONDING))
          return "the share answered " + std::to_string(rc) + ", " + std::to_string(rcLabel);
        // On a loaded machine even the root's figures may miss the survey's short wait: they
        // follow, and are answered once they came.
        for (int i = 0; n == 3 && rc == ERROR_NOT_RESPONDING && i < 1000; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          rc = k->QFSInfo(n, FSIL_ALLOC, reinterpret_cast<PBYTE>(&a), sizeof a);
        }
        if (n == 3 && rc != NO_ERROR) return "C: did not answer: " + std::to_string(rc);
      }
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - t0)
                          .count();
      // The survey waits for the deadline once, not once per drive or per level.
      if (ms > 20000) return "the survey took " + std::to_string(ms) + " ms";
    }
    return "";
  }));
}

// Written to when the kernel tells the window side that figures came, as a host's waker is.
int gWoken = -1;
void Wake() {
  if (write(gWoken, "w", 1) < 0) abort();
}

// A share that answers, slowly (every call 50 ms): the survey lists it without its figures rather
// than wait for them, the window side is woken and told which drive's came, and they are then
// answered; a drive selected for its scan waits for figures asked a moment ago.
TEST(Hangfs, FiguresThatComeLateAreToldAndThenAnswered) {
  TempDir share;
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    const std::string& mnt = share.path;
    pid_t daemon = 0;
    if (std::string r = MountHangfs("slow", mnt, daemon); !r.empty()) return r;
    if (std::string r = ArmHangfs(daemon); !r.empty()) return r;
    int woken[2];
    if (pipe(woken) != 0) return "no pipe";
    gWoken = woken[1];
    os2::Platform& platform = os2::Platform::Get();
    platform.SetWaker(&Wake);
    auto k = os2::dos::MakeLinuxKernel({mnt}, 0);
    USHORT cur;
    ULONG map;
    FSALLOCATE a;
    platform.TakeFiguresCame();
    if (k->QCurDisk(&cur, &map) != NO_ERROR || !(map & (1UL << 2))) return "no drive C:";
    if (USHORT rc = k->QFSInfo(3, FSIL_ALLOC, reinterpret_cast<PBYTE>(&a), sizeof a);
        rc != ERROR_NOT_RESPONDING)
      return "the survey waited for the share: " + std::to_string(rc);
    struct pollfd p = {woken[0], POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return "not woken when the figures came";
    if (uint32_t told = platform.TakeFiguresCame(); told != 1u << 3)
      return "told of drives " + std::to_string(told);
    if (USHORT rc = k->QFSInfo(3, FSIL_ALLOC, reinterpret_cast<PBYTE>(&a), sizeof a);
        rc != NO_ERROR)
      return "the figures that came were not answered: " + std::to_string(rc);
    if (a.cSectorUnit == 0 || a.cbSector == 0) return "no unit";
    if (k->QCurDisk(&cur, &map) != NO_ERROR) return "no second survey";
    if (k->SelectDisk(3) != NO_ERROR) return "C: not selected";
    if (USHORT rc = k->QFSInfo(3, FSIL_ALLOC, reinterpret_cast<PBYTE>(&a), sizeof a);
        rc != NO_ERROR)
      return "a drive to be scanned did not wait for its figures: " + std::to_string(rc);
    platform.SetWaker(nullptr);
    return "";
  }));
}

// A directory named on the command line on a share none of whose calls return: the check of the
// operands waits for it about a second, takes it as a directory, and the kernel lists it as a
// drive that does not respond, after the healthy one named with it.
TEST(Hangfs, ANamedDirectoryOnAHungShareIsCheckedWithinTheDeadline) {
  TempDir share, healthy;
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    const std::string& mnt = share.path;
    pid_t daemon = 0;
    if (std::string r = MountHangfs("all", mnt, daemon); !r.empty()) return r;
    if (std::string r = ArmHangfs(daemon); !r.empty()) return r;
    const auto t0 = std::chrono::steady_clock::now();
    auto since = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now() - t0)
          .count();
    };
    os2::dos::CommandLine c = os2::dos::ParseCommandLine({healthy.path, mnt});
    if (c.action != os2::dos::CommandLine::Action::Run) return "refused: " + c.message;
    if (c.directories != std::vector<std::string>{healthy.path, mnt}) return "other drives";
    if (since() > 5000) return "the check took " + std::to_string(since()) + " ms";
    auto k = os2::dos::MakeLinuxKernel(c.directories, 0);
    FSALLOCATE a;
    if (k->QFSInfo(3, FSIL_ALLOC, reinterpret_cast<PBYTE>(&a), sizeof a) != NO_ERROR)
      return "the healthy drive did not answer";
    if (USHORT rc = k->QFSInfo(4, FSIL_ALLOC, reinterpret_cast<PBYTE>(&a), sizeof a);
        rc != ERROR_NOT_RESPONDING)
      return "the share answered " + std::to_string(rc);
    if (since() > 10000) return "start-up took " + std::to_string(since()) + " ms";
    return "";
  }));
}

// A named healthy directory is listed and scanned with a hung share holding another mount: no
// look at the share, whose lookups never return.
TEST(Hangfs, AHealthyDirectoryScansBesideAHungShareHoldingAMount) {
  TempDir share, healthy;
  ASSERT_EQ(mkdir((healthy.path + "/a").c_str(), 0755), 0);
  std::ofstream(healthy.path + "/a/f") << "data";
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    const std::string& mnt = share.path;
    const std::string& dir = healthy.path;
    pid_t daemon = 0;
    if (std::string r = MountHangfs("getattr", mnt, daemon); !r.empty()) return r;
    if (mount("none", (mnt + "/inner").c_str(), "tmpfs", 0, nullptr) != 0)
      return "cannot mount inside the share";
    if (std::string r = ArmHangfs(daemon); !r.empty()) return r;
    std::string out;
    for (unsigned threads : {1u, 8u}) {
      auto k = os2::dos::MakeLinuxKernel({dir}, threads);
      FSALLOCATE a;
      if (k->QFSInfo(3, FSIL_ALLOC, reinterpret_cast<PBYTE>(&a), sizeof a) != NO_ERROR)
        out += "no figures; ";
      if (k->ChDir("\\") != NO_ERROR) out += "no root; ";
      dostest::Walked w = dostest::WalkDrive(*k);
      if (w.rc != NO_ERROR || w.files.size() != 1) out += "the walk failed; ";
    }
    return out;
  }));
}

// A watched walk of a healthy directory that holds the mount point of a share whose lookups
// never return: the look at the mount point is made where the watcher is asked while it waits,
// though the healthy directories' own calls are not.
TEST(Hangfs, AWatchedWalkStopsAtAHungMountPointInAHealthyDirectory) {
  TempDir healthy;
  const std::string mnt = healthy.path + "/a/share";
  ASSERT_EQ(mkdir((healthy.path + "/a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    pid_t daemon = 0;
    if (std::string r = MountHangfs("getattr", mnt, daemon); !r.empty()) return r;
    if (std::string r = ArmHangfs(daemon); !r.empty()) return r;
    std::string out;
    for (unsigned threads : {1u, 8u}) {
      auto k = os2::dos::MakeLinuxKernel({healthy.path}, threads);
      int waits = 0;
      os2::Platform::Get().SetProgressHook([&](const os2::dos::ScanProgress& p) {
        if (p.waiting) ++waits;
        return waits < 20;
      });
      const dostest::Walked w = dostest::WalkDrive(*k);
      os2::Platform::Get().SetProgressHook({});
      const std::string t = std::to_string(threads) + " threads: ";
      if (waits < 20) out += t + "asked " + std::to_string(waits) + " times while waiting; ";
      if (w.rc == NO_ERROR) out += t + "the walk ended as if whole; ";
    }
    return out;
  }));
}

// A watched scan of a share whose lookups or listings never return, or whose every call takes
// 50 ms, read ahead or not: the watcher is asked while the walk waits, and when it says stop,
// the call that waited returns ERROR_INTERRUPT; the kernel goes on answering.
class HangfsScan : public testing::TestWithParam<const char*> {};

TEST_P(HangfsScan, AWatchedScanStopsWhenTold) {
  TempDir share;
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    const std::string& mnt = share.path;
    pid_t daemon = 0;
    if (std::string r = MountHangfs(GetParam(), mnt, daemon); !r.empty()) return r;
    if (std::string r = ArmHangfs(daemon); !r.empty()) return r;
    std::string out;
    for (unsigned threads : {1u, 8u}) {
      // The share as a mounted drive: the survey's calls need not answer for it to be one.
      auto k = os2::dos::MakeLinuxKernel({}, threads);
      const USHORT d = DriveAt(*k, mnt);
      if (d == 0 || k->SelectDisk(d) != NO_ERROR) return "the share is not a drive";
      int waits = 0;
      os2::Platform::Get().SetProgressHook([&](const os2::dos::ScanProgress& p) {
        if (p.waiting) ++waits;
        return waits < 20;
      });
      USHORT rc = k->ChDir("\\");
      if (rc == NO_ERROR) rc = dostest::WalkDrive(*k).rc;
      os2::Platform::Get().SetProgressHook({});
      const std::string t = std::to_string(threads) + " threads: ";
      if (rc != ERROR_INTERRUPT) out += t + "ended with " + std::to_string(rc) + "; ";
      if (waits < 20) out += t + "asked " + std::to_string(waits) + " times while waiting; ";
      FSROOT fr;
      if (k->QFSInfo(d, FSIL_ROOT, reinterpret_cast<PBYTE>(&fr), sizeof fr) != NO_ERROR)
        out += t + "no answer after the stop; ";
    }
    return out;
  }));
}

INSTANTIATE_TEST_SUITE_P(Modes, HangfsScan, testing::Values("readdir", "getattr", "slow"));
#endif

}  // namespace
