// The main window's column headers made, moved and destroyed as columns are switched and drives
// rescanned, and the frame's first size.
#include "main_window_fixture.h"

namespace drives_test {
namespace {

class LayoutTest : public MainWindow {
 protected:
  // The header handles at one moment. LayoutHeaders overwrites the globals, so a test keeps this
  // copy to tell whether a window was kept, replaced or destroyed.
  struct Headers {
    HWND hwndVolume, hwndBlock, hwndKb;
  };
  static Headers Now() { return {hwndHdrVolume, hwndHdrBlock, hwndHdrKb}; }

  // Every header window is the one the globals hold, with its id and title.
  void ExpectHeaderWindows() {
    struct {
      HWND hwnd;
      USHORT id;
      const char* title;
    } hdrs[] = {{hwndHdrVolume, ID_HDR_VOLUME, "Vol Name"},
                {hwndHdrBlock, ID_HDR_BLOCK, "Blk"},
                {hwndHdrKb, ID_HDR_KB, " KbTotal     KbFree     Used"}};
    for (const auto& h : hdrs) {
      SCOPED_TRACE(h.title);
      // This also covers a hidden column: its global is NULLHANDLE, and the lookup by id must then
      // find nothing, so a header left behind by mistake is caught.
      EXPECT_EQ(WinWindowFromID(hwndClient, h.id), h.hwnd);
      // A hidden column has no window whose title, style or owner could be read.
      if (h.hwnd == NULLHANDLE) continue;
      EXPECT_EQ(Text(h.hwnd), h.title);
      EXPECT_EQ(WinQueryWindowULong(h.hwnd, QWL_STYLE), WS_VISIBLE | SS_GROUPBOX);
      EXPECT_EQ(WinQueryWindow(h.hwnd, QW_OWNER, FALSE), hwndClient);
    }
  }
};

// With 8 x 16 cells, columns are 9, 4 and 16 cells wide with 4 pixels between: 24 + 72 + 4 = 100,
// and 100 + 32 + 4 = 136. A row is 20 high, and a header spans the drives plus one row: 3 x 20 =
// 60.
TEST_F(LayoutTest, WorkedExample) {
  AddExampleDrives();
  Open();
  ASSERT_EQ(cxChar, 8);
  ASSERT_EQ(cyChar, 16);

  EXPECT_EQ(PlaceOf(hwndHdrVolume), (Place{24, 16, 72, 60}));
  EXPECT_EQ(PlaceOf(hwndHdrBlock), (Place{100, 16, 32, 60}));
  EXPECT_EQ(PlaceOf(hwndHdrKb), (Place{136, 16, 128, 60}));
  EXPECT_EQ(axColumn[0], 24);
  EXPECT_EQ(axColumn[1], 100);
  EXPECT_EQ(axColumn[2], 136);
  ExpectHeaderWindows();

  HWND hwndC = WinWindowFromID(hwndClient, 3);
  HWND hwndD = WinWindowFromID(hwndClient, 4);
  EXPECT_EQ(hwndC, adrv[3].hwndDrive);
  EXPECT_EQ(hwndD, adrv[4].hwndDrive);
  // y counts up from the bottom edge, so C:, the top row, has the larger value.
  EXPECT_EQ(PlaceOf(hwndC), (Place{2, 40, 16, 20}));
  EXPECT_EQ(PlaceOf(hwndD), (Place{2, 20, 16, 20}));
  EXPECT_EQ(Text(hwndC), "C:");
  EXPECT_EQ(Text(hwndD), "D:");
  EXPECT_EQ(WinQueryWindowULong(hwndC, QWL_STYLE), WS_VISIBLE | BS_PUSHBUTTON);
  EXPECT_EQ(WinQueryWindow(hwndC, QW_OWNER, FALSE), hwndClient);

  // The height is 100 plus 20 for each drive, 140 here. The place is 240 - 70 - 16 = 154.
  EXPECT_EQ(PlaceOf(hwndFrame), (Place{0, 154, 640, 140}));
  // These two hold what the last layout was made for, and so must match the switches and the drive
  // count once the window is open.
  EXPECT_EQ(fLastShowVolume, 1);
  EXPECT_EQ(cLastDrives, 2);
}

// Without the volume column Blk starts at 24 and KB at 24 + 32 + 4 = 60. Both change place, so
// both old windows must be gone, not only the hidden one.
TEST_F(LayoutTest, VolumeOffRecreatesTheColumnsToItsRight) {
  AddExampleDrives();
  Open();
  Headers before = Now();

  fShowVolume = 0;
  LayoutHeaders();
  EXPECT_EQ(hwndHdrVolume, NULLHANDLE);
  EXPECT_FALSE(WinIsWindow(hab, before.hwndVolume));
  EXPECT_FALSE(WinIsWindow(hab, before.hwndBlock));
  EXPECT_FALSE(WinIsWindow(hab, before.hwndKb));
  EXPECT_EQ(PlaceOf(hwndHdrBlock), (Place{24, 16, 32, 60}));
  EXPECT_EQ(PlaceOf(hwndHdrKb), (Place{60, 16, 128, 60}));
  EXPECT_EQ(axColumn[0], 24);  // stale, not read while hidden
  EXPECT_EQ(axColumn[1], 24);
  EXPECT_EQ(axColumn[2], 60);
  ExpectHeaderWindows();

  fShowVolume = 1;
  LayoutHeaders();
  EXPECT_EQ(PlaceOf(hwndHdrVolume), (Place{24, 16, 72, 60}));
  EXPECT_EQ(PlaceOf(hwndHdrBlock), (Place{100, 16, 32, 60}));
  EXPECT_EQ(PlaceOf(hwndHdrKb), (Place{136, 16, 128, 60}));
  ExpectHeaderWindows();
}

// Nothing stands to the right of the KB column, so the other two headers must keep their very
// windows. Its column position stays at 136 though it is hidden.
TEST_F(LayoutTest, KbOffDestroysOnlyTheKbHeader) {
  AddExampleDrives();
  Open();
  Headers before = Now();

  fShowKb = 0;
  LayoutHeaders();
  EXPECT_EQ(hwndHdrVolume, before.hwndVolume);
  EXPECT_EQ(hwndHdrBlock, before.hwndBlock);
  EXPECT_EQ(hwndHdrKb, NULLHANDLE);
  EXPECT_FALSE(WinIsWindow(hab, before.hwndKb));
  EXPECT_EQ(axColumn[2], 136);
  ExpectHeaderWindows();
}

TEST_F(LayoutTest, BlockOnWithVolumeAndKbShownRecreatesKbOnly) {
  AddExampleDrives();
  // Switched off before Open, so that the window is first laid out without the column.
  fShowBlock = 0;
  Open();
  EXPECT_EQ(hwndHdrBlock, NULLHANDLE);
  EXPECT_EQ(PlaceOf(hwndHdrKb), (Place{100, 16, 128, 60}));
  Headers before = Now();

  fShowBlock = 1;
  LayoutHeaders();
  // The volume header lies to the left of the change and must be the same window as before.
  EXPECT_EQ(hwndHdrVolume, before.hwndVolume);
  EXPECT_FALSE(WinIsWindow(hab, before.hwndKb));
  EXPECT_EQ(PlaceOf(hwndHdrBlock), (Place{100, 16, 32, 60}));
  EXPECT_EQ(PlaceOf(hwndHdrKb), (Place{136, 16, 128, 60}));
  EXPECT_EQ(axColumn[1], 100);
  EXPECT_EQ(axColumn[2], 136);
  ExpectHeaderWindows();
}

// The KB header comes back alone, so it takes the first column's place at 24 and not its former
// 136.
TEST_F(LayoutTest, EveryColumnOffAndOnAgain) {
  AddExampleDrives();
  Open();
  fShowVolume = fShowBlock = fShowKb = 0;
  LayoutHeaders();
  ExpectHeaderWindows();
  EXPECT_EQ(hwndHdrVolume, NULLHANDLE);
  EXPECT_EQ(hwndHdrBlock, NULLHANDLE);
  EXPECT_EQ(hwndHdrKb, NULLHANDLE);
  fShowKb = 1;
  LayoutHeaders();
  EXPECT_EQ(PlaceOf(hwndHdrKb), (Place{24, 16, 128, 60}));
  ExpectHeaderWindows();
}

TEST_F(LayoutTest, RescanWithTheSameDriveCountRecreatesNoHeader) {
  AddExampleDrives();
  Open();
  Headers before = Now();
  SWP swpBefore = Pos(hwndFrame);

  // The free space changes but its figure still fits, so the rescan has new data to read and no
  // reason to touch a header or the frame.
  s.kernel().Drive(4).cUnitAvail = 10;
  Command(IDM_RESCAN);
  EXPECT_EQ(hwndHdrVolume, before.hwndVolume);
  EXPECT_EQ(hwndHdrBlock, before.hwndBlock);
  EXPECT_EQ(hwndHdrKb, before.hwndKb);
  SWP swp = Pos(hwndFrame);
  EXPECT_EQ(swp.x, swpBefore.x);
  EXPECT_EQ(swp.y, swpBefore.y);
  EXPECT_EQ(swp.cx, swpBefore.cx);
  EXPECT_EQ(swp.cy, swpBefore.cy);
}

TEST_F(LayoutTest, RescanThatFindsWiderFiguresWidensTheKbHeaderOnly) {
  AddExampleDrives();
  Open();
  Headers before = Now();

  // 2,000,000 units of 2 KiB: 4,000,000 KB needs seven digits, two more than a cell holds.
  s.kernel().Drive(3).cUnit = 2000000;
  Command(IDM_RESCAN);
  EXPECT_EQ(hwndHdrVolume, before.hwndVolume);
  EXPECT_EQ(hwndHdrBlock, before.hwndBlock);
  EXPECT_NE(hwndHdrKb, before.hwndKb);
  // Two more digits in each of three figures are 6 cells, 48 pixels: 128 + 48 = 176. The left edge
  // stays at 136.
  EXPECT_EQ(PlaceOf(hwndHdrKb), (Place{136, 16, 176, 60}));
  ExpectHeaderWindows();
}

// Every header spans the rows, so one more drive makes each shown one 20 higher and replaces it.
// Blk is hidden and must stay so.
TEST_F(LayoutTest, RescanWithAnotherDriveCountRecreatesEveryShownHeader) {
  AddExampleDrives();
  fShowBlock = 0;
  Open();
  Headers before = Now();
  // The user moved and narrowed the frame; a rescan keeps that and follows the drives.
  WinSetWindowPos(hwndFrame, NULLHANDLE, 30, 200, 500, 140, SWP_MOVE | SWP_SIZE);
  s.RunUntilIdle();

  AddDrive(5, 8, 3000, 1000);
  Command(IDM_RESCAN);
  EXPECT_FALSE(WinIsWindow(hab, before.hwndVolume));
  EXPECT_FALSE(WinIsWindow(hab, before.hwndKb));
  EXPECT_EQ(hwndHdrBlock, NULLHANDLE);
  EXPECT_EQ(PlaceOf(hwndHdrVolume), (Place{24, 16, 72, 80}));
  EXPECT_EQ(PlaceOf(hwndHdrKb), (Place{100, 16, 128, 80}));
  ExpectHeaderWindows();
  // The new drive takes the bottom row and pushes C: and D: up by 20 each.
  EXPECT_EQ(PlaceOf(adrv[3].hwndDrive), (Place{2, 60, 16, 20}));
  EXPECT_EQ(PlaceOf(adrv[4].hwndDrive), (Place{2, 40, 16, 20}));
  EXPECT_EQ(PlaceOf(adrv[5].hwndDrive), (Place{2, 20, 16, 20}));
  // Only the height follows the drives, 140 + 20 = 160; the user's place and the width of 500 are
  // kept.
  EXPECT_EQ(PlaceOf(hwndFrame), (Place{30, 200, 500, 160}));
  EXPECT_EQ(cLastDrives, 3);
}

TEST_F(LayoutTest, NoDriveStillShowsTheHeaders) {
  Open();
  EXPECT_EQ(cDrives, 0);
  // Button ids are drive numbers, 3 for C: to 26 for Z:, so this covers each letter from C: on.
  for (USHORT id = 3; id <= 26; id++) EXPECT_EQ(WinWindowFromID(hwndClient, id), NULLHANDLE);
  EXPECT_EQ(PlaceOf(hwndHdrVolume), (Place{24, 16, 72, 20}));
  EXPECT_EQ(PlaceOf(hwndHdrBlock), (Place{100, 16, 32, 20}));
  EXPECT_EQ(PlaceOf(hwndHdrKb), (Place{136, 16, 128, 20}));
  ExpectHeaderWindows();
  // (25 x 16) / 4 high, centred and lowered by a cell: 240 - 50 - 16.
  EXPECT_EQ(PlaceOf(hwndFrame), (Place{0, 174, 640, 100}));
}

// Two more drives would make an ordinary frame 40 higher; a maximised one must keep its place and
// size.
TEST_F(LayoutTest, MaximisedFrameIsLeftAsItIs) {
  AddExampleDrives();
  Open();
  WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, 0, 0, SWP_MAXIMIZE);
  s.RunUntilIdle();
  SWP swpMax = Pos(hwndFrame);
  ASSERT_TRUE(swpMax.fs & SWP_MAXIMIZE);

