// The main window's painting: each row's figures and bar, at every scale and width, for empty,
// full, huge and silent drives.
#include "main_window_fixture.h"

namespace drives_test {
namespace {

using Calls = std::vector<std::string>;

// Checks what PaintDriveTable draws by comparing the journal of drawing calls, one string a call,
// with lists worked out by hand. The tests add drives, call Open, then paint, either through
// PaintAt or through a real resize or command, and read the journal together with the figures left
// in adrv. Painting depends on globals such as cxClient, fProportional and the fShow flags, so a
// test sets these before the paint it looks at. In the journal a paint gives the erase and the
// texts of the rows first and the bars after them, which is why the expectations are built from a
// text part and a bar part.
class PaintTest : public MainWindow {
 protected:
  // One paint of the client at the given width, straight into a journalled space.
  Calls PaintAt(SHORT cx) {
    // The journal starts before the presentation space is obtained, so what comes back belongs to
    // this paint alone. Setting cxClient directly moves the coordinates without resizing the
    // window; a test that reads pixels therefore needs SetClientWidth instead. Open must have run,
    // since hwndClient is used here.
    StartJournal();
    cxClient = cx;
    HPS hps = WinGetPS(hwndClient);
    PaintDriveTable(hps);
    WinReleasePS(hps);
    return Journal();
  }
  // Keeps the calls that begin with the prefix, in drawing order; rfind with position 0 can match
  // nowhere but at the start. Counting rows by index in the result relies on that order.
  static Calls Matching(const Calls& calls, const std::string& prefix) {
    Calls v;
    for (const std::string& c : calls)
      if (c.rfind(prefix, 0) == 0) v.push_back(c);
    return v;
  }
  // Gives the tail of the journal from the first call equal to the given one, compared whole and
  // not by prefix. If there is none the result is empty, so a comparison with a list of bars fails
  // instead of passing by accident.
  static Calls From(const Calls& calls, const std::string& first) {
    for (size_t i = 0; i < calls.size(); i++)
      if (calls[i] == first) return Calls(calls.begin() + i, calls.end());
    return {};
  }
};

// Text of the two example drives: the erase, then five cells for C: at y 44 and five for D: at y
// 24. The first six entries are thus the erase and C:'s row, a split the test of the silent drive
// uses. The columns are 72, 32 and 128 wide, 4 apart, starting at x 24, and text starts 4 inside
// its column: 24 + 72 + 4 + 4 = 104 for the block size.
const Calls kExampleText = {
    "GpiErase()",
    "GpiCharStringAt((28, 44), 11, \"     SYSTEM\")",
    "GpiCharStringAt((104, 44), 3, \" 2K\")",
    "WinDrawText(-1, \"  20000\", {140, 44, 180, 60}, 0, 0, 576)",
    "WinDrawText(-1, \"   5020\", {180, 44, 220, 60}, 0, 0, 576)",
    "WinDrawText(-1, \" 74%\", {220, 44, 260, 60}, 0, 0, 576)",
    "GpiCharStringAt((28, 24), 11, \"           \")",
    "GpiCharStringAt((104, 24), 4, \" 0K5\")",
    "WinDrawText(-1, \"   2000\", {140, 24, 180, 40}, 0, 0, 576)",
    "WinDrawText(-1, \"   1500\", {180, 24, 220, 40}, 0, 0, 576)",
    "WinDrawText(-1, \" 25%\", {220, 24, 260, 40}, 0, 0, 576)",
};

// The first list is taken by value, so appending leaves the shared kExampleText as it was.
Calls Concat(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// With xBar 266 the full length is 600 - 266 - 3 = 331. C: is the largest drive and gets all of
// it, of which 331 x 1199 / 1600 = 248 is used, ending at 514. D: holds a tenth as much, so its
// bar is 33 long and ends at 299, with 33 x 400 / 1600 = 8 used, ending at 274.
TEST_F(PaintTest, WorkedExampleProportional) {
  AddExampleDrives();
  Open();
  // Started before the resize on purpose: the paint compared here is the one the size change
  // causes.
  StartJournal();
  SetClientWidth(600);
  ASSERT_EQ(cxClient, 600);
  EXPECT_EQ(Journal(), Concat(kExampleText, {
                                                "GpiSetPattern(17)",
                                                "GpiMove((266, 45))",
                                                "GpiBox(3, (514, 58), 0, 0)",
                                                "GpiSetPattern(64)",
                                                "GpiMove((514, 45))",
                                                "GpiBox(3, (597, 58), 0, 0)",
                                                "GpiSetPattern(17)",
                                                "GpiMove((266, 25))",
                                                "GpiBox(3, (274, 38), 0, 0)",
                                                "GpiSetPattern(64)",
                                                "GpiMove((274, 25))",
                                                "GpiBox(3, (299, 38), 0, 0)",
                                            }));
  // The used share of C: is 1600 x 14980 / 20000 = 1198.4, yet 1199 is expected. That is what
  // remains when the free share is the one cut off: 1600 x 5020 / 20000 = 401.6 gives 401, and
  // 1600 - 401 = 1199.
  EXPECT_EQ(adrv[3].ulUsed1600, 1199u);
  EXPECT_EQ(adrv[3].ulKbTotal, 20000u);
  EXPECT_EQ(adrv[4].ulUsed1600, 400u);
  EXPECT_EQ(adrv[4].ulKbTotal, 2000u);
}

// At full scale each bar has the whole length of 331, so C: stays as in the proportional test
// while D: grows: 331 x 400 / 1600 = 82 used, from 266 to 348, and the free part runs on to 597.
// The resize comes before StartJournal here, so the journal holds just the repaint that the
// command brings about.
TEST_F(PaintTest, WorkedExampleFullScale) {
  AddExampleDrives();
  Open();
  SetClientWidth(600);
  StartJournal();
  Command(IDM_FULLSCALE);
  s.RunUntilIdle();
  EXPECT_EQ(Journal(), Concat(kExampleText, {
                                                "GpiSetPattern(17)",
                                                "GpiMove((266, 45))",
                                                "GpiBox(3, (514, 58), 0, 0)",
                                                "GpiSetPattern(64)",
                                                "GpiMove((514, 45))",
                                                "GpiBox(3, (597, 58), 0, 0)",
                                                "GpiSetPattern(17)",
                                                "GpiMove((266, 25))",
                                                "GpiBox(3, (348, 38), 0, 0)",
                                                "GpiSetPattern(64)",
                                                "GpiMove((348, 25))",
                                                "GpiBox(3, (597, 38), 0, 0)",
                                            }));
}

// A drive whose file system did not answer in time is listed with its figures unknown: "?" in
// every figure's cell and no bar; the other drives are drawn as ever.
TEST_F(PaintTest, ADriveNotRespondingShowsNoFiguresAndNoBar) {
  // The faults are set before Open so that the first reading of the drives meets them.
  AddExampleDrives();
  s.kernel().Drive(4).rcAlloc = ERROR_NOT_RESPONDING;
  s.kernel().Drive(4).rcLabel = ERROR_NOT_RESPONDING;
  Open();
  // The silent drive still counts as a row; were it dropped, C: would move down to y 24 and the
  // expected text would not fit.
  ASSERT_EQ(cDrives, 2);
  EXPECT_EQ(adrv[4].fNotResponding, 1);
  EXPECT_EQ(PaintAt(600), Concat(Calls(kExampleText.begin(), kExampleText.begin() + 6),
                                 {
                                     "GpiCharStringAt((28, 24), 11, \"           \")",
                                     "GpiCharStringAt((104, 24), 3, \"  ?\")",
                                     "WinDrawText(-1, \"?\", {140, 24, 180, 40}, 0, 0, 576)",
                                     "WinDrawText(-1, \"?\", {180, 24, 220, 40}, 0, 0, 576)",
                                     "WinDrawText(-1, \"?\", {220, 24, 260, 40}, 0, 0, 576)",
                                     "GpiSetPattern(17)",
                                     "GpiMove((266, 45))",
                                     "GpiBox(3, (514, 58), 0, 0)",
                                     "GpiSetPattern(64)",
                                     "GpiMove((514, 45))",
                                     "GpiBox(3, (597, 58), 0, 0)",
                                 }));
  // Once it answers again, a Rescan shows it as any drive.
  s.kernel().Drive(4).rcAlloc = NO_ERROR;
  s.kernel().Drive(4).rcLabel = NO_ERROR;
  // Sent and not posted, so the rescan is over when the call returns and adrv can be read on the
  // next line.
  WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_RESCAN), 0);
  EXPECT_EQ(adrv[4].fNotResponding, 0);
  EXPECT_EQ(Matching(PaintAt(600), "GpiCharStringAt((104, 24)"),
            (Calls{"GpiCharStringAt((104, 24), 4, \" 0K5\")"}));
}

// Pins the width at which bars appear. At 276 the full length would be 276 - 266 - 3 = 7 and no
// bar call is made; at 277 it is 8 and both rows get theirs. C: then has 8 x 1199 / 1600 = 5 used,
// from 266 to 271. D:'s length is 8 x 2000 / 20000 = 0.8, cut to 0, and its two boxes are still
// drawn, with no width.
TEST_F(PaintTest, RoomTestAt276And277) {
  AddExampleDrives();
  Open();
  EXPECT_EQ(PaintAt(276), kExampleText);
  EXPECT_EQ(PaintAt(277), Concat(kExampleText, {
                                                   "GpiSetPattern(17)",
                                                   "GpiMove((266, 45))",
                                                   "GpiBox(3, (271, 58), 0, 0)",
                                                   "GpiSetPattern(64)",
                                                   "GpiMove((271, 45))",
                                                   "GpiBox(3, (274, 58), 0, 0)",
                                                   "GpiSetPattern(17)",
                                                   "GpiMove((266, 25))",
                                                   "GpiBox(3, (266, 38), 0, 0)",
                                                   "GpiSetPattern(64)",
                                                   "GpiMove((266, 25))",
                                                   "GpiBox(3, (266, 38), 0, 0)",
                                               }));
}

// The bar starts 2 past the end of the last shown column. With volume and block shown that is 24 +
// 72 + 4 + 32 + 2 = 134; with the block column alone, 24 + 32 + 2 = 58, since a hidden column
// takes its gap with it.
TEST_F(PaintTest, BarOriginFollowsTheLastShownColumn) {
  AddExampleDrives();
  Open();
  struct Case {
    USHORT fVolume, fBlock, fKb;
    const char* firstMove;
  } cases[] = {
      {1, 1, 1, "GpiMove((266, 45))"}, {1, 1, 0, "GpiMove((134, 45))"},
      {1, 0, 0, "GpiMove((98, 45))"},  {0, 0, 0, "GpiMove((26, 45))"},
      {0, 1, 0, "GpiMove((58, 45))"},  {0, 0, 1, "GpiMove((154, 45))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fVolume) + std::to_string(c.fBlock) + std::to_string(c.fKb));
    fShowVolume = c.fVolume;
    fShowBlock = c.fBlock;
    fShowKb = c.fKb;
    // The flags are written directly, so the headers have to be laid out again before painting;
    // the bar's origin follows from that layout.
    LayoutHeaders();
    Calls calls = PaintAt(600);
    Calls moves = Matching(calls, "GpiMove");
    // Two drives with a used and a free part each. Asserted, because moves[0] is read next.
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[0], c.firstMove);
    // Hidden columns are not drawn, yet the figures behind the bars are still worked out.
    EXPECT_EQ(Matching(calls, "GpiCharStringAt").size(), 2u * (c.fVolume + c.fBlock));
    // Three cells a drive, total, free and percentage, appear or vanish together with the one
    // flag.
    EXPECT_EQ(Matching(calls, "WinDrawText").size(), c.fKb ? 6u : 0u);
    EXPECT_EQ(adrv[3].ulKbTotal, 20000u);
    EXPECT_EQ(adrv[4].ulUsed1600, 400u);
  }
}

// The unit is the sector size times the sectors in a unit, shown in whole KiB: 512 x 3 = 1536
// gives 1K and 512 x 127 = 65024 gives 63K. Below 1024 bytes the text is 0K5 whatever the size,
// even for a sector size of 0.
TEST_F(PaintTest, BlockSizeText) {
  struct Case {
    USHORT cbSector;
    ULONG cSectorUnit;
    const char* text;
  } cases[] = {
      {512, 1, " 0K5"},
      {256, 1, " 0K5"},
      {128, 2, " 0K5"},
      {0, 4, " 0K5"},
      {512, 2, " 1K"},
      {512, 3, " 1K"},
      {512, 4, " 2K"},
      {512, 64, "32K"},
      {4096, 1, " 4K"},
      {512, 127, "63K"},
      // Units of 64 KiB and more keep their size instead of wrapping to 0 (" 0K5").
      {512, 128, "64K"},
      {512, 256, "128K"},
      {1, 65537, "64K"},
  };
  USHORT d = 3;
  // Cases take consecutive drive numbers from 3 and rows are painted in that order, so texts[i]
  // belongs to cases[i].
  for (const Case& c : cases) AddDrive(d++, c.cSectorUnit, 100, 10, "", c.cbSector);
  Open();
  Calls texts = Matching(PaintAt(600), "GpiCharStringAt((104,");
  ASSERT_EQ(texts.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); i++) {
    std::string t = cases[i].text;
    // The count in front of the string is checked as well: it must grow from 3 to 4 for texts such
    // as 128K, or the last character would not be drawn.
    EXPECT_NE(texts[i].find(", " + std::to_string(t.size()) + ", \"" + t + "\")"),
              std::string::npos)
        << texts[i];
  }
}

