// Sizes and shares as text, the slice under a point on any ellipse, the black slice's menu, and the
// help text of slices and buttons.
#include <cmath>
#include <cstring>

#include "pie/help.h"
#include "pie/pie.h"
#include "pie/slice_menus.h"
#include "pie/slices.h"
#include "pie_fixture.h"
#include "sizes/format.h"
#include "table/table.h"
#include "table/tree_sizes.h"

namespace {

// Formats into a buffer larger than any of the expected texts and returns a copy, so EXPECT_EQ
// compares the characters and not pointers.
std::string Size(ULONGLONG cb) {
  char sz[32];
  FormatSize(cb, sz, sizeof sz);
  return sz;
}

// The unit is chosen after rounding, not before. 1,048,064 bytes are 1023.5 KiB, which rounds to
// 1024 and so becomes 1.00 MiB, while one byte less stays at 1023 KiB. Whole figures from 1000 to
// 1023 keep four digits. The largest 64-bit value must give 16.0 EiB, so the rounding may not
// wrap.
TEST(SizeText, ThreeSignificantFiguresInBinaryUnits) {
  const ULONGLONG KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024, TiB = GiB * 1024;
  const struct {
    ULONGLONG cb;
    const char* psz;
  } aCases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1.00 KiB"},
      {1536, "1.50 KiB"},
      {10 * GiB, "10.0 GiB"},
      {1ull << 63, "8.00 EiB"},
      {0xFFFFFFFFFFFFFFFFull, "16.0 EiB"},
      {96 * KiB, "96.0 KiB"},
      {812 * MiB, "812 MiB"},
      {4520000000ull, "4.21 GiB"},
      // Each change of decimals and of unit happens where the rounded figure gets too long.
      {10229, "9.99 KiB"},    // 9.989...
      {10234, "9.99 KiB"},    // 9.994...
      {10235, "10.0 KiB"},    // 9.995... rounds to 10.00: one decimal fewer
      {102348, "99.9 KiB"},   // 99.949...
      {102349, "100 KiB"},    // 99.950...
      {1047551, "1023 KiB"},  // 1022.99...
      {1048063, "1023 KiB"},  // 1023.49...
      {1048064, "1.00 MiB"},  // 1023.5 KiB rounds to 1024 KiB: the next unit
      {MiB - 1, "1.00 MiB"},
      {MiB, "1.00 MiB"},
      {GiB - 1, "1.00 GiB"},
      {GiB - MiB / 2, "1.00 GiB"},
      {GiB - MiB / 2 - 1, "1023 MiB"},
      {TiB - 1, "1.00 TiB"},
      {(1ull << 60) - 1, "1.00 EiB"},
  };
  for (const auto& c : aCases) EXPECT_EQ(Size(c.cb), c.psz) << c.cb;
}

// A half rounds up: 1 of 2000 is 0.05 % and shows as 0.1 %. A whole of 0 gives 0.0 % and must not
// lead to a division by zero. With a part of 2^62, multiplying by 1000 in 64 bits before dividing
// would overflow.
TEST(SizeText, SharesToOneDecimal) {
  const struct {
    ULONGLONG cPart, cWhole;
    const char* psz;
  } aCases[] = {
      {342, 1000, "34.2 %"}, {96, 1024, "9.4 %"},
      {1, 3, "33.3 %"},      {2, 3, "66.7 %"},
      {0, 5, "0.0 %"},       {5, 5, "100.0 %"},
      {0, 0, "0.0 %"},       {1, 20001, "0.0 %"},
      {1, 2000, "0.1 %"},    {1ull << 62, 1ull << 63, "50.0 %"},
  };
  for (const auto& c : aCases) {
    char sz[32];
    FormatShare(c.cPart, c.cWhole, sz, sizeof sz);
    EXPECT_EQ(std::string(sz), c.psz) << c.cPart << " of " << c.cWhole;
  }
}

// The size passed includes the terminating zero: 5 leaves room for the four characters "4.21", and
// the byte after them must stay as it was.
TEST(SizeText, NeverPastTheBuffer) {
  char sz[8];
  memset(sz, 'x', sizeof sz);
  FormatSize(4520000000ull, sz, 5);
  EXPECT_STREQ(sz, "4.21");
  EXPECT_EQ(sz[5], 'x');
}

