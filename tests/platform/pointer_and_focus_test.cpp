// Where a click lands on a decorated desktop, what statics do with the pointer, where the focus
// goes when its window dies, and the tab stops of a dialog walked both ways.
#include <gtest/gtest.h>

#include <vector>

#include "os2/api/os2.h"
#include "tests/support/recorder.h"
#include "tests/support/session.h"

using os2::host::Key;

namespace {

using os2::test::Recorder;
using os2::test::Session;

// A title bar much taller than the lower border, as real desktops draw them.
Session::Options Decorated() {
  Session::Options o;
  // The 30 is the title bar, the 4s the other borders: a window of 300 x 200 keeps a client of 292
  // x 166.
  o.frameInsets = {4, 4, 30, 4};
  return o;
}

// Opens one frame whose client belongs to the recorded class, so a test can send input through the
// session and then read which messages reached which window. Input is only queued by the session's
// calls; the tests run until idle before they read the record.
class WindowTest : public testing::Test {
 protected:
  // The options go in at construction because the insets have to be known before SetUp opens the
  // frame.
  explicit WindowTest(const Session::Options& options = {}) : s(options) {}
  void SetUp() override {
    hwndFrame = s.OpenFrame("Client", 40, 30, 300, 200, &hwndClient);
    // Forgets the messages of opening the frame, so tests count only what they cause.
    rec.Clear();
  }
  std::vector<POINTL> Presses(HWND hwnd) {
    std::vector<POINTL> v;
    // The low half of mp1 is x and the high half y, both signed and in the window's own
    // coordinates.
    for (const auto& m : rec.Of(hwnd, WM_BUTTON1DOWN))
      v.push_back({SHORT1FROMMP(m.mp1), SHORT2FROMMP(m.mp1)});
    return v;
  }

  Session s;
  // Declared after the session, so it is made when the session already exists and goes before it.
  Recorder rec{"Client"};
  HWND hwndFrame = NULLHANDLE, hwndClient = NULLHANDLE;
};

class DecoratedWindowTest : public WindowTest {
 protected:
  DecoratedWindowTest() : WindowTest(Decorated()) {}
};

TEST_F(DecoratedWindowTest, ClicksLandWhereTheUserPointsUnderATitleBar) {
  RECTL rcl;
  WinQueryWindowRect(hwndClient, &rcl);
  // Stops here if the borders were not applied, since the points below reach exactly to this
  // client's last row, 165, and last column, 291.
  ASSERT_EQ(rcl.yTop, 200 - 30 - 4);
  // The corners and the middle of the client, each where the pointer was.
  std::vector<POINTL> points = {{0, 0}, {1, 1}, {150, 80}, {299 - 8, 165}, {10, 165}};
  for (const POINTL& p : points) s.Click(hwndClient, p.x, p.y);
  s.RunUntilIdle();
  std::vector<POINTL> got = Presses(hwndClient);
  // Has to hold before the loop indexes both lists side by side.
  ASSERT_EQ(got.size(), points.size());
  for (size_t i = 0; i < points.size(); i++) {
    EXPECT_EQ(got[i].x, points[i].x) << i;
    EXPECT_EQ(got[i].y, points[i].y) << i;
  }
}

TEST_F(DecoratedWindowTest, AButtonAtTheClientsFootIsPressedNotTheClient) {
  HWND hwndButton = WinCreateWindow(hwndClient, WC_BUTTON, "OK", WS_VISIBLE | BS_PUSHBUTTON, 0, 0,
                                    60, 20, hwndClient, HWND_TOP, 7, nullptr, nullptr);
  s.RunUntilIdle();
  rec.Clear();
  // Only 3 pels above the client's foot. Mixing up the title bar with the lower border would shift
  // the click by 26 pels, more than the button's height of 20.
  s.Click(hwndButton, 30, 3);
  s.RunUntilIdle();
  std::vector<os2::test::Message> cmds = rec.Of(hwndClient, WM_COMMAND);
  // The client owns the button, so a press of it arrives there as WM_COMMAND with the button's id.
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(SHORT1FROMMP(cmds[0].mp1), 7);
  EXPECT_TRUE(Presses(hwndClient).empty());
}

// A static, group box or not, is no target: the pointer goes to what lies under it.
TEST_F(WindowTest, StaticsLetThePointerThroughToWhatLiesUnderThem) {
  for (ULONG ss : {SS_GROUPBOX, SS_TEXT}) {
    SCOPED_TRACE(ss);
    // Put at the bottom of the z-order, so that the static created next covers it whichever way
    // siblings are searched.
    HWND hwndButton = WinCreateWindow(hwndClient, WC_BUTTON, "B", WS_VISIBLE | BS_PUSHBUTTON, 20,
                                      20, 40, 20, hwndClient, HWND_BOTTOM, 8, nullptr, nullptr);
    // Above the button in the z-order, covering it and more.
    HWND hwndStatic = WinCreateWindow(hwndClient, WC_STATIC, "Box", WS_VISIBLE | ss, 10, 10, 100,
                                      60, hwndClient, HWND_TOP, 101, nullptr, nullptr);
    s.RunUntilIdle();
    rec.Clear();
    // The button spans 20 to 60 across and 20 to 40 up, the static 10 to 110 and 10 to 70. So (30,
    // 25) is in both and (90, 50) in the static only.
    s.Click(hwndClient, 30, 25);  // over the button
    s.Click(hwndClient, 90, 50);  // over the static alone
    s.RunUntilIdle();
    std::vector<os2::test::Message> cmds = rec.Of(hwndClient, WM_COMMAND);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(SHORT1FROMMP(cmds[0].mp1), 8);
    std::vector<POINTL> presses = Presses(hwndClient);
    // The first click became the button's command, so the client sees just the second, in its own
    // coordinates.
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].x, 90);
    EXPECT_EQ(presses[0].y, 50);
    WinDestroyWindow(hwndStatic);
    WinDestroyWindow(hwndButton);
  }
}