// Covers both ends of the used share. The drives are equally large, so both bars have the full
// length and just the dividing line moves: the empty drive's used box collapses at 154 and the
// full drive's free box at 597. Neither box is left out, so a row with a bar keeps the same six
// calls.
TEST_F(PaintTest, EmptyAndFullDrives) {
  AddDrive(3, 4, 10000, 10000);  // empty
  AddDrive(4, 4, 10000, 0);      // full
  // Set before Open, so no separate LayoutHeaders call is made for the hidden columns.
  fShowVolume = fShowBlock = 0;
  Open();
  Calls calls = PaintAt(600);
  EXPECT_EQ(adrv[3].ulUsed1600, 0u);
  EXPECT_EQ(adrv[4].ulUsed1600, 1600u);
  EXPECT_EQ(Matching(calls, "WinDrawText(-1, \"  0%\"").size(), 1u);
  EXPECT_EQ(Matching(calls, "WinDrawText(-1, \"100%\"").size(), 1u);
  // xBar 24 + 128 + 2 = 154, full length 600 - 154 - 3 = 443.
  EXPECT_EQ(From(calls, "GpiSetPattern(17)"), (Calls{
                                                  "GpiSetPattern(17)",
                                                  "GpiMove((154, 45))",
                                                  "GpiBox(3, (154, 58), 0, 0)",
                                                  "GpiSetPattern(64)",
                                                  "GpiMove((154, 45))",
                                                  "GpiBox(3, (597, 58), 0, 0)",
                                                  "GpiSetPattern(17)",
                                                  "GpiMove((154, 25))",
                                                  "GpiBox(3, (597, 38), 0, 0)",
                                                  "GpiSetPattern(64)",
                                                  "GpiMove((597, 25))",
                                                  "GpiBox(3, (597, 38), 0, 0)",
                                              }));
}

