// Reading directories ahead of the walk changes how soon a listing is ready, never what it says:
// the same walk with one thread and with several, on real trees, meets the same directories,
// files, sizes and failures in the same order, and leaves no thread or descriptor behind.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dos_fixture.h"
#include "os2/doscalls/kernel.h"
#include "os2/doscalls/linux_ahead.h"
#include "os2/doscalls/linux_ahead_queue.h"
#include "os2/doscalls/linux_aside.h"
#include "os2/platform.h"

namespace {

using dostest::MakeChain;
using dostest::WalkDrive;
using dostest::Walked;
using os2::dos::Kernel;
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

// The process's threads once they are expected back to n: a helper caught in a slow call is
// left to end by itself, a moment later.
std::size_t ThreadsBackTo(std::size_t n) {
  for (int i = 0; i < 500 && Threads() != n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return Threads();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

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

// Files of several links, by the name each has under the root, and which file each is: a walk
// gives such a file's length at the first of its names it meets and 0 at the others.
std::map<std::string, ino_t>& LinkedNames() {
  static std::map<std::string, ino_t> names;
  return names;
}

// The directories and files a walk met, each with its length and allocation, as sorted lines; a
// file of several links once, with what its names gave together.
std::string Met(const Walked& w) {
  std::set<std::string> lines;
  std::map<ino_t, std::pair<ULONGLONG, ULONGLONG>> linked;
  for (auto& d : w.dirs) lines.insert("D " + d);
  for (auto& [f, e] : w.files) {
    auto it = LinkedNames().find(f);
    if (it == LinkedNames().end()) {
      lines.insert("F " + f + " " + std::to_string(e.cbFile) + " " + std::to_string(e.cbAlloc));
    } else {
      lines.insert("F " + f + " linked");
      linked[it->second].first += e.cbFile;
      linked[it->second].second += e.cbAlloc;
    }
  }
  for (auto& [ino, cb] : linked)
    lines.insert("L " + std::to_string(ino) + " " + std::to_string(cb.first) + " " +
                 std::to_string(cb.second));
  std::string s;
  for (auto& l : lines) s += l + "\n";
  return s;
}

// The same of the tree under root, found by the C library's own walk: what any walk of the
// kernel must meet, whatever the number of threads.
std::string Expected(const std::string& root) {
  static std::set<std::string>* lines;
  static std::size_t skip;
  std::set<std::string> found;
  lines = &found;
  skip = root.size();
  LinkedNames().clear();
  auto visit = [](const char* path, const struct stat* st, int type, struct FTW*) -> int {
    std::string rel(path + skip);
    if (rel.empty()) return 0;
    std::replace(rel.begin(), rel.end(), '/', '\\');
    if (type == FTW_D) {
      lines->insert("D " + rel);
    } else if (st->st_nlink > 1) {
      lines->insert("F " + rel + " linked");
      lines->insert("L " + std::to_string(st->st_ino) + " " + std::to_string(st->st_size) + " " +
                    std::to_string(st->st_blocks * 512));
      LinkedNames()[rel] = st->st_ino;
    } else {
      lines->insert("F " + rel + " " + std::to_string(st->st_size) + " " +
                    std::to_string(st->st_blocks * 512));
    }
    return 0;
  };
  EXPECT_EQ(nftw(root.c_str(), visit, 16, FTW_PHYS), 0) << root;
  std::string s;
  for (auto& l : found) s += l + "\n";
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
  // The walk's description; held, if given, gets the most listings held ahead at once.
  std::string WalkWith(unsigned threads, std::size_t* held = nullptr, std::string* met = nullptr) {
    auto k = MakeLinuxKernel({root_}, threads);
    Walked w = WalkDrive(*k);
    if (held) *held = k->MostHeldAhead().listings;
    if (met) *met = Met(w);
    return Describe(w);
  }
  // The walk with one thread, and with each larger number, must agree, and something must have
  // been read ahead; with byOracle, each must meet what the C library's walk finds.
  void ExpectSameWalks(bool byOracle = true) {
    const std::string expected = byOracle ? Expected(root_) : "";
    std::string met;
    const std::string one = WalkWith(1, nullptr, &met);
    EXPECT_NE(one.find("\nF "), std::string::npos) << "the tree holds no file";
    if (byOracle) {
      EXPECT_EQ(met, expected) << "1 thread";
    }
    std::size_t mostHeld = 0;
    for (unsigned n : {0u, 2u, 4u, 8u, 16u}) {
      std::size_t held = 0;
      EXPECT_EQ(WalkWith(n, &held, &met), one) << n << " threads";
      if (byOracle) {
        EXPECT_EQ(met, expected) << n << " threads";
      }
      mostHeld = std::max(mostHeld, held);
    }
    // On a loaded machine the walk can outrun helpers not yet scheduled; only a read ahead that
    // never reads anything fails.
    for (int again = 0; again < 20 && mostHeld == 0; ++again) WalkWith(8, &mostHeld);
    EXPECT_GT(mostHeld, 0u) << "nothing was read ahead";
  }
  void Files(const std::string& dir, int n, std::size_t bytes = 100) {
    for (int i = 0; i < n; ++i) File(dir + "/f" + std::to_string(i), bytes + i);
  }
  // n directories of three small ones, and one of 3,000 files, read a piece at a time.
  void ManyDirectoriesAndABigOne(int n) {
    for (int i = 0; i < n; ++i) {
      const std::string d = "d" + std::to_string(i);
      Dir(d);
      for (const char* sub : {"/s0", "/s1", "/s2"}) {
        Dir(d + sub);
        Files(d + sub, 2);
      }
    }
    Dir("big");
    Files("big", 3000, 1);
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
  ExpectSameWalks(false);  // deeper than any path the C library's walk can name
  // The tree as made, for a fault every number of threads would share.
  std::string chain;
  std::set<std::string> dirs;
  for (int i = 0; i < 5000; ++i) dirs.insert(chain += "\\d");
  for (unsigned n : {1u, 0u, 8u}) {
    auto k = MakeLinuxKernel({root_}, n);
    Walked w = WalkDrive(*k);
    EXPECT_EQ(w.rc, NO_ERROR) << n << " threads";
    EXPECT_EQ(std::set<std::string>(w.dirs.begin(), w.dirs.end()), dirs) << n << " threads";
    ASSERT_EQ(w.files.size(), 2u) << n << " threads";
    std::map<std::string, ULONGLONG> files;
    for (auto& [f, e] : w.files) files[f] = e.cbFile;
    EXPECT_EQ(files, (std::map<std::string, ULONGLONG>{{chain + "\\leaf", 1}, {"\\top", 5}}))
        << n << " threads";
  }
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
    // Each shut directory lost alone, whatever the number of threads: its siblings are whole.
    for (unsigned n : {1u, 8u}) {
      auto k = MakeLinuxKernel({root_}, n);
      Walked w = WalkDrive(*k);
      if (w.rc != NO_ERROR) return std::to_string(n) + " threads: the walk failed";
      std::set<std::string> lost, want, met(w.dirs.begin(), w.dirs.end());
      for (auto& [d, rc] : w.lost) lost.insert(d);
      for (int i = 0; i < 30; ++i) {
        std::string d = "\\u" + std::to_string(i);
        for (const char* shut : {"\\locked", "\\noexec", "\\noread"}) want.insert(d + shut);
        if (!met.count(d + "\\after")) return d + "\\after was not entered";
      }
      if (lost != want) return std::to_string(n) + " threads lost other directories";
      if (w.files.size() != 30 * 3) return std::to_string(n) + " threads met other files";
    }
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
    os2::dos::detail::aside::StartAfresh();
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
  EXPECT_EQ(ThreadsBackTo(threads), threads) << "a helper outlived the scans";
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
    EXPECT_EQ(ThreadsBackTo(threads), threads) << "stopped after " << stopAt;
    // The watcher said stop for good: a slow ChDir asking it again would be stopped too.
    os2::Platform::Get().SetProgressHook({});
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
    if (ThreadsBackTo(threads0) != threads0) return "a helper outlived the failed scan";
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
  // Until every one has been read ahead: only a listing a helper read shows the fault.
  for (int k2 = 0; k2 < 1000 && k->MostHeldAhead().listings < 20; ++k2)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(k->MostHeldAhead().listings, 20u) << "not all were read ahead";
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

// Names that begin with dots are names like any other: "." and ".." alone are left out.
TEST_P(DosAhead, NamesOfDotsAreWalkedLikeAnyOther) {
  for (std::string d : {"..cache", "...", ".a", "..b", "a..", ".. ", ".\xff"}) {
    Dir(d);
    Files(d, 2);
    Dir(d + "/..in");
    File(d + "/..in/...", 7);
    File(d + "/.." + d, 9);
  }
  File("..x", 3);
  ExpectSameWalks();
}

// Three levels: eight directories of thirty, each of four holding a file, so that helpers are
// still reading below a listing while the walk closes listings above it.
class DosAheadLifetimes : public DosAhead {
 protected:
  void SetUp() override {
    DosAhead::SetUp();
    if (IsSkipped()) return;
    for (int i = 0; i < 8; ++i) {
      std::string a = "a" + std::to_string(i);
      Dir(a);
      for (int j = 0; j < 30; ++j) {
        std::string b = a + "/b" + std::to_string(j);
        Dir(b);
        for (int m = 0; m < 4; ++m) {
          Dir(b + "/c" + std::to_string(m));
          File(b + "/c" + std::to_string(m) + "/f", 10);
        }
      }
    }
  }
  // The next directory the search h gives other than "." and "..", into fb; its code.
  static USHORT NextDirectory(Kernel& k, HDIR h, FILEFINDBUF& fb, USHORT rc) {
    USHORT c = 1;
    while (rc == NO_ERROR && (!(fb.attrFile & FILE_DIRECTORY) || fb.achName[0] == '.'))
      rc = k.FindNext(h, &fb, sizeof fb, &c);
    return rc;
  }
};

// The kernel lets listings close in any order: the outer one closed first, the inner one goes on
// to its end, its subdirectories entered and listed while helpers read below them.
TEST_P(DosAheadLifetimes, AnOuterListingClosedBeforeTheInnerOne) {
  const std::size_t threads = Threads();
  auto k = MakeLinuxKernel({root_}, 8);
  ASSERT_EQ(k->ChDir("\\"), NO_ERROR);
  const std::size_t fds = OpenFds();
  for (int round = 0; round < 8; ++round) {
    FILEFINDBUF fb;
    USHORT c = 1;
    HDIR outer = HDIR_CREATE;
    USHORT rc = k->FindFirst("*.*", &outer, FILE_DIRECTORY, &fb, sizeof fb, &c);
    for (int skip = 0; (rc = NextDirectory(*k, outer, fb, rc)) == NO_ERROR && skip < round; ++skip)
      rc = k->FindNext(outer, &fb, sizeof fb, &c);
    ASSERT_EQ(rc, NO_ERROR) << round;
    ASSERT_EQ(k->ChDir(fb.achName), NO_ERROR);
    HDIR inner = HDIR_CREATE;
    ASSERT_EQ(k->FindFirst("*.*", &inner, FILE_DIRECTORY, &fb, sizeof fb, &c), NO_ERROR);
    EXPECT_EQ(k->FindClose(outer), NO_ERROR);
    int entered = 0;
    for (rc = NO_ERROR; (rc = NextDirectory(*k, inner, fb, rc)) == NO_ERROR;
         rc = k->FindNext(inner, &fb, sizeof fb, &c)) {
      EXPECT_EQ(dostest::EnterAndList(*k, fb.achName), NO_ERROR) << fb.achName;
      ++entered;
    }
    EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
    EXPECT_EQ(entered, 30) << round;
    EXPECT_EQ(k->FindClose(inner), NO_ERROR);
    ASSERT_EQ(k->ChDir(".."), NO_ERROR);
  }
  EXPECT_EQ(ThreadsBackTo(threads), threads) << "a helper outlived the listings";
  EXPECT_EQ(OpenFds(), fds) << "a descriptor outlived the listings";
}

// A kernel destroyed in the middle of a walk, listings open at some depth and perhaps a
// directory just handed out, takes its helpers and every descriptor with it.
TEST_P(DosAheadLifetimes, AKernelDestroyedWithListingsOpenLeavesNothing) {
  const std::size_t threads = Threads(), fds = OpenFds();
  struct Case {
    int depth;     // listings left open
    bool pending;  // the last one's directory handed out and not entered
  };
  for (Case t : {Case{1, false}, Case{1, true}, Case{2, true}, Case{3, false}, Case{3, true}}) {
    {
      auto k = MakeLinuxKernel({root_}, 8);
      ASSERT_EQ(k->ChDir("\\"), NO_ERROR);
      for (int d = 0; d < t.depth; ++d) {
        FILEFINDBUF fb;
        USHORT c = 1;
        HDIR h = HDIR_CREATE;
        USHORT rc = k->FindFirst("*.*", &h, FILE_DIRECTORY, &fb, sizeof fb, &c);
        ASSERT_EQ(NextDirectory(*k, h, fb, rc), NO_ERROR) << d;
        if (d + 1 < t.depth || !t.pending) {
          ASSERT_EQ(k->ChDir(fb.achName), NO_ERROR);
        }
      }
      // Until the helpers have read below, with more still to read: they are busy as it goes.
      for (int k2 = 0; k2 < 1000 && k->MostHeldAhead().listings == 0; ++k2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_GT(k->MostHeldAhead().listings, 0u) << t.depth << " " << t.pending;
    }
    EXPECT_EQ(ThreadsBackTo(threads), threads) << t.depth << " " << t.pending;
    EXPECT_EQ(OpenFds(), fds) << t.depth << " " << t.pending;
  }
}

// With room for a few listings only, what the walk needs first is read first: a directory's
// subdirectories before its next sibling.
TEST_P(DosAhead, WhatTheWalkNeedsFirstIsReadFirst) {
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    names.push_back("a" + std::to_string(i));
    Dir(names.back());
    for (int j = 0; j < 10; ++j) Dir(names.back() + "/b" + std::to_string(j));
  }
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    namespace d = os2::dos::detail;
    struct rlimit rl;
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = 64;  // a window of a few listings
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return "SKIP: no descriptor limit of 64";
    d::ReadAhead ahead(1);
    d::Fd root(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    d::Identity id;
    if (d::IdentifyFd(root.get(), id) != 0) return "the root cannot be identified";
    std::vector<d::ReadAhead::Sub> subs;
    for (auto& n : names) subs.push_back({n.c_str(), nullptr});
    d::ReadAhead::Lease top = ahead.Begin(root.get(), id, subs, nullptr);
    if (!top) return "nothing is read ahead under a limit of 64";
    // Until the helper has filled the window and stopped.
    std::size_t held = 0;
    for (int k = 0; k < 500; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::size_t now = ahead.MostHeld().listings;
      if (now >= 2 && now == held) break;
      held = now;
    }
    if (held < 2) return "the window never filled: " + std::to_string(held);
    bool stopped = false;
    auto goOn = [] { return true; };
    std::unique_ptr<d::Listing> first = ahead.Take(*top.get(), 0, "a0", goOn, stopped);
    if (!first) return "the first subdirectory was not read ahead";
    d::ReadAhead::Lease below = ahead.Adopt(*first);
    if (!below) return "nothing was read ahead below the first subdirectory";
    // Its subdirectories numbered in the order its listing names them.
    const char* firstBelow = first->names.At(0).name;
    std::unique_ptr<d::Listing> deeper = ahead.Take(*below.get(), 0, firstBelow, goOn, stopped);
    if (!deeper) return "a later sibling was read before the first one's subdirectory";
    return "";
  }));
}

// Until the read ahead's helpers are all asleep and what it holds stays put: they have filled
// the window, or read everything there was.
template <class Ahead>
os2::dos::detail::ReadAhead::Peak Settled(const Ahead& ahead) {
  os2::dos::detail::ReadAhead::Peak was{~std::size_t{0}, 0, 0};
  int still = 0;
  for (int k = 0; k < 5000 && still < 3; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto now = ahead.HeldNow();
    const bool same = now.listings == was.listings && now.bytes == was.bytes && now.fds == was.fds;
    still = same && ahead.HelpersAwake() == 0 ? still + 1 : 0;
    was = now;
  }
  return ahead.HeldNow();
}

// In a child: a descriptor limit with room for the read ahead's whole window of 256 listings.
// "" or why not.
std::string RoomForTheWholeWindow() {
  struct rlimit rl;
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 8192);
  if (setrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur < 4096)
    return "SKIP: no descriptor limit of 4096";
  return "";
}

// The window filled by the helpers from a first listing, of "big" alone, and reads told to be
// quick, as on an idle machine, so that the walk would begin one itself; then a second listing,
// of sub alone, begun once the helpers have stopped, and left to them asleep. "" or why not.
std::string FillTheWindowThenBegin(os2::dos::detail::ReadAhead& ahead, int root,
                                   const os2::dos::detail::Identity& id, const char* sub,
                                   std::shared_ptr<const os2::dos::detail::MountParents> mounts,
                                   os2::dos::detail::ReadAhead::Lease& first,
                                   os2::dos::detail::ReadAhead::Lease& second) {
  first = ahead.Begin(root, id, {{"big", nullptr}}, mounts);
  if (!first) return "nothing is read ahead";
  if (Settled(ahead).listings != 256) return "the window did not fill";
  for (int k = 0; k < 200; ++k) ahead.NoteRead(0, 1000);
  second = ahead.Begin(root, id, {{sub, nullptr}}, std::move(mounts));
  if (!second) return "no second listing";
  Settled(ahead);
  return "";
}

// The walk at slot i of a lease, named name, going on however long it waits.
std::unique_ptr<os2::dos::detail::Listing> TakeGoingOn(
    os2::dos::detail::ReadAhead& ahead, const os2::dos::detail::ReadAhead::Lease& lease,
    std::size_t i, const char* name) {
  bool stopped = false;
  return ahead.Take(
      *lease.get(), i, name, [] { return true; }, stopped);
}

// What the walk took given back, both listings ended and the read ahead stopped: "" or what was
// left held.
std::string GiveBackAndStop(
    os2::dos::detail::ReadAhead& ahead,
    std::initializer_list<std::unique_ptr<os2::dos::detail::Listing>*> taken,
    os2::dos::detail::ReadAhead::Lease& first, os2::dos::detail::ReadAhead::Lease& second) {
  for (std::unique_ptr<os2::dos::detail::Listing>* l : taken) {
    if (!*l) continue;
    ahead.Retire(std::move((*l)->fd));
    ahead.Retire(std::move(*l));
  }
  ahead.End(std::move(second));
  ahead.End(std::move(first));
  ahead.Stop();
  os2::dos::detail::ReadAhead::Peak left = ahead.HeldNow();
  return left.listings || left.bytes || left.fds ? "something was left held\n" : "";
}

// The read ahead's own books: at most its window of listings while helpers fill it, every
// descriptor within its budget, and nothing held once each listing has been taken, skipped,
// failed or ended, whichever way each went.
TEST_P(DosAhead, TheBooksBalanceAfterEveryKindOfHandOver) {
  // Every third a leaf, whose descriptor the walk takes back from the budget; the others share
  // theirs with the queue of their own subdirectories.
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) {
    names.push_back("s" + std::to_string(i));
    Dir(names.back());
    if (i % 3) {
      Dir(names.back() + "/x");
      Dir(names.back() + "/y");
    }
    File(names.back() + "/f", 10);
  }
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    namespace d = os2::dos::detail;
    if (std::string r = RoomForTheWholeWindow(); !r.empty()) return r;
    // Not shared: stopping it waits for every helper, so its books are final.
    auto ahead = std::make_unique<d::ReadAhead>(4);
    d::Fd root(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    d::Identity id;
    if (d::IdentifyFd(root.get(), id) != 0) return "the root cannot be identified";
    std::vector<d::ReadAhead::Sub> subs;
    for (auto& n : names) subs.push_back({n.c_str(), nullptr});
    // Some are gone before a helper comes to them: a read that fails.
    for (int i = 300; i < 310; ++i) {
      for (const char* sub : {"/x", "/y", "/f"}) {
        std::string p = P(names[i] + sub);
        (void)(sub[1] == 'f' ? unlink(p.c_str()) : rmdir(p.c_str()));
      }
      rmdir(P(names[i]).c_str());
    }
    std::string fail;
    {
      d::ReadAhead::Lease top = ahead->Begin(root.get(), id, subs, nullptr);
      if (!top) return "nothing is read ahead";
      d::ReadAhead::Peak full = Settled(*ahead);
      d::ReadAhead::Peak most = ahead->MostHeld();
      if (most.listings != 256)
        fail += "a full window held " + std::to_string(most.listings) + " listings, not 256\n";
      if (full.listings != 256)
        fail += "the window settled at " + std::to_string(full.listings) + "\n";
      if (most.fds > ahead->FdBudget())
        fail += "descriptors held " + std::to_string(most.fds) + " over a budget of " +
                std::to_string(ahead->FdBudget()) + "\n";
      bool stopped = false;
      auto goOn = [] { return true; };
      // Every fourth one still being read the walk would as soon read itself: given up under way.
      const std::function<bool()> itself = [] { return true; };
      // Taken one by one, some skipped, one adopted and then ended with its queue half read.
      for (std::size_t i = 0; i < names.size(); i += (i % 7 == 3 ? 3 : 1)) {
        std::unique_ptr<d::Listing> got = ahead->Take(*top.get(), i, names[i].c_str(), goOn,
                                                      stopped, i % 4 == 1 ? &itself : nullptr);
        if (!got) continue;
        if (i == 5) {
          d::ReadAhead::Lease below = ahead->Adopt(*got);
          if (below) {
            std::unique_ptr<d::Listing> x = ahead->Take(*below.get(), 0, "x", goOn, stopped);
            if (x) {
              ahead->Retire(std::move(x->fd));
              ahead->Retire(std::move(x));
            }
            ahead->End(std::move(below));
          }
        }
        ahead->Retire(std::move(got->fd));
        ahead->Retire(std::move(got));
        if (i == 350) break;  // the rest ended unread with the queue
      }
      ahead->End(std::move(top));
    }
    ahead->Stop();
    d::ReadAhead::Peak left = ahead->HeldNow();
    if (left.listings || left.bytes || left.fds)
      fail += "left held: " + std::to_string(left.listings) + " listings, " +
              std::to_string(left.bytes) + " bytes, " + std::to_string(left.fds) + " descriptors\n";
    if (ahead->MostHeld().fds > ahead->FdBudget()) fail += "descriptors held over the budget\n";
    if (ahead->MostHeld().listings > 256)
      fail += "the window held " + std::to_string(ahead->MostHeld().listings) + " listings\n";
    return fail;
  }));
}

