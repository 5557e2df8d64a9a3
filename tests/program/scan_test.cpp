// The tree scan over the memory kernel: units summed without wrapping, listing order and nesting,
// and each failure leaving a tree that frees.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/session.h"
#include "tests/support/stack_thread.h"
#include "tree/tree.h"
#include "tree_nodes.h"

namespace {

using os2::dos::LoadedKernel;
using Op = LoadedKernel::Op;

class ScanTest : public testing::Test {
 protected:
  // cbUnit and usLastRc are globals that outlive a test, and some tests set cbUnit to 512 or
  // 65536, so both are set afresh here. The current directory matters as much, because
  // ScanDirectory is given a node but no path.
  void SetUp() override {
    kernel().AddDrive(3);
    DosSelectDisk(3);
    DosChDir("\\", 0);
    cbUnit = 2048;
    usLastRc = 0;
    // This baseline is taken before any node exists, so TearDown can demand exactly the same count
    // once the tree is freed.
    cHeld = TreeAllocsHeld();
  }
  // The tree is freed before the count is compared. pnodeRoot may be null here, either because a
  // test built no tree or because it freed the tree itself and cleared the pointer.
  void TearDown() override {
    FreeDirTree(pnodeRoot);
    FailTreeAlloc(0);
    EXPECT_EQ(TreeAllocsHeld(), cHeld) << "a node or name was not freed";
  }

  LoadedKernel& kernel() { return session.kernel(); }
  LoadedKernel::Node& root() { return kernel().Root(3); }

  // The old pnodeRoot is overwritten, not freed, so a test that scans twice has to call
  // FreeDirTree in between. Tests that inject a failure make the root node themselves first and
  // then call ScanDirectory.
  ULONGLONG Scan() {
    pnodeRoot = MakeNode(nullptr, 0);
    return ScanDirectory(pnodeRoot);
  }

  os2::test::Session session;
  PDIRNODE pnodeRoot = nullptr;
  long cHeld = 0;
};

// An empty listing is a success with total 0, not SCAN_FAILED. ERROR_NO_MORE_FILES in usLastRc is
// how every successful scan ends, so it is expected here too.
TEST_F(ScanTest, EmptyRootListingBeginsWithNoMoreFiles) {
  EXPECT_EQ(Scan(), 0u);
  EXPECT_EQ(pnodeRoot->cUnits, 0u);
  EXPECT_EQ(pnodeRoot->pnodeChild, nullptr);
  EXPECT_EQ(usLastRc, ERROR_NO_MORE_FILES);
  EXPECT_EQ(kernel().OpenSearches(), 0);
}

// A lists only "." and "..". If either became a child node the scan would enter A or the root
// again and not come to an end.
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
  // The length is never what counts: a sparse file holds less than its length, a small one a
  // whole unit more.
  struct {
    const char* name;
    ULONGLONG cbFile;
    ULONGLONG cbAlloc;
    ULONGLONG cUnits;
  } files[] = {
      {"empty", 0, 0, 0},
      {"under one unit", 2047, 2047, 0},
      {"one unit", 2048, 2048, 1},
      {"odd", 5000, 5000, 2},
      {".profile", 4096, 4096, 2},  // files whose names begin with a dot count
      {"five GiB", 5ull << 30, 5ull << 30, (5ull << 30) / 2048},
      {"sparse", 1ull << 40, 4096, 2},
      {"one byte in a unit", 1, 2048, 1},
      {"inline", 60, 0, 0},
  };
  ULONGLONG cTotal = 0;
  for (auto& f : files) {
    LoadedKernel::Node& dir = kernel().AddDir(root(), std::string("in ") + f.name);
    kernel().SetLength(kernel().AddFile(dir, f.name, f.cbAlloc), f.cbFile);
    cTotal += f.cUnits;
  }
  EXPECT_EQ(Scan(), cTotal);
  std::vector<ULONGLONG> expected;
  for (auto& f : files) expected.push_back(f.cUnits);
  EXPECT_EQ(ChildUnits(pnodeRoot), expected);
}

