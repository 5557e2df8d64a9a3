// Search handles beyond 16 bits, and the set of files with several links, through their growth.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "os2/doscalls/kernel_common.h"

namespace {

using os2::dos::detail::HandleTable;
using os2::dos::detail::LinkSet;

TEST(DosHandles, HandlesGrowPastSixteenBitsAndSkipTheReservedValues) {
  HandleTable<int> t;
  std::vector<HDIR> handles;
  std::set<HDIR> seen;
  for (int i = 0; i < 70000; ++i) {
    HDIR h = t.Open(HDIR_CREATE);
    ASSERT_TRUE(h != 0 && h != HDIR_SYSTEM && h != HDIR_CREATE) << i << ": " << h;
    ASSERT_TRUE(seen.insert(h).second) << "handed out twice: " << h;
    *t.Find(h) = i;
    handles.push_back(h);
  }
  EXPECT_GT(*seen.rbegin(), 0xFFFFu);
  EXPECT_EQ(t.OpenCount(), 70000);
  for (int i = 0; i < 70000; ++i) ASSERT_EQ(*t.Find(handles[i]), i);
  for (HDIR h : {HDIR(0), HDIR_SYSTEM, HDIR_CREATE, *seen.rbegin() + 1})
    EXPECT_EQ(t.Find(h), nullptr);
  // Closed, a handle is stale; the slot comes back only after the others freed before it.
  t.Close(handles[65533]);
  t.Close(handles[100]);
  EXPECT_EQ(t.Find(handles[65533]), nullptr);
  EXPECT_EQ(t.Open(HDIR_CREATE), handles[65533]);
  EXPECT_EQ(t.Open(HDIR_CREATE), handles[100]);
  // HDIR_SYSTEM is a handle of its own.
  EXPECT_EQ(t.Open(HDIR_SYSTEM), HDIR_SYSTEM);
  EXPECT_NE(t.Find(HDIR_SYSTEM), nullptr);
  EXPECT_EQ(t.OpenCount(), 70001);
}

TEST(DosHandles, TheLinkSetKeepsEveryFileThroughItsGrowth) {
  LinkSet s;
  auto key = [](unsigned i) { return std::pair<ULONGLONG, ULONGLONG>{i % 3, i * 7919ull + 1}; };
  for (unsigned i = 0; i < 100000; ++i) {
    auto [dev, ino] = key(i);
    ASSERT_FALSE(s.Contains(dev, ino)) << i;
    ASSERT_TRUE(s.Reserve());
    s.Insert(dev, ino);
    s.Insert(dev, ino);  // twice is once
  }
  EXPECT_EQ(s.size(), 100000u);
  for (unsigned i = 0; i < 100000; ++i) {
    auto [dev, ino] = key(i);
    ASSERT_TRUE(s.Contains(dev, ino)) << i;
    ASSERT_FALSE(s.Contains(dev + 3, ino)) << "the device tells files apart: " << i;
  }
  s.Clear();
  EXPECT_EQ(s.size(), 0u);
  EXPECT_FALSE(s.Contains(0, 1));
}

}  // namespace