// The legend of the worked example: files 128, slices of 512, 192 and 96 units, then 24
// directories of 4 units in the black slice; units of 2 KiB.
class SliceTest : public PieFixture {
 protected:
  void SetUp() override {
    PieFixture::SetUp();
    // The three large slices take 800 units and the 24 small directories 96, so 128 of the 1024
    // are left for the files.
    std::vector<ULONGLONG> children = {512, 192, 96};
    for (int i = 0; i < 24; i++) children.push_back(4);
    Directory(1024, children);
    SameLengths(pnodeRoot);
    adrv[kDrive].pnodeRoot = adrv[kDrive].pnodeCurrent = pnodeRoot;
    CreateLegend(hwndPie, pnodeRoot, kDrive);
    NoteTreeScanned(kDrive, 2048);
  }
  void TearDown() override {
    // The drive table still points into this test's tree, so both pointers are cleared before the
    // base class tears down.
    adrv[kDrive].pnodeRoot = adrv[kDrive].pnodeCurrent = nullptr;
    PieFixture::TearDown();
  }
  // The point at clockwise angle t (degrees from 12 o'clock) and fraction r of the radius.
  static POINTL At(const PIEGEOM& g, double t, double r) {
    // The angle runs clockwise from 12 o'clock with y growing upwards, so x takes the sine and y
    // the cosine: 90 degrees gives the right end of the rim. On an ellipse that is not a circle
    // this is the angle before stretching, not the one seen on the screen.
    double a = t * 3.14159265358979 / 180.0;
    return POINTL{g.ptlCenter.x + (LONG)lround(r * g.lRadiusX * sin(a)),
                  g.ptlCenter.y + (LONG)lround(r * g.lRadiusY * cos(a))};
  }
  SHORT Hit(PIEGEOM g, POINTL p) { return SliceAtPoint(kDrive, pnodeRoot, &g, p.x, p.y); }
  // Lengths as long as the space allocated, in units of 2 KiB: one size to tell.
  static void SameLengths(PDIRNODE pnode) {
    // Covers the node, its later siblings and everything below them, so a single call with the
    // root does the whole tree.
    for (; pnode != nullptr; pnode = pnode->pnodeNext) {
      pnode->cbApparent = pnode->cUnits * 2048;
      SameLengths(pnode->pnodeChild);
    }
  }
};

TEST_F(SliceTest, EverySliceIsHitWhereItIsDrawnOnEllipsesOfAnyShape) {
  // Slice edges: files 0-45, pink 45-225, blue 225-292.5, cyan 292.5-326.25, black to 360.
  const struct {
    // Slice 0 is the files, and 1 onwards are the subdirectories with a slice of their own. The
    // 360 edge leads back to slice 0, because sine and cosine repeat after a full turn.
    double t;
    SHORT sBefore, sAfter;
  } aEdges[] = {
      {45.0, 0, 1}, {225.0, 1, 2}, {292.5, 2, 3}, {326.25, 3, SLICE_REST}, {360.0, SLICE_REST, 0}};
  const struct {
    PIEGEOM g;
    double dMargin;  // degrees clear of an edge: a pel is a wider angle on a thin ellipse
  } aShapes[] = {
      {ExampleGeometry(), 1.0}, {{{320, 200}, 50, 150}, 3.0}, {{{300, 100}, 240, 40}, 4.0}};
  // Every edge is tried on both sides at half and at nine tenths of the radius, so a slice has to
  // hold along its depth and not just near the rim.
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

// The rim itself counts as inside. The point 96 right and 80 up lies within both radii, but 0.8² +
// 0.8² = 1.28 is more than 1, so it is outside; 70 and 70 give about 0.83, which is inside.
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
  // The legend was made from the old tree, so it goes first, then the tree, and both are built
  // again.
  DestroyLegend(kDrive);
  FreeDirTree(pnodeRoot);
  Directory(100, {60, 40});
  adrv[kDrive].pnodeRoot = adrv[kDrive].pnodeCurrent = pnodeRoot;
  CreateLegend(hwndPie, pnodeRoot, kDrive);
  PIEGEOM g = ExampleGeometry();
  // The subdirectories fill all 100 units, so the files' slice has no width. The first one runs
  // from 0 to 216 degrees and the second from there to 360.
  EXPECT_EQ(Hit(g, POINTL{320, 290}), 1);
  EXPECT_EQ(Hit(g, POINTL{319, 290}), 2) << "no remainder: the last slice closes the pie";
}