TEST_F(ScanTest, SumsPast32BitsDoNotWrap) {
  cbUnit = 512;
  LoadedKernel::Node& big = kernel().AddDir(root(), "big");
  for (int i = 0; i < 3; i++) kernel().AddFile(big, "tib" + std::to_string(i), 1ull << 40);
  kernel().AddFile(root(), "one", 512);
  ULONGLONG cExpected = 3ull * (1ull << 31) + 1;  // 6,442,450,945 units
  EXPECT_EQ(Scan(), cExpected);
  EXPECT_EQ(pnodeRoot->pnodeChild->cUnits, cExpected - 1);
}

// 65536 is the first unit size that 16 bits cannot hold; cut to 16 bits it would be a division by
// zero. Here 196,609 / 65,536 gives 3, and the odd byte is dropped.
TEST_F(ScanTest, UnitsOf64KiBAndMoreDivideWhole) {
  cbUnit = 65536;
  kernel().AddFile(root(), "f", 3 * 65536 + 1);
  EXPECT_EQ(Scan(), 3u);
}

TEST_F(ScanTest, DotDirectoriesEnteredHiddenEnteredSystemAbsent) {
  LoadedKernel::Node& dot = kernel().AddDir(root(), ".cache");
  kernel().AddFile(dot, "big", 1 << 20);
  kernel().AddFile(kernel().AddDir(dot, ".inner"), "i", 2048);
  kernel().AddFile(kernel().AddDir(root(), "..."), "t", 2 * 2048);
  kernel().AddDir(root(), "..x");
  LoadedKernel::Node& hidden = kernel().AddDir(root(), "Hidden", FILE_DIRECTORY | FILE_HIDDEN);
  kernel().AddFile(hidden, "h", 4096);
  kernel().AddFile(hidden, "hh", 4096, FILE_HIDDEN);
  LoadedKernel::Node& sys = kernel().AddDir(root(), "Sys", FILE_DIRECTORY | FILE_SYSTEM);
  kernel().AddFile(sys, "s", 1 << 20);
  kernel().AddFile(root(), "sysfile", 1 << 20, FILE_SYSTEM);
  kernel().AddFile(root(), "plain", 2048);

  unsigned cChDir = kernel().Calls(Op::ChDir);
  EXPECT_EQ(Scan(), 1u + 513 + 2 + 0 + 4);
  EXPECT_EQ(ChildNames(pnodeRoot), (std::vector<std::string>{".cache", "...", "..x", "Hidden"}));
  EXPECT_EQ(ChildUnits(pnodeRoot), (std::vector<ULONGLONG>{513, 2, 0, 4}));
  EXPECT_EQ(ChildNames(pnodeRoot->pnodeChild), std::vector<std::string>{".inner"});
  // Every directory but "." and ".." and Sys is entered once: in and back out again.
  EXPECT_EQ(kernel().Calls(Op::ChDir) - cChDir, 10u);
  EXPECT_EQ(usLastRc, ERROR_NO_MORE_FILES);
  // Sys and sysfile count as entries of no size, as find lists a mount point.
  EXPECT_EQ(pnodeRoot->cEntries, 13u);
}

