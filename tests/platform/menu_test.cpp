// The menu bar and its drop-down: template contents, item attributes, the keyboard and the
// pointer, what is drawn. The resource table here is the module of every platform test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os2/api/os2.h"
#include "os2/pmgpi/window_side.h"
#include "os2/pmwin/controls.h"
#include "tests/support/session.h"

using os2::host::Key;

// ---- the module of the platform tests: a menu like the program's, dialogs and an icon

namespace {

const MENUITEMDEF aOptions[] = {
    {0x0000, MIA_CHECKED, 201, "Include ~Volume Name", nullptr, 0},
    {0x0000, MIA_CHECKED, 202, "Include ~Block Size", nullptr, 0},
    {0x0000, MIA_CHECKED, 203, "Include ~Kb", nullptr, 0},
    {MIS_SEPARATOR, MIA_DISABLED, 0xFFFF, nullptr, nullptr, 0},
    {0x0000, MIA_CHECKED, 206, "~Proportional", nullptr, 0},
    {MIS_TEXT, 0, 207, "~Full Scale", nullptr, 0},
};
const MENUITEMDEF aBar[] = {
    {MIS_TEXT, 0, 205, "~Rescan", nullptr, 0},
    {MIS_TEXT, 0, 209, "~About", nullptr, 0},
    {MIS_SUBMENU | MIS_TEXT, 0, 208, "~Options", aOptions, 6},
};
const MENUDEF menuTest = {aBar, 3};

const DLGITEMDEF aAbout[] = {
    {WC_FRAME, "", 0x14000080, 20, 0, 160, 88, 0, FCF_DLGBORDER},
    {WC_STATIC, " Product 1.00", 0x80010101, 4, 71, 152, 8, 0xFFFF, 0},
    {WC_STATIC, "#301", 0x80000003, 17, 65, 0, 0, 0xFFFF, 0},
    {WC_STATIC, "A credit line", 0x80010101, 4, 51, 152, 8, 0xFFFF, 0},
    {WC_STATIC, "First line", 0x80010001, 48, 41, 90, 8, 0xFFFF, 0},
    {WC_STATIC, "Second line", 0x80010001, 48, 30, 90, 8, 0xFFFF, 0},
    {WC_STATIC, "Third line", 0x80010001, 48, 20, 90, 8, 0xFFFF, 0},
    {WC_BUTTON, "OK", 0x80030400, 65, 2, 32, 14, DID_OK, 0},
};
const DLGDEF dlgAbout = {aAbout, 8};

// Two tab stops, the second the default button: Enter must still press the focused one.
const DLGITEMDEF aTwo[] = {
    {WC_FRAME, "", 0x14000080, 10, 10, 120, 40, 0, FCF_DLGBORDER},
    {WC_BUTTON, "Yes", 0x80030000, 4, 4, 40, 14, 11, 0},
    {WC_BUTTON, "No", 0x80030400, 60, 4, 40, 14, 12, 0},
};
const DLGDEF dlgTwo = {aTwo, 3};

// 4 x 2: every palette corner, one transparent pel, one index out of range.
const BYTE abIconPixels[] = {0, 15, 14, 9, 7, 8, 3, 0x1C};
const BYTE abIconMask[] = {0, 0, 0, 0, 0, 0, 1, 0};
const ICONDEF iconTest = {4, 2, abIconPixels, abIconMask, 2, 1};

const RESOURCEDEF aresTest[] = {
    {RT_MENU, 301, &menuTest},
    {RT_POINTER, 301, &iconTest},
    {RT_DIALOG, 302, &dlgAbout},
    {RT_DIALOG, 303, &dlgTwo},
};

}  // namespace

extern "C" const RESOURCETABLE resModule = {aresTest, 4};
// The platform tests' module, registered as start-up registers the program's.
static const bool registeredModule = (WinRegisterModuleResources(&resModule), true);

// ---- a frame with the menu and a client that records what reaches it

