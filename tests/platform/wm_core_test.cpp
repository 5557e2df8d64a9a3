// Messages, creation, destruction and paint order of the window manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os2/api/os2.h"
#include "tests/support/session.h"

namespace {

// What the recording procedures saw, in order.
struct Seen {
  // Whichever window got the message; several windows and classes write to the same list, so the
  // order across windows can be checked as well.
  HWND hwnd;
  USHORT msg;
  MPARAM mp1, mp2;
};
std::vector<Seen> seen;
std::vector<RECTL> paints;  // the areas WinBeginPaint gave, in order
bool creating = false;      // inside a creation call under test

MRESULT EXPENTRY RecordProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  // Recorded before the default handling runs, so a message that makes others be sent stands ahead
  // of them in the list.
  if (msg != WM_PAINT) seen.push_back({hwnd, msg, mp1, mp2});
  if (msg == WM_PAINT) {
    seen.push_back({hwnd, msg, 0, 0});
    RECTL rc;
    // Nothing is drawn, but the begin and end pair is still needed: it validates the update area,
    // and a window left invalid would go on being asked to paint.
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rc);
    paints.push_back(rc);
    WinEndPaint(hps);
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Filters by window and keeps the order, so messages to a parent or child cannot upset a
// comparison of one window's sequence.
std::vector<USHORT> MessagesOf(HWND hwnd) {
  std::vector<USHORT> v;
  for (const Seen& s : seen)
    if (s.hwnd == hwnd) v.push_back(s.msg);
  return v;
}

class WmCore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lists are globals and outlive a test, so what an earlier one recorded has to go before
    // this one creates a window.
    seen.clear();
    paints.clear();
    creating = false;
    WinRegisterClass(0, "Record", RecordProc, 0, 4);
  }
  // The fixed place and size matter to the callers: the origin 10,20 is used for mapping points
  // and the 200 by 100 area for the paint cases.
  HWND Top(PCSZ cls = "Record") {
    return WinCreateWindow(HWND_DESKTOP, cls, "top", WS_VISIBLE, 10, 20, 200, 100, 0, HWND_TOP, 1,
                           nullptr, nullptr);
  }
  os2::test::Session s;
};

TEST_F(WmCore, SendRunsAtOncePostWaitsForTheLoopInOrder) {
  HWND hwnd = Top();
  s.RunUntilIdle();
  seen.clear();
  EXPECT_TRUE(WinPostMsg(hwnd, WM_USER + 1, 11, 0));
  EXPECT_TRUE(WinPostMsg(hwnd, WM_USER + 2, 12, 0));
  // Posted after the other two in program order yet seen first, because a send calls the procedure
  // directly while the posts wait in the queue.
  WinSendMsg(hwnd, WM_USER + 3, 13, 0);
  EXPECT_EQ(MessagesOf(hwnd), (std::vector<USHORT>{WM_USER + 3}));
  s.RunUntilIdle();
  EXPECT_EQ(MessagesOf(hwnd), (std::vector<USHORT>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));
  EXPECT_EQ(seen[1].mp1, 11u);
}

TEST_F(WmCore, PostedMessagesComeBeforePaints) {
  HWND hwnd = Top();
  // The window was created visible, so it already needs painting when this is posted; the message
  // must still overtake the paint.
  WinPostMsg(hwnd, WM_USER, 0, 0);
  s.RunUntilIdle();
  std::vector<USHORT> m = MessagesOf(hwnd);
  auto user = std::find(m.begin(), m.end(), WM_USER);
  auto paint = std::find(m.begin(), m.end(), WM_PAINT);
  // Both must be found first: a missing paint would leave its iterator at the end, and the
  // comparison below would pass for nothing.
  ASSERT_NE(user, m.end());
  ASSERT_NE(paint, m.end());
  EXPECT_LT(user, paint);
}

MRESULT EXPENTRY CreateCheckProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    // The flag is true only around the creation call in the test, so a WM_CREATE delivered later
    // by the loop would fail here.
    EXPECT_TRUE(creating) << "WM_CREATE after the creation call returned";
    // The window is usable from inside its own creation.
    char text[16];
    WinQueryWindowText(hwnd, sizeof text, text);
    EXPECT_STREQ(text, "top");
    // Read back by the test after creation has returned, which shows that finishing the creation
    // does not reset the window words. The class reserves 2 bytes, just this one word.
    EXPECT_TRUE(WinSetWindowUShort(hwnd, 0, 0x1234));
  }
  return RecordProc(hwnd, msg, mp1, mp2);
}

TEST_F(WmCore, CreateArrivesBeforeTheCreationCallReturns) {
  WinRegisterClass(0, "CreateCheck", CreateCheckProc, 0, 2);
  creating = true;
  HWND hwnd = Top("CreateCheck");
  creating = false;
  ASSERT_NE(hwnd, NULLHANDLE);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().msg, WM_CREATE);
  EXPECT_EQ(seen.front().hwnd, hwnd);
  EXPECT_EQ(WinQueryWindowUShort(hwnd, 0), 0x1234);
}

