// Reading directories ahead of the walk changes how soon a listing is ready, never what it says:
// the same walk with one thread and with several, on real trees, meets the same directories,
// files, sizes and failures in the same order, and leaves no thread or descriptor behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dos_fixture.h"
#include "os2/doscalls/kernel.h"
#include "os2/doscalls/linux_ahead.h"
#include "os2/platform.h"

namespace {

using dostest::MakeChain;
using dostest::WalkDrive;
using dostest::Walked;
using os2::dos::MakeLinuxKernel;

std::size_t CountEntries(const char* dir) {
  std::size_t n = 0;
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}
std::size_t OpenFds() { return CountEntries("/proc/self/fd") - 1; }  // less opendir's own
// The process's threads. One thread is started and joined first: a sanitizer's runtime starts a
// thread of its own with the process's first one, which must not count as a helper left over.
std::size_t Threads() {
  static const bool fWarm = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)fWarm;
  return CountEntries("/proc/self/task");
}

// What a walk met, as one text: the first difference shows where two walks part.
std::string Describe(const Walked& w) {
  std::string s = "rc " + std::to_string(w.rc) + "\n";
  for (auto& d : w.dirs) s += "D " + d + "\n";
  for (auto& [f, e] : w.files)
    s += "F " + f + " " + std::to_string(e.attr) + " " + std::to_string(e.cbFile) + " " +
         std::to_string(e.cbAlloc) + "\n";
  for (auto& [d, rc] : w.lost) s += "L " + d + " " + std::to_string(rc) + "\n";
  return s;
}

// Each case on a disk's file system and on an in-memory one, whose listings come in another order.
class DosAhead : public dostest::DosTree, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string Base() const override { return GetParam(); }
  void SetUp() override {
    // A container's /dev/shm may be small: the trees here take up to about 100 MB.
    struct statvfs vfs;
    if (statvfs(Base().c_str(), &vfs) != 0 ||
        static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize < (512ull << 20))
      GTEST_SKIP() << Base() << " is missing or has less than 512 MB free";
    DosTree::SetUp();
  }
  void TearDown() override {
    os2::Platform::Get().Reset();
    if (!top_.empty()) DosTree::TearDown();
  }
  std::string WalkWith(unsigned threads) {
    auto k = MakeLinuxKernel({root_}, threads);
    return Describe(WalkDrive(*k));
  }
  // The walk with one thread, and with each larger number, must agree.
  void ExpectSameWalks() {
    const std::string one = WalkWith(1);
    EXPECT_NE(one.find("\nF "), std::string::npos) << "the tree holds no file";
    for (unsigned n : {0u, 2u, 4u, 8u, 16u}) EXPECT_EQ(WalkWith(n), one) << n << " threads";
  }
  void Files(const std::string& dir, int n, std::size_t bytes = 100) {
    for (int i = 0; i < n; ++i) File(dir + "/f" + std::to_string(i), bytes + i);
  }
};

TEST_P(DosAhead, WideTreeIsWalkedAlike) {
  for (int i = 0; i < 600; ++i) {
    std::string d = "w" + std::to_string(i);
    Dir(d);
    Files(d, i % 4, 10 * i);
    if (i % 50 == 0) {
      Dir(d + "/in");
      Files(d + "/in", 3);
    }
  }
  Dir("big");
  Files("big", 20000, 1);  // looked at by several threads, a piece each
  // Subdirectories, hard links and names that are not UTF-8 all through the pieces of one.
  Dir("pieces");
  for (int i = 0; i < 1500; ++i) {
    std::string n = "pieces/e" + std::to_string(i) + (i % 17 == 0 ? "\xfe" : "");
    if (i % 10 == 0) {
      Dir(n);
      Files(n, 2, i);
    } else if (i % 23 == 0) {
      ASSERT_EQ(link(P("big/f7").c_str(), P(n).c_str()), 0);
    } else {
      File(n, i);
    }
  }
  ExpectSameWalks();
}

