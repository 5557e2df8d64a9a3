// The leader lines' exact points for legends of every shape.
#include <cstdio>

#include "pie_fixture.h"

namespace {

// Checks the drawing calls that DrawLeaderLines makes, point by point. Each case builds a
// directory from unit counts, lets CreateLegend choose the buttons, then draws on the example
// geometry with the journal on. The expected leaders become journal text through Lines and are
// compared as one list. The right column's lines come first, then the left's. The way-up button
// gets none, so there is one leader fewer than cLegend.
struct Leader {
  POINTL p1, p2, p3;
};

// Spells each leader as one move and two lines, in the journal's own wording. Order matters,
// because the test compares the two lists element by element.
std::vector<std::string> Lines(const std::vector<Leader>& leaders) {
  std::vector<std::string> v;
  char sz[64];
  for (const Leader& l : leaders) {
    snprintf(sz, sizeof sz, "GpiMove((%d, %d))", l.p1.x, l.p1.y);
    v.push_back(sz);
    snprintf(sz, sizeof sz, "GpiLine((%d, %d))", l.p2.x, l.p2.y);
    v.push_back(sz);
    snprintf(sz, sizeof sz, "GpiLine((%d, %d))", l.p3.x, l.p3.y);
    v.push_back(sz);
  }
  return v;
}

struct LeaderCase {
  const char* what;
  ULONGLONG T;
  std::vector<ULONGLONG> children;
  USHORT cLegend, cLegendRight;
  std::vector<Leader> leaders;
};

class LeaderLinesTest : public PieFixture, public testing::WithParamInterface<LeaderCase> {};

TEST_P(LeaderLinesTest, ExactPoints) {
  const LeaderCase& lc = GetParam();
  CreateLegend(hwndPie, Directory(lc.T, lc.children), kDrive);
  // The lines depend on these counts, so a wrong legend ends the test here instead of showing up
  // as wrong points.
  ASSERT_EQ(adrv[kDrive].cLegend, lc.cLegend);
  ASSERT_EQ(adrv[kDrive].cLegendRight, lc.cLegendRight);

  PIEGEOM geom = ExampleGeometry();
  HPS hps = WinGetPS(hwndPie);
  os2::gpi::SetJournal(hwndPie, true);
  DrawLeaderLines(hps, kDrive, pnodeRoot, &geom);
  EXPECT_EQ(os2::gpi::TakeJournal(hwndPie), Lines(lc.leaders));
  WinReleasePS(hps);
}

// Adds cSmall equal children too small for a button of their own. Example: {800} plus 15 of 10
// makes 950 of 1000, leaving 50 units, or 18 degrees, to the files.
std::vector<ULONGLONG> Plus(std::vector<ULONGLONG> v, int cSmall, ULONGLONG cEach) {
  for (int i = 0; i < cSmall; i++) v.push_back(cEach);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeaderLinesTest,
    testing::Values(
        LeaderCase{"WorkedExample",
                   1024,
                   Plus({512, 192, 96}, 24, 4),
                   5,
                   2,
                   {{{365, 292}, {444, 292}, {464, 308}},
                    {{404, 130}, {444, 130}, {464, 208}},
                    {{203, 181}, {196, 181}, {174, 174}},
                    {{228, 263}, {196, 263}, {174, 241}}}},
        LeaderCase{"FilesOnly", 700, {}, 2, 1, {{{440, 200}, {444, 200}, {464, 308}}}},
        // An empty directory is a whole white pie, and its line is that of the files alone.
        LeaderCase{"ZeroUnits", 0, {0}, 2, 1, {{{440, 200}, {444, 200}, {464, 308}}}},
        // 18 to 306 degrees: anchored a quarter in, at 90 degrees, not at the middle.
        LeaderCase{"ThreeQuartersRight",
                   1000,
                   Plus({800}, 15, 10),
                   3,
                   2,
                   {{{338, 298}, {444, 298}, {464, 308}}, {{440, 200}, {444, 200}, {464, 208}}}},
        // 72 to 352.8 degrees, on the left: anchored three quarters in, at 282.6 degrees.
        LeaderCase{"ThreeQuartersLeft",
                   1000,
                   Plus({780}, 2, 10),
                   3,
                   1,
                   {{{390, 280}, {444, 280}, {464, 308}}, {{203, 221}, {196, 221}, {174, 208}}}}),
    [](const testing::TestParamInfo<LeaderCase>& info) { return std::string(info.param.what); });

}  // namespace