// A read the walk begins itself, for a listing no helper has come to, keeps to the window too:
// with the window full the walk reads that one on its own, outside the books.
TEST_P(DosAhead, TheWalkBeginsNoReadPastAFullWindow) {
  Dir("big");
  for (int i = 0; i < 300; ++i) Dir("big/c" + std::to_string(i));
  Dir("z");
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    namespace d = os2::dos::detail;
    if (std::string r = RoomForTheWholeWindow(); !r.empty()) return r;
    // Not shared: stopping it waits for every helper, so its books are final.
    auto ahead = std::make_unique<d::ReadAhead>(2);
    d::Fd root(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    d::Identity id;
    if (d::IdentifyFd(root.get(), id) != 0) return "the root cannot be identified";
    std::string fail;
    {
      // The second listing's one subdirectory is not read yet.
      d::ReadAhead::Lease first, second;
      if (std::string r =
              FillTheWindowThenBegin(*ahead, root.get(), id, "z", nullptr, first, second);
          !r.empty())
        return r;
      std::unique_ptr<d::Listing> got = TakeGoingOn(*ahead, second, 0, "z");
      if (got) fail += "a listing was read past the full window\n";
      if (ahead->MostHeld().listings > 256)
        fail += "the window held " + std::to_string(ahead->MostHeld().listings) + " listings\n";
      fail += GiveBackAndStop(*ahead, {&got}, first, second);
    }
    return fail;
  }));
}

