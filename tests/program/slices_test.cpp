// The slice under a point on any ellipse against the slices drawn, the black slice's menu, and the
// help text of slices and buttons.
#include "pie/slices.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "os2/pmgpi/window_side.h"
#include "pie/help.h"
#include "pie/pie.h"
#include "pie/slice_menus.h"
#include "pie_fixture.h"
#include "table/table.h"
#include "table/tree_sizes.h"

namespace {

// The point at clockwise angle t (degrees from 12 o'clock) and fraction r of the radius.
POINTL At(const PIEGEOM& g, double t, double r) {
  double a = t * 3.14159265358979 / 180.0;
  return POINTL{g.ptlCenter.x + (LONG)lround(r * g.lRadiusX * sin(a)),
                g.ptlCenter.y + (LONG)lround(r * g.lRadiusY * cos(a))};
}

// The legend of the worked example: files 128, slices of 512, 192 and 96 units, then 24
// directories of 4 units in the black slice; units of 2 KiB.
class SliceTest : public PieFixture {
 protected:
  void SetUp() override {
    PieFixture::SetUp();
    std::vector<ULONGLONG> children = {512, 192, 96};
    for (int i = 0; i < 24; i++) children.push_back(4);
    Directory(1024, children);
    SameLengths(pnodeRoot);
    adrv[kDrive].pnodeRoot = adrv[kDrive].pnodeCurrent = pnodeRoot;
    CreateLegend(hwndPie, pnodeRoot, kDrive);
    NoteTreeScanned(kDrive, 2048);
  }
  void TearDown() override {
    adrv[kDrive].pnodeRoot = adrv[kDrive].pnodeCurrent = nullptr;
    PieFixture::TearDown();
  }
  // Another directory shown in place of the worked example's.
  void Show(ULONGLONG T, const std::vector<ULONGLONG>& children) {
    DestroyLegend(kDrive);
    FreeDirTree(pnodeRoot);
    Directory(T, children);
    adrv[kDrive].pnodeRoot = adrv[kDrive].pnodeCurrent = pnodeRoot;
    CreateLegend(hwndPie, pnodeRoot, kDrive);
  }
  SHORT Hit(PIEGEOM g, POINTL p) { return SliceAtPoint(kDrive, pnodeRoot, &g, p.x, p.y); }
  // Lengths as long as the space allocated, in units of 2 KiB: one size to tell.
  static void SameLengths(PDIRNODE pnode) {
    for (; pnode != nullptr; pnode = pnode->pnodeNext) {
      pnode->cbApparent = pnode->cUnits * 2048;
      SameLengths(pnode->pnodeChild);
    }
  }
};

TEST_F(SliceTest, EverySliceIsHitWhereItIsDrawnOnEllipsesOfAnyShape) {
  // Slice edges: files 0-45, pink 45-225, blue 225-292.5, cyan 292.5-326.25, black to 360.
  const struct {
    double t;
    SHORT sBefore, sAfter;
  } aEdges[] = {
      {45.0, 0, 1}, {225.0, 1, 2}, {292.5, 2, 3}, {326.25, 3, SLICE_REST}, {360.0, SLICE_REST, 0}};
  const struct {
    PIEGEOM g;
    double dMargin;  // degrees clear of an edge: a pel is a wider angle on a thin ellipse
  } aShapes[] = {
      {ExampleGeometry(), 1.0}, {{{320, 200}, 50, 150}, 3.0}, {{{300, 100}, 240, 40}, 4.0}};
  for (const auto& shape : aShapes)
    for (const auto& e : aEdges)
      for (double r : {0.5, 0.9}) {
        EXPECT_EQ(Hit(shape.g, At(shape.g, e.t - shape.dMargin, r)), e.sBefore)
            << "before " << e.t << " r " << r << " on " << shape.g.lRadiusX << " x "
            << shape.g.lRadiusY;
        EXPECT_EQ(Hit(shape.g, At(shape.g, e.t + shape.dMargin, r)), e.sAfter)
            << "after " << e.t << " r " << r << " on " << shape.g.lRadiusX << " x "
            << shape.g.lRadiusY;
      }
}

TEST_F(SliceTest, TwelveOClockEdgesAndOutside) {
  PIEGEOM g = ExampleGeometry();
  EXPECT_EQ(Hit(g, POINTL{320, 200}), 0) << "the centre";
  EXPECT_EQ(Hit(g, POINTL{320, 300}), 0) << "the top of the rim";
  EXPECT_EQ(Hit(g, POINTL{319, 299}), SLICE_REST) << "just left of 12 o'clock";
  EXPECT_EQ(Hit(g, POINTL{440, 200}), 1) << "the right end of the rim";
  EXPECT_EQ(Hit(g, POINTL{320, 301}), SLICE_NONE);
  EXPECT_EQ(Hit(g, POINTL{441, 200}), SLICE_NONE);
  EXPECT_EQ(Hit(g, POINTL{200 - 1, 200}), SLICE_NONE);
  EXPECT_EQ(Hit(g, POINTL{320 + 96, 200 + 80}), SLICE_NONE) << "inside the box, outside the rim";
  EXPECT_EQ(Hit(g, POINTL{320 + 70, 200 + 70}), 0) << "near the rim";
  // The exact boundary between files and pink, on the 45-degree ray of the circle's parameter.
  PIEGEOM c{{100, 100}, 100, 100};
  EXPECT_EQ(Hit(c, POINTL{150, 150}), 1) << "a boundary belongs to the slice starting there";
  EXPECT_EQ(Hit(c, POINTL{150, 151}), 0);
}

TEST_F(SliceTest, NoFilesPutsTheFirstSubdirectoryAtTwelve) {
  Show(100, {60, 40});
  PIEGEOM g = ExampleGeometry();
  EXPECT_EQ(Hit(g, POINTL{320, 290}), 1);
  EXPECT_EQ(Hit(g, POINTL{319, 290}), 2) << "no remainder: the last slice closes the pie";
}

TEST_F(SliceTest, TheBlackSliceMenuListsItsDirectoriesLargestFirst) {
  // Make the black slice's directories differ in size; the legend is not touched.
  DestroyLegend(kDrive);
  FreeDirTree(pnodeRoot);
  std::vector<ULONGLONG> children = {512, 192, 96};
  for (int i = 0; i < 24; i++) children.push_back(i < 4 ? 10 - i : 4);
  Directory(1024 + 6 + 5 + 4 + 3 - 0, children);
  adrv[kDrive].pnodeRoot = adrv[kDrive].pnodeCurrent = pnodeRoot;
  CreateLegend(hwndPie, pnodeRoot, kDrive);
  ASSERT_EQ(adrv[kDrive].cLegend, 5);

  MENUITEMDEF aItems[CRESTMAX];
  static char achText[CRESTMAX][300];
  USHORT c = BuildRestMenu(kDrive, pnodeRoot, 30, aItems, &achText[0][0], sizeof achText[0]);
  ASSERT_EQ(c, 24);
  EXPECT_STREQ(aItems[0].pszText, "d3\t20.0 KiB on disk");
  EXPECT_EQ(aItems[0].id, IDM_RESTFIRST + 4);
  EXPECT_STREQ(aItems[1].pszText, "d4\t18.0 KiB on disk");
  EXPECT_STREQ(aItems[3].pszText, "d6\t14.0 KiB on disk");
  EXPECT_STREQ(aItems[23].pszText, "d26\t8.00 KiB on disk");
  EXPECT_EQ(aItems[23].id, IDM_RESTFIRST + 27);

  // More than fit: the last place opens the list of them all.
  c = BuildRestMenu(kDrive, pnodeRoot, 10, aItems, &achText[0][0], sizeof achText[0]);
  ASSERT_EQ(c, 10);
  EXPECT_STREQ(aItems[8].pszText, "d11\t8.00 KiB on disk");
  EXPECT_STREQ(aItems[9].pszText, "More...");
  EXPECT_EQ(aItems[9].afAttribute & MIA_DISABLED, 0);
  EXPECT_EQ(aItems[9].id, IDM_RESTMORE);
  EXPECT_EQ(BuildRestMenu(kDrive, pnodeRoot, 24, aItems, &achText[0][0], sizeof achText[0]), 24);
}

TEST_F(SliceTest, NoBlackSliceNoMenu) {
  Show(100, {60, 40});
  MENUITEMDEF aItems[4];
  char achText[4][300];
  EXPECT_EQ(BuildRestMenu(kDrive, pnodeRoot, 4, aItems, &achText[0][0], 300), 0);
}

// Pies of every kind, drawn and then asked where each slice is. The expected slices come from the
// units alone: each slot's share of the turn and its colour as the legend gives it.
struct DrawnPie {
  const char* what;
  ULONGLONG T;
  std::vector<ULONGLONG> children;
  USHORT cLegend;
  std::vector<uint32_t> rgbSlots;  // "*files*" first, then each subdirectory's slot
};

void PrintTo(const DrawnPie& p, std::ostream* os) { *os << p.what; }

std::vector<ULONGLONG> Plus(std::vector<ULONGLONG> v, int cSmall, ULONGLONG cEach) {
  for (int i = 0; i < cSmall; i++) v.push_back(cEach);
  return v;
}

const uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kPink = 0xFF00FF,
               kBlue = 0x0000FF, kCyan = 0x00FFFF, kGreen = 0x00FF00, kYellow = 0xFFFF00;

const DrawnPie aDrawnPies[] = {
    {"worked example", 1024, Plus({512, 192, 96}, 24, 4), 5, {kWhite, kPink, kBlue, kCyan}},
    {"no files", 100, {60, 40}, 4, {kWhite, kPink, kBlue}},
    {"files only", 50, {}, 2, {kWhite}},
    {"one slice of more than three quarters", 1000, Plus({800}, 15, 10), 3, {kWhite, kCyan}},
    {"seven slices, the last cyan",
     1000,
     {200, 150, 120, 100, 90, 80, 60, 5, 5},
     9,
     {kWhite, kPink, kBlue, kCyan, kGreen, kYellow, kRed, kCyan}},
    {"a narrow black slice", 1000, Plus({500, 300, 150}, 5, 4), 5, {kWhite, kPink, kBlue, kCyan}},
};

class DrawnSliceTest : public PieFixture, public testing::WithParamInterface<DrawnPie> {
 protected:
  void SetUp() override {
    PieFixture::SetUp();
    WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, 640, 400, SWP_SIZE | SWP_MOVE);
    WinSetWindowPos(hwndPie, NULLHANDLE, 0, 0, 640, 400, SWP_SIZE | SWP_MOVE);
    const DrawnPie& p = GetParam();
    CreateLegend(hwndPie, Directory(p.T, p.children), kDrive);
    ASSERT_EQ(adrv[kDrive].cLegend, p.cLegend);
    ASSERT_EQ(p.rgbSlots.size(), p.cLegend - 1u);
    session.RunUntilIdle();
  }
  // Draws the pie and its leader lines as a paint does; returns the lines' first points, one a
  // slot.
  std::vector<POINTL> Paint() {
    HPS hps = WinGetPS(hwndPie);
    DrawPie(hps, kDrive, pnodeRoot, &geom);
    os2::gpi::SetJournal(hwndPie, true);
    DrawLeaderLines(hps, kDrive, pnodeRoot, &geom);
    std::vector<std::string> j = os2::gpi::TakeJournal(hwndPie);
    os2::gpi::SetJournal(hwndPie, false);
    WinReleasePS(hps);
    session.RunUntilIdle();
    std::vector<POINTL> v;
    for (const std::string& s : j) {
      POINTL p;
      if (sscanf(s.c_str(), "GpiMove((%d, %d))", &p.x, &p.y) == 2) v.push_back(p);
    }
    return v;
  }
  uint32_t Pel(LONG x, LONG y) {
    POINTL p = session.ToNative(hwndPie, x, y);
    return session.host().PelAt(session.NativeOf(hwndFrame), p.x, p.y);
  }
  SHORT Hit(LONG x, LONG y) { return SliceAtPoint(kDrive, pnodeRoot, &geom, x, y); }
  uint32_t ColourOf(SHORT sSlot) {
    return sSlot == SLICE_REST ? kBlack : GetParam().rgbSlots[(size_t)sSlot];
  }
  PIEGEOM geom = ExampleGeometry();
};