TEST_F(SliceTest, TheBlackSliceMenuListsItsDirectoriesLargestFirst) {
  // Make the black slice's directories differ in size; the legend is not touched.
  DestroyLegend(kDrive);
  FreeDirTree(pnodeRoot);
  std::vector<ULONGLONG> children = {512, 192, 96};
  // The first four of the small directories now have 10, 9, 8 and 7 units and the other twenty
  // keep 4. The total below grows by the same 18, so the files still have 128.
  for (int i = 0; i < 24; i++) children.push_back(i < 4 ? 10 - i : 4);
  Directory(1024 + 6 + 5 + 4 + 3 - 0, children);
  adrv[kDrive].pnodeRoot = adrv[kDrive].pnodeCurrent = pnodeRoot;
  CreateLegend(hwndPie, pnodeRoot, kDrive);
  // The files, three directories and the directory shown; the black slice has no button of its
  // own.
  ASSERT_EQ(adrv[kDrive].cLegend, 5);

  MENUITEMDEF aItems[CRESTMAX];
  static char achText[CRESTMAX][300];
  // Each item's text lies in achText, 300 bytes to an item, so the buffer has to last as long as
  // the items are read.
  USHORT c = BuildRestMenu(kDrive, pnodeRoot, 30, aItems, &achText[0][0], sizeof achText[0]);
  ASSERT_EQ(c, 24);
  EXPECT_STREQ(aItems[0].pszText, "d3\t20.0 KiB on disk");
  // The id counts children from 1 while the names count from 0, so d3 is IDM_RESTFIRST + 4. Its 10
  // units of 2 KiB make 20.0 KiB.
  EXPECT_EQ(aItems[0].id, IDM_RESTFIRST + 4);
  EXPECT_STREQ(aItems[1].pszText, "d4\t18.0 KiB on disk");
  EXPECT_STREQ(aItems[3].pszText, "d6\t14.0 KiB on disk");
  EXPECT_STREQ(aItems[23].pszText, "d26\t8.00 KiB on disk");
  EXPECT_EQ(aItems[23].id, IDM_RESTFIRST + 27);

  // More than fit: the last place opens the list of them all.
  c = BuildRestMenu(kDrive, pnodeRoot, 10, aItems, &achText[0][0], sizeof achText[0]);
  ASSERT_EQ(c, 10);
  // One of the ten places is kept for "More...", which leaves nine directories, d3 to d11.
  EXPECT_STREQ(aItems[8].pszText, "d11\t8.00 KiB on disk");
  EXPECT_STREQ(aItems[9].pszText, "More...");
  EXPECT_EQ(aItems[9].afAttribute & MIA_DISABLED, 0);
  EXPECT_EQ(aItems[9].id, IDM_RESTMORE);
  EXPECT_EQ(BuildRestMenu(kDrive, pnodeRoot, 24, aItems, &achText[0][0], sizeof achText[0]), 24);
}

// The two directories fill the whole pie, so nothing is left over for a black slice and the count
// of items is 0.
TEST_F(SliceTest, NoBlackSliceNoMenu) {
  DestroyLegend(kDrive);
  FreeDirTree(pnodeRoot);
  Directory(100, {60, 40});
  adrv[kDrive].pnodeRoot = adrv[kDrive].pnodeCurrent = pnodeRoot;
  CreateLegend(hwndPie, pnodeRoot, kDrive);
  MENUITEMDEF aItems[4];
  char achText[4][300];
  EXPECT_EQ(BuildRestMenu(kDrive, pnodeRoot, 4, aItems, &achText[0][0], 300), 0);
}