// A read the walk would begin itself, where a look by name may cross a mount point: the
// directory holds one, or the directory it is named in does. The walk leaves it to be read its
// own way, which asks a watcher while it waits; begun here, a look into a share that hangs held
// the walk where no watcher was asked.
TEST_P(DosAhead, TheWalkBeginsNoReadBesideAMountPoint) {
  Dir("big");
  for (int i = 0; i < 300; ++i) Dir("big/c" + std::to_string(i));
  Dir("m");
  Dir("m/x");
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    namespace d = os2::dos::detail;
    if (std::string r = RoomForTheWholeWindow(); !r.empty()) return r;
    d::Fd root(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    d::Fd m(open(P("m").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    d::Identity rootId, mId;
    if (d::IdentifyFd(root.get(), rootId) != 0 || d::IdentifyFd(m.get(), mId) != 0)
      return "the directories cannot be identified";
    struct Case {
      const char* where;
      d::Identity holder;
    };
    std::string fail;
    for (const Case& c : {Case{"in it", mId}, Case{"beside it", rootId}}) {
      auto mounts = std::make_shared<d::MountParents>();
      mounts->dirs.push_back(c.holder);
      // Not shared: stopping it waits for every helper, so its books are final.
      auto ahead = std::make_unique<d::ReadAhead>(2);
      {
        // Once one listing is taken there is room for the walk to begin "m", the helpers asleep.
        d::ReadAhead::Lease first, second;
        if (std::string r =
                FillTheWindowThenBegin(*ahead, root.get(), rootId, "m", mounts, first, second);
            !r.empty())
          return r;
        std::unique_ptr<d::Listing> taken = TakeGoingOn(*ahead, first, 0, "big");
        if (!taken) return "the full window's listing was not taken";
        std::unique_ptr<d::Listing> got = TakeGoingOn(*ahead, second, 0, "m");
        if (got)
          fail += std::string("the walk read a directory with a mount point ") + c.where + "\n";
        fail += GiveBackAndStop(*ahead, {&taken, &got}, first, second);
      }
    }
    return fail;
  }));
}