// A percentage is cut, never rounded up: 1599 of 1600 units used is 99.9 % and shows 99, so a
// drive with anything left free does not read 100 in these cases. Likewise 2 of 3 used is 66.7 %
// and shows 66.
TEST_F(PaintTest, PercentagesTruncate) {
  struct Case {
    ULONGLONG cUnit, cUnitAvail;
    const char* percent;
  } cases[] = {
      {10000, 2510, " 74%"}, {3, 2, " 33%"}, {3, 1, " 66%"}, {1600, 1, " 99%"}, {7, 7, "  0%"},
  };
  USHORT d = 3;
  for (const Case& c : cases) AddDrive(d++, 1, c.cUnit, c.cUnitAvail);
  Open();
  Calls cells = Matching(PaintAt(600), "WinDrawText");
  ASSERT_EQ(cells.size(), 3 * std::size(cases));
  // Each row adds three WinDrawText calls, the percentage last, hence 3 x i + 2. The first 22
  // characters are the 17 up to and including the opening quote, the four of the percentage and
  // the closing quote, which leaves the cell's rectangle out of the comparison.
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_EQ(cells[3 * i + 2].substr(0, 22),
              std::string("WinDrawText(-1, \"") + cases[i].percent + "\"");
}

// Heights count from the bottom of the window, so the first drive stands highest and the last row
// keeps y 24 however many drives there are. Rows are 20 apart, five quarters of the character
// height of 16: for k = 1, 16 x 36 / 4 = 144.
TEST_F(PaintTest, LastRowBaselineAndRowPitch) {
  for (USHORT d = 3; d <= 9; d++) AddDrive(d, 1, 100, 10);
  fShowBlock = fShowKb = 0;
  Open();
  Calls texts = Matching(PaintAt(600), "GpiCharStringAt");
  ASSERT_EQ(texts.size(), 7u);
  // (16 x (5 x (7 - k) + 6)) / 4 for k = 1 to 7.
  const int ay[] = {144, 124, 104, 84, 64, 44, 24};
  for (int k = 0; k < 7; k++) {
    std::string prefix = "GpiCharStringAt((28, " + std::to_string(ay[k]) + "), 11,";
    EXPECT_EQ(texts[k].rfind(prefix, 0), 0u) << texts[k];
  }
}

