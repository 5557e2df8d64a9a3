// Which subdirectories get legend buttons, where the buttons stand, and their removal.
#include <algorithm>
#include <string>
#include <vector>

#include "pie_fixture.h"

namespace {

// x, y, cx and cy of a window, as one value.
std::vector<int> Pos(HWND hwnd) {
  SWP swp{};
  WinQueryWindowPos(hwnd, &swp);
  return {swp.x, swp.y, swp.cx, swp.cy};
}

struct LegendCase {
  const char* what;
  ULONGLONG T;
  std::vector<ULONGLONG> children;
  USHORT cLegend;
  USHORT cLegendRight;
  ULONGLONG cUnitFiles;
};

std::vector<ULONGLONG> WorkedChildren() {
  std::vector<ULONGLONG> v{96, 512, 192};  // out of order: the legend orders them
  for (int i = 0; i < 24; i++) v.push_back(4);
  return v;
}

class LegendSelectionTest : public PieFixture, public testing::WithParamInterface<LegendCase> {};

TEST_P(LegendSelectionTest, CountsColumnsAndFiles) {
  const LegendCase& lc = GetParam();
  CreateLegend(hwndPie, Directory(lc.T, lc.children), kDrive);
  EXPECT_EQ(adrv[kDrive].fLegend, 1);
  EXPECT_EQ(adrv[kDrive].cLegend, lc.cLegend);
  EXPECT_EQ(adrv[kDrive].cLegendRight, lc.cLegendRight);
  EXPECT_EQ(adrv[kDrive].cUnitFiles, lc.cUnitFiles);

  // The buttons name the largest children first, equals in the order they were made, each
  // child named "d" and its place among those made.
  std::vector<size_t> order(lc.children.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return lc.children[a] > lc.children[b]; });
  std::vector<std::string> want{"*files*"};
  for (size_t i = 0; i + 2 < lc.cLegend; i++) want.push_back("d" + std::to_string(order[i]));
  want.push_back("CD ..");
  EXPECT_EQ(ButtonTexts(), want);
  for (USHORT i = 0; i < lc.cLegend; i++) {
    EXPECT_EQ(WinQueryWindowUShort(adrv[kDrive].ahwndLegend[i], QWS_ID), i);
    EXPECT_EQ(WinWindowFromID(hwndPie, i), adrv[kDrive].ahwndLegend[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegendSelectionTest,
    testing::Values(
        LegendCase{"WorkedExample", 1024, WorkedChildren(), 5, 2, 128},
        LegendCase{"NoSubdirectories", 50, {}, 2, 1, 50},
        LegendCase{"ExactlyOnePerCentStops", 1000, {500, 10, 10}, 3, 1, 480},
        LegendCase{"ZeroUnits", 0, {0, 0}, 2, 1, 0},
        // 100 x 50,000,000 wraps to 705,032,704 in 32 bits, below T; in full it is above.
        LegendCase{"HundredTimesDoesNotWrap", 4300000000ull, {50000000}, 3, 1, 4250000000ull},
        LegendCase{"HundredTimesExactlyT", 4294967300ull, {42949673}, 2, 1, 4252017627ull},
        LegendCase{"HundredTimesJustAboveT", 4294967299ull, {42949673}, 3, 1, 4252017626ull},
        // 2 x 256 equals 1024 - 512: a middle at 180 degrees goes left.
        LegendCase{"MiddleAtHalfTurnGoesLeft", 1024, {512, 256}, 4, 1, 256},
        LegendCase{"JustBeforeHalfTurnGoesRight", 1024, {511, 257}, 4, 2, 256},
        LegendCase{"FilesOverHalfStillRight", 100, {20}, 3, 1, 80},
        // S holds 16,777,217 as 16,777,216: 2 x S is then below 33,554,434, and the first
        // child goes right, where the exact sum would not.
        LegendCase{"RunningTotalIsSinglePrecision", 53554434, {20000000, 16777217}, 4, 2, 16777217},
        // Equal slices keep the order they came in, here after a smaller one.
        LegendCase{"EqualsKeepTheirOrder", 1000, {10, 300, 300, 300}, 5, 2, 90},
        // 40 children pass; 28 get buttons, the rest join the remainder.
        LegendCase{"MoreThan28Pass", 3000, std::vector<ULONGLONG>(40, 75), 30, 21, 0}),
    [](const testing::TestParamInfo<LegendCase>& info) { return std::string(info.param.what); });

TEST_F(PieFixture, WorkedExamplePlacement) {
  CreateLegend(hwndPie, Directory(1024, WorkedChildren()), kDrive);
  PIEGEOM geom = ExampleGeometry();
  PlaceLegend(kDrive, &geom);

  ASSERT_EQ(adrv[kDrive].cLegend, 5);
  std::vector<std::vector<int>> expected{
      {464, 300, 64, 20}, {464, 200, 64, 20}, {112, 166, 64, 20},
      {112, 233, 64, 20}, {304, 316, 32, 20},
  };
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(Pos(adrv[kDrive].ahwndLegend[i]), expected[i]) << "slot " << i;
    EXPECT_TRUE(WinIsWindowVisible(adrv[kDrive].ahwndLegend[i]));
  }
  EXPECT_EQ(ButtonTexts(), (std::vector<std::string>{"*files*", "d1", "d2", "d0", "CD .."}));
}

TEST_F(PieFixture, NoSubdirectoriesPlacement) {
  CreateLegend(hwndPie, Directory(50, {}), kDrive);
  PIEGEOM geom = ExampleGeometry();
  PlaceLegend(kDrive, &geom);
  EXPECT_EQ(Pos(adrv[kDrive].ahwndLegend[0]), (std::vector<int>{464, 300, 64, 20}));
  EXPECT_EQ(Pos(adrv[kDrive].ahwndLegend[1]), (std::vector<int>{304, 316, 32, 20}));
}

TEST_F(PieFixture, FullLegendPlacesEverySlotAndKeepsTheLastForTheWayUp) {
  CreateLegend(hwndPie, Directory(3000, std::vector<ULONGLONG>(40, 75)), kDrive);
  PIEGEOM geom = ExampleGeometry();
  PlaceLegend(kDrive, &geom);
  ASSERT_EQ(adrv[kDrive].cLegend, CLEGENDMAX);
  char sz[16] = "";
  WinQueryWindowText(WinWindowFromID(hwndPie, CLEGENDMAX - 1), sizeof sz, sz);
  EXPECT_STREQ(sz, "CD ..");
  EXPECT_EQ(WinWindowFromID(hwndPie, CLEGENDMAX), NULLHANDLE);
  // Slices 1 to 20 have their middles in the right half; the left column starts at slot 21.
  ASSERT_EQ(adrv[kDrive].cLegendRight, 21);
  EXPECT_EQ(Pos(adrv[kDrive].ahwndLegend[20]), (std::vector<int>{464, 300 - 4000 / 21, 64, 20}));
  EXPECT_EQ(Pos(adrv[kDrive].ahwndLegend[21]), (std::vector<int>{112, 100 + 200 / 9, 64, 20}));
  EXPECT_EQ(Pos(adrv[kDrive].ahwndLegend[28]), (std::vector<int>{112, 100 + 1600 / 9, 64, 20}));
  EXPECT_EQ(Pos(adrv[kDrive].ahwndLegend[29]), (std::vector<int>{304, 316, 32, 20}));
}

TEST_F(PieFixture, DestroyLegendRemovesTheButtonsOnce) {
  CreateLegend(hwndPie, Directory(1024, WorkedChildren()), kDrive);
  std::vector<HWND> buttons(adrv[kDrive].ahwndLegend, adrv[kDrive].ahwndLegend + 5);
  DestroyLegend(kDrive);
  for (HWND hwnd : buttons) EXPECT_FALSE(WinIsWindow(NULLHANDLE, hwnd));
  EXPECT_EQ(adrv[kDrive].fLegend, 0);
  EXPECT_EQ(adrv[kDrive].cLegend, 0);
  EXPECT_EQ(adrv[kDrive].cLegendRight, 2);
  EXPECT_EQ(adrv[kDrive].cUnitFiles, 128u);
  DestroyLegend(kDrive);
  EXPECT_EQ(WinQueryWindow(hwndPie, QW_TOP, FALSE), NULLHANDLE);
}

}  // namespace