TEST_P(DosAhead, FiveThousandLevelsAreWalkedAlike) {
  ASSERT_TRUE(MakeChain(root_, 5000));
  int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; fd >= 0 && i < 5000; ++i) {  // no path that long can be named
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  int f = openat(fd, "leaf", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(f, 0);
  ASSERT_EQ(write(f, "x", 1), 1);
  close(f);
  close(fd);
  File("top", 5);
  ExpectSameWalks();
}

// Links, names that are not UTF-8, hidden names, empty directories and hard links within and
// across directories, at random depths.
TEST_P(DosAhead, MixedTreeIsWalkedAlike) {
  std::mt19937 rng(7);
  std::vector<std::string> dirs{""};
  for (int i = 0; i < 400; ++i) {
    std::string parent = dirs[rng() % dirs.size()];
    std::string name = (i % 9 == 0 ? "." : "") + std::string("m") + std::to_string(i);
    if (i % 13 == 0) name += "\xff\xfe";
    std::string rel = parent.empty() ? name : parent + "/" + name;
    Dir(rel);
    dirs.push_back(rel);
    Files(rel, static_cast<int>(rng() % 5), rng() % 9000);
    if (i % 7 == 0) {
      ASSERT_EQ(symlink("..", P(rel + "/up").c_str()), 0);
    }
    if (i % 11 == 0) {
      ASSERT_EQ(symlink("/usr", P(rel + "/usr").c_str()), 0);
    }
  }
  File("shared", 50000);
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(link(P("shared").c_str(),
                   P(dirs[(i * 37) % dirs.size()] + "/hard" + std::to_string(i)).c_str()),
              0);
  ExpectSameWalks();
}

TEST_P(DosAhead, UnreadableDirectoriesCostThemselvesAlike) {
  for (int i = 0; i < 30; ++i) {
    std::string d = "u" + std::to_string(i);
    Dir(d);
    Files(d, 2);
    Dir(d + "/locked", 0000);
    Dir(d + "/noexec", 0644);
    Dir(d + "/noread", 0311);
    Dir(d + "/after");
    Files(d + "/after", 1);
  }
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    if (std::string r = dostest::BecomeNobody(); !r.empty()) return r;
    std::string one = WalkWith(1);
    if (one.find("\nL ") == std::string::npos) return "nothing was lost with one thread";
    for (unsigned n : {2u, 8u})
      if (WalkWith(n) != one) return std::to_string(n) + " threads walked otherwise";
    return "";
  }));
}

TEST_P(DosAhead, MountPointsAreNotEnteredAlike) {
  for (int i = 0; i < 20; ++i) {
    std::string d = "p" + std::to_string(i);
    Dir(d);
    Files(d, 2);
    Dir(d + "/mnt");
  }
  Dir("src");
  Files("src", 3);
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0)
      return "SKIP: no mount namespace: " + std::string(strerror(errno));
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "SKIP: private";
    for (int i = 0; i < 20; i += 2) {
      std::string at = P("p" + std::to_string(i) + "/mnt");
      if (mount("none", at.c_str(), "tmpfs", 0, "size=1m") != 0)
        return "SKIP: tmpfs: " + std::string(strerror(errno));
      int f = open((at + "/inside").c_str(), O_WRONLY | O_CREAT, 0644);
      if (f < 0) return "cannot write in the tmpfs";
      close(f);
      std::string bind = P("p" + std::to_string(i + 1) + "/mnt");
      if (mount(P("src").c_str(), bind.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return "SKIP: bind: " + std::string(strerror(errno));
    }
    std::string one = WalkWith(1);
    if (one.find("inside") != std::string::npos || one.find("mnt/f") != std::string::npos)
      return "a mounted file system was entered";
    if (WalkWith(8) != one) return "8 threads walked otherwise";
    return "";
  }));
}

// Directories made and removed all through the tree while it is read ahead: no failure of the
// walk, no crash, and nothing left open.
TEST_P(DosAhead, ChurnCostsNoFailureAndLeavesNothingOpen) {
  for (int i = 0; i < 40; ++i) {
    std::string d = "c" + std::to_string(i);
    Dir(d);
    for (int j = 0; j < 10; ++j) {
      Dir(d + "/s" + std::to_string(j));
      Files(d + "/s" + std::to_string(j), 3);
    }
  }
  Files("c0/s0", 2000);  // read a piece at a time while directories come and go in it
  const std::size_t threads = Threads();
  auto k = MakeLinuxKernel({root_}, 8);
  ASSERT_EQ(k->ChDir("\\"), NO_ERROR);  // the drive's root, held open by the kernel
  const std::size_t fds = OpenFds();
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    std::mt19937 rng(3);
    while (!stop) {
      std::string d = P("c" + std::to_string(rng() % 40) + "/s" + std::to_string(rng() % 10));
      std::string n = d + "/n";
      if (mkdir(n.c_str(), 0755) == 0) {
        mkdir((n + "/deeper").c_str(), 0755);
      } else {
        rmdir((n + "/deeper").c_str());
        rmdir(n.c_str());
      }
      if (rng() % 8 == 0) dostest::RemoveTree(d);
      if (rng() % 8 == 1) mkdir(d.c_str(), 0755);
    }
  });
  for (int round = 0; round < 30; ++round) {
    Walked w = WalkDrive(*k);
    ASSERT_EQ(w.rc, NO_ERROR) << "round " << round;
  }
  stop = true;
  churn.join();
  ASSERT_EQ(k->ChDir("\\"), NO_ERROR);
  EXPECT_EQ(Threads(), threads) << "a helper outlived the scans";
  EXPECT_EQ(OpenFds(), fds) << "a descriptor outlived the scans";
}