// A read still under way when its listing ends is let go by its helper, and its place in the
// window with it; and under a low limit no descriptor is held past the budget, however many the
// walk hands over to be closed.
TEST_P(DosAhead, AReadEndedUnderWayAndAFloodOfClosesKeepTheBooks) {
  Dir("big");
  for (int i = 0; i < 20000; ++i) {
    int f = open(P("big/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(f, 0) << i;
    close(f);
  }
  for (int i = 0; i < 40; ++i) Dir("d" + std::to_string(i));
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    namespace d = os2::dos::detail;
    struct rlimit rl;
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = 64;
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return "SKIP: no descriptor limit of 64";
    // Not shared: stopping it waits for every helper, so its books are final.
    auto ahead = std::make_unique<d::ReadAhead>(2);
    d::Fd root(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    d::Identity id;
    if (d::IdentifyFd(root.get(), id) != 0) return "the root cannot be identified";
    std::vector<std::string> names = {"big"};
    for (int i = 0; i < 40; ++i) names.push_back("d" + std::to_string(i));
    std::vector<d::ReadAhead::Sub> subs;
    for (auto& n : names) subs.push_back({n.c_str(), nullptr});
    std::string fail;
    {
      d::ReadAhead::Lease top = ahead->Begin(root.get(), id, subs, nullptr);
      if (!top) return "nothing is read ahead under a limit of 64";
      // The moment a helper has begun the big one, its listing ends.
      for (long k = 0; k < 200000000 && ahead->HeldNow().listings == 0; ++k) d::CpuRelax();
      ahead->End(std::move(top));
      top = ahead->Begin(root.get(), id, subs, nullptr);
      // Closes handed over faster than the helpers get to them.
      for (int k = 0; k < 200; ++k) ahead->Retire(d::Fd(open(root_.c_str(), O_RDONLY | O_CLOEXEC)));
      if (ahead->MostHeld().fds > ahead->FdBudget())
        fail += "descriptors held " + std::to_string(ahead->MostHeld().fds) + " over a budget of " +
                std::to_string(ahead->FdBudget()) + "\n";
    }
    ahead->Stop();
    d::ReadAhead::Peak left = ahead->HeldNow();
    if (left.listings || left.bytes || left.fds)
      fail += "left held: " + std::to_string(left.listings) + " listings, " +
              std::to_string(left.bytes) + " bytes, " + std::to_string(left.fds) + " descriptors\n";
    return fail;
  }));
}