namespace {

struct Seen {
  USHORT msg;
  USHORT id;  // WM_COMMAND: the command; WM_CHAR: the character
  MPARAM mp2;
};
std::vector<Seen>* seen = nullptr;

MRESULT EXPENTRY RecordingClient(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_COMMAND:
      if (seen) seen->push_back({msg, SHORT1FROMMP(mp1), mp2});
      return 0;
    case WM_CHAR:
      if (seen) seen->push_back({msg, SHORT1FROMMP(mp2), mp1});
      return 0;
    case WM_BUTTON1DOWN:
      if (seen) seen->push_back({msg, 0, mp1});
      return 0;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = &log_;
    hab_ = WinInitialize(0);
    WinCreateMsgQueue(hab_, 0);
    WinRegisterClass(hab_, "MenuTestClient", RecordingClient, 0, 0);
    ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MENU;
    frame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "MenuTestClient", "Menu", 0, NULLHANDLE, 301,
                                &client_);
    WinSetWindowPos(frame_, HWND_TOP, 100, 100, 400, 300, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    WinSetFocus(HWND_DESKTOP, frame_);
    menu_ = WinWindowFromID(frame_, FID_MENU);
    s_.RunUntilIdle();
  }
  void TearDown() override { seen = nullptr; }

  // The open drop-down: the top-level window the menu bar owns.
  HWND DropDown() {
    for (HWND h = WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE); h;
         h = WinQueryWindow(h, QW_NEXT, FALSE))
      if (WinQueryWindow(h, QW_OWNER, FALSE) == menu_) return h;
    return NULLHANDLE;
  }
  std::vector<Seen> Commands() const {
    std::vector<Seen> out;
    for (const Seen& e : log_)
      if (e.msg == WM_COMMAND) out.push_back(e);
    return out;
  }
  std::vector<Seen> Chars() const {
    std::vector<Seen> out;
    for (const Seen& e : log_)
      if (e.msg == WM_CHAR) out.push_back(e);
    return out;
  }
  USHORT Attr(USHORT id, USHORT mask = 0xFFFF, bool deep = true) {
    return SHORT1FROMMR(
        WinSendMsg(menu_, MM_QUERYITEMATTR, MPFROM2SHORT(id, deep), MPFROMSHORT(mask)));
  }
  void Alt(char c) { s_.TypeChar(c, os2::host::kModAlt); }

  // Layout with the 8 x 16 font: bar items at x 4 (Rescan, 64 wide), 68 (About, 56), 124
  // (Options, 72), the bar 20 high; drop-down items 18 high and the separator 8, from the top
  // inside a 1-pel border.
  static constexpr int kRescanX = 10, kAboutX = 80, kOptionsX = 140, kBarY = 10;
  static int DropItemY(int index) {
    static const int tops[] = {1, 19, 37, 55, 63, 81};
    const int height = index == 3 ? 8 : 18;
    return 100 - 1 - (tops[index] + height / 2);
  }

  os2::test::Session s_;
  std::vector<Seen> log_;
  HAB hab_ = 0;
  HWND frame_ = 0, client_ = 0, menu_ = 0;
};

TEST_F(MenuTest, BarHoldsTheTemplateItemsAndCheckMarks) {
  ASSERT_NE(menu_, NULLHANDLE);
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu_, MM_QUERYITEMCOUNT, MPVOID, MPVOID)), 3);
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu_, MM_QUERYITEMCOUNT, MPFROM2SHORT(208, TRUE), MPVOID)), 6);
  struct Row {
    USHORT id;
    const char* text;
    USHORT attr;
  };
  const Row rows[] = {
      {205, "~Rescan", 0},
      {209, "~About", 0},
      {208, "~Options", 0},
      {201, "Include ~Volume Name", MIA_CHECKED},
      {202, "Include ~Block Size", MIA_CHECKED},
      {203, "Include ~Kb", MIA_CHECKED},
      {206, "~Proportional", MIA_CHECKED},
      {207, "~Full Scale", 0},
      {0xFFFF, "", MIA_DISABLED},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    char buf[64] = "x";
    const USHORT n = SHORT1FROMMR(
        WinSendMsg(menu_, MM_QUERYITEMTEXT, MPFROM2SHORT(r.id, sizeof buf), MPFROMP(buf)));
    EXPECT_STREQ(buf, r.text);
    EXPECT_EQ(n, strlen(r.text));
    EXPECT_EQ(Attr(r.id), r.attr);
  }
  // A short buffer gets a terminated prefix.
  char small[4];
  WinSendMsg(menu_, MM_QUERYITEMTEXT, MPFROM2SHORT(205, sizeof small), MPFROMP(small));
  EXPECT_STREQ(small, "~Re");
}