TEST_F(ScanTest, SiblingsKeepListingOrderAndTotalsNest) {
  LoadedKernel::Node& z = kernel().AddDir(root(), "Z");
  LoadedKernel::Node& a = kernel().AddDir(root(), "a");
  LoadedKernel::Node& m = kernel().AddDir(root(), "M");
  kernel().AddFile(z, "f", 2048);
  LoadedKernel::Node& a1 = kernel().AddDir(a, "a1");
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
  LoadedKernel::Node& a = kernel().AddDir(root(), "A");
  LoadedKernel::Node& b = kernel().AddDir(a, "B");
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

// The names cover one character, the usual limit of 255, bytes that are not valid UTF-8, and a
// backslash, which is a separator in DosChDir paths but here belongs to the name. Each must come
// back byte for byte.
TEST_F(ScanTest, NamesAreCopiedWhole) {
  std::string sLong(255, 'n');
  const std::string names[] = {"x",         "with space",  "\xff\xfe not utf-8",
                               "tab\there", "back\\slash", sLong};
  for (auto& name : names) kernel().AddDir(root(), name);
  EXPECT_EQ(Scan(), 0u);
  std::vector<std::string> expected(std::begin(names), std::end(names));
  EXPECT_EQ(ChildNames(pnodeRoot), expected);
}

// Failures the scan cannot get past, in the fixture tree \A\B\C with a file in C. In call order:
//   FindFirst: root 1, A 2, B 3, C 4
//   FindNext:  A 1 (".."), 2 ("B"); B 3, 4 ("C"); C 5, 6 ("f"), 7 (end); B 8; A 9; root 10
//   ChDir:     "A" 1, "B" 2, "C" 3, ".." from C 4, from B 5, from A 6
//   TreeAlloc: node A 1, name A 2, node B 3, name B 4, node C 5, name C 6
struct FailCase {
  const char* what;
  // When true, the nth tree allocation fails and op is not used, which is why those cases pass
  // Op::Any. When false, the nth kernel call of kind op returns rc.
  bool fAlloc;
  Op op;
  unsigned nth;
  // This is both the code injected and the one expected in usLastRc afterwards. A failed
  // allocation is no kernel call, so those cases expect NO_ERROR, left by the last call that
  // worked.
  USHORT rc;
  int cNodes;          // nodes linked below the root afterwards
  bool fLastNameless;  // the last of them has no name
};

class ScanFailureTest : public ScanTest, public testing::WithParamInterface<FailCase> {};

TEST_P(ScanFailureTest, EveryLevelFailsClosesItsListingAndLeavesAFreeableTree) {
  const FailCase& fc = GetParam();
  LoadedKernel::Node& a = kernel().AddDir(root(), "A");
  LoadedKernel::Node& b = kernel().AddDir(a, "B");
  LoadedKernel::Node& c = kernel().AddDir(b, "C");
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

// A node is linked to its parent before its name is allocated and before its directory is entered.
// So when allocation 5, the node of C, fails, only A and B remain; when allocation 6, its name,
// fails, C is there as a third node without a name. FindNext 6 would fetch "f" inside C, so all
// three nodes exist by then.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ScanFailureTest,
    testing::Values(
        FailCase{"FindFirstRoot", false, Op::FindFirst, 1, ERROR_ACCESS_DENIED, 0, false},
        FailCase{"FindFirstDepth1", false, Op::FindFirst, 2, ERROR_NOT_ENOUGH_MEMORY, 1, false},
        FailCase{"FindFirstDepth3", false, Op::FindFirst, 4, ERROR_NO_MORE_SEARCH_HANDLES, 3,
                 false},
        FailCase{"FindNextDepth1", false, Op::FindNext, 1, ERROR_INVALID_HANDLE, 1, false},
        FailCase{"FindNextDepth3", false, Op::FindNext, 6, ERROR_INTERRUPT, 3, false},
        FailCase{"FindNextRootAtEnd", false, Op::FindNext, 10, ERROR_GEN_FAILURE, 3, false},
        FailCase{"ChDirIntoDepth1", false, Op::ChDir, 1, ERROR_TOO_MANY_OPEN_FILES, 1, false},
        FailCase{"ChDirIntoDepth3", false, Op::ChDir, 3, ERROR_NOT_ENOUGH_MEMORY, 3, false},
        FailCase{"ChDirUpFromDepth3", false, Op::ChDir, 4, ERROR_ACCESS_DENIED, 3, false},
        FailCase{"ChDirUpFromDepth1", false, Op::ChDir, 6, ERROR_ACCESS_DENIED, 3, false},
        FailCase{"NodeAllocDepth1", true, Op::Any, 1, NO_ERROR, 0, false},
        FailCase{"NodeAllocDepth3", true, Op::Any, 5, NO_ERROR, 2, false},
        FailCase{"NameAllocDepth1", true, Op::Any, 2, NO_ERROR, 1, true},
        FailCase{"NameAllocDepth3", true, Op::Any, 6, NO_ERROR, 3, true}),
    [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.what); });

