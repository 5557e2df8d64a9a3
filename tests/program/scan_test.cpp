#include <gtest/gtest.h>

#include "drives/drives.h"
#include "tests/support/session.h"
#include "tree_nodes.h"

namespace {

using os2::dos::MemoryKernel;
using Op = MemoryKernel::Op;

class ScanTest : public testing::Test {
 protected:
  void SetUp() override {
    kernel().AddDrive(3);
    DosSelectDisk(3);
    DosChDir("\\", 0);
    cbUnit = 2048;
    usLastRc = 0;
    cHeld = TreeAllocsHeld();
  }
  void TearDown() override {
    FreeDirTree(pnodeRoot);
    FailTreeAlloc(0);
    EXPECT_EQ(TreeAllocsHeld(), cHeld) << "a node or name was not freed";
  }

  MemoryKernel& kernel() { return session.kernel(); }
  MemoryKernel::Node& root() { return kernel().Root(3); }

  ULONGLONG Scan() {
    pnodeRoot = MakeNode(nullptr, 0);
    return ScanDirectory(pnodeRoot);
  }

  os2::test::Session session;
  PDIRNODE pnodeRoot = nullptr;
  long cHeld = 0;
};

TEST_F(ScanTest, EmptyRootListingBeginsWithNoMoreFiles) {
  EXPECT_EQ(Scan(), 0u);
  EXPECT_EQ(pnodeRoot->cUnits, 0u);
  EXPECT_EQ(pnodeRoot->pnodeChild, nullptr);
  EXPECT_EQ(usLastRc, ERROR_NO_MORE_FILES);
  EXPECT_EQ(kernel().OpenSearches(), 0);
}

TEST_F(ScanTest, DotEntriesOnlyGiveNothing) {
  kernel().AddDir(root(), "A");
  EXPECT_EQ(Scan(), 0u);
  ASSERT_NE(pnodeRoot->pnodeChild, nullptr);
  PDIRNODE pnodeA = pnodeRoot->pnodeChild;
  EXPECT_STREQ(pnodeA->pszName, "A");
  EXPECT_EQ(pnodeA->cUnits, 0u);
  EXPECT_EQ(pnodeA->pnodeChild, nullptr);
  EXPECT_EQ(pnodeA->pnodeNext, nullptr);
}

TEST_F(ScanTest, FilesCountWholeUnitsOfTheirAllocation) {
  struct {
    const char* name;
    ULONGLONG cbAlloc;
    ULONGLONG cUnits;
  } files[] = {
      {"empty", 0, 0},
      {"under one unit", 2047, 0},
      {"one unit", 2048, 1},
      {"odd", 5000, 2},
      {".profile", 4096, 2},  // files whose names begin with a dot count
      {"five GiB", 5ull << 30, (5ull << 30) / 2048},
  };
  ULONGLONG cTotal = 0;
  for (auto& f : files) {
    MemoryKernel::Node& dir = kernel().AddDir(root(), std::string("in ") + f.name);
    kernel().AddFile(dir, f.name, f.cbAlloc);
    cTotal += f.cUnits;
  }
  EXPECT_EQ(Scan(), cTotal);
  std::vector<ULONGLONG> expected;
  for (auto& f : files) expected.push_back(f.cUnits);
  EXPECT_EQ(ChildUnits(pnodeRoot), expected);
}

TEST_F(ScanTest, SumsPast32BitsDoNotWrap) {
  cbUnit = 512;
  MemoryKernel::Node& big = kernel().AddDir(root(), "big");
  for (int i = 0; i < 3; i++) kernel().AddFile(big, "tib" + std::to_string(i), 1ull << 40);
  kernel().AddFile(root(), "one", 512);
  ULONGLONG cExpected = 3ull * (1ull << 31) + 1;  // 6,442,450,945 units
  EXPECT_EQ(Scan(), cExpected);
  EXPECT_EQ(pnodeRoot->pnodeChild->cUnits, cExpected - 1);
}

TEST_F(ScanTest, UnitsOf64KiBAndMoreDivideWhole) {
  cbUnit = 65536;
  kernel().AddFile(root(), "f", 3 * 65536 + 1);
  EXPECT_EQ(Scan(), 3u);
}

TEST_F(ScanTest, DotDirectoriesSkippedHiddenEnteredSystemAbsent) {
  MemoryKernel::Node& dot = kernel().AddDir(root(), ".cache");
  kernel().AddFile(dot, "big", 1 << 20);
  kernel().AddDir(dot, "inner");
  MemoryKernel::Node& hidden = kernel().AddDir(root(), "Hidden", FILE_DIRECTORY | FILE_HIDDEN);
  kernel().AddFile(hidden, "h", 4096);
  kernel().AddFile(hidden, "hh", 4096, FILE_HIDDEN);
  MemoryKernel::Node& sys = kernel().AddDir(root(), "Sys", FILE_DIRECTORY | FILE_SYSTEM);
  kernel().AddFile(sys, "s", 1 << 20);
  kernel().AddFile(root(), "sysfile", 1 << 20, FILE_SYSTEM);
  kernel().AddFile(root(), "plain", 2048);

  unsigned cChDir = kernel().Calls(Op::ChDir);
  EXPECT_EQ(Scan(), 5u);
  EXPECT_EQ(ChildNames(pnodeRoot), std::vector<std::string>{"Hidden"});
  EXPECT_EQ(pnodeRoot->pnodeChild->cUnits, 4u);
  // Only Hidden was entered: one change in and one back.
  EXPECT_EQ(kernel().Calls(Op::ChDir) - cChDir, 2u) << "a skipped directory was entered";
}

TEST_F(ScanTest, SiblingsKeepListingOrderAndTotalsNest) {
  MemoryKernel::Node& z = kernel().AddDir(root(), "Z");
  MemoryKernel::Node& a = kernel().AddDir(root(), "a");
  MemoryKernel::Node& m = kernel().AddDir(root(), "M");
  kernel().AddFile(z, "f", 2048);
  MemoryKernel::Node& a1 = kernel().AddDir(a, "a1");
  kernel().AddFile(a1, "f", 3 * 2048);
  kernel().AddFile(a, "g", 2048);
  kernel().AddDir(m, "m2");
  kernel().AddDir(m, "m1");
  kernel().AddFile(root(), "r", 10 * 2048);

  EXPECT_EQ(Scan(), 15u);
  EXPECT_EQ(ChildNames(pnodeRoot), (std::vector<std::string>{"Z", "a", "M"}));
  EXPECT_EQ(ChildUnits(pnodeRoot), (std::vector<ULONGLONG>{1, 4, 0}));
  PDIRNODE pnodeM = pnodeRoot->pnodeChild->pnodeNext->pnodeNext;
  EXPECT_EQ(ChildNames(pnodeM), (std::vector<std::string>{"m2", "m1"}));
  EXPECT_EQ(pnodeRoot->pnodeChild->pnodeNext->pnodeChild->cUnits, 3u);
}

TEST_F(ScanTest, SuccessEndsWithNoMoreFilesWhereItBegan) {
  MemoryKernel::Node& a = kernel().AddDir(root(), "A");
  MemoryKernel::Node& b = kernel().AddDir(a, "B");
  kernel().AddDir(b, "C");
  kernel().AddFile(b, "f", 2048);
  ASSERT_EQ(DosChDir("A", 0), NO_ERROR);
  pnodeRoot = MakeNode(nullptr, 0);

  EXPECT_EQ(ScanDirectory(pnodeRoot), 1u);
  EXPECT_EQ(usLastRc, ERROR_NO_MORE_FILES);
  EXPECT_EQ(kernel().CurrentDir(3), "\\A");
  EXPECT_EQ(kernel().OpenSearches(), 0);
  EXPECT_EQ(ChildNames(pnodeRoot), std::vector<std::string>{"B"});
}

TEST_F(ScanTest, NamesAreCopiedWhole) {
  std::string sLong(255, 'n');
  const std::string names[] = {"x",         "with space",  "\xff\xfe not utf-8",
                               "tab\there", "back\\slash", sLong};
  for (auto& name : names) kernel().AddDir(root(), name);
  EXPECT_EQ(Scan(), 0u);
  std::vector<std::string> expected(std::begin(names), std::end(names));
  EXPECT_EQ(ChildNames(pnodeRoot), expected);
}

// The fixture tree: \A\B\C, with a file in C. In call order:
//   FindFirst: root 1, A 2, B 3, C 4
//   FindNext:  A 1 (".."), 2 ("B"); B 3, 4 ("C"); C 5, 6 ("f"), 7 (end); B 8; A 9; root 10
//   ChDir:     "A" 1, "B" 2, "C" 3, ".." from C 4, from B 5, from A 6
//   TreeAlloc: node A 1, name A 2, node B 3, name B 4, node C 5, name C 6
struct FailCase {
  const char* what;
  bool fAlloc;
  Op op;
  unsigned nth;
  USHORT rc;
  int cNodes;          // nodes linked below the root afterwards
  bool fLastNameless;  // the last of them has no name
};

class ScanFailureTest : public ScanTest, public testing::WithParamInterface<FailCase> {};

TEST_P(ScanFailureTest, EveryLevelFailsClosesItsListingAndLeavesAFreeableTree) {
  const FailCase& fc = GetParam();
  MemoryKernel::Node& a = kernel().AddDir(root(), "A");
  MemoryKernel::Node& b = kernel().AddDir(a, "B");
  MemoryKernel::Node& c = kernel().AddDir(b, "C");
  kernel().AddFile(c, "f", 2048);

  pnodeRoot = MakeNode(nullptr, 0);
  if (fc.fAlloc)
    FailTreeAlloc(fc.nth);
  else
    kernel().FailCall(fc.op, fc.nth, fc.rc);

  EXPECT_EQ(ScanDirectory(pnodeRoot), SCAN_FAILED);
  EXPECT_EQ(usLastRc, fc.rc);
  EXPECT_EQ(kernel().OpenSearches(), 0);

  int cNodes = 0;
  PDIRNODE pnodeLast = nullptr;
  for (PDIRNODE p = pnodeRoot->pnodeChild; p != nullptr; p = p->pnodeChild) {
    EXPECT_EQ(p->pnodeNext, nullptr);
    pnodeLast = p;
    cNodes++;
  }
  EXPECT_EQ(cNodes, fc.cNodes);
  if (pnodeLast != nullptr) {
    EXPECT_EQ(pnodeLast->pszName == nullptr, fc.fLastNameless);
  }
  // TearDown frees the partial tree and checks nothing is left held.
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ScanFailureTest,
    testing::Values(
        FailCase{"FindFirstRoot", false, Op::FindFirst, 1, ERROR_ACCESS_DENIED, 0, false},
        FailCase{"FindFirstDepth1", false, Op::FindFirst, 2, ERROR_ACCESS_DENIED, 1, false},
        FailCase{"FindFirstDepth3", false, Op::FindFirst, 4, ERROR_NOT_READY, 3, false},
        FailCase{"FindNextDepth1", false, Op::FindNext, 1, ERROR_GEN_FAILURE, 1, false},
        FailCase{"FindNextDepth3", false, Op::FindNext, 6, ERROR_GEN_FAILURE, 3, false},
        FailCase{"FindNextRootAtEnd", false, Op::FindNext, 10, ERROR_GEN_FAILURE, 3, false},
        FailCase{"ChDirIntoDepth1", false, Op::ChDir, 1, ERROR_PATH_NOT_FOUND, 1, false},
        FailCase{"ChDirIntoDepth3", false, Op::ChDir, 3, ERROR_PATH_NOT_FOUND, 3, false},
        FailCase{"ChDirUpFromDepth3", false, Op::ChDir, 4, ERROR_ACCESS_DENIED, 3, false},
        FailCase{"ChDirUpFromDepth1", false, Op::ChDir, 6, ERROR_ACCESS_DENIED, 3, false},
        FailCase{"NodeAllocDepth1", true, Op::Any, 1, NO_ERROR, 0, false},
        FailCase{"NodeAllocDepth3", true, Op::Any, 5, NO_ERROR, 2, false},
        FailCase{"NameAllocDepth1", true, Op::Any, 2, NO_ERROR, 1, true},
        FailCase{"NameAllocDepth3", true, Op::Any, 6, NO_ERROR, 3, true}),
    [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.what); });

TEST_F(ScanTest, FailureInALaterSiblingKeepsTheEarlierOnes) {
  kernel().AddFile(kernel().AddDir(root(), "one"), "f", 2048);
  kernel().AddDir(root(), "two");
  kernel().AddDir(root(), "three");
  pnodeRoot = MakeNode(nullptr, 0);
  kernel().FailCall(Op::ChDir, 3, ERROR_PATH_NOT_FOUND);  // into "two"
  EXPECT_EQ(ScanDirectory(pnodeRoot), SCAN_FAILED);
  EXPECT_EQ(ChildNames(pnodeRoot), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ChildUnits(pnodeRoot), (std::vector<ULONGLONG>{1, 0}));
  EXPECT_EQ(kernel().OpenSearches(), 0);
}

}  // namespace
