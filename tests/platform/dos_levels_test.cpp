// The way back up: the first levels keep their directory open, deeper ones are reopened, so a
// walk down and back holds a bounded number of descriptors and comes back exactly.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dos_fixture.h"
#include "os2/api/os2.h"
#include "os2/doscalls/kernel.h"
#include "os2/platform.h"

namespace {

int OpenDescriptors() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

// The names the current directory lists, "." and ".." left out.
std::string Listing() {
  std::string names;
  FILEFINDBUF ffb;
  HDIR hdir = HDIR_CREATE;
  USHORT c = 1;
  USHORT rc = DosFindFirst("*.*", &hdir, FILE_DIRECTORY, &ffb, sizeof ffb, &c, 0);
  while (rc == NO_ERROR) {
    if (ffb.achName[0] != '.') names += std::string(ffb.achName) + " ";
    c = 1;
    rc = DosFindNext(hdir, &ffb, sizeof ffb, &c);
  }
  DosFindClose(hdir);
  return names;
}

class DosLevels : public dostest::DosTree {
 protected:
  void TearDown() override {
    os2::Platform::Get().Reset();
    DosTree::TearDown();
  }
};

TEST_F(DosLevels, DownFortyLevelsAndBackHoldsFewDescriptors) {
  std::string rel;
  for (int i = 0; i < 40; ++i) {
    rel += (i ? "/d" : "d") + std::to_string(i);
    Dir(rel);
    Dir(rel + "/side" + std::to_string(i));
  }
  // An eighth of the descriptor limit is kept open at most: 25 levels here.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  low.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  os2::Platform& p = os2::Platform::Get();
  p.Reset();
  p.SetKernel(Drive());
  DosSelectDisk(3);
  ASSERT_EQ(DosChDir("\\", 0), NO_ERROR);
  const int before = OpenDescriptors();
  int most = before;
  for (int i = 0; i < 40; ++i) {
    // Entered just after its listing, as a scan does.
    ASSERT_NE(Listing().find("d" + std::to_string(i) + " "), std::string::npos);
    ASSERT_EQ(DosChDir(("d" + std::to_string(i)).c_str(), 0), NO_ERROR) << i;
    most = std::max(most, OpenDescriptors());
  }
  EXPECT_LE(most - before, 27);
  for (int i = 39; i >= 0; --i) {
    // Each level lists what it held, whether its descriptor was kept or reopened.
    std::string names = Listing();
    std::string expected = "side" + std::to_string(i) + " ";
    if (i < 39) expected += "d" + std::to_string(i + 1) + " ";
    EXPECT_NE(names.find("side" + std::to_string(i) + " "), std::string::npos) << i;
    EXPECT_EQ(names.size(), expected.size()) << i;
    if (i < 39) {
      EXPECT_NE(names.find("d" + std::to_string(i + 1) + " "), std::string::npos) << i;
    }
    ASSERT_EQ(DosChDir("..", 0), NO_ERROR) << i;
  }
  EXPECT_NE(Listing().find("d0 "), std::string::npos);
  EXPECT_EQ(DosChDir("..", 0), ERROR_PATH_NOT_FOUND);  // never above the drive's root
  p.Reset();
  EXPECT_EQ(OpenDescriptors(), before - 1);
  setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
