// Push buttons and statics: clicks, the space bar, keys passed to the owner, and their pels.
#include <gtest/gtest.h>

#include <vector>

#include "os2/api/os2.h"
#include "tests/support/session.h"

using os2::host::Key;

namespace {

struct Msg {
  USHORT msg;
  MPARAM mp1, mp2;
};
std::vector<Msg> got;  // WM_COMMAND and WM_CHAR reaching the owner

MRESULT EXPENTRY OwnerProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_COMMAND:
    case WM_CHAR:
      got.push_back({msg, mp1, mp2});
      return 0;
    case WM_ERASEBACKGROUND:
      return TRUE;
    case WM_PAINT: {
      // Cyan all over, so that what a child leaves alone can be seen.
      HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
      RECTL rc;
      WinQueryWindowRect(hwnd, &rc);
      WinDrawText(hps, 0, "", &rc, CLR_BLACK, CLR_CYAN, DT_ERASERECT);
      WinEndPaint(hps);
      return 0;
    }
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class WmControls : public ::testing::Test {
 protected:
  void SetUp() override {
    got.clear();
    WinRegisterClass(0, "Owner", OwnerProc, CS_SIZEREDRAW, 0);
    ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER;
    frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "Owner", "t", 0, 0, 1, &client);
    WinSetWindowPos(frame, 0, 0, 0, 200, 100, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    button = WinCreateWindow(client, WC_BUTTON, "C:", WS_VISIBLE | BS_PUSHBUTTON, 2, 40, 16, 20,
                             client, HWND_BOTTOM, 3, nullptr, nullptr);
    s.RunUntilIdle();
    got.clear();
  }
  std::vector<Msg> Commands() {
    std::vector<Msg> v;
    for (const Msg& m : got)
      if (m.msg == WM_COMMAND) v.push_back(m);
    return v;
  }
  os2::test::Session s;
  HWND frame = 0, client = 0, button = 0;
};

TEST_F(WmControls, ButtonClicksOnPointerReleaseInsideOnly) {
  struct Case {
    const char* name;
    int xUp, yUp;
    bool clicks;
  };
  for (const Case& c : std::vector<Case>{{"inside", 8, 10, true},
                                         {"edge", 15, 19, true},
                                         {"right of it", 16, 10, false},
                                         {"below it", 8, -1, false},
                                         {"far away", 150, 80, false}}) {
    SCOPED_TRACE(c.name);
    got.clear();
    s.Press(button, 8, 10);
    s.RunUntilIdle();
    EXPECT_TRUE(Commands().empty()) << "no command on the press";
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP, FALSE), button);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), button);
    s.Release(button, c.xUp, c.yUp);
    s.RunUntilIdle();
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP, FALSE), NULLHANDLE);
    std::vector<Msg> cmds = Commands();
    ASSERT_EQ(cmds.size(), c.clicks ? 1u : 0u);
    if (c.clicks) {
      EXPECT_EQ(cmds[0].mp1, MPFROMSHORT(3));
      EXPECT_EQ(cmds[0].mp2, MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
    }
  }
}

TEST_F(WmControls, SpaceBarReleaseClicksWithThePointerFlagClear) {
  WinSetFocus(HWND_DESKTOP, button);
  // The space bar as the main window posts it for a typed drive letter: note the key-up's
  // character 0x3920.
  WinPostMsg(button, WM_CHAR, 0x39010007, 0x00100020);
  s.RunUntilIdle();
  EXPECT_TRUE(got.empty());
  WinPostMsg(button, WM_CHAR, 0x39010146, 0x00103920);
  s.RunUntilIdle();
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0].mp1, MPFROMSHORT(3));
  EXPECT_EQ(Commands()[0].mp2, MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
  // A real space bar on the focused button does the same.
  got.clear();
  s.TypeChar(' ');
  s.RunUntilIdle();
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0].mp2, MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
  // A release without a press is no click.
  got.clear();
  WinPostMsg(button, WM_CHAR, 0x39010146, 0x00103920);
  s.RunUntilIdle();
  EXPECT_TRUE(got.empty());
}

TEST_F(WmControls, KeysTheButtonDoesNotUseReachItsOwner) {
  WinSetFocus(HWND_DESKTOP, button);
  s.TypeChar('d');
  s.Key(Key::F10);
  s.RunUntilIdle();
  ASSERT_EQ(got.size(), 4u);
  for (const Msg& m : got) EXPECT_EQ(m.msg, WM_CHAR);
  EXPECT_EQ(SHORT1FROMMP(got[0].mp1) & (KC_CHAR | KC_KEYUP), KC_CHAR);
  EXPECT_EQ(CHAR1FROMMP(got[0].mp2), 'd');
  EXPECT_EQ(SHORT1FROMMP(got[1].mp1) & KC_KEYUP, KC_KEYUP);
  EXPECT_EQ(CHAR1FROMMP(got[1].mp2), 'd');
  EXPECT_EQ(SHORT1FROMMP(got[2].mp1) & KC_VIRTUALKEY, KC_VIRTUALKEY);
  EXPECT_EQ(SHORT2FROMMP(got[2].mp2), VK_F10);
  EXPECT_EQ(CHAR3FROMMP(got[0].mp1), 1) << "repeat count";
}