TEST_F(MenuTest, FrameGivesTheBarItsHeightAndTheClientTheRest) {
  EXPECT_EQ(LONGFROMMR(WinSendMsg(menu_, WM_QUERYHEIGHT, MPFROMSHORT(400), MPVOID)), 20u);
  SWP bar{}, client{};
  WinQueryWindowPos(menu_, &bar);
  WinQueryWindowPos(client_, &client);
  EXPECT_EQ(bar.cy, 20);
  EXPECT_EQ(bar.y + bar.cy, 300);
  EXPECT_EQ(client.cy, 280);
}

TEST_F(MenuTest, SetItemAttrReachesSubmenusOnlyWhenAsked) {
  // The option toggles' own parameters: remove, then set the check mark.
  EXPECT_TRUE(WinSendMsg(menu_, MM_SETITEMATTR, MPFROM2SHORT(203, TRUE), MPFROMLONG(0x00002000)));
  EXPECT_EQ(Attr(203, MIA_CHECKED), 0);
  EXPECT_TRUE(WinSendMsg(menu_, MM_SETITEMATTR, MPFROM2SHORT(203, TRUE), MPFROMLONG(0x20002000)));
  EXPECT_EQ(Attr(203, MIA_CHECKED), MIA_CHECKED);

  // Without "include submenus" a drop-down item is not found and stays as it was.
  EXPECT_FALSE(WinSendMsg(menu_, MM_SETITEMATTR, MPFROM2SHORT(206, FALSE), MPFROMLONG(0x00002000)));
  EXPECT_EQ(Attr(206, MIA_CHECKED, false), 0);
  EXPECT_EQ(Attr(206, MIA_CHECKED, true), MIA_CHECKED);

  // Only the masked bits change; the query answers only the masked bits.
  WinSendMsg(menu_, MM_SETITEMATTR, MPFROM2SHORT(207, TRUE), MPFROM2SHORT(MIA_CHECKED, 0xFFFF));
  EXPECT_EQ(Attr(207), MIA_CHECKED);
  EXPECT_EQ(Attr(207, MIA_DISABLED), 0);

  // A bar item is found either way; an unknown id is not.
  EXPECT_TRUE(WinSendMsg(menu_, MM_SETITEMATTR, MPFROM2SHORT(209, FALSE),
                         MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED)));
  EXPECT_EQ(Attr(209, 0xFFFF, false), MIA_DISABLED);
  EXPECT_FALSE(WinSendMsg(menu_, MM_SETITEMATTR, MPFROM2SHORT(204, TRUE), MPFROMLONG(0x20002000)));
  EXPECT_EQ(Attr(204), 0);
}

TEST_F(MenuTest, MnemonicsChooseTheirItems) {
  struct Case {
    const char* keys;  // first letter with Alt, the rest plain
    USHORT id;
  };
  const Case cases[] = {
      {"r", 205}, {"A", 209}, {"ov", 201}, {"ob", 202}, {"oK", 203}, {"op", 206}, {"of", 207},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    log_.clear();
    Alt(c.keys[0]);
    for (const char* p = c.keys + 1; *p; ++p) s_.TypeChar(*p);
    s_.RunUntilIdle();
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].id, c.id);
    EXPECT_EQ(Commands()[0].mp2, MPFROM2SHORT(CMDSRC_MENU, FALSE));
    // The menu took every key, releases included.
    EXPECT_TRUE(Chars().empty());
    EXPECT_EQ(DropDown(), NULLHANDLE);
  }
  // Without Alt a letter is the client's; an Alt letter that is no mnemonic too.
  log_.clear();
  s_.TypeChar('r');
  Alt('z');
  s_.RunUntilIdle();
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Chars().size(), 4u);
}

TEST_F(MenuTest, F10AndArrowsWalkTheMenu) {
  struct Case {
    std::vector<Key> keys;  // after F10
    USHORT id;
  };
  const Case cases[] = {
      {{Key::Enter}, 205},
      {{Key::Right, Key::Enter}, 209},
      {{Key::Right, Key::Right, Key::Enter, Key::Enter},
       201},                                                   // Enter opens, the first item is lit
      {{Key::Left, Key::Down, Key::Down, Key::KpEnter}, 202},  // Left wraps to Options
      {{Key::Left, Key::Down, Key::Up, Key::Enter}, 207},      // Up wraps to the last item
      {{Key::Left, Key::Down, Key::Down, Key::Down, Key::Down, Key::Enter},
       206},  // over the separator
      {{Key::Left, Key::Down, Key::Right, Key::Right, Key::Enter},
       209},  // Right leaves the drop-down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    log_.clear();
    s_.Key(Key::F10);
    for (Key key : c.keys) s_.Key(key);
    s_.RunUntilIdle();
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].id, c.id);
    EXPECT_EQ(Commands()[0].mp2, MPFROM2SHORT(CMDSRC_MENU, FALSE));
    EXPECT_TRUE(Chars().empty());
  }
}