TEST_P(DrawnSliceTest, EveryPelIsHitAsTheSliceDrawnThere) {
  Paint();
  // Pels beside an outline, the rim or another slice are left out: there a pel's centre and
  // the point its corner names may lie on two sides.
  LONG cChecked = 0;
  for (LONG x = geom.ptlCenter.x - geom.lRadiusX; x <= geom.ptlCenter.x + geom.lRadiusX; x++)
    for (LONG y = geom.ptlCenter.y - geom.lRadiusY; y <= geom.ptlCenter.y + geom.lRadiusY; y++) {
      SHORT sSlot = Hit(x, y);
      if (sSlot == SLICE_NONE) continue;
      uint32_t rgb = Pel(x, y);
      bool fInside = true;
      for (LONG dx = -1; dx <= 1 && fInside; dx++)
        for (LONG dy = -1; dy <= 1 && fInside; dy++)
          fInside = Hit(x + dx, y + dy) == sSlot && Pel(x + dx, y + dy) == rgb;
      if (!fInside) continue;
      cChecked++;
      ASSERT_EQ(rgb, ColourOf(sSlot)) << "pel (" << x << ", " << y << ") found in slot " << sSlot;
    }
  EXPECT_GT(cChecked, 20000) << "most of the pie's pels are inside a slice";
}