TEST_F(WmCore, ADestroyedHandleIsRefusedEverywhere) {
  HWND hwnd = Top();
  HWND child = WinCreateWindow(hwnd, "Record", "kid", WS_VISIBLE, 0, 0, 10, 10, hwnd, HWND_TOP, 7,
                               nullptr, nullptr);
  // Queued while the child is alive and still undelivered when the tree is destroyed, so the loop
  // later meets a message for a dead window.
  WinPostMsg(child, WM_USER, 0, 0);
  ASSERT_TRUE(WinDestroyWindow(hwnd));
  // The window, then its child, were told.
  std::vector<Seen> destroys;
  for (const Seen& x : seen)
    if (x.msg == WM_DESTROY) destroys.push_back(x);
  ASSERT_EQ(destroys.size(), 2u);
  EXPECT_EQ(destroys[0].hwnd, hwnd);
  EXPECT_EQ(destroys[1].hwnd, child);

  seen.clear();
  // Two handles that were once valid, the null handle and a made-up value must all be refused
  // alike.
  for (HWND dead : {hwnd, child, HWND(0), HWND(0x7FFF0123)}) {
    SCOPED_TRACE(dead);
    // Starts as "x" so that the empty string expected below proves the query wrote to the buffer
    // and did not merely leave it alone.
    char text[8] = "x";
    RECTL rc{1, 2, 3, 4};
    EXPECT_FALSE(WinIsWindow(0, dead));
    EXPECT_EQ(WinSendMsg(dead, WM_USER, 0, 0), 0u);
    EXPECT_FALSE(WinDestroyWindow(dead));
    EXPECT_FALSE(WinSetWindowText(dead, "y"));
    EXPECT_EQ(WinQueryWindowText(dead, sizeof text, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(WinSetWindowPos(dead, 0, 0, 0, 5, 5, SWP_SIZE));
    EXPECT_FALSE(WinQueryWindowRect(dead, &rc));
    EXPECT_EQ(WinQueryWindow(dead, QW_PARENT, FALSE), NULLHANDLE);
    EXPECT_EQ(WinWindowFromID(dead, 7), NULLHANDLE);
    EXPECT_EQ(WinGetPS(dead), NULLHANDLE);
    EXPECT_FALSE(WinSetWindowUShort(dead, 0, 1));
  }
  s.RunUntilIdle();  // the message posted to the child is dropped
  EXPECT_TRUE(seen.empty());
  // A new window may take the slot, never the handle.
  HWND again = Top();
  EXPECT_NE(again, hwnd);
  EXPECT_FALSE(WinIsWindow(0, hwnd));
}

TEST_F(WmCore, DesktopIsARealWindowTheSizeOfTheHostDesktop) {
  RECTL rc;
  ASSERT_TRUE(WinQueryWindowRect(HWND_DESKTOP, &rc));
  EXPECT_EQ(rc.xRight, 640);
  EXPECT_EQ(rc.yTop, 480);
  HWND hwnd = Top();
  EXPECT_EQ(WinQueryWindow(hwnd, QW_PARENT, FALSE), HWND_DESKTOP);
  POINTL p{5, 6};
  // The window's origin is added: 5 + 10 = 15 and 6 + 20 = 26.
  WinMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
  EXPECT_EQ(p.x, 15);
  EXPECT_EQ(p.y, 26);
}

// A child that answers WM_CREATE by closing its frame, as a window whose work fails does.
MRESULT EXPENTRY SelfClosingProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  seen.push_back({hwnd, msg, mp1, mp2});
  switch (msg) {
    case WM_CREATE:
      // Sent, not posted, so the whole teardown nests inside this call: WM_CLOSE destroys the
      // parent frame, that destroys this window, and only then does control return here.
      WinSendMsg(hwnd, WM_CLOSE, 0, 0);
      // Still inside our own procedure: the handle is already dead.
      EXPECT_FALSE(WinIsWindow(0, hwnd));
      return 0;
    case WM_CLOSE:
      WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT, FALSE));
      return 0;
    case WM_DESTROY: {
      // The frame's words are still readable while the tree is being told.
      HWND frame = WinQueryWindow(hwnd, QW_PARENT, FALSE);
      // The value 26 was put there by WordSettingProc. Both the parent link and the frame's words
      // have to outlast the frame's own destruction notice for this to work.
      EXPECT_EQ(WinQueryWindowUShort(frame, 0), 26);
      return 0;
    }
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY WordSettingProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  // Must come before the call below, which destroys the frame during WM_CREATE; afterwards there
  // would be no word left to set.
  if (msg == WM_CREATE) WinSetWindowUShort(WinQueryWindow(hwnd, QW_PARENT, FALSE), 0, 26);
  return SelfClosingProc(hwnd, msg, mp1, mp2);
}