TEST_F(MenuTest, SelectItemLightsAnItemForTheKeyboard) {
  struct Case {
    USHORT id;
    bool opens;  // a drop-down item or a submenu opens the drop-down
  };
  const Case cases[] = {{207, true}, {202, true}, {209, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    log_.clear();
    EXPECT_TRUE(WinSendMsg(menu_, MM_SELECTITEM, MPFROM2SHORT(c.id, TRUE), MPVOID));
    EXPECT_EQ(DropDown() != NULLHANDLE, c.opens);
    s_.Key(Key::Enter);
    s_.RunUntilIdle();
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].id, c.id);
  }
  // Not found without "include submenus"; MIT_NONE ends menu mode.
  EXPECT_FALSE(WinSendMsg(menu_, MM_SELECTITEM, MPFROM2SHORT(207, FALSE), MPVOID));
  EXPECT_TRUE(WinSendMsg(menu_, MM_SELECTITEM, MPFROM2SHORT(208, FALSE), MPVOID));
  ASSERT_NE(DropDown(), NULLHANDLE);
  EXPECT_TRUE(WinSendMsg(menu_, MM_SELECTITEM, MPFROM2SHORT(MIT_NONE, FALSE), MPVOID));
  EXPECT_EQ(DropDown(), NULLHANDLE);
  log_.clear();
  s_.TypeChar('q');
  s_.RunUntilIdle();
  EXPECT_EQ(Chars().size(), 2u);
}

TEST_F(MenuTest, EscapeClosesTheDropDownWithoutACommand) {
  Alt('o');
  s_.RunUntilIdle();
  ASSERT_NE(DropDown(), NULLHANDLE);
  s_.Key(Key::Escape);
  s_.RunUntilIdle();
  EXPECT_EQ(DropDown(), NULLHANDLE);
  // Still in menu mode on the bar: a letter is the menu's, a second Escape leaves.
  s_.TypeChar('c');
  s_.Key(Key::Escape);
  s_.TypeChar('c');
  s_.RunUntilIdle();
  EXPECT_TRUE(Commands().empty());
  ASSERT_EQ(Chars().size(), 2u);  // the last 'c', down and up
  EXPECT_EQ(Chars()[0].id, 'c');

  // Opened with the pointer, one Escape ends it all.
  log_.clear();
  s_.Click(menu_, kOptionsX, kBarY);
  s_.RunUntilIdle();
  ASSERT_NE(DropDown(), NULLHANDLE);
  s_.Key(Key::Escape);
  s_.TypeChar('d');
  s_.RunUntilIdle();
  EXPECT_EQ(DropDown(), NULLHANDLE);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Chars().size(), 2u);
}

TEST_F(MenuTest, PointerChoosesItems) {
  s_.Click(menu_, kRescanX, kBarY);
  s_.RunUntilIdle();
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0].id, 205);
  EXPECT_EQ(Commands()[0].mp2, MPFROM2SHORT(CMDSRC_MENU, TRUE));

  // Click the title, then the item.
  log_.clear();
  s_.Click(menu_, kOptionsX, kBarY);
  s_.RunUntilIdle();
  HWND drop = DropDown();
  ASSERT_NE(drop, NULLHANDLE);
  s_.Click(drop, 20, DropItemY(2));
  s_.RunUntilIdle();
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0].id, 203);
  EXPECT_EQ(Commands()[0].mp2, MPFROM2SHORT(CMDSRC_MENU, TRUE));
  EXPECT_EQ(DropDown(), NULLHANDLE);

  // Press on the title, release on the item.
  log_.clear();
  s_.Press(menu_, kOptionsX, kBarY);
  s_.RunUntilIdle();
  drop = DropDown();
  ASSERT_NE(drop, NULLHANDLE);
  s_.Release(drop, 20, DropItemY(5));
  s_.RunUntilIdle();
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0].id, 207);

  // The separator and a disabled item choose nothing and leave the drop-down open.
  log_.clear();
  WinSendMsg(menu_, MM_SETITEMATTR, MPFROM2SHORT(206, TRUE),
             MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
  s_.Click(menu_, kOptionsX, kBarY);
  s_.RunUntilIdle();
  drop = DropDown();
  ASSERT_NE(drop, NULLHANDLE);
  s_.Click(drop, 20, DropItemY(3));
  s_.Click(drop, 20, DropItemY(4));
  s_.RunUntilIdle();
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(DropDown(), drop);
}