TEST_P(DrawnSliceTest, EachSlotIsFoundAtTheMiddleOfItsSliceAndItsLeaderLine) {
  std::vector<POINTL> aptlLeader = Paint();
  const DrawnPie& p = GetParam();
  ASSERT_EQ(aptlLeader.size(), p.rgbSlots.size());
  // The slots' units in drawing order, then what the black slice stands for.
  size_t cSlots = p.rgbSlots.size();
  std::vector<ULONGLONG> acUnits(cSlots + 1, 0);
  acUnits[0] = p.T;
  for (size_t i = 0; i < p.children.size(); i++) {
    acUnits[std::min(i + 1, cSlots)] += p.children[i];
    acUnits[0] -= p.children[i];
  }
  ULONGLONG cBefore = 0;
  for (size_t i = 0; i < acUnits.size(); i++) {
    SCOPED_TRACE(i);
    SHORT sSlot = i < cSlots ? (SHORT)i : SLICE_REST;
    double t = 360.0 * (cBefore + acUnits[i] / 2.0) / p.T;
    double dSweep = 360.0 * acUnits[i] / p.T;
    cBefore += acUnits[i];
    // Thin slices hold no pel clear of their outlines.
    if (dSweep < 4.0) continue;
    POINTL ptl = At(geom, t, 0.6);
    EXPECT_EQ(Hit(ptl.x, ptl.y), sSlot) << "at " << t << " degrees";
    EXPECT_EQ(Pel(ptl.x, ptl.y), ColourOf(sSlot)) << "at " << t << " degrees";
    if (sSlot != SLICE_REST) {
      EXPECT_EQ(Hit(aptlLeader[i].x, aptlLeader[i].y), sSlot) << "the leader line's rim point";
    }
  }
  EXPECT_EQ(cBefore, p.T);
}

