// Every drive survey reads the mount table again: what was unmounted is no longer a drive, what
// was mounted is one; it asks each drive for its figures once. A named directory that is gone is
// a drive the survey finds absent.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "dos_fixture.h"
#include "os2/doscalls/linux_kernel.h"

namespace {

using namespace dostest;

class DosSurvey : public DosTree {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    table_ = top_ + "/mountinfo";
    for (const char* m : {"m1", "m2", "m3"}) {
      Dir(m);
      File(std::string(m) + "/in-" + m, 1);
    }
    Dir("m1/sub");
    File("m1/sub/in-sub", 1);
    Dir("m3/sub3");
  }
  // The root file system, then a disk file system at each of the given directories.
  void Table(const std::vector<std::pair<int, std::string>>& mounts) {
    std::ofstream f(table_, std::ios::trunc);
    f << "21 1 0:21 / /proc rw - proc proc rw\n";
    f << "1 0 8:1 / / rw - ext4 /dev/orbisect-test-root rw\n";
    for (const auto& [id, dir] : mounts)
      f << id << " 1 8:" << id << " / " << P(dir) << " rw - ext4 /dev/orbisect-test-" << id
        << " rw\n";
  }
  ULONG Map(Kernel& k) {
    USHORT cur = 0;
    ULONG map = 0;
    EXPECT_EQ(k.QCurDisk(&cur, &map), NO_ERROR);
    return map;
  }
  // The names the root of a drive lists.
  std::set<std::string> RootOf(Kernel& k, USHORT drive) {
    std::set<std::string> n;
    EXPECT_EQ(k.SelectDisk(drive), NO_ERROR);
    for (auto& [name, attr] : Attrs(k, 0x12))
      if (name != ".") n.insert(name);
    return n;
  }
  std::set<std::string> Here(Kernel& k, USHORT drive) {
    EXPECT_EQ(k.SelectDisk(drive), NO_ERROR);
    std::set<std::string> n;
    for (auto& [name, attr] : Attrs(k, 0x12))
      if (name[0] != '.') n.insert(name);
    return n;
  }
  static constexpr ULONG kC = 1u << 2, kD = 1u << 3, kE = 1u << 4, kF = 1u << 5;
  std::string table_;
};

TEST_F(DosSurvey, EverySurveyReadsTheMountTableAgain) {
  Table({{17, "m1"}, {33, "m2"}});
  auto k = MakeLinuxKernel({}, table_);
  ASSERT_EQ(Map(*k), kC | kD | kE);
  FSALLOCATE fa;
  EXPECT_EQ(k->QFSInfo(5, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fa), sizeof fa), NO_ERROR);
  ASSERT_EQ(k->SelectDisk(4), NO_ERROR);
  ASSERT_EQ(k->ChDir("sub"), NO_ERROR);

  // Nothing changed: D: keeps its current directory.
  ASSERT_EQ(Map(*k), kC | kD | kE);
  EXPECT_EQ(Here(*k, 4), (std::set<std::string>{"in-sub"}));

  // m1 unmounted, m3 mounted: D: is m2 now, at its root, and E: is m3.
  Table({{33, "m2"}, {49, "m3"}});
  ASSERT_EQ(Map(*k), kC | kD | kE);
  EXPECT_EQ(Here(*k, 4), (std::set<std::string>{"in-m2"}));
  EXPECT_EQ(RootOf(*k, 5), (std::set<std::string>{"in-m3", "sub3"}));

  // The same directory mounted again is a new drive: its current directory is its root.
  ASSERT_EQ(k->SelectDisk(5), NO_ERROR);
  ASSERT_EQ(k->ChDir("sub3"), NO_ERROR);
  Table({{33, "m2"}, {52, "m3"}, {50, "m1"}});
  ASSERT_EQ(Map(*k), kC | kD | kE | kF);
  EXPECT_EQ(Here(*k, 5), (std::set<std::string>{"in-m3", "sub3"}));
  EXPECT_EQ(RootOf(*k, 6), (std::set<std::string>{"in-m1", "sub"}));

  // All gone but the root file system; an unreadable table leaves that one too.
  Table({});
  EXPECT_EQ(Map(*k), kC);
  EXPECT_EQ(k->QFSInfo(4, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fa), sizeof fa),
            ERROR_INVALID_DRIVE);
  EXPECT_EQ(k->SelectDisk(4), ERROR_INVALID_DRIVE);
  ASSERT_EQ(unlink(table_.c_str()), 0);
  EXPECT_EQ(Map(*k), kC);
  EXPECT_EQ(k->QFSInfo(3, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fa), sizeof fa), NO_ERROR);
}

// A survey asks each drive for its figures once and waits for them all together: the levels
// the survey then reads of a drive start nothing again, so a drive that does not answer costs
// one wait, not one per level; a level read again after it was answered asks afresh.
TEST_F(DosSurvey, ASurveyAsksEachDriveOnce) {
  Table({{17, "m1"}, {33, "m2"}});
  auto k = MakeLinuxKernel({}, table_);
  auto* lk = dynamic_cast<os2::dos::on_linux::LinuxKernel*>(k.get());
  ASSERT_NE(lk, nullptr);
  FSALLOCATE fa;
  FSINFO fi;
  FSROOT fr;
  auto alloc = [&](USHORT d) {
    k->QFSInfo(d, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fa), sizeof fa);
  };
  auto label = [&](USHORT d) {
    k->QFSInfo(d, FSIL_VOLSER, reinterpret_cast<PBYTE>(&fi), sizeof fi);
  };
  auto survey = [&] {
    Map(*k);
    for (USHORT d = 3; d <= 5; ++d) {
      alloc(d);
      label(d);
    }
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    std::size_t started;  // in all, after it
  } steps[] = {
      {"the first survey", survey, 3},
      {"a rescan", survey, 6},
      {"a drive's root and space",
       [&] {
         k->QFSInfo(4, FSIL_ROOT, reinterpret_cast<PBYTE>(&fr), sizeof fr);
         FSSPACE sp;
         k->QFSInfo(4, FSIL_SPACE, reinterpret_cast<PBYTE>(&sp), sizeof sp);
       },
       6},
      {"its figures read again", [&] { alloc(4); }, 7},
      {"then its label", [&] { label(4); }, 7},
      {"a third survey", survey, 10},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(lk->FiguresStarted(), s.started) << s.what;
  }
}

TEST_F(DosSurvey, ANamedDirectoryGoneIsADriveTheSurveyFindsAbsent) {
  auto k = MakeLinuxKernel({P("m1"), P("m2"), P("m3")});
  ASSERT_TRUE(RemoveTree(P("m2")));
  // The map is what was named; the allocation query tells which drives are there.
  EXPECT_EQ(Map(*k), kC | kD | kE);
  FSALLOCATE fa;
  FSINFO fi;
  EXPECT_EQ(k->QFSInfo(3, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fa), sizeof fa), NO_ERROR);
  EXPECT_EQ(k->QFSInfo(4, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fa), sizeof fa),
            ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(k->QFSInfo(4, FSIL_VOLSER, reinterpret_cast<PBYTE>(&fi), sizeof fi),
            ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(k->QFSInfo(5, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fa), sizeof fa), NO_ERROR);
  // Made again, it answers again.
  Dir("m2");
  EXPECT_EQ(k->QFSInfo(4, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fa), sizeof fa), NO_ERROR);
}

}  // namespace