// A listing the walk begins on its own (nothing was read ahead for it) lies below every one
// begun before: once the window has room again, its subdirectories are read first.
TEST_P(DosAhead, TheLaterOfTwoQueueRootsIsReadFirst) {
  for (int i = 0; i < 30; ++i) Dir("a" + std::to_string(i));
  Dir("z");
  for (int i = 0; i < 10; ++i) Dir("z/b" + std::to_string(i));
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    namespace d = os2::dos::detail;
    struct rlimit rl;
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = 64;  // a window of a few listings
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return "SKIP: no descriptor limit of 64";
    // Not shared: stopping it waits for every helper, so its books are final.
    auto ahead = std::make_unique<d::ReadAhead>(1);
    auto begin = [&](const std::string& dir, const std::vector<std::string>& names,
                     d::Fd& fd) -> d::ReadAhead::Lease {
      fd.reset(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      d::Identity id;
      if (d::IdentifyFd(fd.get(), id) != 0) return {};
      std::vector<d::ReadAhead::Sub> subs;
      for (auto& n : names) subs.push_back({n.c_str(), nullptr});
      return ahead->Begin(fd.get(), id, subs, nullptr);
    };
    std::vector<std::string> as, bs;
    for (int i = 0; i < 30; ++i) as.push_back("a" + std::to_string(i));
    for (int i = 0; i < 10; ++i) bs.push_back("b" + std::to_string(i));
    d::Fd rootFd, zFd;
    d::ReadAhead::Lease first = begin(root_, as, rootFd);
    if (!first) return "nothing is read ahead under a limit of 64";
    const std::size_t window = Settled(*ahead).listings;
    if (window < 4 || window >= as.size()) return "no full window: " + std::to_string(window);
    d::ReadAhead::Lease later = begin(root_ + "/z", bs, zFd);
    if (!later) return "the later root is not read ahead";
    // Half the window taken: the helper goes on, with the later root's.
    bool stopped = false;
    for (std::size_t i = 0; i <= window / 2; ++i) {
      auto got = ahead->Take(
          *first.get(), i, as[i].c_str(), [] { return true; }, stopped);
      if (got) {
        ahead->Retire(std::move(got->fd));
        ahead->Retire(std::move(got));
      }
    }
    // Until the helper has read again, the one or the other: a helper woken and not yet running
    // still counts as asleep.
    for (int k = 0; k < 5000 && !later.get()->slots[0].settled.load() &&
                    !first.get()->slots[window].settled.load();
         ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Settled(*ahead);
    std::string fail;
    if (!later.get()->slots[0].settled.load()) fail = "the later root's first was not read";
    ahead->End(std::move(later));
    ahead->End(std::move(first));
    return fail;
  }));
}

