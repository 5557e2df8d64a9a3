// The entry routine run whole on the headless host: closing the main frame ends it, closing a pie
// does not, and both frames' styles.
#include <gtest/gtest.h>

#include "drives/drives.h"
#include "tests/support/session.h"

#define main OrbisectMain
#include "../../frame/main.cpp"
#undef main

namespace {

// The entry routine run whole on the headless host, with the user's actions scripted from the
// host's idle moments.
class EntryTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetDriveTable();
    for (USHORT d : {3, 4}) {
      s.kernel().AddDrive(d);
      s.kernel().AddFile(s.kernel().Root(d), "FILE", 4096);
    }
  }
  void TearDown() override { ResetDriveTable(); }
  HWND MainFrame() { return WinQueryWindow(hwndClient, QW_PARENT, FALSE); }

  os2::test::Session s;
};

TEST_F(EntryTest, ClosingTheMainFrameEndsTheLoopWithExitCodeZero) {
  int cIdle = 0, cIdleAfterClose = 0;
  std::string title;
  HWND hwndFrame = NULLHANDLE;
  s.host().onIdle = [&] {
    if (++cIdle == 1) {
      hwndFrame = MainFrame();
      char sz[32] = "";
      WinQueryWindowText(hwndFrame, sizeof(sz), sz);
      title = sz;
      s.CloseRequest(hwndFrame);
    } else {
      cIdleAfterClose++;
    }
  };
  EXPECT_EQ(OrbisectMain(), 0);
  EXPECT_EQ(title, "Orbisect");
  // The quit message ended the loop, not a script running dry.
  EXPECT_EQ(cIdleAfterClose, 0);
  EXPECT_NE(hwndFrame, NULLHANDLE);
  EXPECT_EQ(s.host().Windows().size(), 0u);
}

TEST_F(EntryTest, ClosingAPieWindowLeavesTheProgramRunning) {
  int cIdle = 0;
  HWND hwndPie = NULLHANDLE;
  bool fMainAfterPieClosed = false;
  s.host().onIdle = [&] {
    switch (++cIdle) {
      case 1:  // the user types d: the D: button is pressed and the pie opens
        WinSetFocus(HWND_DESKTOP, hwndClient);
        s.TypeChar('d');
        break;
      case 2:
        hwndPie = adrv[4].hwndPieFrame;
        if (hwndPie != NULLHANDLE) s.CloseRequest(hwndPie);
        break;
      case 3:
        fMainAfterPieClosed = WinIsWindow(NULLHANDLE, MainFrame()) && !WinIsWindow(0, hwndPie);
        // A second pie, left open while the main frame closes.
        WinSetFocus(HWND_DESKTOP, hwndClient);
        s.TypeChar('c');
        break;
      case 4:
        EXPECT_NE(adrv[3].hwndPieFrame, NULLHANDLE);
        s.CloseRequest(MainFrame());
        break;
    }
  };
  EXPECT_EQ(OrbisectMain(), 0);
  EXPECT_NE(hwndPie, NULLHANDLE);
  EXPECT_TRUE(fMainAfterPieClosed);
  EXPECT_EQ(cIdle, 4);
}

// Both frames carry the icon and a sizing border (only the main one a task-list entry), and
// both classes repaint whole after a size change: a narrower window rescales every bar and
// moves the pie's centre.
TEST_F(EntryTest, BothFramesHaveTheirIconBorderAndWholeRedraw) {
  struct Seen {
    ULONG fcf = 0;
    bool fIcon = false;
    RECTL rclWhole{}, rclInvalid{};
  } seenMain, seenPie;
  auto Look = [&](HWND hwndFrame, HWND hwndClientOf, Seen& seen) {
    seen.fcf = s.FrameFlagsOf(hwndFrame);
    const auto* native = s.host().Find(s.NativeOf(hwndFrame));
    seen.fIcon = native != nullptr && native->hasIcon;
    SWP swp = {};
    WinQueryWindowPos(hwndFrame, &swp);
    WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, (SHORT)(swp.cx - 40), swp.cy, SWP_SIZE);
    WinQueryWindowRect(hwndClientOf, &seen.rclWhole);
    seen.rclInvalid = s.InvalidOf(hwndClientOf);
  };
  int cIdle = 0;
  s.host().onIdle = [&] {
    switch (++cIdle) {
      case 1:
        WinSetFocus(HWND_DESKTOP, hwndClient);
        s.TypeChar('d');
        break;
      case 2:
        ASSERT_NE(adrv[4].hwndPieFrame, NULLHANDLE);
        Look(MainFrame(), hwndClient, seenMain);
        Look(adrv[4].hwndPieFrame, adrv[4].hwndPieClient, seenPie);
        s.CloseRequest(MainFrame());
        break;
    }
  };
  EXPECT_EQ(OrbisectMain(), 0);
  const ULONG flCommon = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                         FCF_MAXBUTTON | FCF_SHELLPOSITION | FCF_ICON;
  EXPECT_EQ(seenMain.fcf, flCommon | FCF_MENU | FCF_TASKLIST);
  EXPECT_EQ(seenPie.fcf, flCommon);
  for (const Seen* seen : {&seenMain, &seenPie}) {
    SCOPED_TRACE(seen == &seenMain ? "main" : "pie");
    EXPECT_TRUE(seen->fIcon);
    EXPECT_GT(seen->rclWhole.xRight, 0);
    EXPECT_EQ(seen->rclInvalid.xLeft, seen->rclWhole.xLeft);
    EXPECT_EQ(seen->rclInvalid.yBottom, seen->rclWhole.yBottom);
    EXPECT_EQ(seen->rclInvalid.xRight, seen->rclWhole.xRight);
    EXPECT_EQ(seen->rclInvalid.yTop, seen->rclWhole.yTop);
  }
}

}  // namespace