TEST_F(MenuTest, ClickElsewhereClosesTheDropDown) {
  s_.Click(menu_, kOptionsX, kBarY);
  s_.RunUntilIdle();
  ASSERT_NE(DropDown(), NULLHANDLE);
  s_.Click(client_, 200, 100);
  s_.RunUntilIdle();
  EXPECT_EQ(DropDown(), NULLHANDLE);
  EXPECT_TRUE(log_.empty());  // the closing click is the menu's, not the client's
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP, FALSE), NULLHANDLE);
  // Afterwards the client has the pointer and the keyboard again.
  s_.Click(client_, 200, 100);
  s_.TypeChar('x');
  s_.RunUntilIdle();
  EXPECT_EQ(log_.size(), 3u);

  // A second press on the open title closes it too.
  s_.Click(menu_, kOptionsX, kBarY);
  s_.RunUntilIdle();
  ASSERT_NE(DropDown(), NULLHANDLE);
  s_.Click(menu_, kOptionsX, kBarY);
  s_.RunUntilIdle();
  EXPECT_EQ(DropDown(), NULLHANDLE);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuTest, GoingToAnotherApplicationClosesTheDropDown) {
  auto focus = [&](bool in) {
    os2::host::Event e;
    e.type = in ? os2::host::Event::Type::FocusIn : os2::host::Event::Type::FocusOut;
    e.window = s_.NativeOf(frame_);
    s_.host().Push(e);
  };
  focus(true);
  s_.Click(menu_, kOptionsX, kBarY);
  s_.RunUntilIdle();
  ASSERT_NE(DropDown(), NULLHANDLE);
  // The keyboard taken and given straight back (a bare X server does so on each map): open.
  focus(false);
  focus(true);
  s_.RunUntilIdle();
  EXPECT_NE(DropDown(), NULLHANDLE);
  // Taken for good: closed, with no command and the pointer released.
  focus(false);
  s_.RunUntilIdle();
  EXPECT_EQ(DropDown(), NULLHANDLE);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP, FALSE), NULLHANDLE);
}

TEST_F(MenuTest, DisabledItemsAreNotChosen) {
  WinSendMsg(menu_, MM_SETITEMATTR, MPFROM2SHORT(203, TRUE),
             MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
  WinSendMsg(menu_, MM_SETITEMATTR, MPFROM2SHORT(205, FALSE),
             MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
  Alt('o');
  s_.TypeChar('k');
  s_.Key(Key::Escape);
  s_.Key(Key::Escape);
  Alt('r');
  s_.Click(menu_, kRescanX, kBarY);
  s_.RunUntilIdle();
  EXPECT_TRUE(Commands().empty());
  // Nothing was left lit or holding the keyboard: the next key is the client's.
  EXPECT_EQ(s_.host().PelAt(s_.NativeOf(frame_), 5, 298), 0xFFFFFFu);
  s_.TypeChar('x');
  s_.RunUntilIdle();
  EXPECT_EQ(Chars().size(), 2u);
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP, FALSE), NULLHANDLE);
}