// Looks at the pixels and not at the calls, to show what the two patterns come to on screen. The
// window must really be 600 wide for this, so it is resized with SetClientWidth.
TEST_F(PaintTest, ShadedUsedPartAndOutlinedFreePart) {
  AddExampleDrives();
  Open();
  SetClientWidth(600);
  os2::host::NativeId native = s.NativeOf(hwndFrame);
  // The pixels are read from the frame's native window, whose coordinates differ from the
  // client's, so each point is converted first.
  auto pel = [&](int x, int y) {
    POINTL p = s.ToNative(hwndClient, x, y);
    return s.host().PelAt(native, p.x, p.y);
  };
  const uint32_t white = 0xFFFFFF, black = 0x000000;
  // C:'s used part, (266, 45) to (514, 58): outline all round, a checkerboard inside.
  for (int x = 266; x <= 514; x += 31) {
    EXPECT_EQ(pel(x, 45), black) << x;
    EXPECT_EQ(pel(x, 58), black) << x;
  }
  EXPECT_EQ(pel(266, 50), black);
  int cDark = 0, cLight = 0;
  for (int y = 46; y <= 57; y++) {
    for (int x = 267; x <= 513; x++) {
      uint32_t p = pel(x, y);
      ASSERT_TRUE(p == black || p == white) << x << "," << y;
      (p == black ? cDark : cLight)++;
      // Neighbours must differ across and down, which is what makes it a checkerboard. The first
      // column and row are skipped because their neighbours belong to the outline.
      if (x > 267) {
        EXPECT_NE(p, pel(x - 1, y)) << x << "," << y;
      }
      if (y > 46) {
        EXPECT_NE(p, pel(x, y - 1)) << x << "," << y;
      }
    }
  }
  // The interior has 247 x 12 = 2964 pixels, about half of each colour in a checkerboard.
  EXPECT_GT(cDark, 1000);
  EXPECT_GT(cLight, 1000);
  // The free part, (514, 45) to (597, 58): an outline round the erased interior.
  EXPECT_EQ(pel(514, 50), black);
  EXPECT_EQ(pel(597, 50), black);
  EXPECT_EQ(pel(560, 45), black);
  EXPECT_EQ(pel(560, 58), black);
  for (int y = 46; y <= 57; y++)
    for (int x = 515; x <= 596; x++) ASSERT_EQ(pel(x, y), white) << x << "," << y;
  // Outside the bar the row is erased.
  EXPECT_EQ(pel(598, 50), white);
  EXPECT_EQ(pel(400, 44), white);
  EXPECT_EQ(pel(400, 59), white);
}