// A failure does not undo finished work: "one" keeps its full total, "two" is already linked but
// has no units, and "three" was not yet reached.
TEST_F(ScanTest, FailureInALaterSiblingKeepsTheEarlierOnes) {
  kernel().AddFile(kernel().AddDir(root(), "one"), "f", 2048);
  kernel().AddDir(root(), "two");
  kernel().AddDir(root(), "three");
  pnodeRoot = MakeNode(nullptr, 0);
  // The first two changes of directory go into "one" and back out of it.
  kernel().FailCall(Op::ChDir, 3, ERROR_TOO_MANY_OPEN_FILES);  // into "two"
  EXPECT_EQ(ScanDirectory(pnodeRoot), SCAN_FAILED);
  EXPECT_EQ(ChildNames(pnodeRoot), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ChildUnits(pnodeRoot), (std::vector<ULONGLONG>{1, 0}));
  EXPECT_EQ(kernel().OpenSearches(), 0);
}

// A directory that vanished or may not be read costs only itself. The tree, with the units
// of the files in each directory:
//   R 1: A 2: B 4: C 8: D 16
//                  C2 32
//             B2 64
//        Z 128
// Listings: in B, FindNext 1 gives "..", 2 "b", 3 "C", 4 "C2"; in C, 2 "c", 3 "D"; in A,
// 2 "a", 3 "B", 4 "B2".
enum class Kind { Enter, List, Fetch };
// The failure is tied to a directory and not to a call count, so several can hold in one scan.
// Enter refuses the change into the directory, List refuses the start of its listing, and Fetch
// breaks the listing off part way.
struct Strike {
  const char* path;
  Kind kind;
  USHORT rc;
  unsigned nth = 0;  // Fetch: the failing DosFindNext of the listing
};
// What one node must show after the scan. cUnread counts the directories below the node that could
// not be fully read; a struck directory does not count itself, so it shows 0 while each of its
// ancestors shows 1.
struct Expect {
  ULONGLONG cUnits;
  ULONG cUnread;
  std::vector<std::string> children;
};
struct UnreadCase {
  const char* what;
  std::vector<Strike> strikes;
  // Only the nodes named here are checked, but "" must be among them, because the test takes the
  // expected total from it.
  std::map<std::string, Expect> nodes;  // by path; "" is the root
};

class ScanUnreadTest : public ScanTest, public testing::WithParamInterface<UnreadCase> {
 protected:
  LoadedKernel::Node& Dir(LoadedKernel::Node& parent, const char* name, ULONGLONG cUnits) {
    LoadedKernel::Node& dir = kernel().AddDir(parent, name);
    kernel().AddFile(dir, std::string(name) + ".f", cUnits * 2048);
    nodes[std::string(name)] = &dir;
    return dir;
  }
  PDIRNODE Find(const std::string& path) {
    PDIRNODE pnode = pnodeRoot;
    size_t at = 0;
    while (at < path.size()) {
      size_t end = path.find('/', at);
      std::string name = path.substr(at, end == std::string::npos ? end : end - at);
      pnode = pnode->pnodeChild;
      while (pnode != nullptr && name != pnode->pszName) pnode = pnode->pnodeNext;
      if (pnode == nullptr) return nullptr;
      at = end == std::string::npos ? path.size() : end + 1;
    }
    return pnode;
  }
  std::map<std::string, LoadedKernel::Node*> nodes;  // by last name
};