INSTANTIATE_TEST_SUITE_P(Pies, DrawnSliceTest, testing::ValuesIn(aDrawnPies),
                         [](const testing::TestParamInfo<DrawnPie>& info) {
                           std::string s;
                           for (const char* pc = info.param.what; *pc; pc++)
                             if (isalnum((unsigned char)*pc)) s += *pc;
                           return s;
                         });

// The black slice is there to be hit, and its menu is left to it, exactly where it is drawn:
// more than 0.02 degrees of the turn left after the slots.
TEST_F(SliceTest, TheBlackSliceIsHitAndOfferedExactlyWhereItIsDrawn) {
  const struct {
    ULONGLONG T;
    std::vector<ULONGLONG> children;
    SHORT sLast;  // the last subdirectory slot
    bool fDrawn;
  } aCases[] = {
      {18000, {16999, 1}, 1, false},              // 0.02 degrees left
      {19000, {9000, 1}, 1, false},               // 0.0189
      {17000, {9000, 1}, 1, true},                // 0.0212
      {10000, {5000, 1}, 1, true},                // 0.036
      {20000, {19000, 1, 1}, 1, true},            // 0.036 from two directories
      {30000, {12000, 9000, 8000, 1}, 3, false},  // 0.012 after three slices
  };
  // A pie large enough that a pel beside 12 o'clock lies in a remainder of 0.012 degrees.
  PIEGEOM g{{0, 0}, 20000, 20000};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.T);
    Show(c.T, c.children);
    ASSERT_EQ(adrv[kDrive].cLegend, c.sLast + 2);

    HPS hps = WinGetPS(hwndPie);
    os2::gpi::SetJournal(hwndPie, true);
    DrawPie(hps, kDrive, pnodeRoot, &g);
    std::vector<std::string> j = os2::gpi::TakeJournal(hwndPie);
    os2::gpi::SetJournal(hwndPie, false);
    WinReleasePS(hps);
    LONG cFills = std::count(j.begin(), j.end(), "GpiBeginArea(0)");
    EXPECT_EQ(cFills, 1 + c.sLast + (c.fDrawn ? 1 : 0)) << "the slices drawn";

    EXPECT_EQ(RestShown(kDrive, pnodeRoot), c.fDrawn);
    // 0.0057 degrees before 12 o'clock, then 0.06 degrees before it.
    EXPECT_EQ(SliceAtPoint(kDrive, pnodeRoot, &g, -1, 10000), c.fDrawn ? SLICE_REST : c.sLast);
    EXPECT_EQ(SliceAtPoint(kDrive, pnodeRoot, &g, -10, 9500), c.sLast);
  }
}