TEST_F(WindowTest, FocusFallsBackToTheParentOfTheDestroyedWindow) {
  struct {
    const char* what;
    bool fDestroyHolder;  // destroy the focused button's parent instead of the button
  } cases[] = {{"the focused button", false}, {"the window holding it", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND hwndHolder = WinCreateWindow(hwndClient, "Client", "", WS_VISIBLE, 0, 0, 200, 100,
                                      hwndClient, HWND_TOP, 9, nullptr, nullptr);
    HWND hwndButton = WinCreateWindow(hwndHolder, WC_BUTTON, "B", WS_VISIBLE | BS_PUSHBUTTON, 5, 5,
                                      40, 20, hwndHolder, HWND_TOP, 8, nullptr, nullptr);
    WinSetFocus(HWND_DESKTOP, hwndButton);
    ASSERT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), hwndButton);
    // Comes after WinSetFocus, so the WM_SETFOCUS counted below can only stem from the
    // destruction.
    rec.Clear();
    // Destroying the button leaves the focus to the holder. Destroying the holder takes the button
    // along, and the focus goes one level higher, to the client.
    HWND hwndHeir = c.fDestroyHolder ? hwndClient : hwndHolder;
    WinDestroyWindow(c.fDestroyHolder ? hwndHolder : hwndButton);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), hwndHeir);
    // The heir is told it has the focus now.
    std::vector<os2::test::Message> sets = rec.Of(hwndHeir, WM_SETFOCUS);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(SHORT1FROMMP(sets[0].mp2), TRUE);
    // Keys go to it.
    s.TypeChar('x');
    s.RunUntilIdle();
    // One typed character is two messages, the key going down and coming up.
    EXPECT_EQ(rec.Of(hwndHeir, WM_CHAR).size(), 2u);
    // In the other case the holder is gone already.
    if (!c.fDestroyHolder) WinDestroyWindow(hwndHolder);
  }
}

