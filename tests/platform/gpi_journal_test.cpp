// The drawing journal: each call written down as made, only for windows whose journal is on, and
// the device resolution the host gives.
#include <memory>
#include <string>
#include <vector>

#include "gpi_fixture.h"
#include "os2/host/headless.h"

namespace gpitest {
namespace {

using GpiJournal = GpiTest;
using Lines = std::vector<std::string>;

// Arguments are expected as plain numbers rather than constant names: CLR_WHITE is written as -2
// and CLR_PALEGRAY as 15. Points and rectangles are written out by value, and strings are quoted.
TEST_F(GpiJournal, RecordsEachCallAsPassed) {
  Page page(600, 80, 0x10030);
  // The journal belongs to the window handle given as the page's third argument, and must be on
  // before the first call that is to be kept.
  os2::gpi::SetJournal(0x10030, true);
  HPS hps = page.hps;
  GpiErase(hps);
  POINTL text{28, 44};
  GpiCharStringAt(hps, &text, 11, "     SYSTEM");
  GpiSetPattern(hps, PATSYM_HALFTONE);
  POINTL from{266, 45}, to{514, 58};
  GpiMove(hps, &from);
  GpiBox(hps, DRO_OUTLINEFILL, &to, 0, 0);
  POINTL lineTo{444, 292};
  GpiLine(hps, &lineTo);
  GpiSetColor(hps, CLR_WHITE);
  GpiSetBackColor(hps, CLR_PALEGRAY);
  ARCPARAMS arcp{120, 100, 0, 0};
  GpiSetArcParams(hps, &arcp);
  GpiBeginArea(hps, 0);
  POINTL centre{320, 200};
  // The last three arguments are FIXED, with 16 fraction bits: 65536 is a multiplier of 1.0,
  // 26542080 / 65536 a start of 405 degrees, 2949120 / 65536 a sweep of 45. The journal keeps the
  // raw numbers.
  GpiPartialArc(hps, &centre, 65536, 26542080, 2949120);
  GpiEndArea(hps);
  RECTL cell{140, 44, 180, 60};
  WinDrawText(hps, -1, "  20000", &cell, 0, 0, 576);
  // A count shorter than the string limits what is recorded: 3 of "abcdef" is kept as "abc". The
  // -1 above stays -1 in the entry, next to the whole string.
  WinDrawText(hps, 3, "abcdef", &cell, 1, 2, 0);
  // queries are not recorded
  FONTMETRICS fm;
  GpiQueryFontMetrics(hps, sizeof fm, &fm);
  GpiQueryColor(hps);
  LONG caps[2];
  DevQueryCaps(GpiQueryDevice(hps), CAPS_HORIZONTAL_RESOLUTION, 2, caps);

  EXPECT_EQ(
      os2::gpi::TakeJournal(0x10030),
      (Lines{"GpiErase()", "GpiCharStringAt((28, 44), 11, \"     SYSTEM\")", "GpiSetPattern(17)",
             "GpiMove((266, 45))", "GpiBox(3, (514, 58), 0, 0)", "GpiLine((444, 292))",
             "GpiSetColor(-2)", "GpiSetBackColor(15)", "GpiSetArcParams(120, 100, 0, 0)",
             "GpiBeginArea(0)", "GpiPartialArc((320, 200), 65536, 26542080, 2949120)",
             "GpiEndArea()", "WinDrawText(-1, \"  20000\", {140, 44, 180, 60}, 0, 0, 576)",
             "WinDrawText(3, \"abc\", {140, 44, 180, 60}, 1, 2, 0)"}));
  EXPECT_TRUE(os2::gpi::TakeJournal(0x10030).empty());  // taking clears it
}

TEST_F(GpiJournal, RecordsOnlyWindowsWhoseJournalIsOnFromEveryPresentationSpace) {
  // Two presentation spaces share window 0x10040, so their calls must end up in one journal, in
  // the order made. The third belongs to another window.
  Page first(10, 10, 0x10040), second(10, 10, 0x10040), other(10, 10, 0x10041);
  POINTL p{1, 2};
  GpiMove(first.hps, &p);  // before the journal is on
  os2::gpi::SetJournal(0x10040, true);
  GpiMove(first.hps, &p);
  GpiLine(second.hps, &p);
  GpiMove(other.hps, &p);
  EXPECT_EQ(os2::gpi::TakeJournal(0x10040), (Lines{"GpiMove((1, 2))", "GpiLine((1, 2))"}));
  EXPECT_TRUE(os2::gpi::TakeJournal(0x10041).empty());
  os2::gpi::SetJournal(0x10040, false);
  GpiMove(first.hps, &p);
  EXPECT_TRUE(os2::gpi::TakeJournal(0x10040).empty());
  // the drawing happens whether or not it is recorded
  os2::gpi::SetJournal(0x10041, true);
  // Moving to (1, 2) and drawing a line to the same point sets exactly that one pel.
  GpiMove(other.hps, &p);
  GpiLine(other.hps, &p);
  EXPECT_EQ(other.Pel(1, 2), kBlack);
}

// Entries are made whatever the outcome of the call: a colour outside the table, an area ended
// without being begun, and a null point, which is written as NULL.
TEST_F(GpiJournal, RejectedCallsAreStillRecordedAsMade) {
  Page page(10, 10, 0x10050);
  os2::gpi::SetJournal(0x10050, true);
  GpiSetColor(page.hps, 99);
  GpiEndArea(page.hps);
  GpiCharStringAt(page.hps, nullptr, 0, "");
  EXPECT_EQ(os2::gpi::TakeJournal(0x10050),
            (Lines{"GpiSetColor(99)", "GpiEndArea()", "GpiCharStringAt(NULL, 0, \"\")"}));
}

TEST_F(GpiJournal, DeviceResolutionWithoutAHostIsNinetySixDpi) {
  Page page(10, 10);
  HDC hdc = GpiQueryDevice(page.hps);
  ASSERT_NE(hdc, 0u);
  LONG v = 0, h = 0;
  ASSERT_TRUE(DevQueryCaps(hdc, CAPS_VERTICAL_RESOLUTION, 1, &v));
  ASSERT_TRUE(DevQueryCaps(hdc, CAPS_HORIZONTAL_RESOLUTION, 1, &h));
  // 96 / 0.0254 is 3779.53, so a truncated result would give 3779 and fail here.
  EXPECT_EQ(v, 3780);  // 96 / 0.0254, rounded
  EXPECT_EQ(h, 3780);
  EXPECT_EQ(os2::gpi::PelsPerMetre(), 3780);
  LONG caps[4] = {-1, -1, -1, -1};
  // The count asks for consecutive values from the given index on, so two from CAPS_WIDTH are
  // width and height. They describe the device, not the 10 x 10 page.
  ASSERT_TRUE(DevQueryCaps(hdc, CAPS_WIDTH, 2, caps));
  EXPECT_EQ(caps[0], 640);
  EXPECT_EQ(caps[1], 480);
  ASSERT_TRUE(DevQueryCaps(hdc, CAPS_HORIZONTAL_RESOLUTION, 2, caps));
  EXPECT_EQ(caps[0], 3780);
  EXPECT_EQ(caps[1], 3780);
  EXPECT_FALSE(DevQueryCaps(0, CAPS_WIDTH, 1, caps));
  EXPECT_FALSE(DevQueryCaps(hdc, CAPS_WIDTH, 1, nullptr));
}

}  // namespace
}  // namespace gpitest