// A listing taken while the queue of its own subdirectories still reads through its descriptor
// leaves that queue one to read with: what lies below is still read ahead.
TEST_P(DosAhead, ATakenListingLeavesItsQueueADescriptor) {
  Dir("s0");
  for (int i = 0; i < 30; ++i) Dir("s0/x" + std::to_string(i));
  for (int i = 1; i <= 10; ++i) Dir("s" + std::to_string(i));
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    namespace d = os2::dos::detail;
    struct rlimit rl;
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = 64;  // a window that s0's subdirectories overflow
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return "SKIP: no descriptor limit of 64";
    // Not shared: stopping it waits for every helper, so its books are final.
    auto ahead = std::make_unique<d::ReadAhead>(1);
    d::Fd root(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    d::Identity id;
    if (d::IdentifyFd(root.get(), id) != 0) return "the root cannot be identified";
    std::vector<std::string> names;
    for (int i = 0; i <= 10; ++i) names.push_back("s" + std::to_string(i));
    std::vector<d::ReadAhead::Sub> subs;
    for (auto& n : names) subs.push_back({n.c_str(), nullptr});
    d::ReadAhead::Lease top = ahead->Begin(root.get(), id, subs, nullptr);
    if (!top) return "nothing is read ahead under a limit of 64";
    Settled(*ahead);
    bool stopped = false;
    auto goOn = [] { return true; };
    std::unique_ptr<d::Listing> s0 = ahead->Take(*top.get(), 0, "s0", goOn, stopped);
    if (!s0) return "s0 was not read ahead";
    d::ReadAhead::Lease below = ahead->Adopt(*s0);
    if (!below) return "nothing was queued below s0";
    if (!s0->fd) return "the walk got no descriptor for s0";
    std::string fail;
    // Its subdirectories in the order its listing names them, the later ones read only once
    // the window has room again, through the queue's descriptor.
    const std::string& queued = below.get()->names;
    std::size_t read = 0, at = 0;
    for (std::size_t i = 0; i < below.get()->slots.size(); ++i) {
      const char* name = queued.data() + at;
      at += std::strlen(name) + 1;
      // The helper goes on once half the window is free: the walk takes only what it read.
      if (!below.get()->slots[i].settled.load()) Settled(*ahead);
      // Closed here, not handed over, so that no close waits in the budget.
      read += ahead->Take(*below.get(), i, name, goOn, stopped) != nullptr;
    }
    if (read != 30) fail = "of s0's 30 subdirectories " + std::to_string(read) + " were read ahead";
    ahead->End(std::move(below));
    ahead->End(std::move(top));
    return fail;
  }));
}