// The texts, with the drive living at /srv/data.
class HelpTextTest : public SliceTest {
 protected:
  void SetUp() override {
    SliceTest::SetUp();
    // The help texts then name directories by this path and not by the drive letter.
    auto& v = session.kernel().AddDrive(kDrive);
    v.root = "/srv/data";
    v.named = true;
  }
  // The buffer is emptied before each question, so an answer cannot be text left from the one
  // before. The position matters only for the pie window; buttons are asked at 0, 0.
  std::string Ask(HWND hwnd, LONG x = 0, LONG y = 0) {
    static char sz[CCHHELPMAX];
    sz[0] = '\0';
    HELPQUERY q{hwnd, {x, y}, sizeof sz, sz};
    if (!PieHelpText(hwndPie, kDrive, &q)) return "(none)";
    return sz;
  }
  // The order matters: the geometry is worked out from the window's size, and the legend is placed
  // from the geometry. The geometry is kept so that At can aim at a slice as it is laid out.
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
  // The new child only changes the count in "1 directory inside"; d0 keeps its 512 units, so its
  // size and share stay the same.
  AddChild(pnodeRoot->pnodeChild, "inner", 100)->cbApparent = 100 * 2048;  // d0 holds one
  pnodeRoot->cUnread = 2;
  const std::string sFiles =
      "Files directly in /srv/data, and the directory itself\n256 KiB on disk, 12.5 % of this "
      "directory";
  const std::string sD0 =
      "/srv/data/d0\n1.00 MiB on disk, 50.0 % of this directory\n1 directory inside";
  const std::string sD2 =
      "/srv/data/d2\n192 KiB on disk, 9.4 % of this directory\n0 directories inside";
  // The black slice is 24 times 4 units, 192 KiB, the same share as d2: 96 of 1024 is 9.375 %,
  // shown as 9.4 %.
  const std::string sRest = "24 smaller directories\n192 KiB on disk, 9.4 % of this directory";
  const std::string sShown =
      "/srv/data\n2.00 MiB on disk in all\n2 directories below could not be read";

  EXPECT_EQ(Ask(d.ahwndLegend[0]), sFiles);
  EXPECT_EQ(Ask(d.ahwndLegend[1]), sD0);
  EXPECT_EQ(Ask(d.ahwndLegend[3]), sD2);
  EXPECT_EQ(Ask(d.ahwndLegend[4]), sShown);
  // The angles 20, 100 and 340 fall in the files (0 to 45), in d0 (45 to 225) and in the black
  // slice (326.25 to 360).
  POINTL p = At(geom, 20, 0.5);
  EXPECT_EQ(Ask(hwndPie, p.x, p.y), sFiles);
  p = At(geom, 100, 0.5);
  EXPECT_EQ(Ask(hwndPie, p.x, p.y), sD0);
  p = At(geom, 340, 0.5);
  EXPECT_EQ(Ask(hwndPie, p.x, p.y), sRest);
  EXPECT_EQ(Ask(hwndPie, 2, 2), sShown) << "the background";
  EXPECT_EQ(Ask(hwndFrame), "(none)");

  pnodeRoot->cUnread = 0;
  // The line about unread directories is left out altogether when there are none.
  EXPECT_EQ(Ask(d.ahwndLegend[4]), "/srv/data\n2.00 MiB on disk in all");
}

// A directory named "a\b" stands beside one named "a", so the drive's path text alone cannot tell
// where one name ends and the next begins. The help text has to keep that backslash and put
// slashes only between levels.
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
  // Child 1 is "a\b" the first time and "c d" the second, so the legend then shows "leaf": 100 of
  // 150 units, or 66.7 %.
  DescendToChild(hwndPie, kDrive, 1);
  DescendToChild(hwndPie, kDrive, 1);
  ASSERT_EQ(std::string(adrv[kDrive].szPath), "D:\\a\\b\\c d\\");
  EXPECT_EQ(
      Ask(adrv[kDrive].ahwndLegend[1]),
      "/srv/data/a\\b/c d/leaf\n200 KiB on disk, 66.7 % of this directory\n0 directories inside");

  // A drive at the file system's root joins without a doubled slash.
  session.kernel().Drive(kDrive).root = "/";
  // Fifteen characters reach just past the line break to the first digit of the size, enough to
  // show that the path begins with a single slash.
  EXPECT_EQ(Ask(adrv[kDrive].ahwndLegend[1]).substr(0, 15), "/a\\b/c d/leaf\n2");
  // Two steps up undo the two descents, so the last button, the one for the directory shown,
  // stands for the top again: 300 units, 600 KiB.
  AscendToParent(hwndPie, kDrive);
  AscendToParent(hwndPie, kDrive);
  EXPECT_EQ(Ask(adrv[kDrive].ahwndLegend[adrv[kDrive].cLegend - 1]), "/\n600 KiB on disk in all");
}

}  // namespace