namespace gpitest {
namespace {

TEST_F(GpiJournal, DeviceAndFontFollowTheHostsDisplay) {
  struct Case {
    int dpi;
    // The dpi divided by 0.0254 and rounded to nearest: 120 gives 4724.4, so 4724, and 192 gives
    // 7559.06, so 7559.
    LONG pelsPerMetre;
    int cxEm, cyCell;
  };
  for (Case c : {Case{96, 3780, 8, 16}, Case{120, 4724, 10, 20}, Case{192, 7559, 16, 32},
                 Case{0, 3780, 8, 16}}) {  // a display that reports no DPI counts as 96
    SCOPED_TRACE(c.dpi);
    os2::Platform::Get().Reset();
    os2::host::DesktopInfo desk;
    desk.cx = 1024;
    desk.cy = 768;
    desk.dpi = c.dpi;
    // The host and the font family are set before the page is made and the font queried, so that
    // everything below is read from this case's display.
    os2::Platform::Get().SetHost(std::make_unique<os2::host::HeadlessHost>(desk));
    os2::gpi::SetFontFamily("Terminus");  // the bitmap face's strikes
    Page page(4, 4);
    // The array starts at CAPS_WIDTH, so a value's slot is its own index less CAPS_WIDTH.
    LONG caps[7] = {};
    ASSERT_TRUE(DevQueryCaps(GpiQueryDevice(page.hps), CAPS_WIDTH, 7, caps));
    EXPECT_EQ(caps[0], 1024);
    EXPECT_EQ(caps[1], 768);
    EXPECT_EQ(caps[CAPS_HORIZONTAL_RESOLUTION - CAPS_WIDTH], c.pelsPerMetre);
    EXPECT_EQ(caps[CAPS_VERTICAL_RESOLUTION - CAPS_WIDTH], c.pelsPerMetre);
    FONTMETRICS fm;
    ASSERT_TRUE(GpiQueryFontMetrics(page.hps, sizeof fm, &fm));
    EXPECT_EQ(fm.lEmInc, c.cxEm);
    EXPECT_EQ(fm.lMaxBaselineExt, c.cyCell);
    EXPECT_EQ(os2::gpi::DefaultFont().cxEm, c.cxEm);
    EXPECT_EQ(os2::gpi::TextWidth("MMM", 3), 3 * c.cxEm);  // the em is the advance of "M"
    EXPECT_LT(os2::gpi::TextWidth("abc", 3), 3 * c.cxEm);
  }
}

}  // namespace
}  // namespace gpitest