// However many names a directory has, it is read ahead whole, each entry looked at.
TEST_P(DosAhead, ADirectoryOfSeventyThousandNamesIsReadAheadWhole) {
  constexpr int kNames = 70000;  // more than 65,536
  Dir("big");
  for (int i = 0; i < kNames; ++i) {
    int f = open(P("big/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(f, 0) << i;
    close(f);
  }
  File("big/sized", 5000);
  namespace d = os2::dos::detail;
  d::ReadAhead ahead(2);
  d::Fd root(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  d::Identity id;
  ASSERT_EQ(d::IdentifyFd(root.get(), id), 0);
  d::ReadAhead::Lease top = ahead.Begin(root.get(), id, {{"big", nullptr}}, nullptr);
  ASSERT_TRUE(top);
  // Once a helper has begun it.
  for (int k = 0; k < 500 && ahead.MostHeld().listings == 0; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  bool stopped = false;
  std::unique_ptr<d::Listing> big = ahead.Take(
      *top.get(), 0, "big", [] { return true; }, stopped);
  ASSERT_TRUE(big) << "not read ahead";
  ASSERT_EQ(big->names.Count(), kNames + 1u);
  ASSERT_EQ(big->stats.size(), kNames + 1u);
  std::size_t k = 0, looked = 0;
  for (const d::NameRecord& r : big->names) {
    const d::EntryStat& st = big->stats[k++];
    looked += st.err == 0 && S_ISREG(st.mode);
    if (std::string(r.name) == "sized") {
      EXPECT_EQ(st.size, 5000u);
    }
  }
  EXPECT_EQ(looked, kNames + 1u);
}

// Under low descriptor limits, and with every processor busy so that the helpers fall behind
// the walk, a scan holds no more than the limit allows: it succeeds and meets what it should.
TEST_P(DosAhead, LowDescriptorLimitsWithTheProcessorsBusy) {
  ManyDirectoriesAndABigOne(300);
  const std::string expected = Expected(root_);
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
      busy.emplace_back([&] {
        while (!stop.load(std::memory_order_relaxed)) os2::dos::detail::CpuRelax();
      });
    std::string fail;
    struct rlimit rl;
    getrlimit(RLIMIT_NOFILE, &rl);
    // A sanitizer's runtime opens descriptors of its own (a pipe to test memory it looks at).
    const rlim_t own = kSanitized ? 8 : 0;
    for (rlim_t limit : {1024, 64, 24, 16}) {
      rl.rlim_cur = limit + own;
      if (setrlimit(RLIMIT_NOFILE, &rl) != 0) {
        fail = "SKIP: no descriptor limit of " + std::to_string(limit);
        break;
      }
      for (unsigned threads : {0u, 16u}) {
        auto k = MakeLinuxKernel({root_}, threads);
        Walked w = WalkDrive(*k);
        std::string at = "at a limit of " + std::to_string(limit) + " with " +
                         std::to_string(threads) + " threads: ";
        if (w.rc != NO_ERROR) {
          fail += at + "the scan failed with " + std::to_string(w.rc) + "\n";
        } else if (Met(w) != expected) {
          fail += at + "the scan met another tree\n";
        }
      }
    }
    stop = true;
    for (auto& t : busy) t.join();
    return fail;
  }));
}

// The process's address space now, in bytes.
std::size_t AddressSpace() {
  std::size_t pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Under an address-space limit a scan with helpers succeeds, or fails for want of memory; it
// never ends the process, whichever thread runs short.
TEST_P(DosAhead, AnAddressSpaceLimitIsAFailureNotACrash) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's own reservations fit under no such limit";
  ManyDirectoriesAndABigOne(200);
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    std::string fail;
    struct rlimit was;
    getrlimit(RLIMIT_AS, &was);
    int scanned = 0;
    for (std::size_t mb : {1, 4, 8, 16, 24, 40, 64, 128, 256}) {
      for (int round = 0; round < 3; ++round) {
        struct rlimit rl = was;
        rl.rlim_cur = AddressSpace() + (mb << 20);
        if (setrlimit(RLIMIT_AS, &rl) != 0) return "SKIP: no address-space limit";
        try {
          auto k = MakeLinuxKernel({root_}, 16);
          Walked w = WalkDrive(*k);
          if (w.rc == NO_ERROR) {
            ++scanned;
          } else if (w.rc != ERROR_NOT_ENOUGH_MEMORY) {
            fail += std::to_string(mb) + " MB more: the scan failed with " + std::to_string(w.rc);
          }
        } catch (const std::bad_alloc&) {
          // The walk's own bookkeeping here ran short, not the kernel's.
        }
        setrlimit(RLIMIT_AS, &was);
      }
    }
    if (scanned == 0) fail += "no scan succeeded even with 256 MB more";
    return fail;
  }));
}

}  // namespace

namespace {

INSTANTIATE_TEST_SUITE_P(FileSystems, DosAheadLifetimes, ::testing::Values("/tmp", "/dev/shm"),
                         [](const auto& info) {
                           return std::string(info.param) == "/tmp" ? "Disk" : "Memory";
                         });

INSTANTIATE_TEST_SUITE_P(FileSystems, DosAhead, ::testing::Values("/tmp", "/dev/shm"),
                         [](const auto& info) {
                           return std::string(info.param) == "/tmp" ? "Disk" : "Memory";
                         });

}  // namespace