// Totals must be carried in 64 bits from the unit count to the bar: 4882812500 units of 4 KiB are
// 19531250000 KB. D: holds half of that, so its bar is 299 x 1 / 2 = 149 long and ends at 447; C:
// has 299 x 1120 / 1600 = 209 used, ending at 507. D:'s figures have ten digits but get the same
// wide cells, as the columns are shared by the rows.
TEST_F(PaintTest, TwentyTerabyteDriveShowsRightFigures) {
  // 20 TB in 4 KiB units, 30 % free: more units than 32 bits hold.
  const ULONGLONG cUnit = 4882812500ull;
  AddDrive(3, 8, cUnit, cUnit * 3 / 10, "HUGE");
  AddDrive(4, 8, cUnit / 2, cUnit / 2, "HALF");
  fShowVolume = fShowBlock = 0;
  Open();
  Calls calls = PaintAt(600);
  EXPECT_EQ(adrv[3].ulKbTotal, 19531250000ull);
  EXPECT_EQ(adrv[3].ulUsed1600, 1120u);
  EXPECT_EQ(Matching(calls, "WinDrawText"),
            (Calls{
                "WinDrawText(-1, \"19531250000\", {28, 44, 116, 60}, 0, 0, 576)",
                "WinDrawText(-1, \"5859375000\", {116, 44, 204, 60}, 0, 0, 576)",
                "WinDrawText(-1, \" 70%\", {204, 44, 292, 60}, 0, 0, 576)",
                "WinDrawText(-1, \"9765625000\", {28, 24, 116, 40}, 0, 0, 576)",
                "WinDrawText(-1, \"9765625000\", {116, 24, 204, 40}, 0, 0, 576)",
                "WinDrawText(-1, \"  0%\", {204, 24, 292, 40}, 0, 0, 576)",
            }));
  // Eleven-digit figures get cells of eleven characters and the header grows with them, so no
  // figure prints over its neighbour: the header is 3 x 88 + 8 wide.
  EXPECT_EQ(KbHeaderWidth(), 272);
  // xBar 298, cxBarFull 299: C: full length with 1120 / 1600 of it shaded, D: half as long.
  EXPECT_EQ(Matching(calls, "GpiBox"), (Calls{
                                           "GpiBox(3, (507, 58), 0, 0)",
                                           "GpiBox(3, (597, 58), 0, 0)",
                                           "GpiBox(3, (298, 38), 0, 0)",
                                           "GpiBox(3, (447, 38), 0, 0)",
                                       }));
}