// The texts, with the drive living at /srv/data.
class HelpTextTest : public SliceTest {
 protected:
  void SetUp() override {
    SliceTest::SetUp();
    auto& v = session.kernel().AddDrive(kDrive);
    v.root = "/srv/data";
    v.named = true;
  }
  std::string Ask(HWND hwnd, LONG x = 0, LONG y = 0) {
    static char sz[CCHHELPMAX];
    sz[0] = '\0';
    HELPQUERY q{hwnd, {x, y}, sizeof sz, sz};
    if (!PieHelpText(hwndPie, kDrive, &q)) return "(none)";
    return sz;
  }
  void PlacePie() {
    PIEGEOM g;
    WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, 640, 400, SWP_SIZE | SWP_MOVE);
    WinSetWindowPos(hwndPie, NULLHANDLE, 0, 0, 640, 400, SWP_SIZE | SWP_MOVE);
    HPS hps = WinGetPS(hwndPie);
    ComputePieGeometry(hwndPie, hps, kDrive, &g);
    WinReleasePS(hps);
    PlaceLegend(kDrive, &g);
    geom = g;
  }
  PIEGEOM geom{};
};

TEST_F(HelpTextTest, EachButtonAndSliceSaysHowBigAndWhere) {
  PlacePie();
  const DRIVEINFO& d = adrv[kDrive];
  AddChild(pnodeRoot->pnodeChild, "inner", 100)->cbApparent = 100 * 2048;  // d0 holds one
  pnodeRoot->cUnread = 2;
  const std::string sFiles =
      "Files directly in /srv/data, and the directory itself\n256 KiB on disk, 12.5 % of this "
      "directory";
  const std::string sD0 =
      "/srv/data/d0\n1.00 MiB on disk, 50.0 % of this directory\n1 directory inside";
  const std::string sD2 =
      "/srv/data/d2\n192 KiB on disk, 9.4 % of this directory\n0 directories inside";
  const std::string sRest = "24 smaller directories\n192 KiB on disk, 9.4 % of this directory";
  const std::string sShown =
      "/srv/data\n2.00 MiB on disk in all\n2 directories below could not be read";

  EXPECT_EQ(Ask(d.ahwndLegend[0]), sFiles);
  EXPECT_EQ(Ask(d.ahwndLegend[1]), sD0);
  EXPECT_EQ(Ask(d.ahwndLegend[3]), sD2);
  EXPECT_EQ(Ask(d.ahwndLegend[4]), sShown);
  POINTL p = At(geom, 20, 0.5);
  EXPECT_EQ(Ask(hwndPie, p.x, p.y), sFiles);
  p = At(geom, 100, 0.5);
  EXPECT_EQ(Ask(hwndPie, p.x, p.y), sD0);
  p = At(geom, 340, 0.5);
  EXPECT_EQ(Ask(hwndPie, p.x, p.y), sRest);
  EXPECT_EQ(Ask(hwndPie, 2, 2), sShown) << "the background";
  EXPECT_EQ(Ask(hwndFrame), "(none)");

  pnodeRoot->cUnread = 0;
  EXPECT_EQ(Ask(d.ahwndLegend[4]), "/srv/data\n2.00 MiB on disk in all");
}