TEST_F(WmCore, DestroyFromInsideCreateIsSafeAndReturnsNull) {
  WinRegisterClass(0, "SelfClosing", WordSettingProc, CS_SIZEREDRAW, 2);
  ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_SHELLPOSITION;
  // A value other than null, so that the check below proves the failed call cleared it.
  HWND client = 0x1234;
  HWND frame =
      WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "SelfClosing", "Z:\\", 0, 0, 301, &client);
  EXPECT_EQ(frame, NULLHANDLE);
  EXPECT_EQ(client, NULLHANDLE);
  // Only the client uses the recording procedure, so one entry means it was told exactly once,
  // although its destruction began inside its own creation.
  EXPECT_EQ(
      std::count_if(seen.begin(), seen.end(), [](const Seen& x) { return x.msg == WM_DESTROY; }),
      1);
  EXPECT_TRUE(s.host().Windows().empty());
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), NULLHANDLE);
  EXPECT_TRUE(s.RunUntilIdle());
}

TEST_F(WmCore, ChildrenPaintAfterTheirParentAndAgainAfterItPaintsOverThem) {
  HWND top = Top();
  HWND lower = WinCreateWindow(top, "Record", "", WS_VISIBLE, 0, 0, 50, 50, top, HWND_TOP, 1,
                               nullptr, nullptr);
  HWND upper = WinCreateWindow(top, "Record", "", WS_VISIBLE, 100, 0, 50, 50, top, HWND_TOP, 2,
                               nullptr, nullptr);
  // In the top window's coordinates this covers x 105 to 115 and y 5 to 15, since its parent
  // starts at 100,0. The areas below are chosen around that.
  HWND grandchild = WinCreateWindow(upper, "Record", "", WS_VISIBLE, 5, 5, 10, 10, upper, HWND_TOP,
                                    3, nullptr, nullptr);
  s.RunUntilIdle();
  struct Case {
    const char* name;
    RECTL area;
    BOOL children;
    std::vector<HWND> painted;
  };
  // Rectangles run left, bottom, right, top. With FALSE the children are not invalidated by the
  // call itself, yet those the parent's painting touches must follow it. For instance 125,20 to
  // 130,30 lies in the upper child but clear of the grandchild.
  const std::vector<Case> cases = {
      {"whole, with children", {0, 0, 200, 100}, TRUE, {top, lower, upper, grandchild}},
      {"whole, without children", {0, 0, 200, 100}, FALSE, {top, lower, upper, grandchild}},
      {"over the upper child and its child", {103, 3, 130, 20}, FALSE, {top, upper, grandchild}},
      {"over the upper child beside its child", {125, 20, 130, 30}, FALSE, {top, upper}},
      {"beside every child", {60, 60, 90, 90}, FALSE, {top}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    RECTL r = c.area;
    WinInvalidateRect(top, &r, c.children);
    s.RunUntilIdle();
    std::vector<HWND> painted;
    for (const Seen& x : seen)
      if (x.msg == WM_PAINT) painted.push_back(x.hwnd);
    EXPECT_EQ(painted, c.painted);
  }
}

TEST_F(WmCore, SizeMessagesCarryOldAndNewAndSizeRedrawInvalidatesWhole) {
  WinRegisterClass(0, "Redraw", RecordProc, CS_SIZEREDRAW, 0);
  HWND top = Top();
  // The same steps run for both classes; the redraw style is the difference under test.
  for (PCSZ cls : {"Redraw", "Record"}) {
    SCOPED_TRACE(cls);
    HWND w =
        WinCreateWindow(top, cls, "", WS_VISIBLE, 0, 0, 40, 30, top, HWND_TOP, 9, nullptr, nullptr);
    s.RunUntilIdle();
    seen.clear();
    // A new size where the window stands: only a redraw class paints what it already had.
    WinSetWindowPos(w, 0, 0, 70, 60, 30, SWP_MOVE | SWP_SIZE);
    s.RunUntilIdle();
    seen.clear();
    WinSetWindowPos(w, 0, 0, 0, 80, 30, SWP_SIZE);
    // Checked before the loop runs again, so the size message must have been sent from inside the
    // call, not posted.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].msg, WM_SIZE);
    // Old size first, new size second, each as width and height: 60 by 30 becomes 80 by 30.
    EXPECT_EQ(seen[0].mp1, MPFROM2SHORT(60, 30));
    EXPECT_EQ(seen[0].mp2, MPFROM2SHORT(80, 30));
    paints.clear();
    s.RunUntilIdle();
    // The parent records its paints here too, so a single entry also means that growing the child
    // did not repaint the parent.
    ASSERT_EQ(paints.size(), 1u);
    // Converted to a string because comparing the two pointers would not compare the names.
    bool redraw = std::string(cls) == "Redraw";
    // Widening from 60 to 80 exposes x 60 to 80. The plain class repaints just that strip, the
    // redraw class everything from 0.
    EXPECT_EQ(paints[0].xLeft, redraw ? 0 : 60);
    EXPECT_EQ(paints[0].xRight, 80);
    EXPECT_EQ(paints[0].yBottom, 0);
    EXPECT_EQ(paints[0].yTop, 30);
    seen.clear();
    WinSetWindowPos(w, 0, 0, 0, 80, 30, SWP_SIZE);  // no change, no message
    EXPECT_TRUE(seen.empty());
    WinDestroyWindow(w);
    s.RunUntilIdle();
  }
}

}  // namespace