TEST_P(ScanUnreadTest, TheWalkGoesOnAndEachAncestorCountsIt) {
  const UnreadCase& uc = GetParam();
  kernel().AddFile(root(), "r.f", 2048);
  LoadedKernel::Node& a = Dir(root(), "A", 2);
  LoadedKernel::Node& b = Dir(a, "B", 4);
  Dir(Dir(b, "C", 8), "D", 16);
  Dir(b, "C2", 32);
  Dir(a, "B2", 64);
  Dir(root(), "Z", 128);
  for (const Strike& st : uc.strikes) {
    std::string path = st.path;
    LoadedKernel::Node& n = *nodes.at(path.substr(path.rfind('/') + 1));
    if (st.kind == Kind::Enter) kernel().FaultsOf(n).rcEnter = st.rc;
    if (st.kind == Kind::List) kernel().FaultsOf(n).rcList = st.rc;
    if (st.kind == Kind::Fetch) {
      kernel().FaultsOf(n).failNextAt = st.nth;
      kernel().FaultsOf(n).rcNext = st.rc;
    }
  }

  ULONGLONG cTotal = Scan();
  EXPECT_EQ(cTotal, uc.nodes.at("").cUnits);
  EXPECT_EQ(usLastRc, ERROR_NO_MORE_FILES);
  EXPECT_EQ(kernel().OpenSearches(), 0);
  EXPECT_EQ(kernel().CurrentDir(3), "\\");
  for (const auto& [path, expect] : uc.nodes) {
    SCOPED_TRACE("node " + path);
    PDIRNODE pnode = Find(path);
    ASSERT_NE(pnode, nullptr);
    EXPECT_EQ(pnode->cUnits, expect.cUnits);
    EXPECT_EQ(pnode->cUnread, expect.cUnread);
    EXPECT_EQ(ChildNames(pnode), expect.children);
  }
}

const std::vector<std::string> kRootChildren{"A", "Z"};
const std::vector<std::string> kAChildren{"B", "B2"};
const std::vector<std::string> kBChildren{"C", "C2"};
const std::vector<std::string> kNone{};

// Losing C loses D with it, 8 + 16 = 24 units: the root falls from 255 to 231, A from 126 to 102
// and B from 60 to 36. A listing that breaks off keeps what came before: with A's fetch 3 failing
// only its file's 2 units remain, with fetch 4 failing B's 60 stay as well. In the last case D, C2
// and Z are lost, 16 + 32 + 128 = 176 units, which leaves 79.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ScanUnreadTest,
    testing::Values(
        UnreadCase{"nothing", {}, {{"", {255, 0, kRootChildren}}, {"A/B", {60, 0, kBChildren}}}},
        UnreadCase{
            "EnterDepth1",
            {{"Z", Kind::Enter, ERROR_FILE_NOT_FOUND}},
            {{"", {127, 1, kRootChildren}}, {"Z", {0, 0, kNone}}, {"A", {126, 0, kAChildren}}}},
        UnreadCase{"ListDepth1",
                   {{"A", Kind::List, ERROR_ACCESS_DENIED}},
                   {{"", {129, 1, kRootChildren}}, {"A", {0, 0, kNone}}, {"Z", {128, 0, kNone}}}},
        UnreadCase{"FetchDepth1",
                   {{"A", Kind::Fetch, ERROR_NOT_READY, 3}},
                   {{"", {131, 1, kRootChildren}}, {"A", {2, 0, kNone}}}},
        UnreadCase{
            "FetchDepth1AfterAChild",
            {{"A", Kind::Fetch, ERROR_GEN_FAILURE, 4}},
            {{"", {191, 1, kRootChildren}}, {"A", {62, 0, {"B"}}}, {"A/B", {60, 0, kBChildren}}}},
        UnreadCase{"EnterDepth3",
                   {{"A/B/C", Kind::Enter, ERROR_ACCESS_DENIED}},
                   {{"", {231, 1, kRootChildren}},
                    {"A", {102, 1, kAChildren}},
                    {"A/B", {36, 1, kBChildren}},
                    {"A/B/C", {0, 0, kNone}},
                    {"A/B/C2", {32, 0, kNone}}}},
        UnreadCase{"ListDepth3",
                   {{"A/B/C", Kind::List, ERROR_PATH_NOT_FOUND}},
                   {{"", {231, 1, kRootChildren}},
                    {"A", {102, 1, kAChildren}},
                    {"A/B", {36, 1, kBChildren}},
                    {"A/B/C", {0, 0, kNone}}}},
        UnreadCase{"FetchDepth3",
                   {{"A/B/C", Kind::Fetch, ERROR_GEN_FAILURE, 3}},
                   {{"", {239, 1, kRootChildren}},
                    {"A/B", {44, 1, kBChildren}},
                    {"A/B/C", {8, 0, kNone}}}},
        UnreadCase{"ListDepth4",
                   {{"A/B/C/D", Kind::List, ERROR_DIRECTORY}},
                   {{"", {239, 1, kRootChildren}},
                    {"A", {110, 1, kAChildren}},
                    {"A/B", {44, 1, kBChildren}},
                    {"A/B/C", {8, 1, {"D"}}},
                    {"A/B/C/D", {0, 0, kNone}}}},
        UnreadCase{"SeveralAtOnce",
                   {{"A/B/C/D", Kind::Enter, ERROR_FILENAME_EXCED_RANGE},
                    {"A/B/C2", Kind::List, ERROR_ACCESS_DENIED},
                    {"Z", Kind::Enter, ERROR_PATH_NOT_FOUND}},
                   {{"", {79, 3, kRootChildren}},
                    {"A", {78, 2, kAChildren}},
                    {"A/B", {12, 2, kBChildren}},
                    {"A/B/C", {8, 1, {"D"}}},
                    {"A/B/C2", {0, 0, kNone}},
                    {"Z", {0, 0, kNone}}}}),
    [](const testing::TestParamInfo<UnreadCase>& info) { return std::string(info.param.what); });