TEST_F(MenuTest, DrawsTheBarTheSelectionAndCheckMarks) {
  const auto& host = s_.host();
  const auto frameNative = s_.NativeOf(frame_);
  // Bar: white, the line under it black; frame content y 280..299 is the bar.
  EXPECT_EQ(host.PelAt(frameNative, 70, 298), 0xFFFFFFu);
  EXPECT_EQ(host.PelAt(frameNative, 70, 280), 0x000000u);

  Alt('o');
  s_.RunUntilIdle();
  // The open title inverted, the others not.
  EXPECT_EQ(host.PelAt(frameNative, 125, 298), 0x000000u);
  EXPECT_EQ(host.PelAt(frameNative, 69, 298), 0xFFFFFFu);

  const HWND drop = DropDown();
  ASSERT_NE(drop, NULLHANDLE);
  SWP pos{};
  WinQueryWindowPos(drop, &pos);
  // Below the title: the bar's bottom is at desktop y 380, the title at desktop x 100 + 4 past
  // "Rescan" and "About", each with an em of room on either side.
  EXPECT_EQ(pos.x, 100 + 4 + (42 + 16) + (35 + 16));
  EXPECT_EQ(pos.y + pos.cy, 380);
  // The check column, the widest item ("Include Volume Name") and its margins.
  EXPECT_EQ(pos.cx, 1 + 16 + os2::gpi::TextWidth("Include Volume Name", -1) + 16 + 1);
  EXPECT_EQ(pos.cy, 100);
  const auto dropNative = s_.NativeOf(drop);
  ASSERT_NE(dropNative, 0u);
  // Border, the first item lit (inverted), the separator line.
  EXPECT_EQ(host.PelAt(dropNative, 0, 50), 0x000000u);
  EXPECT_EQ(host.PelAt(dropNative, pos.cx - 1, 50), 0x000000u);
  EXPECT_EQ(host.PelAt(dropNative, pos.cx - 3, DropItemY(0)), 0x000000u);
  EXPECT_EQ(host.PelAt(dropNative, pos.cx - 3, DropItemY(1)), 0xFFFFFFu);
  EXPECT_EQ(host.PelAt(dropNative, 40, DropItemY(3)), 0x000000u);
  // Check marks: the tick's low point, at x 7, is ink for 202 and blank for 207.
  EXPECT_EQ(host.PelAt(dropNative, 7, DropItemY(1) - 1), 0x000000u);
  EXPECT_EQ(host.PelAt(dropNative, 7, DropItemY(5) - 1), 0xFFFFFFu);

  // Moving the check mark redraws it.
  WinSendMsg(menu_, MM_SETITEMATTR, MPFROM2SHORT(207, TRUE), MPFROMLONG(0x20002000));
  WinSendMsg(menu_, MM_SETITEMATTR, MPFROM2SHORT(202, TRUE), MPFROMLONG(0x00002000));
  s_.RunUntilIdle();
  EXPECT_EQ(host.PelAt(dropNative, 7, DropItemY(1) - 1), 0xFFFFFFu);
  EXPECT_EQ(host.PelAt(dropNative, 7, DropItemY(5) - 1), 0x000000u);
}

TEST_F(MenuTest, DestroyingTheFrameWithAnOpenDropDownLeavesNothingBehind) {
  Alt('o');
  s_.RunUntilIdle();
  const HWND drop = DropDown();
  ASSERT_NE(drop, NULLHANDLE);
  WinDestroyWindow(frame_);
  EXPECT_FALSE(WinIsWindow(hab_, drop));
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP, FALSE), NULLHANDLE);
}

TEST(MenuResources, NoMenuWithoutItsResource) {
  os2::test::Session s;
  ULONG fcf = FCF_TITLEBAR | FCF_MENU;
  HWND client = 0;
  WinRegisterClass(0, "MenuTestClient", RecordingClient, 0, 0);
  const HWND frame =
      WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "MenuTestClient", "", 0, NULLHANDLE, 399, &client);
  ASSERT_NE(frame, NULLHANDLE);
  EXPECT_EQ(WinWindowFromID(frame, FID_MENU), NULLHANDLE);
  EXPECT_EQ(os2::win::CreateMenuBar(frame, NULLHANDLE, 399), NULLHANDLE);
  // Only the program's own module exists.
  EXPECT_EQ(WinQueryResourceDef(7, RT_MENU, 301), nullptr);
  EXPECT_EQ(WinQueryResourceDef(NULLHANDLE, RT_MENU, 301), &menuTest);
}

TEST(MenuResources, IconBecomesPremultipliedArgb) {
  int cx = 0, cy = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(os2::win::LoadIconArgb(NULLHANDLE, 301, cx, cy, argb));
  EXPECT_EQ(cx, 4);
  EXPECT_EQ(cy, 2);
  const std::vector<uint32_t> expected = {
      0xFF000000, 0xFFFFFFFF, 0xFFFFFF00, 0xFF0000FF,  // black, white, yellow, blue
      0xFFC0C0C0, 0xFF808080, 0x00000000, 0xFFFF0000,  // pale grey, dark grey, clear, 0x1C as red
  };
  EXPECT_EQ(argb, expected);
  EXPECT_FALSE(os2::win::LoadIconArgb(NULLHANDLE, 302, cx, cy, argb));
}

}  // namespace
