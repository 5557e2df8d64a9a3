// Boxes, lines, patterns and colours drawn to the exact pel, far coordinates included.
#include <cstdlib>
#include <tuple>

#include "gpi_fixture.h"

namespace gpitest {
namespace {

using GpiShapes = GpiTest;

// GpiBox takes only one corner and uses the current position as the opposite one, hence the move
// first. Zero for the last two arguments keeps the corners square.
void Box(HPS hps, POINTL a, POINTL b, LONG control) {
  GpiMove(hps, &a);
  GpiBox(hps, control, &b, 0, 0);
}

TEST_F(GpiShapes, EraseClearsTheClipAreaOnlyToWhite) {
  // The clip is given as left, bottom, right, top in window pels: columns 5 to 14 and rows 2 to 7
  // belong to it, which makes the 10 * 6 pels counted below.
  Page page(20, 10, 0x10010, RECTL{5, 2, 15, 8});
  ASSERT_TRUE(GpiErase(page.hps));
  EXPECT_EQ(page.Pel(5, 2), kWhite);
  EXPECT_EQ(page.Pel(14, 7), kWhite);
  EXPECT_EQ(page.Pel(15, 7), kUntouched);  // right and top of the clip are exclusive
  EXPECT_EQ(page.Pel(14, 8), kUntouched);
  EXPECT_EQ(page.Pel(4, 2), kUntouched);
  EXPECT_EQ(page.Count(kWhite), 10 * 6);
}

TEST_F(GpiShapes, BoxOutlineCoversBothCornersAndLeavesTheInterior) {
  Page page(40, 30);
  GpiErase(page.hps);
  Box(page.hps, {10, 10}, {20, 15}, DRO_OUTLINE);
  for (POINTL p : {POINTL{10, 10}, POINTL{20, 10}, POINTL{20, 15}, POINTL{10, 15}, POINTL{15, 10},
                   POINTL{15, 15}, POINTL{10, 12}, POINTL{20, 12}})
    EXPECT_EQ(page.Pel(p.x, p.y), kBlack) << p.x << "," << p.y;
  EXPECT_EQ(page.Pel(15, 12), kWhite);
  // The box spans 11 columns and 6 rows, both corners included. Two full rows of 11 and two sides
  // of 4 between them make 30, with no corner counted twice.
  EXPECT_EQ(page.Count(kBlack), 2 * 11 + 2 * 4);
  EXPECT_EQ(page.Bounds(kBlack).xRight, 20);
  EXPECT_EQ(page.Bounds(kBlack).yTop, 15);
}

// The outline is solid whatever the pattern, while a fill without outline carries the pattern
// right up to the edge. The halftone sets pels whose x + y is even; for the others, and for a
// blank pattern, the erased white remains visible.
TEST_F(GpiShapes, BoxFillFollowsThePattern) {
  // pattern, control, pels expected at (x, y) parity even/odd inside, and on the edge
  struct Case {
    LONG pattern;
    LONG control;
    // The parity is that of x + y: (10, 8) is even, (11, 8) odd, and (4, 5) is an odd pel on the
    // left edge.
    uint32_t evenInside, oddInside, edgeOdd;
  };
  const Case cases[] = {
      {PATSYM_DEFAULT, DRO_FILL, kBlack, kBlack, kBlack},
      {PATSYM_SOLID, DRO_FILL, kBlack, kBlack, kBlack},
      {PATSYM_HALFTONE, DRO_FILL, kBlack, kWhite, kWhite},
      {PATSYM_HALFTONE, DRO_OUTLINEFILL, kBlack, kWhite, kBlack},
      {PATSYM_BLANK, DRO_FILL, kWhite, kWhite, kWhite},
      {PATSYM_BLANK, DRO_OUTLINEFILL, kWhite, kWhite, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " control " << c.control);
    Page page(30, 30);
    GpiErase(page.hps);
    ASSERT_TRUE(GpiSetPattern(page.hps, c.pattern));
    Box(page.hps, {4, 4}, {20, 12}, c.control);
    EXPECT_EQ(page.Pel(10, 8), c.evenInside);
    EXPECT_EQ(page.Pel(11, 8), c.oddInside);
    EXPECT_EQ(page.Pel(4, 5), c.edgeOdd);  // left edge, odd pel
    // One pel beyond the corner (20, 12) on each axis: the fill includes the corner but goes no
    // further.
    EXPECT_EQ(page.Pel(21, 8), kWhite);
    EXPECT_EQ(page.Pel(10, 13), kWhite);
  }
}

TEST_F(GpiShapes, HalftoneLeavesTheOtherPelsAsTheyWere) {
  Page page(10, 10);  // not erased: the untouched colour must show through
  GpiSetPattern(page.hps, PATSYM_HALFTONE);
  // The corners are inclusive, so this box covers all 100 pels and the checkerboard sets half of
  // them.
  Box(page.hps, {0, 0}, {9, 9}, DRO_FILL);
  EXPECT_EQ(page.Count(kBlack), 50);
  EXPECT_EQ(page.Count(kUntouched), 50);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(page.Pel(x, y), (x + y) % 2 ? kUntouched : kBlack);
}

TEST_F(GpiShapes, UsageBarRowOfTheDriveTable) {
  // C: of the drive table: used part (266, 45)-(514, 58) shaded, free part to (597, 58).
  Page page(600, 80);
  GpiErase(page.hps);
  GpiSetPattern(page.hps, PATSYM_HALFTONE);
  Box(page.hps, {266, 45}, {514, 58}, DRO_OUTLINEFILL);
  GpiSetPattern(page.hps, PATSYM_BLANK);
  // This box starts at x = 514, where the one before ended, so both draw the same column as their
  // edge. A blank fill must not wipe out that column.
  Box(page.hps, {514, 45}, {597, 58}, DRO_OUTLINEFILL);
  EXPECT_EQ(page.Bounds(kBlack).xLeft, 266);
  EXPECT_EQ(page.Bounds(kBlack).xRight, 597);
  EXPECT_EQ(page.Bounds(kBlack).yBottom, 45);
  EXPECT_EQ(page.Bounds(kBlack).yTop, 58);
  // shaded: a checkerboard between the outlines
  EXPECT_EQ(page.Pel(300, 50), kBlack);
  // The checkerboard is fixed to x + y and not to the box's corner: 301 + 50 is odd and stays
  // white, 301 + 51 is even and is set.
  EXPECT_EQ(page.Pel(301, 50), kWhite);
  EXPECT_EQ(page.Pel(301, 51), kBlack);
  // the shared edge, then an empty interior
  for (int y = 45; y <= 58; ++y) EXPECT_EQ(page.Pel(514, y), kBlack);
  // ASSERT stops at the first wrong pel, so a stray fill does not report hundreds of failures.
  for (int x = 515; x < 597; ++x)
    for (int y = 46; y < 58; ++y) ASSERT_EQ(page.Pel(x, y), kWhite) << x << "," << y;
  EXPECT_EQ(page.Pel(597, 50), kBlack);
  EXPECT_EQ(page.Pel(598, 50), kWhite);
}

TEST_F(GpiShapes, BoxMovesTheCurrentPositionToItsCorner) {
  Page page(40, 30);
  GpiErase(page.hps);
  Box(page.hps, {2, 2}, {10, 8}, DRO_OUTLINE);
  GpiSetColor(page.hps, CLR_RED);
  POINTL to{30, 8};
  // No move comes before this line, so it shows where the box left the current position: red
  // begins on the corner (10, 8) itself, and (9, 8) keeps the black of the outline.
  GpiLine(page.hps, &to);
  EXPECT_EQ(page.Pel(10, 8), 0xFF0000u);
  EXPECT_EQ(page.Pel(20, 8), 0xFF0000u);
  EXPECT_EQ(page.Pel(9, 8), kBlack);
}

TEST_F(GpiShapes, RoundedBoxKeepsItsCornersOpen) {
  Page page(40, 40);
  GpiErase(page.hps);
  POINTL a{5, 5}, b{30, 30};
  GpiMove(page.hps, &a);
  // Non-zero last arguments round the corners. The corner pels then stay white, while the middle
  // of each tested edge and the centre are black, the default pattern being solid.
  GpiBox(page.hps, DRO_OUTLINEFILL, &b, 10, 10);
  EXPECT_EQ(page.Pel(5, 5), kWhite);
  EXPECT_EQ(page.Pel(30, 30), kWhite);
  EXPECT_EQ(page.Pel(17, 5), kBlack);
  EXPECT_EQ(page.Pel(5, 17), kBlack);
  EXPECT_EQ(page.Pel(17, 17), kBlack);
}

// The cases cover both directions of a horizontal line, steep and shallow slopes, falling lines,
// and a line that ends where it starts.
TEST_F(GpiShapes, LinesIncludeBothEndsAndOnePelPerStep) {
  const std::tuple<POINTL, POINTL> lines[] = {
      {{3, 3}, {20, 3}},  {{20, 3}, {3, 3}}, {{5, 2}, {5, 25}},  {{2, 2}, {22, 22}},
      {{2, 20}, {22, 2}}, {{4, 4}, {9, 27}}, {{28, 4}, {1, 13}}, {{7, 7}, {7, 7}},
  };
  for (const auto& [from, to] : lines) {
    SCOPED_TRACE(testing::Message()
                 << "(" << from.x << "," << from.y << ")-(" << to.x << "," << to.y << ")");
    Page page(30, 30);
    GpiErase(page.hps);
    POINTL a = from, b = to;
    GpiMove(page.hps, &a);
    EXPECT_EQ(GpiLine(page.hps, &b), 1);
    EXPECT_EQ(page.Pel(from.x, from.y), kBlack);
    EXPECT_EQ(page.Pel(to.x, to.y), kBlack);
    // The longer axis advances one pel per step, and the starting pel is added: (4, 4) to (9, 27)
    // has 5 and 23 steps, so 24 pels. For (7, 7) to itself the result is 1.
    int steps = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
    EXPECT_EQ(page.Count(kBlack), steps + 1);
    RECTL bounds = page.Bounds(kBlack);
    EXPECT_EQ(bounds.xLeft, std::min(from.x, to.x));
    EXPECT_EQ(bounds.xRight, std::max(from.x, to.x));
    EXPECT_EQ(bounds.yBottom, std::min(from.y, to.y));
    EXPECT_EQ(bounds.yTop, std::max(from.y, to.y));
  }
}

// The ends lie up to 2,000,000,000 pels apart. That still fits a signed 32-bit value, but the
// product of two such distances does not, and walking the line pel by pel from its far end would
// take billions of steps.
TEST_F(GpiShapes, LinesToFarPointsDrawTheirVisiblePart) {
  Page page(30, 30);
  GpiErase(page.hps);
  POINTL a{0, 5}, b{2000000000, 5};
  GpiMove(page.hps, &a);
  GpiLine(page.hps, &b);
  POINTL c{-1000000000, -1000000000}, d{1000000000, 1000000000};
  GpiMove(page.hps, &c);
  GpiLine(page.hps, &d);
  for (int x = 0; x < 30; ++x) {
    EXPECT_EQ(page.Pel(x, 5), kBlack) << x;
    EXPECT_EQ(page.Pel(x, x), kBlack) << x;
  }
  // The horizontal line and the diagonal show 30 pels each and share (5, 5), which is counted
  // once.
  EXPECT_EQ(page.Count(kBlack), 30 + 29);
}

TEST_F(GpiShapes, LeaderLineJoinsItsThreePoints) {
  // The "*files*" line of the pie: (365, 292) to (444, 292) to (464, 308).
  Page page(500, 320);
  GpiErase(page.hps);
  POINTL p1{365, 292}, p2{444, 292}, p3{464, 308};
  GpiMove(page.hps, &p1);
  GpiLine(page.hps, &p2);
  // The second segment starts at the current position left by the first, so p2 is not moved to
  // again.
  GpiLine(page.hps, &p3);
  for (int x = 365; x <= 444; ++x) EXPECT_EQ(page.Pel(x, 292), kBlack);
  EXPECT_EQ(page.Pel(464, 308), kBlack);
  // Columns 365 to 444 are 80 pels. The slanted part runs 20 columns and 16 rows, adding 20 pels
  // after the joint, which already belongs to the first part.
  EXPECT_EQ(page.Count(kBlack), 80 + 20);
  EXPECT_EQ(page.Bounds(kBlack).xRight, 464);
  EXPECT_EQ(page.Bounds(kBlack).yTop, 308);
}

TEST_F(GpiShapes, ColoursOfTheDefaultTable) {
  const std::pair<LONG, uint32_t> table[] = {
      {CLR_WHITE, 0xFFFFFF},    {CLR_BLACK, 0x000000},    {CLR_BACKGROUND, 0xFFFFFF},
      {CLR_BLUE, 0x0000FF},     {CLR_RED, 0xFF0000},      {CLR_PINK, 0xFF00FF},
      {CLR_GREEN, 0x00FF00},    {CLR_CYAN, 0x00FFFF},     {CLR_YELLOW, 0xFFFF00},
      {CLR_NEUTRAL, 0x000000},  {CLR_DARKGRAY, 0x808080}, {CLR_DARKBLUE, 0x000080},
      {CLR_DARKRED, 0x800000},  {CLR_DARKPINK, 0x800080}, {CLR_DARKGREEN, 0x008000},
      {CLR_DARKCYAN, 0x008080}, {CLR_BROWN, 0x808000},    {CLR_PALEGRAY, 0xC0C0C0},
      {CLR_DEFAULT, 0x000000},
  };
  for (const auto& [index, rgb] : table) {
    SCOPED_TRACE(index);
    Page page(4, 4);
    ASSERT_TRUE(GpiSetColor(page.hps, index));
    // The query returns the index as it was set, CLR_DEFAULT included, and not the colour it
    // resolves to.
    EXPECT_EQ(GpiQueryColor(page.hps), index);
    POINTL p{1, 1};
    GpiMove(page.hps, &p);
    GpiLine(page.hps, &p);
    EXPECT_EQ(page.Pel(1, 1), rgb);
  }
}

TEST_F(GpiShapes, DefaultsAndRejectedAttributes) {
  Page page(4, 4);
  EXPECT_EQ(GpiQueryColor(page.hps), CLR_NEUTRAL);
  // CLR_PALEGRAY is 15, so 16 is the first index past the top of the table. A rejected index must
  // leave the colour in force unchanged, as the query below checks.
  EXPECT_FALSE(GpiSetColor(page.hps, 16));
  EXPECT_FALSE(GpiSetColor(page.hps, -6));
  EXPECT_EQ(GpiQueryColor(page.hps), CLR_NEUTRAL);
  EXPECT_FALSE(GpiSetPattern(page.hps, 99));
  POINTL corner{1, 1};
  // A control of 0 asks for neither outline nor fill. Like the null corner below, it gives 0,
  // where a successful line gives 1.
  EXPECT_EQ(GpiBox(page.hps, 0, &corner, 0, 0), 0);
  EXPECT_EQ(GpiBox(page.hps, DRO_FILL, nullptr, 0, 0), 0);
}

TEST_F(GpiShapes, BackColorIsWhatEraseUses) {
  Page page(6, 6);
  ASSERT_TRUE(GpiSetBackColor(page.hps, CLR_PALEGRAY));
  GpiErase(page.hps);
  EXPECT_EQ(page.Count(0xC0C0C0), 36);
}

TEST_F(GpiShapes, DrawingStaysInsideTheClipAndLandsAtTheTargetsPlaceOnTheSurface) {
  // A 20 x 10 window whose top-left corner is surface pixel (5, 3) of a 40 x 20 surface.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
  os2::gpi::DrawTarget t;
  t.hwnd = 0x10011;
  t.surface = s;
  t.xSurface = 5;
  t.ySurface = 3;
  t.cx = 20;
  t.cy = 10;
  // The clip is in window pels counted from the bottom left, with right and top exclusive, whereas
  // xSurface and ySurface count surface pixels from the top left.
  t.clip = {0, 0, 10, 10};
  HPS hps = os2::gpi::CreatePS(t);
  POINTL a{0, 0}, b{19, 9};
  GpiMove(hps, &a);
  // The box fills the whole 20 x 10 window, so the clip alone limits the result to the left 10
  // columns.
  GpiBox(hps, DRO_FILL, &b, 0, 0);
  // Cairo requires a flush before the pixel data is read directly, or pending drawing may be
  // missing from it.
  cairo_surface_flush(s);
  auto px = [&](int x, int y) {
    const unsigned char* d = cairo_image_surface_get_data(s);
    // A row is found through the stride in bytes, since cairo may pad rows; only then is the
    // pointer read as 32-bit pixels.
    return reinterpret_cast<const uint32_t*>(d + y * cairo_image_surface_get_stride(s))[x];
  };
  int drawn = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) drawn += px(x, y) == 0xFF000000u;
  EXPECT_EQ(drawn, 10 * 10);
  // The y axis is turned over: surface row = ySurface + cy - 1 - y, so pel (0, 0) is at x = 5, y =
  // 3 + 10 - 1 = 12, and pel (9, 9) at x = 14, y = 3.
  EXPECT_EQ(px(5, 12), 0xFF000000u);  // window pel (0, 0): bottom-left
  EXPECT_EQ(px(14, 3), 0xFF000000u);  // window pel (9, 9)
  // A new ARGB32 surface is all zero, so 0 means never drawn on, unlike opaque black.
  EXPECT_EQ(px(15, 3), 0u);           // window pel (10, 9): outside the clip
  EXPECT_EQ(px(4, 12), 0u);
  os2::gpi::DestroyPS(hps);
  cairo_surface_destroy(s);
}

TEST_F(GpiShapes, StaleAndNullHandlesFailHarmlessly) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
  os2::gpi::DrawTarget t;
  t.hwnd = 0x10012;
  t.surface = s;
  t.cx = t.cy = 8;
  t.clip = {0, 0, 8, 8};
  HPS first = os2::gpi::CreatePS(t);
  ASSERT_TRUE(os2::gpi::IsPS(first));
  EXPECT_EQ(os2::gpi::WindowOfPS(first), 0x10012u);
  os2::gpi::DestroyPS(first);
  HPS second = os2::gpi::CreatePS(t);
  // A destroyed handle must not be given out again at once, or its old holder would draw into the
  // new presentation space.
  EXPECT_NE(first, second);
  EXPECT_FALSE(os2::gpi::IsPS(first));
  EXPECT_TRUE(os2::gpi::IsPS(second));
  POINTL p{1, 1};
  // In turn a destroyed handle, the null handle, a small number never given out, and the neighbour
  // of a live handle. Each must fail with FALSE or 0.
  for (HPS bad : {first, HPS{0}, HPS{5}, second + 1}) {
    EXPECT_FALSE(GpiMove(bad, &p));
    EXPECT_EQ(GpiLine(bad, &p), 0);
    EXPECT_FALSE(GpiErase(bad));
    EXPECT_EQ(GpiQueryDevice(bad), 0u);
    EXPECT_EQ(os2::gpi::WindowOfPS(bad), 0u);
  }
  // Destroying a stale handle again must leave the live second one alone.
  os2::gpi::DestroyPS(first);  // twice: ignored
  EXPECT_TRUE(os2::gpi::IsPS(second));
  os2::gpi::DestroyPS(second);
  cairo_surface_destroy(s);
}

}  // namespace
}  // namespace gpitest