// Which codes cost one directory and which the whole scan, struck by call count at depth 1.
TEST_F(ScanTest, OnlyCodesOfOneDirectoryLetTheWalkGoOn) {
  // Each of these concerns the one directory being entered or listed, so the scan records it as
  // unread and goes on with the next sibling.
  const USHORT aDirOnly[] = {ERROR_FILE_NOT_FOUND,      ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                             ERROR_DIRECTORY,           ERROR_NOT_READY,      ERROR_GEN_FAILURE,
                             ERROR_FILENAME_EXCED_RANGE};
  // These end the scan with SCAN_FAILED even when they strike below the root. Running out of
  // memory or handles, for one, would be likely to hit the next directory too.
  const USHORT aFatal[] = {ERROR_INTERRUPT,           ERROR_NOT_ENOUGH_MEMORY,
                           ERROR_TOO_MANY_OPEN_FILES, ERROR_NO_MORE_SEARCH_HANDLES,
                           ERROR_INVALID_HANDLE,      ERROR_INVALID_PARAMETER};
  kernel().AddFile(kernel().AddDir(root(), "A"), "f", 2048);
  kernel().AddFile(kernel().AddDir(root(), "B"), "f", 2 * 2048);
  // Calls counted from the scan's start: FindFirst 2 lists A; ChDir 1 enters A.
  for (Op op : {Op::FindFirst, Op::ChDir}) {
    for (USHORT rc : aDirOnly) {
      SCOPED_TRACE(testing::Message() << "survives " << rc << " op " << (int)op);
      // On the first round pnodeRoot is still null, which FreeDirTree has to accept.
      FreeDirTree(pnodeRoot);
      pnodeRoot = MakeNode(nullptr, 0);
      // Calls are counted anew from each FailCall, so the same numbers serve every round.
      // FindFirst 1 lists the root, which is why A's listing is number 2.
      kernel().FailCall(op, op == Op::FindFirst ? 2 : 1, rc);
      // A's one unit is lost and B's two remain, so the walk did go on past A.
      EXPECT_EQ(ScanDirectory(pnodeRoot), 2u);
      EXPECT_EQ(pnodeRoot->cUnread, 1u);
      EXPECT_EQ(ChildUnits(pnodeRoot), (std::vector<ULONGLONG>{0, 2}));
      EXPECT_EQ(usLastRc, ERROR_NO_MORE_FILES);
      EXPECT_EQ(kernel().OpenSearches(), 0);
    }
    for (USHORT rc : aFatal) {
      SCOPED_TRACE(testing::Message() << "fails " << rc << " op " << (int)op);
      FreeDirTree(pnodeRoot);
      pnodeRoot = MakeNode(nullptr, 0);
      kernel().FailCall(op, op == Op::FindFirst ? 2 : 1, rc);
      EXPECT_EQ(ScanDirectory(pnodeRoot), SCAN_FAILED);
      EXPECT_EQ(usLastRc, rc);
      EXPECT_EQ(kernel().OpenSearches(), 0);
      // A failed scan may stop below the root, and the next round has to start in the root.
      DosChDir("\\", 0);
    }
  }
}

