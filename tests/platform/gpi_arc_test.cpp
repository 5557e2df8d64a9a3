// Arcs and areas on real pels: slices where their angles say, full circles, and areas filled once,
// in their colour, with overlaps left open.
#include <cmath>
#include <string>
#include <vector>

#include "gpi_fixture.h"

namespace gpitest {
namespace {

using GpiArcs = GpiTest;

constexpr double kPi = 3.14159265358979;
constexpr uint32_t kPink = 0xFF00FF, kBlue = 0x0000FF, kCyan = 0x00FFFF, kRed = 0xFF0000;

// What the pie window does for one slice: fill the sector, then outline it in black.
void Slice(HPS hps, POINTL centre, double a, double b, LONG colour) {
  GpiSetColor(hps, colour);
  GpiBeginArea(hps, BA_NOBOUNDARY);
  GpiMove(hps, &centre);
  FIXED start = static_cast<FIXED>((360.0 + a) * 65536.0);
  FIXED sweep = static_cast<FIXED>((b - a) * 65536.0);
  GpiPartialArc(hps, &centre, MAKEFIXED(1, 0), start, sweep);
  GpiEndArea(hps);
  GpiSetColor(hps, CLR_BLACK);
  GpiMove(hps, &centre);
  GpiPartialArc(hps, &centre, MAKEFIXED(1, 0), start, sweep);
}

// The pel at clockwise angle t (degrees from 12 o'clock) and fraction f of the radius.
POINTL At(POINTL c, double rx, double ry, double t, double f) {
  double a = (90.0 - t) * kPi / 180.0;
  return {c.x + static_cast<LONG>(std::lround(f * rx * std::cos(a))),
          c.y + static_cast<LONG>(std::lround(f * ry * std::sin(a)))};
}

// A thin curve passes one of the pels around (x, y).
bool InkNear(const Page& page, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (page.Pel(x + dx, y + dy) == kBlack) return true;
  return false;
}

TEST_F(GpiArcs, WorkedExamplePieHasEachSliceWhereItsAnglesSay) {
  Page page(640, 400, 0x10020);
  os2::gpi::SetJournal(0x10020, true);
  GpiErase(page.hps);
  const POINTL c{320, 200};
  ARCPARAMS arcp{120, 100, 0, 0};
  GpiSetArcParams(page.hps, &arcp);
  Slice(page.hps, c, 45, 90, CLR_WHITE);
  Slice(page.hps, c, -135, 45, CLR_PINK);
  Slice(page.hps, c, -202.5, -135, CLR_BLUE);
  Slice(page.hps, c, -236.25, -202.5, CLR_CYAN);
  Slice(page.hps, c, -270, -236.25, CLR_BLACK);

  std::vector<std::string> journal = os2::gpi::TakeJournal(0x10020);
  ASSERT_GE(journal.size(), 10u);
  const std::vector<std::string> files(journal.begin() + 2, journal.begin() + 10);
  EXPECT_EQ(files,
            (std::vector<std::string>{"GpiSetColor(-2)", "GpiBeginArea(0)", "GpiMove((320, 200))",
                                      "GpiPartialArc((320, 200), 65536, 26542080, 2949120)",
                                      "GpiEndArea()", "GpiSetColor(-1)", "GpiMove((320, 200))",
                                      "GpiPartialArc((320, 200), 65536, 26542080, 2949120)"}));
  EXPECT_EQ(journal[1], "GpiSetArcParams(120, 100, 0, 0)");
  EXPECT_EQ(journal[11], "GpiBeginArea(0)");
  EXPECT_EQ(journal[13], "GpiPartialArc((320, 200), 65536, 14745600, 11796480)");
  EXPECT_EQ(journal[21], "GpiPartialArc((320, 200), 65536, 10321920, 4423680)");
  EXPECT_EQ(journal[29], "GpiPartialArc((320, 200), 65536, 8110080, 2211840)");
  EXPECT_EQ(journal[37], "GpiPartialArc((320, 200), 65536, 5898240, 2211840)");

  // clockwise ranges from 12 o'clock: files 0-45, pink 45-225, blue 225-292.5,
  // cyan 292.5-326.25, black 326.25-360
  struct Probe {
    double t;
    uint32_t rgb;
  };
  const Probe probes[] = {
      {5, kWhite},    {22.5, kWhite}, {40, kWhite},    {50, kPink},   {135, kPink},
      {220, kPink},   {230, kBlue},   {258.75, kBlue}, {288, kBlue},  {297, kCyan},
      {309.4, kCyan}, {322, kCyan},   {330, kBlack},   {343, kBlack}, {356, kBlack},
  };
  for (const Probe& p : probes)
    for (double f : {0.15, 0.5, 0.9}) {
      POINTL q = At(c, 120, 100, p.t, f);
      EXPECT_EQ(page.Pel(q.x, q.y), p.rgb) << "t " << p.t << " f " << f;
    }
  // outlines: the rim, the radius at 12 o'clock and the one at 45 degrees
  EXPECT_EQ(page.Pel(320, 300), kBlack);
  EXPECT_EQ(page.Pel(440, 200), kBlack);
  EXPECT_EQ(page.Pel(320, 100), kBlack);
  EXPECT_EQ(page.Pel(200, 200), kBlack);
  for (int y = 201; y < 300; ++y) EXPECT_EQ(page.Pel(320, y), kBlack) << y;
  // the radius between files and pink is drawn before pink is filled, and stays whole
  POINTL onRadius = At(c, 120, 100, 45, 0.5);
  EXPECT_EQ(page.Pel(onRadius.x, onRadius.y), kBlack);
  for (int x = 321; x < 405; ++x) {
    int y = static_cast<int>(std::lround(200 + (x - 320) * 70.71 / 84.85));
    EXPECT_EQ(page.Pel(x, y), kBlack) << x << "," << y;
  }
  // nothing outside the ellipse
  EXPECT_EQ(page.Pel(441, 200), kWhite);
  EXPECT_EQ(page.Pel(320, 301), kWhite);
  EXPECT_EQ(page.Pel(320 + 90, 200 + 70), kWhite);
  RECTL drawn = page.Bounds(kBlack);
  EXPECT_EQ(drawn.xLeft, 200);
  EXPECT_EQ(drawn.xRight, 440);
  EXPECT_EQ(drawn.yBottom, 100);
  EXPECT_EQ(drawn.yTop, 300);
}

TEST_F(GpiArcs, FullCircleFillsTheWholeDisc) {
  Page page(120, 90);
  GpiErase(page.hps);
  const POINTL c{60, 45};
  const double rx = 50, ry = 30;
  ARCPARAMS arcp{50, 30, 0, 0};
  GpiSetArcParams(page.hps, &arcp);
  GpiSetColor(page.hps, CLR_RED);
  GpiBeginArea(page.hps, BA_NOBOUNDARY);
  POINTL centre = c;
  GpiMove(page.hps, &centre);
  GpiPartialArc(page.hps, &centre, MAKEFIXED(1, 0), 5898240, 23592960);
  GpiEndArea(page.hps);
  for (int y = 0; y < page.cy(); ++y)
    for (int x = 0; x < page.cx(); ++x) {
      double d = std::pow((x - c.x) / rx, 2) + std::pow((y - c.y) / ry, 2);
      if (d <= 0.97) {
        ASSERT_EQ(page.Pel(x, y), kRed) << x << "," << y;
      }
      if (d >= 1.03) {
        ASSERT_EQ(page.Pel(x, y), kWhite) << x << "," << y;
      }
    }
  // the four extreme pels lie exactly on the edge and belong to the disc
  EXPECT_EQ(page.Pel(60, 75), kRed);
  EXPECT_EQ(page.Pel(60, 15), kRed);
  EXPECT_EQ(page.Pel(110, 45), kRed);
  EXPECT_EQ(page.Pel(10, 45), kRed);
  EXPECT_EQ(page.Bounds(kRed).xLeft, 10);
  EXPECT_EQ(page.Bounds(kRed).yTop, 75);
}

TEST_F(GpiArcs, ArcPointsFollowTheArcParametersAndTheMultiplier) {
  // (xc + m (P cos A + R sin A), yc + m (S cos A + Q sin A)) with P 20, Q 10, R 5, S 3, m 2
  struct Case {
    double degrees;
    POINTL end;
  };
  const POINTL c{60, 60};
  for (Case k :
       {Case{0, {100, 66}}, Case{90, {70, 80}}, Case{180, {20, 54}}, Case{270, {50, 40}},
        Case{450, {70, 80}},
        Case{45, {60 + 35, 60 + 18}}}) {  // 2 (20 + 5) / sqrt 2 = 35.4; 2 (3 + 10) / sqrt 2 = 18.4
    SCOPED_TRACE(k.degrees);
    Page page(120, 120);
    GpiErase(page.hps);
    ARCPARAMS arcp{20, 10, 5, 3};
    GpiSetArcParams(page.hps, &arcp);
    POINTL centre = c;
    GpiMove(page.hps, &centre);
    GpiSetColor(page.hps, CLR_RED);
    // a sweep of 0 draws only the line to the first point
    GpiPartialArc(page.hps, &centre, MAKEFIXED(2, 0), static_cast<FIXED>(k.degrees * 65536), 0);
    // the current position is now the arc's end: a line from it starts there in blue
    GpiSetColor(page.hps, CLR_BLUE);
    POINTL far{0, 119};
    GpiLine(page.hps, &far);
    EXPECT_EQ(page.Pel(k.end.x, k.end.y), kBlue);
    EXPECT_EQ(page.Pel(60, 60), kRed);
  }
}

TEST_F(GpiArcs, ArcRunsCounterClockwiseFromStartThroughSweep) {
  Page page(120, 120);
  GpiErase(page.hps);
  ARCPARAMS arcp{50, 50, 0, 0};
  GpiSetArcParams(page.hps, &arcp);
  POINTL centre{60, 60}, start{110, 60};
  GpiMove(page.hps, &start);
  // a quarter from 0 degrees: from the right through the upper right to the top
  GpiPartialArc(page.hps, &centre, MAKEFIXED(1, 0), 0, MAKEFIXED(90, 0));
  EXPECT_EQ(page.Pel(110, 60), kBlack);
  EXPECT_EQ(page.Pel(60, 110), kBlack);
  EXPECT_TRUE(InkNear(page, 60 + 35, 60 + 35));  // 50 cos 45 = 35.36
  EXPECT_FALSE(InkNear(page, 60 + 35, 60 - 35));
  EXPECT_FALSE(InkNear(page, 60 - 35, 60 + 35));
  EXPECT_EQ(page.Pel(60, 60), kWhite);
  // 1-pel thin: about a quarter of the circumference, never doubled
  int n = page.Count(kBlack);
  EXPECT_GE(n, 70);
  EXPECT_LE(n, 80);
  // a half-pel fraction of the multiplier still scales the radius
  Page half(120, 120);
  GpiErase(half.hps);
  GpiSetArcParams(half.hps, &arcp);
  POINTL from{85, 60};
  GpiMove(half.hps, &from);
  GpiPartialArc(half.hps, &centre, MAKEFIXED(0, 32768), 0, MAKEFIXED(90, 0));
  EXPECT_EQ(half.Pel(60, 85), kBlack);
  EXPECT_EQ(half.Pel(60, 110), kWhite);
}

TEST_F(GpiArcs, AreaIsFilledOnlyAtItsEndAndWithoutBoundary) {
  Page page(40, 40);
  GpiErase(page.hps);
  GpiSetColor(page.hps, CLR_BLUE);
  ASSERT_TRUE(GpiBeginArea(page.hps, BA_NOBOUNDARY));
  EXPECT_FALSE(GpiBeginArea(page.hps, BA_NOBOUNDARY));  // no nesting
  POINTL a{5, 5}, b{30, 5}, d{5, 30};
  GpiMove(page.hps, &a);
  GpiLine(page.hps, &b);
  GpiLine(page.hps, &d);
  EXPECT_EQ(page.Count(kBlue), 0);  // lines inside an area only build the figure
  EXPECT_EQ(GpiEndArea(page.hps), 1);
  EXPECT_EQ(page.Pel(10, 10), kBlue);
  EXPECT_EQ(page.Pel(6, 6), kBlue);
  EXPECT_EQ(page.Pel(25, 25), kWhite);
  // without a boundary the pels of the straight edges are left for an outline
  EXPECT_EQ(page.Pel(5, 5), kWhite);
  EXPECT_EQ(page.Pel(30, 5), kWhite);
  EXPECT_EQ(page.Pel(17, 5), kWhite);
  EXPECT_EQ(page.Count(kBlack), 0);
  EXPECT_EQ(GpiEndArea(page.hps), 0);  // none open
  // after the area, lines draw again from where the figure ended
  GpiSetColor(page.hps, CLR_RED);
  POINTL e{5, 38};
  GpiLine(page.hps, &e);
  EXPECT_EQ(page.Pel(5, 34), kRed);
}

TEST_F(GpiArcs, AreaBoundaryIsDrawnInTheAreasColour) {
  Page page(40, 40);
  GpiErase(page.hps);
  GpiSetColor(page.hps, CLR_BLUE);
  GpiBeginArea(page.hps, BA_BOUNDARY);
  POINTL a{5, 5}, b{30, 5}, d{5, 30};
  GpiMove(page.hps, &a);
  GpiLine(page.hps, &b);
  GpiLine(page.hps, &d);
  GpiEndArea(page.hps);
  for (POINTL p : {a, b, d, POINTL{17, 5}, POINTL{5, 17}, POINTL{10, 10}})
    EXPECT_EQ(page.Pel(p.x, p.y), kBlue) << p.x << "," << p.y;
  EXPECT_EQ(page.Pel(25, 25), kWhite);
}

TEST_F(GpiArcs, AreaWithTwoFiguresLeavesTheirOverlapOpen) {
  Page page(40, 40);
  GpiErase(page.hps);
  GpiBeginArea(page.hps, BA_ALTERNATE);
  POINTL p{2, 2}, q{20, 20}, r{10, 10}, s{30, 30};
  GpiMove(page.hps, &p);
  GpiBox(page.hps, DRO_OUTLINE, &q, 0, 0);
  GpiMove(page.hps, &r);
  GpiBox(page.hps, DRO_OUTLINE, &s, 0, 0);
  GpiEndArea(page.hps);
  EXPECT_EQ(page.Pel(5, 5), kBlack);
  EXPECT_EQ(page.Pel(25, 25), kBlack);
  EXPECT_EQ(page.Pel(15, 15), kWhite);
}

}  // namespace
}  // namespace gpitest