TEST_F(HelpTextTest, DeepPathsAndNamesWithBackslashesAreJoinedWithSlashes) {
  DestroyLegend(kDrive);
  FreeDirTree(pnodeRoot);
  pnodeRoot = MakeNode(nullptr, 300);
  PDIRNODE pnodeA = AddChild(pnodeRoot, "a\\b", 200);
  PDIRNODE pnodeB = AddChild(pnodeA, "c d", 150);
  AddChild(pnodeB, "leaf", 100);
  AddChild(pnodeRoot, "a", 90);
  SameLengths(pnodeRoot);
  adrv[kDrive].pnodeRoot = adrv[kDrive].pnodeCurrent = pnodeRoot;
  CreateLegend(hwndPie, pnodeRoot, kDrive);
  DescendToChild(hwndPie, kDrive, 1);
  DescendToChild(hwndPie, kDrive, 1);
  ASSERT_EQ(std::string(adrv[kDrive].szPath), "D:\\a\\b\\c d\\");
  EXPECT_EQ(
      Ask(adrv[kDrive].ahwndLegend[1]),
      "/srv/data/a\\b/c d/leaf\n200 KiB on disk, 66.7 % of this directory\n0 directories inside");

  // A drive at the file system's root joins without a doubled slash.
  session.kernel().Drive(kDrive).root = "/";
  EXPECT_EQ(Ask(adrv[kDrive].ahwndLegend[1]).substr(0, 15), "/a\\b/c d/leaf\n2");
  AscendToParent(hwndPie, kDrive);
  AscendToParent(hwndPie, kDrive);
  EXPECT_EQ(Ask(adrv[kDrive].ahwndLegend[adrv[kDrive].cLegend - 1]), "/\n600 KiB on disk in all");
}

}  // namespace
