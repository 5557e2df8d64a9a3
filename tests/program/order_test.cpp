// The order of a directory's children (largest first, ties in chain order) and the freeing of
// trees.
#include <gtest/gtest.h>

#include <random>

#include "tree_nodes.h"

namespace {

struct SortCase {
  const char* what;
  std::vector<std::pair<const char*, ULONGLONG>> children;
  std::vector<std::string> expected;
};

class SortChildrenTest : public testing::TestWithParam<SortCase> {};

TEST_P(SortChildrenTest, LargestFirstAndStable) {
  const SortCase& sc = GetParam();
  long cHeld = TreeAllocsHeld();
  PDIRNODE pnodeRoot = MakeNode(nullptr, 0);
  for (auto& [name, units] : sc.children) AddChild(pnodeRoot, name, units);

  SortChildren(pnodeRoot);
  EXPECT_EQ(ChildNames(pnodeRoot), sc.expected);

  // Sorting a sorted chain changes nothing.
  SortChildren(pnodeRoot);
  EXPECT_EQ(ChildNames(pnodeRoot), sc.expected);
  FreeDirTree(pnodeRoot);

  // The same rule on the lengths, whatever the units say.
  pnodeRoot = MakeNode(nullptr, 0);
  for (auto& [name, bytes] : sc.children) AddChild(pnodeRoot, name, 0)->cbApparent = bytes;
  SortChildrenBy(pnodeRoot, TRUE);
  EXPECT_EQ(ChildNames(pnodeRoot), sc.expected);
  SortChildrenBy(pnodeRoot, FALSE);
  EXPECT_EQ(ChildNames(pnodeRoot), sc.expected) << "all units equal: the order stays";

  FreeDirTree(pnodeRoot);
  EXPECT_EQ(TreeAllocsHeld(), cHeld);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SortChildrenTest,
    testing::Values(
        SortCase{"none", {}, {}}, SortCase{"one", {{"A", 7}}, {"A"}},
        SortCase{"ties keep chain order",
                 {{"A", 5}, {"B", 9}, {"C", 9}, {"D", 1}},
                 {"B", "C", "A", "D"}},
        SortCase{"all equal", {{"A", 3}, {"B", 3}, {"C", 3}, {"D", 3}}, {"A", "B", "C", "D"}},
        SortCase{"zeros last in their order",
                 {{"Z1", 0}, {"A", 2}, {"Z2", 0}, {"B", 4}, {"Z3", 0}},
                 {"B", "A", "Z1", "Z2", "Z3"}},
        SortCase{"unsigned", {{"A", 0x7FFFFFFF}, {"B", 0x80000000}}, {"B", "A"}},
        SortCase{"past 32 bits",
                 {{"A", 0xFFFFFFFFull}, {"B", 0x100000000ull}, {"C", 1}},
                 {"B", "A", "C"}}),
    [](const testing::TestParamInfo<SortCase>& info) {
      std::string s = info.param.what;
      for (char& ch : s)
        if (!isalnum((unsigned char)ch)) ch = '_';
      return s;
    });

// Takes the first of the largest out of a chain: the plain rule the sort must give the order of.
PDIRNODE ExtractLargest(PDIRNODE* ppnodeHead) {
  PDIRNODE pnodeBest = *ppnodeHead;
  PDIRNODE pnodeBestPrev = nullptr;
  for (PDIRNODE pnodePrev = pnodeBest, pnode = pnodeBest->pnodeNext; pnode != nullptr;
       pnodePrev = pnode, pnode = pnode->pnodeNext) {
    // Strictly greater: of equal counts the first stays first.
    if (pnode->cUnits > pnodeBest->cUnits) {
      pnodeBest = pnode;
      pnodeBestPrev = pnodePrev;
    }
  }
  if (pnodeBestPrev == nullptr)
    *ppnodeHead = pnodeBest->pnodeNext;
  else
    pnodeBestPrev->pnodeNext = pnodeBest->pnodeNext;
  return pnodeBest;
}

// The order of repeated ExtractLargest: largest first, ties in chain order.
std::vector<PDIRNODE> ReferenceOrder(PDIRNODE pnode) {
  std::vector<PDIRNODE> v;
  PDIRNODE pnodeHead = pnode->pnodeChild;
  while (pnodeHead != nullptr) v.push_back(ExtractLargest(&pnodeHead));
  // Put the chain back as it was, for the sort under test.
  pnode->pnodeChild = nullptr;
  return v;
}

TEST(SortChildrenTest, SameOrderAsRepeatedExtractionOnRandomChains) {
  std::mt19937_64 rng(20240611);
  const ULONGLONG aSpecial[] = {0,          1,           2,          0x7FFFFFFF,       0x80000000,
                                0xFFFFFFFF, 0x100000000, ~0ull >> 1, (~0ull >> 1) + 1, ~0ull - 1,
                                ~0ull};
  long cHeld = TreeAllocsHeld();
  for (int round = 0; round < 320; round++) {
    size_t cChildren = round < 300 ? rng() % 40 : rng() % 3000;
    // Some chains draw from few values (many ties), some from all of them.
    unsigned cDistinct = 1 + rng() % 6;
    PDIRNODE pnodeRoot = MakeNode(nullptr, 0);
    std::vector<PDIRNODE> apnodeChain;
    for (size_t i = 0; i < cChildren; i++) {
      ULONGLONG c;
      switch (rng() % 3) {
        case 0:
          c = aSpecial[rng() % (sizeof aSpecial / sizeof *aSpecial)];
          break;
        case 1:
          c = rng() % cDistinct;
          break;
        default:
          c = rng();
      }
      apnodeChain.push_back(AddChild(pnodeRoot, nullptr, c));
    }

    std::vector<PDIRNODE> apnodeExpected = ReferenceOrder(pnodeRoot);
    // ReferenceOrder took the chain apart: link it again in its first order.
    for (size_t i = 0; i < apnodeChain.size(); i++)
      apnodeChain[i]->pnodeNext = i + 1 < apnodeChain.size() ? apnodeChain[i + 1] : nullptr;
    pnodeRoot->pnodeChild = apnodeChain.empty() ? nullptr : apnodeChain[0];

    // Every other round the scratch array cannot be had, at first or as it grows (past 256,
    // 512 and 1024 children), so the sort along the links is held to the same order.
    unsigned nthFailing = round % 2 == 1 ? 1 + round / 2 % 4 : 0;
    FailTreeAlloc(nthFailing);
    SortChildren(pnodeRoot);
    FailTreeAlloc(0);
    std::vector<PDIRNODE> apnodeGot;
    for (PDIRNODE p = pnodeRoot->pnodeChild; p != nullptr && apnodeGot.size() <= cChildren;
         p = p->pnodeNext)
      apnodeGot.push_back(p);
    ASSERT_EQ(apnodeGot, apnodeExpected) << "round " << round << ", " << cChildren << " children"
                                         << ", allocation " << nthFailing << " failing";
    FreeDirTree(pnodeRoot);
  }
  EXPECT_EQ(TreeAllocsHeld(), cHeld);
}

TEST(SortChildrenTest, OnlyTheNodesOwnChildrenMove) {
  PDIRNODE pnodeRoot = MakeNode(nullptr, 0);
  PDIRNODE pnodeA = AddChild(pnodeRoot, "A", 1);
  AddChild(pnodeRoot, "B", 2);
  AddChild(pnodeA, "a1", 1);
  AddChild(pnodeA, "a2", 5);

  SortChildren(pnodeRoot);
  EXPECT_EQ(ChildNames(pnodeRoot), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(ChildNames(pnodeA), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(pnodeRoot->pnodeChild->pnodeNext->pnodeNext, nullptr);
  FreeDirTree(pnodeRoot);
}

TEST(ExtractLargestTest, TakesTheFirstOfTheLargestFromAnyPlace) {
  PDIRNODE pnodeRoot = MakeNode(nullptr, 0);
  AddChild(pnodeRoot, "A", 4);
  AddChild(pnodeRoot, "B", 8);
  AddChild(pnodeRoot, "C", 8);
  AddChild(pnodeRoot, "D", 2);
  PDIRNODE pnodeHead = pnodeRoot->pnodeChild;
  pnodeRoot->pnodeChild = nullptr;

  std::vector<std::string> taken;
  std::vector<std::string> left;
  while (pnodeHead != nullptr) {
    PDIRNODE pnode = ExtractLargest(&pnodeHead);
    taken.push_back(pnode->pszName);
    std::string rest;
    for (PDIRNODE p = pnodeHead; p != nullptr; p = p->pnodeNext) rest += p->pszName;
    left.push_back(rest);
    pnode->pnodeNext = nullptr;
    FreeDirTree(pnode);
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"B", "C", "A", "D"}));
  EXPECT_EQ(left, (std::vector<std::string>{"ACD", "AD", "D", ""}));
  FreeDirTree(pnodeRoot);
}

TEST(FreeDirTreeTest, NullAndPartialTrees) {
  long cHeld = TreeAllocsHeld();
  FreeDirTree(nullptr);
  EXPECT_EQ(TreeAllocsHeld(), cHeld);

  // As a failed scan leaves it: a deep branch, and a last node with no name and no links.
  PDIRNODE pnodeRoot = MakeNode(nullptr, 0);
  PDIRNODE pnodeA = AddChild(pnodeRoot, "A", 3);
  PDIRNODE pnodeAA = AddChild(pnodeA, "AA", 3);
  AddChild(pnodeAA, "AAA", 0);
  AddChild(pnodeRoot, "B", 0);
  PDIRNODE pnodeBare = AddChild(pnodeRoot, nullptr, 0);
  EXPECT_EQ(pnodeBare->pszName, nullptr);
  EXPECT_EQ(TreeAllocsHeld(), cHeld + 10);

  FreeDirTree(pnodeRoot);
  EXPECT_EQ(TreeAllocsHeld(), cHeld);
}

TEST(TreeAllocTest, FailsAtTheNthAllocationOnly) {
  long cHeld = TreeAllocsHeld();
  FailTreeAlloc(3);
  void* p1 = TreeAlloc(8);
  void* p2 = TreeAlloc(8);
  void* p3 = TreeAlloc(8);
  void* p4 = TreeAlloc(8);
  EXPECT_NE(p1, nullptr);
  EXPECT_NE(p2, nullptr);
  EXPECT_EQ(p3, nullptr);
  EXPECT_NE(p4, nullptr);
  EXPECT_EQ(TreeAllocsHeld(), cHeld + 3);
  TreeFree(p1);
  TreeFree(p2);
  TreeFree(p3);
  TreeFree(p4);
  EXPECT_EQ(TreeAllocsHeld(), cHeld);
}

}  // namespace
