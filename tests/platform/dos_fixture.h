// What the tests of the Linux kernel share: a temporary drive removed whatever its depth, whole
// listings, and a child process for what must not touch the test's own.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "os2/doscalls/kernel.h"
#include "tests/support/temp_cleanup.h"

namespace dostest {

using os2::dos::Kernel;
using os2::dos::MakeLinuxKernel;

struct Entry {
  USHORT attr;
  ULONGLONG cbFile, cbAlloc;
  ULONG cLinks = 1;
};
using Listing = std::vector<std::pair<std::string, Entry>>;

// One whole listing of the current directory, as the scan makes it.
inline USHORT List(Kernel& k, USHORT mask, Listing& out) {
  out.clear();
  FILEFINDBUF fb;
  HDIR h = HDIR_CREATE;
  USHORT c = 1;
  USHORT rc = k.FindFirst("*.*", &h, mask, &fb, sizeof fb, &c);
  while (rc == NO_ERROR) {
    out.push_back(
        {std::string(fb.achName, fb.cchName), {fb.attrFile, fb.cbFile, fb.cbFileAlloc, fb.cLinks}});
    c = 1;
    rc = k.FindNext(h, &fb, sizeof fb, &c);
  }
  k.FindClose(h);
  return rc;
}

// What a scan meets in the subdirectory name: the code of entering it, else of listing it (the
// way back up then taken); NO_ERROR when both succeed.
inline USHORT EnterAndList(Kernel& k, const char* name) {
  if (USHORT rc = k.ChDir(name)) return rc;
  Listing l;
  USHORT rc = List(k, FILE_DIRECTORY, l);
  EXPECT_EQ(k.ChDir(".."), NO_ERROR) << "no way back from " << name;
  return rc == ERROR_NO_MORE_FILES ? NO_ERROR : rc;
}

inline std::map<std::string, USHORT> Attrs(Kernel& k, USHORT mask) {
  Listing l;
  EXPECT_EQ(List(k, mask, l), ERROR_NO_MORE_FILES);
  std::map<std::string, USHORT> m;
  for (auto& [n, e] : l) m[n] = e.attr;
  return m;
}

// Removes a tree of any depth: no recursion, no path longer than one name, one descriptor at a
// time. It goes down to a directory without subdirectories, empties it, removes it from its
// parent and starts again from there. Directories the tests locked are opened up on the way.
inline bool RemoveTree(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || unlink(path.c_str()) == 0;
  std::vector<std::string> down;  // names from path to fd
  for (;;) {
    int scan = dup(fd);
    DIR* dir = scan >= 0 ? fdopendir(scan) : nullptr;
    if (!dir) {
      if (scan >= 0) close(scan);
      close(fd);
      return false;
    }
    std::string sub;
    while (dirent* e = readdir(dir)) {
      const char* n = e->d_name;
      if (n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]))) continue;
      bool isDir = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st;
        isDir = fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      if (!isDir) {
        unlinkat(fd, n, 0);
      } else if (sub.empty()) {
        sub = n;
      }
    }
    closedir(dir);
    if (!sub.empty()) {
      fchmodat(fd, sub.c_str(), 0700, 0);
      int next = openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      close(fd);
      if (next < 0) return false;
      fd = next;
      down.push_back(std::move(sub));
      continue;
    }
    if (down.empty()) {
      close(fd);
      return rmdir(path.c_str()) == 0;
    }
    int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    if (up < 0) return false;
    fd = up;
    // Not empty after all (something was added meanwhile): the next round goes down again.
    if (unlinkat(fd, down.back().c_str(), AT_REMOVEDIR) != 0 && errno != ENOTEMPTY &&
        errno != EEXIST) {
      close(fd);
      return false;
    }
    down.pop_back();
  }
}