TEST_F(WmControls, DisabledWindowsGetNoInput) {
  WinEnableWindow(frame, FALSE);
  s.Click(button, 8, 10);
  s.TypeChar('d');
  s.RunUntilIdle();
  EXPECT_TRUE(got.empty());
  WinEnableWindow(frame, TRUE);
  s.Click(button, 8, 10);
  s.RunUntilIdle();
  EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(WmControls, ButtonBevelAndGroupBoxWithItsInteriorLeftToTheParent) {
  HWND box = WinCreateWindow(client, WC_STATIC, "Blk", WS_VISIBLE | SS_GROUPBOX, 100, 16, 32, 60,
                             client, HWND_BOTTOM, 102, nullptr, nullptr);
  ASSERT_NE(box, NULLHANDLE);
  s.RunUntilIdle();
  os2::host::NativeId n = s.NativeOf(frame);
  auto at = [&](HWND hwnd, int x, int y) {
    POINTL p = s.ToNative(hwnd, x, y);
    return s.host().PelAt(n, p.x, p.y);
  };
  const uint32_t white = 0xFFFFFF, black = 0x000000, pale = 0xCCCCCC, dark = 0x808080;
  // Button 16 x 20: black outline, white top and left, dark grey bottom and right, grey face.
  EXPECT_EQ(at(button, 0, 10), black);
  EXPECT_EQ(at(button, 15, 10), black);
  EXPECT_EQ(at(button, 8, 0), black);
  EXPECT_EQ(at(button, 8, 19), black);
  EXPECT_EQ(at(button, 1, 1), white);
  EXPECT_EQ(at(button, 8, 18), white);
  EXPECT_EQ(at(button, 14, 10), dark);
  EXPECT_EQ(at(button, 8, 1), dark);
  EXPECT_EQ(at(button, 2, 2), pale);
  // Group box: a dark grey line along the bottom and sides and, at the top, through the
  // middle of the title; the interior is what the parent painted.
  const uint32_t parent = at(client, 190, 5);
  EXPECT_NE(parent, white);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{16, 0}, {0, 30}, {31, 30}, {31, 51}})
    EXPECT_EQ(at(box, x, y), dark) << x << "," << y;
  for (auto [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {16, 30}, {26, 40}, {1, 1}})
    EXPECT_EQ(at(box, x, y), parent) << x << "," << y;
  // The title sits on white at the top left.
  bool titleInk = false;
  for (int x = 4; x < 28; ++x)
    for (int y = 44; y < 60; ++y) titleInk |= at(box, x, y) == black;
  EXPECT_TRUE(titleInk);
  EXPECT_EQ(at(box, 3, 59), white);
  // Pressed: the bevel sinks.
  s.Press(button, 8, 10);
  s.RunUntilIdle();
  EXPECT_EQ(at(button, 1, 1), dark);
  EXPECT_EQ(at(button, 8, 18), dark);
  EXPECT_EQ(at(button, 14, 1), pale);
  s.Release(button, 8, 10);
  s.RunUntilIdle();
  EXPECT_EQ(at(button, 1, 1), white);
}

TEST_F(WmControls, TextStaticErasesOnlyTheLineBoxOfItsText) {
  // A centred title line 120 wide over a sibling to its left, as in the About box.
  HWND text = WinCreateWindow(client, WC_STATIC, "Title", WS_VISIBLE | SS_TEXT | DT_CENTER, 30, 70,
                              120, 16, client, HWND_BOTTOM, 0xFFFF, nullptr, nullptr);
  s.RunUntilIdle();
  os2::host::NativeId n = s.NativeOf(frame);
  auto at = [&](int x, int y) {
    POINTL p = s.ToNative(text, x, y);
    return s.host().PelAt(n, p.x, p.y);
  };
  const uint32_t parent = at(2, 8);
  EXPECT_NE(parent, 0xFFFFFFu);
  EXPECT_EQ(at(117, 8), parent);
  bool ink = false;
  for (int x = 40; x < 80; ++x)
    for (int y = 0; y < 16; ++y) ink |= at(x, y) == 0x000000;
  EXPECT_TRUE(ink);
  // A shorter text later leaves nothing of the longer one behind.
  WinSetWindowText(text, "T");
  s.RunUntilIdle();
  for (int x = 40; x < 56; ++x)
    for (int y = 0; y < 16; ++y) EXPECT_NE(at(x, y), 0x000000u) << x << "," << y;
}

}  // namespace
