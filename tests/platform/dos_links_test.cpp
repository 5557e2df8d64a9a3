// Files of several links count once in a scan of a drive, as du counts them: the first link a
// scan meets carries the allocation, the others none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "dos_fixture.h"

namespace {

using namespace dostest;

class DosLinks : public DosTree {
 protected:
  void Link(const std::string& from, const std::string& to) {
    ASSERT_EQ(link(P(from).c_str(), P(to).c_str()), 0) << to;
  }
  ULONGLONG Allocated(const std::string& rel) {
    struct stat st;
    EXPECT_EQ(lstat(P(rel).c_str(), &st), 0) << rel;
    return static_cast<ULONGLONG>(st.st_blocks) * 512;
  }
  // Each group's links: the first met has the whole allocation and length, the others none,
  // as du counts them with and without --apparent-size.
  void ExpectCountedOnce(const Walked& w, const std::vector<std::set<std::string>>& groups,
                         ULONGLONG length) {
    for (const auto& group : groups) {
      ULONGLONG alloc = Allocated(*group.begin());
      ASSERT_GT(alloc, 0u);
      std::vector<ULONGLONG> met;
      for (const auto& [path, e] : w.files) {
        std::string rel = path.substr(1);
        for (auto& ch : rel)
          if (ch == '\\') ch = '/';
        if (!group.count(rel)) continue;
        met.push_back(e.cbAlloc);
        EXPECT_EQ(e.cbFile, met.size() == 1 ? length : 0) << path;
      }
      ASSERT_EQ(met.size(), group.size()) << *group.begin();
      EXPECT_EQ(met[0], alloc) << *group.begin();
      for (std::size_t i = 1; i < met.size(); ++i) EXPECT_EQ(met[i], 0u) << *group.begin();
    }
  }
};

TEST_F(DosLinks, AFileOfSeveralLinksCountsAtTheFirstLinkOfEachScan) {
  File("a", 20000);
  Link("a", "b");  // the same directory
  Dir("x");
  Dir("y");
  Dir("y/z");
  File("x/c", 20000);
  Link("x/c", "y/z/c2");  // other directories
  Link("x/c", "c3");
  File("single", 20000);
  const std::vector<std::set<std::string>> groups = {{"a", "b"}, {"x/c", "y/z/c2", "c3"}};
  auto k = Drive();
  Walked first = WalkDrive(*k);
  ASSERT_EQ(first.rc, NO_ERROR);
  ASSERT_TRUE(first.lost.empty());
  ExpectCountedOnce(first, groups, 20000);
  // A second scan begins at the root's listing, and counts every file again.
  Walked second = WalkDrive(*k);
  ASSERT_EQ(second.rc, NO_ERROR);
  ExpectCountedOnce(second, groups, 20000);
  for (const auto& [path, e] : second.files)
    if (path == "\\single") {
      EXPECT_EQ(e.cbAlloc, Allocated("single"));
    }

  // Listing a subdirectory again within a scan is no new scan.
  ASSERT_EQ(k->ChDir("\\x"), NO_ERROR);
  Listing l;
  ASSERT_EQ(List(*k, 0x12, l), ERROR_NO_MORE_FILES);
  for (const auto& [name, e] : l)
    if (name == "c") {
      EXPECT_EQ(e.cbAlloc, 0u);
    }
}

TEST_F(DosLinks, AListingOfEachLinkGivesEveryFileItsAllocationAndLinksAndLeavesTheScanAlone) {
  File("a", 20000);
  Link("a", "b");
  Dir("x");
  Link("a", "x/c");
  File("x/single", 20000);
  auto k = Drive();
  Walked w = WalkDrive(*k);
  ASSERT_EQ(w.rc, NO_ERROR);
  const ULONGLONG alloc = Allocated("a");
  ASSERT_GT(alloc, 0u);

  // After the scan, in x and at the root: every link whole, with its count.
  for (const char* dir : {"\\x", "\\"}) {
    ASSERT_EQ(k->ChDir(dir), NO_ERROR);
    Listing l;
    ASSERT_EQ(List(*k, FILE_HIDDEN | FILE_EACHLINK, l), ERROR_NO_MORE_FILES);
    for (const auto& [name, e] : l) {
      EXPECT_EQ(e.cbAlloc, name == "single" ? Allocated("x/single") : alloc) << dir << name;
      EXPECT_EQ(e.cLinks, name == "single" ? 1u : 3u) << dir << name;
      EXPECT_FALSE(e.attr & FILE_DIRECTORY) << "no directory without FILE_DIRECTORY: " << name;
    }
    EXPECT_EQ(l.size(), 2u) << dir;
  }
  // The root's listing of each link began no new count: c is still met counted.
  ASSERT_EQ(k->ChDir("\\x"), NO_ERROR);
  Listing l;
  ASSERT_EQ(List(*k, FILE_HIDDEN, l), ERROR_NO_MORE_FILES);
  for (const auto& [name, e] : l)
    if (name == "c") {
      EXPECT_EQ(e.cbAlloc, 0u);
      EXPECT_EQ(e.cLinks, 3u);
    }
}

TEST_F(DosLinks, EachDriveCountsItsOwnLinks) {
  // Two named directories of one file system, each a drive: a file linked into both counts in
  // each, however their scans interleave.
  Dir("one");
  Dir("two");
  File("one/f", 20000);
  Link("one/f", "two/f");
  Link("one/f", "two/g");
  auto k = MakeLinuxKernel({P("one"), P("two")});
  for (USHORT drive : {3, 4, 3}) {
    ASSERT_EQ(k->SelectDisk(drive), NO_ERROR);
    Walked w = WalkDrive(*k);
    ASSERT_EQ(w.rc, NO_ERROR);
    ULONGLONG total = 0;
    for (const auto& [path, e] : w.files) total += e.cbAlloc;
    EXPECT_EQ(total, Allocated("one/f")) << "drive " << drive;
  }
}

TEST_F(DosLinks, ARecordTooSmallLosesNoAllocation) {
  File("first", 20000);
  Link("first", "second");
  auto k = Drive();
  FILEFINDBUF fb;
  HDIR h = HDIR_CREATE;
  USHORT c = 1;
  // No room for any name: the entry is kept for the next call, and not yet counted.
  const USHORT tiny = offsetof(FILEFINDBUF, achName) + 1;
  ASSERT_EQ(k->FindFirst("*.*", &h, 0x12, &fb, tiny, &c), ERROR_BUFFER_OVERFLOW);
  ASSERT_EQ(k->FindNext(h, &fb, sizeof fb, &c), NO_ERROR);
  ASSERT_STREQ(fb.achName, ".");  // the root's own
  std::vector<ULONGLONG> alloc;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(k->FindNext(h, &fb, sizeof fb, &c), NO_ERROR);
    alloc.push_back(ULONGLONG{fb.cbFileAlloc});
  }
  EXPECT_EQ(alloc, (std::vector<ULONGLONG>{Allocated("first"), 0}));
  EXPECT_EQ(k->FindNext(h, &fb, sizeof fb, &c), ERROR_NO_MORE_FILES);
  k->FindClose(h);
}

}  // namespace