// depth directories named name, each in the one before, below dir; false if one failed.
inline bool MakeChain(const std::string& dir, int depth, const char* name = "d") {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; fd >= 0 && i < depth; ++i) {
    int next = mkdirat(fd, name, 0755) == 0 ? openat(fd, name, O_RDONLY | O_DIRECTORY) : -1;
    close(fd);
    fd = next;
  }
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Runs f in a child process, for what must not touch this one (identities, limits, mounts).
// Its result: "" passed, "SKIP ..." could not be tried, anything else a failure.
inline std::string InChild(const std::function<std::string()>& f) {
  int p[2];
  if (pipe(p) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    std::string m = f();
    if (write(p[1], m.data(), m.size()) < 0) _exit(3);
    _exit(0);
  }
  close(p[1]);
  std::string m;
  char buf[512];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) m.append(buf, n);
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child died: " + m;
  return m;
}

#define CHILD_RESULT(expr)                            \
  do {                                                \
    std::string r_ = (expr);                          \
    if (r_.rfind("SKIP", 0) == 0) GTEST_SKIP() << r_; \
    EXPECT_EQ(r_, "");                                \
  } while (0)

// In a child: become the unprivileged user nobody (root reads everything); "" when done.
inline std::string BecomeNobody() {
  if (geteuid() != 0) return "";
  if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
      setresuid(65534, 65534, 65534) != 0)
    return "SKIP: cannot become an unprivileged user: " + std::string(strerror(errno));
  return "";
}

// What ends a walk below the root: the watcher's stop and the process running out of memory or
// descriptors. Any other failure costs one directory, which a test then names; the program's own
// rule for the same codes is held to its scan's outcome by scan_live_test.cpp.
inline bool EndsTheWalk(USHORT rc) {
  return rc == ERROR_INTERRUPT || rc == ERROR_NOT_ENOUGH_MEMORY || rc == ERROR_TOO_MANY_OPEN_FILES;
}

struct Walked {
  std::vector<std::pair<std::string, Entry>> files;  // \a\f, in the order met
  std::vector<std::string> dirs;                     // entered and listed
  std::map<std::string, USHORT> lost;                // directory, and the code that lost it
  USHORT rc = NO_ERROR;                              // a failure of the whole walk
};

// A walk of the current drive from its root, as the program's scan makes it but without
// recursion: depth first, each directory entered when its listing hands it out, a directory
// that fails with a code that does not end the walk (EndsTheWalk) passed by. before, if given, runs
// before every kernel call with the current directory (\a\b, "" at the root).
inline Walked WalkDrive(Kernel& k, const std::function<void(const std::string&)>& before = {}) {
  Walked w;
  struct Level {
    HDIR h;
    std::string path;
  };
  std::vector<Level> up;
  std::string cwd;
  auto call = [&]() {
    if (before) before(cwd);
  };
  FILEFINDBUF fb;
  USHORT c = 1;
  call();
  if ((w.rc = k.ChDir("\\")) != NO_ERROR) return w;
  HDIR h = HDIR_CREATE;
  call();
  USHORT rc = k.FindFirst("*.*", &h, FILE_DIRECTORY | FILE_HIDDEN, &fb, sizeof fb, &c);
  if (rc != NO_ERROR && rc != ERROR_NO_MORE_FILES) {
    w.rc = rc;
    return w;
  }
  up.push_back({h, ""});
  while (!up.empty()) {
    if (rc == NO_ERROR) {
      std::string name(fb.achName, fb.cchName);
      std::string path = up.back().path + "\\" + name;
      if (!(fb.attrFile & FILE_DIRECTORY)) {
        w.files.push_back({path, {fb.attrFile, fb.cbFile, fb.cbFileAlloc}});
      } else if (name != "." && name != "..") {
        call();
        USHORT in = k.ChDir(fb.achName);
        if (in == NO_ERROR) {
          cwd = path;
          HDIR sub = HDIR_CREATE;
          call();
          rc = k.FindFirst("*.*", &sub, FILE_DIRECTORY | FILE_HIDDEN, &fb, sizeof fb, &c);
          if (rc == NO_ERROR || rc == ERROR_NO_MORE_FILES) {
            w.dirs.push_back(path);
            up.push_back({sub, path});
            continue;
          }
          in = rc;
          call();
          if ((w.rc = k.ChDir("..")) != NO_ERROR) break;
          cwd = up.back().path;
        }
        if (EndsTheWalk(in)) {
          w.rc = in;
          break;
        }
        w.lost[path] = in;
      }
      c = 1;
      call();
      rc = k.FindNext(up.back().h, &fb, sizeof fb, &c);
      continue;
    }
    if (rc != ERROR_NO_MORE_FILES) {
      if (up.size() == 1 || EndsTheWalk(rc)) {
        w.rc = rc;
        break;
      }
      w.lost[up.back().path] = rc;
    }
    k.FindClose(up.back().h);
    up.pop_back();
    if (up.empty()) break;
    call();
    if ((w.rc = k.ChDir("..")) != NO_ERROR) break;
    cwd = up.back().path;
    c = 1;
    call();
    rc = k.FindNext(up.back().h, &fb, sizeof fb, &c);
  }
  for (auto& l : up) k.FindClose(l.h);
  return w;
}