// The root has no parent that could count it as unread, so codes that cost just one directory
// further down end the whole scan here.
TEST_F(ScanTest, TheRootsOwnListingFailingFailsTheScan) {
  kernel().AddDir(root(), "A");
  kernel().AddDir(root(), "B");
  kernel().FaultsOf(root()).failNextAt = 1;  // the fetch after A
  kernel().FaultsOf(root()).rcNext = ERROR_ACCESS_DENIED;
  EXPECT_EQ(Scan(), SCAN_FAILED);
  EXPECT_EQ(usLastRc, ERROR_ACCESS_DENIED);
  EXPECT_EQ(kernel().OpenSearches(), 0);
  FreeDirTree(pnodeRoot);
  // The fetch failure is switched off first, so the second scan can only meet the refusal to list.
  kernel().FaultsOf(root()).failNextAt = 0;
  kernel().FaultsOf(root()).rcList = ERROR_PATH_NOT_FOUND;
  EXPECT_EQ(Scan(), SCAN_FAILED);
  EXPECT_EQ(usLastRc, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(pnodeRoot->pnodeChild, nullptr);
}

// A file of several links is counted at its first link of a scan only.
TEST_F(ScanTest, LinksCountOnceInOneDirectoryAndAcrossDirectories) {
  LoadedKernel::Node& a = kernel().AddDir(root(), "A");
  LoadedKernel::Node& b = kernel().AddDir(root(), "B");
  LoadedKernel::Node& f = kernel().AddFile(a, "f", 10 * 2048);
  kernel().AddLink(a, "f2", f);
  kernel().AddLink(a, "f3", f);
  kernel().AddLink(b, "f4", f);
  LoadedKernel::Node& g = kernel().AddFile(b, "g", 3 * 2048);
  kernel().AddLink(root(), "g2", g);  // met after g, in the root's own listing
  kernel().AddFile(b, "single", 2048);

  EXPECT_EQ(Scan(), 14u);
  EXPECT_EQ(ChildUnits(pnodeRoot), (std::vector<ULONGLONG>{10, 4}));

  // Scanning again counts again.
  FreeDirTree(pnodeRoot);
  DosChDir("\\", 0);
  EXPECT_EQ(Scan(), 14u);
}

// Each directory's own space counts in its own part, as du counts it: a subdirectory's with the
// entry naming it (also one that cannot be entered or listed), the root's with its "."; lengths
// likewise into the apparent totals, a file of several links once.
TEST_F(ScanTest, DirectoriesOwnSpaceAndLengthsCountInTheirOwnPart) {
  LoadedKernel::Node& r = root();
  r.dotEntries = true;
  kernel().SetAlloc(r, 3 * 2048 + 100);  // whole units only, as for a file
  kernel().SetLength(r, 4096);
  auto dir = [&](LoadedKernel::Node& parent, const char* name, ULONGLONG cbAlloc,
                 ULONGLONG cbFile) -> LoadedKernel::Node& {
    LoadedKernel::Node& d = kernel().AddDir(parent, name);
    kernel().SetAlloc(d, cbAlloc);
    kernel().SetLength(d, cbFile);
    return d;
  };
  auto file = [&](LoadedKernel::Node& parent, const char* name, ULONGLONG cbAlloc,
                  ULONGLONG cbFile) -> LoadedKernel::Node& {
    LoadedKernel::Node& f = kernel().AddFile(parent, name, cbAlloc);
    kernel().SetLength(f, cbFile);
    return f;
  };
  LoadedKernel::Node& a = dir(r, "A", 2048, 4096);
  LoadedKernel::Node& sparse = file(a, "sparse", 2 * 2048, 1000000);
  dir(dir(a, "B", 4 * 2048, 40), "C", 2048, 60);
  kernel().AddLink(r, "link", sparse);
  kernel().FaultsOf(dir(r, "locked", 2048, 4096)).rcEnter = ERROR_ACCESS_DENIED;
  kernel().FaultsOf(dir(r, "unlisted", 2048, 4096)).rcList = ERROR_ACCESS_DENIED;
  file(r, "f", 2048, 10);

  EXPECT_EQ(Scan(), 3u + 1u + (1u + 2u + 4u + 1u) + 1u + 1u);
  EXPECT_EQ(pnodeRoot->cbApparent, 4096u + 10u + (4096u + 1000000u + 40u + 60u) + 4096u + 4096u);
  EXPECT_EQ(ChildNames(pnodeRoot), (std::vector<std::string>{"A", "locked", "unlisted"}));
  EXPECT_EQ(ChildUnits(pnodeRoot), (std::vector<ULONGLONG>{8, 1, 1}));
  PDIRNODE pnodeA = pnodeRoot->pnodeChild;
  EXPECT_EQ(pnodeA->cbApparent, 4096u + 1000000u + 40u + 60u);
  EXPECT_EQ(ChildUnits(pnodeA), (std::vector<ULONGLONG>{5}));
  EXPECT_EQ(pnodeA->pnodeChild->cbApparent, 100u);
  EXPECT_EQ(pnodeA->pnodeChild->pnodeChild->cUnits, 1u);
  EXPECT_EQ(pnodeA->pnodeChild->pnodeChild->cbApparent, 60u);
  EXPECT_EQ(pnodeRoot->cUnread, 2u);
}

// As deep as a real tree can be: the scan and the release recurse once per level, on a stack
// sized for it (the program's main gets as much); the kernel's tree goes without recursion.
TEST_F(ScanTest, AChainOfOneHundredThousandLevels) {
  // Each level keeps its listing open below it, so a 16-bit search handle caps the depth.
  constexpr unsigned kDepth = sizeof(HDIR) > 2 ? 100000 : 60000;
  LoadedKernel::Node* dir = &root();
  for (unsigned i = 0; i < kDepth; i++) {
    dir = &kernel().AddDir(*dir, i % 2 ? "d" : ".d");
    kernel().AddFile(*dir, "f", 2048);
  }
  kernel().FaultsOf(*dir).rcList = ERROR_ACCESS_DENIED;  // the deepest one cannot be read

  bool fRan = os2::test::RunWithStack(512u << 20, [&] {
    EXPECT_EQ(Scan(), kDepth - 1);
    EXPECT_EQ(usLastRc, ERROR_NO_MORE_FILES);
    EXPECT_EQ(kernel().OpenSearches(), 0);
    unsigned cLevels = 0;
    bool fRight = true;
    for (PDIRNODE p = pnodeRoot; p != nullptr; p = p->pnodeChild) {
      // One unit in every level but the root and the deepest, unread, one.
      ULONGLONG cUnits = kDepth - (cLevels == 0 ? 1 : cLevels);
      bool fDeepest = cLevels == kDepth;
      fRight = fRight && p->pnodeNext == nullptr && p->cUnits == cUnits &&
               p->cUnread == (fDeepest ? 0u : 1u);
      cLevels++;
    }
    EXPECT_TRUE(fRight) << "a level's total or unread count is wrong";
    EXPECT_EQ(cLevels, kDepth + 1);
    FreeDirTree(pnodeRoot);
    pnodeRoot = nullptr;
    EXPECT_EQ(TreeAllocsHeld(), cHeld);
  });
  EXPECT_TRUE(fRan);
}

}  // namespace
