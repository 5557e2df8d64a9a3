// The pie fitted to the window and drawn: slice angles, colours, the remainder and the white
// circle, against the calls journalled.
#include <cstdio>

#include "pie_fixture.h"

namespace {

using Journal = std::vector<std::string>;

// Builds the journal line expected for one arc. Angles are 16.16 fixed point, so one degree is
// 65536 and 12 o'clock, at 90 degrees, is 5898240. The 65536 in the text is the multiplier 1.0,
// which keeps the arc at the size set by GpiSetArcParams.
std::string Arc(POINTL ptl, LONG start, LONG sweep) {
  char sz[128];
  snprintf(sz, sizeof sz, "GpiPartialArc((%d, %d), 65536, %d, %d)", ptl.x, ptl.y, start, sweep);
  return sz;
}

// What DrawSlice records: the filled sector, then its outline in black.
Journal Slice(POINTL ptl, LONG lColor, LONG start, LONG sweep) {
  char szMove[64];
  snprintf(szMove, sizeof szMove, "GpiMove((%d, %d))", ptl.x, ptl.y);
  return {"GpiSetColor(" + std::to_string(lColor) + ")",
          "GpiBeginArea(0)",
          szMove,
          Arc(ptl, start, sweep),
          "GpiEndArea()",
          "GpiSetColor(-1)",
          szMove,
          Arc(ptl, start, sweep)};
}

// Window size, device resolution and character height go in; the last four are the centre and
// half-axes that must come out.
struct FitCase {
  LONG cx, cy, hres, vres;
  LONG cyChar;  // LONG like the rest: no padding for the test printer to read
  LONG xc, yc, rx, ry;
};

class FitPieTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitPieTest, CentreAndHalfAxes) {
  const FitCase& fc = GetParam();
  // FitPieToWindow takes the character height from this global, not from an argument, so it has to
  // be set before the call.
  cyChar = (SHORT)fc.cyChar;
  PIEGEOM geom{};
  FitPieToWindow(fc.cx, fc.cy, fc.hres, fc.vres, &geom);
  EXPECT_EQ(geom.ptlCenter.x, fc.xc);
  EXPECT_EQ(geom.ptlCenter.y, fc.yc);
  EXPECT_EQ(geom.lRadiusX, fc.rx);
  EXPECT_EQ(geom.lRadiusY, fc.ry);
}

// The expected half-axes work out as ry = min(cy / 2, 3 x vres x cx / (10 x hres)) - 3 x cyChar,
// at least 1, and rx = ry x hres / vres, fractions dropped. Row two: 3 x 1852 x 640 / 25400 gives
// 139, less 42 is 97, and 97 x 2540 / 1852 gives 133. In row three the height is the limit: 100 -
// 48 = 52. Row four would be 30 - 48, so it stops at 1.
INSTANTIATE_TEST_SUITE_P(Windows, FitPieTest,
                         testing::Values(FitCase{640, 400, 2835, 2835, 16, 320, 200, 144, 144},
                                         FitCase{640, 300, 2540, 1852, 14, 320, 150, 133, 97},
                                         FitCase{800, 200, 2835, 2835, 16, 400, 100, 52, 52},
                                         FitCase{100, 60, 2835, 2835, 16, 50, 30, 1, 1},
                                         // 3 x vres x cx passes 2^31 here.
                                         FitCase{32000, 20000, 40000, 40000, 16, 16000, 10000, 9552,
                                                 9552}));