TEST_F(WindowTest, ARefusedCreationLeavesNoWindowBehind) {
  // A nonzero answer to WM_CREATE refuses the window; an empty one leaves a message to its usual
  // handling.
  rec.answer = [](const os2::test::Message& m) -> std::optional<MRESULT> {
    if (m.msg == WM_CREATE) return (MRESULT)1;
    return std::nullopt;
  };
  // Taken before any attempt, so a native window left over from a refused top-level one would show
  // in the count.
  size_t cNatives = s.host().Windows().size();
  struct {
    const char* what;
    HWND hwndParent;
  } cases[] = {{"a child", hwndClient}, {"a top-level window", HWND_DESKTOP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rec.Clear();
    HWND hwnd = WinCreateWindow(c.hwndParent, "Client", "", WS_VISIBLE, 0, 0, 50, 50, hwndClient,
                                HWND_TOP, 5, nullptr, nullptr);
    EXPECT_EQ(hwnd, NULLHANDLE);
    ASSERT_FALSE(rec.messages().empty());
    // The call returned no handle, so the one that was tried is read from the first message it
    // got.
    HWND hwndTried = rec.messages().front().hwnd;
    // Nothing may come between or after the two: a refused window is not sized, shown or painted.
    EXPECT_EQ(rec.MessagesOf(hwndTried), (std::vector<USHORT>{WM_CREATE, WM_DESTROY}));
    EXPECT_FALSE(WinIsWindow(NULLHANDLE, hwndTried));
    EXPECT_EQ(WinWindowFromID(hwndClient, 5), NULLHANDLE);
    EXPECT_EQ(s.host().Windows().size(), cNatives);
  }
}

TEST_F(WindowTest, TheParentRepaintsWhereAChildWasMovedFromOrDestroyed) {
  HWND hwndButton = WinCreateWindow(hwndClient, WC_BUTTON, "B", WS_VISIBLE | BS_PUSHBUTTON, 10, 10,
                                    40, 20, hwndClient, HWND_TOP, 8, nullptr, nullptr);
  // Gets the first painting over with, so it is not taken for the repaint under test.
  s.RunUntilIdle();
  // Equal edges count as covered; a repaint larger than needed passes, a smaller one does not.
  auto Covers = [](const RECTL& outer, const RECTL& inner) {
    return outer.xLeft <= inner.xLeft && outer.yBottom <= inner.yBottom &&
           outer.xRight >= inner.xRight && outer.yTop >= inner.yTop;
  };
  auto RepaintedArea = [&] {
    RECTL rcl{0, 0, 0, 0};
    // Keeps the last paint's rectangle, which is the only one because each caller first asserts a
    // count of one.
    for (const auto& m : rec.Of(hwndClient, WM_PAINT)) rcl = m.rclPaint;
    return rcl;
  };

  rec.Clear();
  // Only SWP_MOVE is given, so the zero sizes are ignored and the button stays 40 x 20. It leaves
  // (10, 10) to (50, 30) to be repainted.
  WinSetWindowPos(hwndButton, NULLHANDLE, 150, 100, 0, 0, SWP_MOVE);
  s.RunUntilIdle();
  ASSERT_EQ(rec.Of(hwndClient, WM_PAINT).size(), 1u);
  EXPECT_TRUE(Covers(RepaintedArea(), RECTL{10, 10, 50, 30}));

  rec.Clear();
  WinDestroyWindow(hwndButton);
  s.RunUntilIdle();
  ASSERT_EQ(rec.Of(hwndClient, WM_PAINT).size(), 1u);
  EXPECT_TRUE(Covers(RepaintedArea(), RECTL{150, 100, 190, 120}));
}

// Dialog 303 (menu_test.cpp's module) has the tab stops 11 and 12; a third is added, so that
// going back differs from going on.
TEST_F(WindowTest, TabGoesOnAndShiftTabGoesBackThroughThreeStops) {
  std::vector<USHORT> focused;
  HWND hwndThird = NULLHANDLE;
  const struct {
    uint16_t mod;
  } keys[] = {{0},
              {0},
              {0},
              {os2::host::kModShift},
              {os2::host::kModShift},
              {os2::host::kModShift},
              {os2::host::kModShift}};
  size_t step = 0;
  // Called again for each idle moment of the dialog. A call first records where the previous key
  // took the focus, then sends the next key, so the first call has nothing to record.
  s.OnModal([&](HWND hwndDlg) {
    if (step == 0) {
      // Created before the first Tab and placed last among the siblings, which makes it the stop
      // after 12.
      hwndThird =
          WinCreateWindow(hwndDlg, WC_BUTTON, "Third", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 4,
                          4, 30, 12, hwndDlg, HWND_BOTTOM, 14, nullptr, nullptr);
    } else {
      focused.push_back(WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP, FALSE), QWS_ID));
    }
    // Seven keys go out in steps 0 to 6; step 7 records the last focus and ends the dialog.
    if (step < std::size(keys))
      s.Key(Key::Tab, keys[step].mod);
    else
      WinDismissDlg(hwndDlg, 1);
    step++;
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, hwndClient, WinDefDlgProc, NULLHANDLE, 303, nullptr), 1);
  EXPECT_NE(hwndThird, NULLHANDLE);
  // From 11, three Tabs give 12, 14 and round to 11. Four Shift+Tabs give 14, 12, 11 and round to
  // 14 again.
  EXPECT_EQ(focused, (std::vector<USHORT>{12, 14, 11, 14, 12, 11, 14}));
}

}  // namespace