// Both divisors can be 0 here: the drive's own unit count for the used share, and the largest
// total for the proportional length. Either must yield 0 instead of dividing.
TEST_F(PaintTest, DriveWithoutUnitsShowsNothingAndDividesByNothing) {
  AddDrive(3, 4, 0, 0);
  fShowVolume = fShowBlock = 0;
  Open();
  Calls calls = PaintAt(600);
  EXPECT_EQ(adrv[3].ulUsed1600, 0u);
  EXPECT_EQ(adrv[3].ulKbTotal, 0u);
  EXPECT_EQ(Matching(calls, "WinDrawText"),
            (Calls{
                "WinDrawText(-1, \"      0\", {28, 24, 68, 40}, 0, 0, 576)",
                "WinDrawText(-1, \"      0\", {68, 24, 108, 40}, 0, 0, 576)",
                "WinDrawText(-1, \"  0%\", {108, 24, 148, 40}, 0, 0, 576)",
            }));
  // ulKbMax is 0 in proportional mode: an empty bar at xBar.
  EXPECT_EQ(Matching(calls, "GpiBox"),
            (Calls{"GpiBox(3, (154, 38), 0, 0)", "GpiBox(3, (154, 38), 0, 0)"}));
  // At full scale the length does not depend on the total, so the same drive now shows as wholly
  // free, from 154 to 597. The flag is read when painting; no rescan is needed.
  fProportional = 0;
  EXPECT_EQ(Matching(PaintAt(600), "GpiBox"),
            (Calls{"GpiBox(3, (154, 38), 0, 0)", "GpiBox(3, (597, 38), 0, 0)"}));
}

// 512 bytes come to 0 whole KB, so the largest total is 0 although the drives have units. The used
// share is worked out from units and is still 1600 for the full drive; just the bar's length is
// lost.
TEST_F(PaintTest, DrivesBelowOneKbGiveEmptyProportionalBars) {
  AddDrive(3, 1, 1, 0);  // 512 bytes, full
  AddDrive(4, 1, 1, 1);
  fShowVolume = fShowBlock = 0;
  Open();
  Calls calls = PaintAt(600);
  EXPECT_EQ(adrv[3].ulUsed1600, 1600u);
  EXPECT_EQ(Matching(calls, "GpiBox"),
            (Calls{"GpiBox(3, (154, 58), 0, 0)", "GpiBox(3, (154, 58), 0, 0)",
                   "GpiBox(3, (154, 38), 0, 0)", "GpiBox(3, (154, 38), 0, 0)"}));
}

// Free units above the total count as the total: 5000 of 1000 shows 1000 free and 0 % used.
// Subtracting them as they stand would wrap below zero in unsigned arithmetic and give a huge used
// share.
TEST_F(PaintTest, FreeAboveTotalIsAnEmptyDrive) {
  AddDrive(3, 2, 1000, 5000);
  fShowVolume = fShowBlock = 0;
  fProportional = 0;
  Open();
  Calls calls = PaintAt(600);
  EXPECT_EQ(adrv[3].ulUsed1600, 0u);
  EXPECT_EQ(Matching(calls, "WinDrawText"),
            (Calls{
                "WinDrawText(-1, \"   1000\", {28, 24, 68, 40}, 0, 0, 576)",
                "WinDrawText(-1, \"   1000\", {68, 24, 108, 40}, 0, 0, 576)",
                "WinDrawText(-1, \"  0%\", {108, 24, 148, 40}, 0, 0, 576)",
            }));
  EXPECT_EQ(Matching(calls, "GpiBox"),
            (Calls{"GpiBox(3, (154, 38), 0, 0)", "GpiBox(3, (597, 38), 0, 0)"}));
}

}  // namespace
}  // namespace drives_test