class PieDrawTest : public PieFixture {
 protected:
  // DrawPie of a directory on the client's own presentation space, as recorded.
  Journal Draw(ULONGLONG T, const std::vector<ULONGLONG>& children, PIEGEOM geom) {
    // The legend is made before the journal is switched on, so that only DrawPie's own calls are
    // recorded.
    CreateLegend(hwndPie, Directory(T, children), kDrive);
    HPS hps = WinGetPS(hwndPie);
    os2::gpi::SetJournal(hwndPie, true);
    DrawPie(hps, kDrive, pnodeRoot, &geom);
    Journal j = os2::gpi::TakeJournal(hwndPie);
    os2::gpi::SetJournal(hwndPie, false);
    WinReleasePS(hps);
    return j;
  }
  // The fill colour of every slice, in drawing order.
  static std::vector<LONG> FillColours(const Journal& j) {
    std::vector<LONG> v;
    // The fill colour is the line just before GpiBeginArea(0), so the black set for an outline is
    // not counted. The 12 skips "GpiSetColor(" and stol stops at the closing bracket. Starting at
    // 1 keeps j[i - 1] in range.
    for (size_t i = 1; i < j.size(); i++)
      if (j[i] == "GpiBeginArea(0)") v.push_back(std::stol(j[i - 1].substr(12)));
    return v;
  }
};

// Files are 1024 - 896 = 128 units, 45 degrees, drawn from 405 to 450. The slices then follow
// clockwise: 512 units take 180 degrees, 192 take 67.5 and 96 take 33.75. The 24 subdirectories of
// 4 units, 1.4 degrees each, get no slice of their own and share the black remainder of 33.75.
TEST_F(PieDrawTest, WorkedExampleSlices) {
  std::vector<ULONGLONG> children{512, 192, 96};
  for (int i = 0; i < 24; i++) children.push_back(4);
  POINTL c{320, 200};
  Journal expected{"GpiSetArcParams(120, 100, 0, 0)"};
  for (const Journal& s :
       {Slice(c, CLR_WHITE, 26542080, 2949120), Slice(c, CLR_PINK, 14745600, 11796480),
        Slice(c, CLR_BLUE, 10321920, 4423680), Slice(c, CLR_CYAN, 8110080, 2211840),
        Slice(c, CLR_BLACK, 5898240, 2211840)})
    expected.insert(expected.end(), s.begin(), s.end());
  EXPECT_EQ(Draw(1024, children, ExampleGeometry()), expected);
}

TEST_F(PieDrawTest, DirectSlice) {
  HPS hps = WinGetPS(hwndPie);
  os2::gpi::SetJournal(hwndPie, true);
  // Angles below zero are raised by 360: the start -202.5 becomes 157.5 (10321920), and the sweep
  // is -135 less -202.5, or 67.5 (4423680).
  DrawSlice(hps, POINTL{10, 20}, -202.5, -135.0, CLR_BLUE);
  EXPECT_EQ(os2::gpi::TakeJournal(hwndPie), Slice({10, 20}, CLR_BLUE, 10321920, 4423680));
  WinReleasePS(hps);
}

// With nothing in the subdirectories the files' slice is the full turn, from 90 degrees through
// 360. A total of zero must give the same circle, although no share can be worked out from it.
TEST_F(PieDrawTest, WholeWhiteCircle) {
  Journal expected{"GpiSetArcParams(120, 100, 0, 0)"};
  Journal white = Slice({320, 200}, CLR_WHITE, 5898240, 23592960);
  expected.insert(expected.end(), white.begin(), white.end());
  struct {
    const char* what;
    ULONGLONG T;
    std::vector<ULONGLONG> children;
  } cases[] = {
      {"no subdirectories", 500, {}},
      {"empty subdirectories", 500, {0, 0}},
      {"nothing at all", 0, {}},
      {"zero units with empty subdirectories", 0, {0}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Draw(c.T, c.children, ExampleGeometry()), expected);
    DestroyLegend(kDrive);
    FreeDirTree(pnodeRoot);
    pnodeRoot = nullptr;
  }
}

// The subdirectories use up all 100 units, yet the files' slice is still recorded first, with a
// sweep of zero.
TEST_F(PieDrawTest, NoFilesLeavesOnlyTheWhiteOutlineRadius) {
  Journal j = Draw(100, {60, 40}, ExampleGeometry());
  ASSERT_GE(j.size(), 9u);
  EXPECT_EQ(j[4], Arc({320, 200}, 29491200, 0));  // 450 degrees, no sweep
  EXPECT_EQ(FillColours(j), (std::vector<LONG>{CLR_WHITE, CLR_PINK, CLR_BLUE}));
}