  AddDrive(5, 8, 3000, 1000);
  AddDrive(6, 8, 3000, 1000);
  Command(IDM_RESCAN);
  SWP swp = Pos(hwndFrame);
  EXPECT_EQ(swp.x, swpMax.x);
  EXPECT_EQ(swp.y, swpMax.y);
  EXPECT_EQ(swp.cx, swpMax.cx);
  EXPECT_EQ(swp.cy, swpMax.cy);
  // The headers still follow the drive count.
  EXPECT_EQ(PlaceOf(hwndHdrKb), (Place{136, 16, 128, 100}));

  // A direct call must respect the maximised state too, not only the path through a rescan.
  SizeMainFrame(hwndClient, 1);
  EXPECT_EQ(Pos(hwndFrame).y, swpMax.y);
  EXPECT_EQ(Pos(hwndFrame).cy, swpMax.cy);
}

// The same main window on a desktop of 1024 x 768.
class WideDesktopTest : public MainWindow {
 protected:
  WideDesktopTest() : MainWindow({{1024, 768, 96}, {}}) {}
};

// The frame is as wide as the desktop. Its height stays 140, because that follows the character
// height and the drives; half of it is the 70 taken from 384, half the desktop's height.
TEST_F(WideDesktopTest, TheDesktopSetsTheInitialWidthAndPlace) {
  AddExampleDrives();
  Open();
  // 384 - 70 - 16
  EXPECT_EQ(PlaceOf(hwndFrame), (Place{0, 298, 1024, 140}));
}

}  // namespace
}  // namespace drives_test