// A temporary directory holding the drive's root, "drive", and room beside it.
class DosTree : public ::testing::Test {
 protected:
  // Where the temporary directory is made.
  virtual std::string Base() const { return "/tmp"; }
  void SetUp() override {
    std::string tmpl = Base() + "/orbisect-dos-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr) << tmpl;
    top_ = tmpl;
    os2::test::RemoveOnStop(top_);
    chmod(top_.c_str(), 0755);
    root_ = top_ + "/drive";
    ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
  }
  void TearDown() override {
    EXPECT_TRUE(RemoveTree(top_)) << top_;
    os2::test::RemoveOnStop("");
  }
  std::string P(const std::string& rel) const { return root_ + "/" + rel; }
  void Dir(const std::string& rel, mode_t mode = 0755) {
    ASSERT_EQ(mkdir(P(rel).c_str(), mode), 0) << rel;
    chmod(P(rel).c_str(), mode);
  }
  void File(const std::string& rel, std::size_t bytes) {
    int fd = open(P(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << rel;
    std::string data(bytes, 'x');
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(bytes));
    close(fd);
  }
  // threads 1: the walk alone, for cases timed between two of its calls (a helper may have read
  // the directory before them, and is then right to list it as it was).
  std::unique_ptr<Kernel> Drive(unsigned threads = 0) { return MakeLinuxKernel({root_}, threads); }

  // Six directories of five, each of those with a file and four more holding a file: what a
  // churn runs through. Returns the directories made.
  std::vector<std::string> Branches() {
    std::vector<std::string> dirs;
    for (int a = 0; a < 6; ++a) {
      std::string da = "a" + std::to_string(a);
      Dir(da);
      dirs.push_back(da);
      for (int b = 0; b < 5; ++b) {
        std::string db = da + "/b" + std::to_string(b);
        Dir(db);
        File(db + "/f", 100);
        dirs.push_back(db);
        for (int c = 0; c < 4; ++c) {
          Dir(db + "/c" + std::to_string(c));
          File(db + "/c" + std::to_string(c) + "/f", 100);
          dirs.push_back(db + "/c" + std::to_string(c));
        }
      }
    }
    return dirs;
  }
  // One change where a walk stands (cwd, "\a\b"; "" at the root): the directory itself, its
  // parent or any other of live is removed, moved out of the drive (top_/goneN) or given a new
  // subdirectory (newN). made counts the names given; live loses what went.
  void Churn(std::mt19937& rng, const std::string& cwd, std::vector<std::string>& live, int& made) {
    std::string victim = cwd.empty() ? std::string() : cwd.substr(1);
    for (auto& ch : victim)
      if (ch == '\\') ch = '/';
    unsigned which = rng() % 3;
    if (which == 1 && victim.find('/') != std::string::npos)
      victim.resize(victim.rfind('/'));
    else if (which == 2 || victim.empty())
      victim = live[rng() % live.size()];
    switch (rng() % 3) {
      case 0:
        RemoveTree(P(victim));
        break;
      case 1:
        rename(P(victim).c_str(), (top_ + "/gone" + std::to_string(made++)).c_str());
        break;
      default:
        mkdir(P(victim + "/new" + std::to_string(made++)).c_str(), 0755);
        return;
    }
    std::erase_if(
        live, [&](const std::string& d) { return d == victim || d.rfind(victim + "/", 0) == 0; });
  }

  std::string top_, root_;
};

}  // namespace dostest