// Colours go round pink, blue, cyan, green, yellow, red. A last slice whose turn would be pink is
// cyan instead: the only one of 1, and the seventh of 7.
TEST_F(PieDrawTest, ColourRule) {
  struct {
    int n;  // subdirectory slices: N - 2
    std::vector<LONG> colours;
  } cases[] = {
      {0, {CLR_WHITE}},
      {1, {CLR_WHITE, CLR_CYAN}},
      {2, {CLR_WHITE, CLR_PINK, CLR_BLUE}},
      {7, {CLR_WHITE, CLR_PINK, CLR_BLUE, CLR_CYAN, CLR_GREEN, CLR_YELLOW, CLR_RED, CLR_CYAN}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.n);
    // n equal subdirectories and as many units of files again: every one passes, no remainder.
    std::vector<ULONGLONG> children(c.n, 10);
    // The extra unit keeps the total above zero when n is 0.
    Journal j = Draw(20 * c.n + 1, children, ExampleGeometry());
    EXPECT_EQ(adrv[kDrive].cLegend, c.n + 2);
    EXPECT_EQ(FillColours(j), c.colours);
    DestroyLegend(kDrive);
    FreeDirTree(pnodeRoot);
    pnodeRoot = nullptr;
  }
}

TEST_F(PieDrawTest, RemainderThreshold) {
  // 1 unit in 18,000 leaves 0.02 degrees: not drawn.
  Journal j = Draw(18000, {16999, 1}, ExampleGeometry());
  EXPECT_EQ(FillColours(j), (std::vector<LONG>{CLR_WHITE, CLR_CYAN}));
  DestroyLegend(kDrive);
  FreeDirTree(pnodeRoot);

  // 1 unit in 10,000 leaves 0.036 degrees: drawn from 12 o'clock back to the last slice.
  j = Draw(10000, {1}, ExampleGeometry());
  EXPECT_EQ(FillColours(j), (std::vector<LONG>{CLR_WHITE, CLR_BLACK}));
  // 360 / 10000 x 65536 is 2359.3, and the fraction is dropped.
  EXPECT_EQ(j.back(), Arc({320, 200}, 5898240, 2359));
}

// Each subdirectory is 75 of 3000 units, 9 degrees, so size would let all 40 in; only 28 get a
// slice.
TEST_F(PieDrawTest, SubdirectoriesPastTheSlotsJoinTheRemainder) {
  Journal j = Draw(3000, std::vector<ULONGLONG>(40, 75), ExampleGeometry());
  std::vector<LONG> colours = FillColours(j);
  ASSERT_EQ(colours.size(), 1u + 28u + 1u);
  EXPECT_EQ(colours.back(), CLR_BLACK);
  // The remainder is the 12 subdirectories without buttons: 108 degrees.
  EXPECT_EQ(j.back(), Arc({320, 200}, 5898240, 108 * 65536));
}

TEST_F(PieFixture, ComputePieGeometryErasesSizesAndTitles) {
  WinSetWindowPos(hwndPie, NULLHANDLE, 0, 0, 640, 400, SWP_SIZE | SWP_MOVE);
  // A path below the root shows that the title is the current directory and not just the drive.
  strcpy(adrv[kDrive].szPath, "D:\\A\\B\\");
  HPS hps = WinGetPS(hwndPie);
  os2::gpi::SetJournal(hwndPie, true);
  PIEGEOM geom{};
  ComputePieGeometry(hwndPie, hps, kDrive, &geom);
  EXPECT_EQ(os2::gpi::TakeJournal(hwndPie), Journal{"GpiErase()"});
  WinReleasePS(hps);
  EXPECT_EQ(geom.ptlCenter.x, 320);
  EXPECT_EQ(geom.ptlCenter.y, 200);
  EXPECT_EQ(geom.lRadiusY, 144);
  EXPECT_EQ(geom.lRadiusX, 144);
  char sz[260] = "";
  WinQueryWindowText(hwndFrame, sizeof sz, sz);
  EXPECT_STREQ(sz, "D:\\A\\B\\");
}

}  // namespace
