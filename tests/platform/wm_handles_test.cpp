// The one handle table under windows and presentation spaces: stale handles, reuse, the limit.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "os2/api/os2.h"
#include "os2/handles.h"
#include "tests/support/session.h"

namespace {

using Table = os2::HandleTable<int, os2::GenerationHandles<16>>;

TEST(WmHandles, AFreedSlotLeavesItsOldHandleStaleEvenOnceReused) {
  Table t;
  uint32_t a = t.Add(std::make_unique<int>(1));
  uint32_t b = t.Add(std::make_unique<int>(2));
  ASSERT_NE(a, 0u);
  EXPECT_GE(a & 0xFFFFu, 16u) << "1 to 15 are the face's special handles";
  EXPECT_NE(a >> 16, 0u) << "a handle never has an empty high half";
  EXPECT_EQ(*t.Remove(a), 1);
  EXPECT_EQ(t.Find(a), nullptr);
  EXPECT_EQ(t.Remove(a), nullptr) << "removed twice";
  // The slot comes back under a new generation: the old handle still finds nothing.
  uint32_t c = t.Add(std::make_unique<int>(3));
  EXPECT_EQ(c & 0xFFFFu, a & 0xFFFFu);
  EXPECT_NE(c, a);
  EXPECT_EQ(t.Find(a), nullptr);
  EXPECT_EQ(*t.Find(c), 3);
  EXPECT_EQ(*t.Find(b), 2);
  for (uint32_t h : {0u, 1u, 15u, 0xFFFFFFFFu, b + 1}) EXPECT_EQ(t.Find(h), nullptr) << h;
  EXPECT_EQ(t.size(), 2u);
}

// One window made and destroyed over and over: however often its slot comes back, no handle is
// given twice, and the first one never names a later window.
TEST(WmHandles, ASlotReusedPastItsGenerationsNeverGivesAnOldHandleBack) {
  Table t;
  const uint32_t first = t.Add(std::make_unique<int>(0));
  ASSERT_NE(t.Remove(first), nullptr);
  std::set<uint32_t> seen{first};
  for (int i = 1; i <= 0x10000; ++i) {
    const uint32_t h = t.Add(std::make_unique<int>(i));
    ASSERT_NE(h, 0u) << i;
    ASSERT_TRUE(seen.insert(h).second) << "handle " << h << " given again at use " << i;
    ASSERT_EQ(t.Find(first), nullptr) << i;
    ASSERT_NE(t.Remove(h), nullptr) << i;
  }
}

TEST(WmHandles, FreedSlotsComeBackLastAndAFullTableRefuses) {
  Table t;
  std::vector<uint32_t> handles;
  std::set<uint32_t> seen;
  for (;;) {
    uint32_t h = t.Add(std::make_unique<int>(0));
    if (!h) break;
    ASSERT_TRUE(seen.insert(h).second) << h;
    handles.push_back(h);
  }
  EXPECT_EQ(handles.size(), 0x10000u - 16u);
  EXPECT_EQ(handles.back() & 0xFFFFu, 0xFFFFu);
  t.Remove(handles[7]);
  t.Remove(handles[3]);
  EXPECT_EQ(t.Add(std::make_unique<int>(0)) & 0xFFFFu, handles[7] & 0xFFFFu);
  EXPECT_EQ(t.Add(std::make_unique<int>(0)) & 0xFFFFu, handles[3] & 0xFFFFu);
  EXPECT_EQ(t.Add(std::make_unique<int>(0)), 0u);
}

TEST(WmHandles, AWindowRecreatedInItsSlotDoesNotAnswerToTheOldHandle) {
  os2::test::Session s;
  HWND first = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", 0, 0, 0, 10, 10, 0, HWND_TOP, 1,
                               nullptr, nullptr);
  ASSERT_TRUE(WinDestroyWindow(first));
  // Each slot freed comes back after the others: create until the old slot is reused.
  std::vector<HWND> made;
  HWND second = 0;
  do {
    second = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", 0, 0, 0, 10, 10, 0, HWND_TOP, 1, nullptr,
                             nullptr);
    made.push_back(second);
  } while (made.size() < 64 && (second & 0xFFFFu) != (first & 0xFFFFu));
  ASSERT_EQ(second & 0xFFFFu, first & 0xFFFFu);
  EXPECT_NE(second, first);
  EXPECT_FALSE(WinIsWindow(0, first));
  EXPECT_TRUE(WinIsWindow(0, second));
  EXPECT_FALSE(WinDestroyWindow(first));
  EXPECT_TRUE(WinIsWindow(0, second));
  for (HWND h : made) WinDestroyWindow(h);
}

}  // namespace