// A scan stopped through the progress hook, and one failed because the process ran out of
// descriptors, end with no helper running and nothing open, the kernel still there.
TEST_P(DosAhead, CancelAndFailureLeaveNoThreadNorDescriptor) {
  for (int i = 0; i < 200; ++i) {
    std::string d = "x" + std::to_string(i);
    Dir(d);
    Dir(d + "/y");
    Files(d + "/y", 2);
    if (i % 40 == 0) Files(d + "/y", 3000);  // its pieces still being read when the scan ends
  }
  const std::size_t threads = Threads();
  auto k = MakeLinuxKernel({root_}, 8);
  ASSERT_EQ(k->ChDir("\\"), NO_ERROR);
  const std::size_t fds = OpenFds();
  for (long stopAt : {3L, 50L, 400L}) {
    long reports = 0;
    os2::Platform::Get().SetProgressHook(
        [&](const os2::dos::ScanProgress&) { return ++reports < stopAt; });
    Walked w = WalkDrive(*k);
    EXPECT_EQ(w.rc, ERROR_INTERRUPT) << stopAt;
    EXPECT_EQ(Threads(), threads) << "stopped after " << stopAt;
    ASSERT_EQ(k->ChDir("\\"), NO_ERROR);
    EXPECT_EQ(OpenFds(), fds) << "stopped after " << stopAt;
  }
  os2::Platform::Get().SetProgressHook({});
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    const std::size_t threads0 = Threads();
    struct rlimit was;
    getrlimit(RLIMIT_NOFILE, &was);
    auto kk = MakeLinuxKernel({root_}, 8);
    if (kk->ChDir("\\") != NO_ERROR) return "no root";
    const std::size_t fds0 = OpenFds();
    int calls = 0;
    Walked w = WalkDrive(*kk, [&](const std::string&) {
      if (++calls == 200) {
        struct rlimit low = was;
        low.rlim_cur = 3;  // nothing more can be opened
        setrlimit(RLIMIT_NOFILE, &low);
      }
    });
    setrlimit(RLIMIT_NOFILE, &was);
    if (w.rc != ERROR_TOO_MANY_OPEN_FILES) return "the walk ended with " + std::to_string(w.rc);
    if (Threads() != threads0) return "a helper outlived the failed scan";
    if (kk->ChDir("\\") != NO_ERROR) return "no root after";
    if (OpenFds() != fds0) return "a descriptor outlived the failed scan";
    return "";
  }));
}

}  // namespace

namespace {

// A directory entered from a listing read ahead, listed only after some other call, still lists
// whole: its descriptor was read to its end by a helper.
TEST_P(DosAhead, ADirectoryListedLaterAfterEnteringListsWhole) {
  for (int i = 0; i < 20; ++i) {
    std::string d = "s" + std::to_string(i);
    Dir(d);
    Files(d, 5);
  }
  auto k = MakeLinuxKernel({root_}, 4);
  ASSERT_EQ(k->ChDir("\\"), NO_ERROR);
  FILEFINDBUF fb;
  HDIR h = HDIR_CREATE;
  USHORT c = 1;
  USHORT rc = k->FindFirst("*.*", &h, FILE_DIRECTORY, &fb, sizeof fb, &c);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time to read them all ahead
  int entered = 0;
  for (; rc == NO_ERROR; rc = k->FindNext(h, &fb, sizeof fb, &c)) {
    std::string name = fb.achName;
    if (!(fb.attrFile & FILE_DIRECTORY) || name == ".") continue;
    ASSERT_EQ(k->ChDir(fb.achName), NO_ERROR) << name;
    ++entered;
    ULONG map;
    USHORT cur;
    k->QCurDisk(&cur, &map);  // any call between the entering and the listing
    dostest::Listing l;
    EXPECT_EQ(dostest::List(*k, FILE_DIRECTORY, l), ERROR_NO_MORE_FILES);
    EXPECT_EQ(l.size(), 7u) << name;  // "." and ".." too
    ASSERT_EQ(k->ChDir(".."), NO_ERROR);
  }
  k->FindClose(h);
  EXPECT_EQ(entered, 20);
}

}  // namespace

namespace {

// The threads that read only while reads wait on the disk are woken by a run of slow reads, not
// by one held up, and go back to sleep once reads come from the cache again.
TEST(DosAheadDisk, ARunOfSlowReadsWakesTheWaitersAndCachedOnesStopThem) {
  os2::dos::detail::ReadAhead ahead(2, 4);
  auto feed = [&](int n, uint64_t nsPerEntry) {
    for (int i = 0; i < n; ++i) ahead.NoteRead(nsPerEntry * 11, 10);
  };
  feed(200, 3000);  // cached: 3 us an entry
  EXPECT_FALSE(ahead.OnDisk());
  feed(1, 10'000'000);  // one read held up for 100 ms
  EXPECT_FALSE(ahead.OnDisk());
  feed(30, 200'000);  // the disk: 200 us an entry
  EXPECT_TRUE(ahead.OnDisk());
  feed(5, 3000);  // a few cached among them change nothing yet
  EXPECT_TRUE(ahead.OnDisk());
  feed(200, 3000);
  EXPECT_FALSE(ahead.OnDisk());
}

}  // namespace

namespace {

INSTANTIATE_TEST_SUITE_P(FileSystems, DosAhead, ::testing::Values("/tmp", "/dev/shm"),
                         [](const auto& info) {
                           return std::string(info.param) == "/tmp" ? "Disk" : "Memory";
                         });

}  // namespace
