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

}  // namespace
