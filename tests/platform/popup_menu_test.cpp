// Pop-up menus at the pointer: choosing with the pointer and the keyboard, closing without a
// choice, and staying on the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "os2/api/os2.h"
#include "os2/pmgpi/window_side.h"
#include "os2/pmwin/wm_internal.h"
#include "tests/support/recorder.h"
#include "tests/support/session.h"

using os2::host::Key;

namespace {

// Opens pop-up menus over a window that fills the simulated screen, feeds them pointer and key
// events, and reads the outcome from the WM_COMMAND messages that window receives. Open shows a
// menu and finds it as the topmost window, Move and ItemY aim at an item, and Commands turns the
// record into comparable tuples. Input is only queued, so the session has to run until idle before
// a result is read. The record grows through a test, and loops that expect one command per round
// clear it first. These three items, the middle one disabled, are the default menu.
const MENUITEMDEF aItems[] = {
    {MIS_TEXT, 0, 11, "first    1.00 KiB", nullptr, 0},
    {MIS_TEXT, MIA_DISABLED, 12, "second", nullptr, 0},
    {MIS_TEXT, 0, 13, "third", nullptr, 0},
};

class PopupMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fills the whole 640 x 480 screen from its origin, so its coordinates are also the screen's
    // and a press beside a menu lands on it.
    top_ = WinCreateWindow(HWND_DESKTOP, "Rec", "top", WS_VISIBLE, 0, 0, 640, 480, 0, HWND_TOP, 1,
                           nullptr, nullptr);
    WinSetFocus(HWND_DESKTOP, top_);
    s_.RunUntilIdle();
  }
  // A menu is known by standing above top_ in the z-order; if top_ is still the topmost window,
  // none came up and the null handle is returned. The item array is needed at least until the call
  // returns.
  HWND Open(LONG x, LONG y, const MENUITEMDEF* pItems = aItems, USHORT cItems = 3) {
    EXPECT_TRUE(WinPopupMenu(top_, top_, pItems, cItems, x, y, 0));
    s_.RunUntilIdle();
    HWND hwnd = WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE);
    return hwnd != top_ ? hwnd : NULLHANDLE;
  }
  void Move(HWND hwnd, int x, int y) {
    os2::host::Event e;
    e.type = os2::host::Event::Type::MouseMove;
    e.window = s_.NativeOf(hwnd);
    // Events carry the host's coordinates, not the window's, so the point is converted first.
    POINTL p = s_.ToNative(hwnd, x, y);
    e.x = p.x;
    e.y = p.y;
    s_.host().Push(e);
  }
  // The commands top got: (id, source, pointer flag).
  std::vector<std::tuple<int, int, int>> Commands() {
    std::vector<std::tuple<int, int, int>> v;
    for (const auto& m : rec_.Of(top_, WM_COMMAND))
      v.emplace_back(SHORT1FROMMP(m.mp1), SHORT1FROMMP(m.mp2), SHORT2FROMMP(m.mp2));
    return v;
  }
  // Items count from 0 at the top while y counts from the bottom, and one pel of border lies above
  // the first. With items 20 high, three make a menu of 62, and item 1 has its middle at 62 - 1 -
  // 20 - 10 = 31.
  int ItemY(HWND menu, int i) {  // the middle of item i, in the menu's pels
    SWP swp{};
    WinQueryWindowPos(menu, &swp);
    LONG cy = WinQuerySysValue(HWND_DESKTOP, SV_CYMENUITEM);
    return swp.cy - 1 - (int)cy * i - (int)cy / 2;
  }

  os2::test::Session s_;
  os2::test::Recorder rec_{"Rec"};
  HWND top_ = 0;
};

TEST_F(PopupMenuTest, AReleaseOnAnItemChoosesItAndTheOpeningReleaseDoesNot) {
  HWND menu = Open(100, 300);
  ASSERT_NE(menu, NULLHANDLE);
  SWP swp{};
  WinQueryWindowPos(menu, &swp);
  EXPECT_EQ(swp.x, 101) << "just right of the point";
  EXPECT_EQ(swp.y + swp.cy, 300) << "hanging below it";
  // The 2 are the border pels at top and bottom.
  EXPECT_EQ(swp.cy, 2 + 3 * WinQuerySysValue(HWND_DESKTOP, SV_CYMENUITEM));

  s_.Release(top_, 100, 300);  // the press that opened it ends where it began
  s_.RunUntilIdle();
  EXPECT_TRUE(WinIsWindow(0, menu));
  EXPECT_TRUE(Commands().empty());

  // The pointer is moved before the release, as a real one would be, so the menu has seen it
  // arrive on the item.
  Move(menu, 10, ItemY(menu, 1));
  s_.Release(menu, 10, ItemY(menu, 1));
  s_.RunUntilIdle();
  EXPECT_TRUE(WinIsWindow(0, menu)) << "a disabled item chooses nothing";
  Move(menu, 10, ItemY(menu, 2));
  s_.Release(menu, 10, ItemY(menu, 2));
  s_.RunUntilIdle();
  EXPECT_FALSE(WinIsWindow(0, menu));
  // Exactly one command from the whole sequence: neither the opening release nor the one on the
  // disabled item left anything. TRUE says that the pointer chose.
  EXPECT_EQ(Commands(), (std::vector<std::tuple<int, int, int>>{{13, CMDSRC_MENU, TRUE}}));
}

TEST_F(PopupMenuTest, APressOutsideOrEscapeClosesItWithoutAChoice) {
  HWND menu = Open(100, 300);
  ASSERT_NE(menu, NULLHANDLE);
  s_.Press(top_, 500, 50);
  s_.Release(top_, 500, 50);
  s_.RunUntilIdle();
  EXPECT_FALSE(WinIsWindow(0, menu));
  // A menu that closed but kept the capture would go on taking the pointer from the windows below.
  EXPECT_EQ(os2::win::Wm().capture(), NULLHANDLE);

  menu = Open(100, 300);
  s_.Key(Key::Escape);
  s_.RunUntilIdle();
  EXPECT_FALSE(WinIsWindow(0, menu));
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(rec_.Of(top_, WM_CHAR).empty()) << "the menu took the keys";
}

TEST_F(PopupMenuTest, TheKeyboardChoosesToo) {
  HWND menu = Open(100, 300);
  // The selection runs 11, 13, 11, 13: the second Up has to skip the disabled 12, and the third
  // goes round the top again, so Enter chooses 13.
  s_.Key(Key::Down);  // the first
  s_.Key(Key::Up);    // round to the last
  s_.Key(Key::Up);    // past the disabled one to the first
  s_.Key(Key::Up);
  s_.Key(Key::Enter);
  s_.RunUntilIdle();
  EXPECT_FALSE(WinIsWindow(0, menu));
  // FALSE, because the keyboard chose.
  EXPECT_EQ(Commands(), (std::vector<std::tuple<int, int, int>>{{13, CMDSRC_MENU, FALSE}}));
}

TEST_F(PopupMenuTest, KeptOnTheScreenAtItsEdges) {
  // A menu normally hangs to the lower right of its point, so a point at the right edge or at the
  // bottom forces it to be moved, and the upper left corner is the ordinary case near an edge.
  for (POINTL p : {POINTL{639, 479}, POINTL{0, 0}, POINTL{639, 0}, POINTL{0, 479}}) {
    HWND menu = Open(p.x, p.y);
    ASSERT_NE(menu, NULLHANDLE);
    SWP swp{};
    WinQueryWindowPos(menu, &swp);
    EXPECT_GE(swp.x, 0);
    EXPECT_GE(swp.y, 0);
    EXPECT_LE(swp.x + swp.cx, 640);
    EXPECT_LE(swp.y + swp.cy, 480);
    // A second menu replaces the first.
    HWND second = Open(300, 300);
    EXPECT_FALSE(WinIsWindow(0, menu));
    s_.Key(Key::Escape);
    s_.RunUntilIdle();
    EXPECT_FALSE(WinIsWindow(0, second));
  }
}

TEST_F(PopupMenuTest, HomeAndEndGoToTheFirstAndLastEnabledItems) {
  // Both ends are disabled, so Home has to pass 21 and stop at 22, and End has to pass 24 and stop
  // at 23.
  const MENUITEMDEF aEnds[] = {
      {MIS_TEXT, MIA_DISABLED, 21, "off first", nullptr, 0},
      {MIS_TEXT, 0, 22, "second", nullptr, 0},
      {MIS_TEXT, 0, 23, "third", nullptr, 0},
      {MIS_TEXT, MIA_DISABLED, 24, "off last", nullptr, 0},
  };
  for (Key key : {Key::Home, Key::End}) {
    SCOPED_TRACE(key == Key::Home ? "Home" : "End");
    // The record would otherwise still hold the command chosen in the round before.
    rec_.Clear();
    HWND menu = Open(100, 300, aEnds, 4);
    s_.Key(key);
    s_.Key(Key::Enter);
    s_.RunUntilIdle();
    EXPECT_FALSE(WinIsWindow(0, menu));
    EXPECT_EQ(
        Commands(),
        (std::vector<std::tuple<int, int, int>>{{key == Key::Home ? 22 : 23, CMDSRC_MENU, FALSE}}));
  }
}

// A menu taller than the room above and below the point stands against the screen's top,
// beside the point: the release of the press that opened it, a pel or two away on an item,
// chooses nothing.
TEST_F(PopupMenuTest, ATallMenuOverThePointIgnoresTheOpeningRelease) {
  // The items point into this array, so the texts must stay in place while the menu uses them.
  // Each takes four bytes with its terminator, "d39" being the last.
  static char achText[40][8];
  MENUITEMDEF aTall[40];
  for (int i = 0; i < 40; i++) {
    snprintf(achText[i], sizeof achText[i], "d%02d", i);
    // Ids run from 100 to 139, so an id less 100 is the item's place.
    aTall[i] = MENUITEMDEF{MIS_TEXT, 0, static_cast<USHORT>(100 + i), achText[i], nullptr, 0};
  }
  HWND menu = Open(100, 240, aTall, 40);
  ASSERT_NE(menu, NULLHANDLE);
  SWP swp{};
  WinQueryWindowPos(menu, &swp);
  // These two make sure that the menu really covers the point; otherwise the release below would
  // miss it and prove nothing.
  ASSERT_LT(swp.y, 240);
  ASSERT_GT(swp.y + swp.cy, 240) << "the menu lies over the point";
  // The hand shakes onto an item before it lets go.
  Move(top_, 102, 241);
  s_.Release(top_, 102, 241);
  s_.RunUntilIdle();
  EXPECT_TRUE(WinIsWindow(0, menu));
  EXPECT_TRUE(Commands().empty());
  // After the opening release was passed over, the next one on an item has to count as usual: item
  // 3 is id 103.
  Move(menu, 10, ItemY(menu, 3));
  s_.Release(menu, 10, ItemY(menu, 3));
  s_.RunUntilIdle();
  EXPECT_EQ(Commands(), (std::vector<std::tuple<int, int, int>>{{103, CMDSRC_MENU, TRUE}}));
}

// A name of 255 bytes is wider than the screen: its item loses the middle of it, not its end.
TEST_F(PopupMenuTest, AnItemWiderThanTheScreenIsShortenedToFit) {
  // The tab splits the long name from its size, the part that has to stay readable at the end.
  const std::string sLong = std::string(255, 'n') + "\t1.00 KiB";
  const MENUITEMDEF aLong[] = {{MIS_TEXT, 0, 31, sLong.c_str(), nullptr, 0}};
  HWND menu = Open(0, 300, aLong, 1);
  ASSERT_NE(menu, NULLHANDLE);
  SWP swp{};
  WinQueryWindowPos(menu, &swp);
  EXPECT_LE(swp.x + swp.cx, 640);
  const int cxEm = os2::gpi::DefaultFont().cxEm;
  int ink = 0;
  // Looks at a strip half an em wide just inside the right border and leaves out the border pels,
  // which are not text. For a menu 640 wide and an em of 10 these are columns 634 to 638.
  for (int x = swp.cx - 1 - cxEm / 2; x < swp.cx - 1; x++)
    for (int y = 1; y < swp.cy - 1; y++)
      if (s_.host().PelAt(s_.NativeOf(menu), x, y) == 0x000000u) ink++;
  EXPECT_EQ(ink, 0) << "the text runs into the menu's edge";
}

// With PU_MNEMONIC an item's marked letter chooses it; the right button works as the left.
class PopupMnemonicTest : public PopupMenuTest {
 protected:
  // In "a~bout~x" only the first mark counts, so b chooses the item and x does not. The flags are
  // a parameter so that the same texts can be shown without mnemonics.
  HWND OpenMarked(ULONG fs) {
    static const MENUITEMDEF aMarked[] = {
        {MIS_TEXT, 0, 11, "~Open", nullptr, 0},
        {MIS_TEXT, MIA_DISABLED, 12, "~Gone", nullptr, 0},
        {MIS_TEXT, 0, 13, "a~bout~x", nullptr, 0},
    };
    EXPECT_TRUE(WinPopupMenu(top_, top_, aMarked, 3, 100, 300, fs));
    s_.RunUntilIdle();
    return WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE);
  }
  // Drops the source and the pointer flag, which these tests do not look at.
  std::vector<int> Chosen() {
    std::vector<int> v;
    for (auto [id, source, pointer] : Commands()) v.push_back(id);
    return v;
  }
};

TEST_F(PopupMnemonicTest, TheMarkedLetterChoosesInEitherCase) {
  struct {
    char c;
    std::vector<int> chosen;
  } cases[] = {{'o', {11}}, {'O', {11}}, {'b', {13}}, {'g', {}}, {'x', {}}, {'z', {}}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.c);
    rec_.Clear();
    HWND menu = OpenMarked(PU_MNEMONIC);
    s_.TypeChar(c.c);
    s_.RunUntilIdle();
    EXPECT_EQ(Chosen(), c.chosen);
    // The menu has to be gone exactly when something was chosen; a letter without effect leaves it
    // open.
    EXPECT_EQ(WinIsWindow(0, menu), c.chosen.empty());
    // Closes the menu that a letter without effect left open, so the next round starts without
    // one.
    s_.Key(Key::Escape);
    s_.RunUntilIdle();
  }
  // Without the flag a letter chooses nothing: the texts are only texts.
  HWND menu = OpenMarked(0);
  s_.TypeChar('o');
  s_.RunUntilIdle();
  EXPECT_TRUE(WinIsWindow(0, menu));
  EXPECT_TRUE(Chosen().empty());
}

TEST_F(PopupMnemonicTest, TheRightButtonChoosesAndClosesAsTheLeftDoes) {
  HWND menu = OpenMarked(PU_MNEMONIC);
  s_.RightClick(menu, 10, ItemY(menu, 2));
  s_.RunUntilIdle();
  EXPECT_EQ(Chosen(), (std::vector<int>{13}));
  menu = OpenMarked(PU_MNEMONIC);
  s_.RightClick(top_, 500, 20);
  s_.RunUntilIdle();
  EXPECT_FALSE(WinIsWindow(0, menu));
  // The record was not cleared, so the single 13 is still that of the first menu: the click
  // outside added nothing.
  EXPECT_EQ(Chosen(), (std::vector<int>{13}));
}

TEST_F(PopupMenuTest, WhatFollowsATabStandsRightAlignedInAColumn) {
  const MENUITEMDEF aTabbed[] = {
      {MIS_TEXT, 0, 21, "M\xC3\xBCsik\t80.0 MiB", nullptr, 0},
      {MIS_TEXT, 0, 22, "a much longer name\t640 KiB", nullptr, 0},
      {MIS_TEXT, 0, 23, "More...", nullptr, 0},
  };
  ASSERT_TRUE(WinPopupMenu(top_, top_, aTabbed, 3, 100, 300, 0));
  s_.RunUntilIdle();
  HWND menu = WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE);
  ASSERT_NE(menu, top_);
  // Journalling starts with the menu already drawn, so a repaint is forced to have its calls
  // written down.
  os2::gpi::SetJournal(menu, true);
  WinInvalidateRect(menu, nullptr, FALSE);
  s_.RunUntilIdle();
  // WinDrawText(cch, "text", {xLeft, yBottom, xRight, yTop}, fore, back, flags)
  std::vector<std::string> left, right;
  std::set<std::string> rightEdges;
  for (const std::string& call : os2::gpi::TakeJournal(menu)) {
    if (call.rfind("WinDrawText(", 0) != 0) continue;
    // The closing bracket ties the number to the last argument, the flags, so that equal digits in
    // a coordinate are not taken for it.
    const bool fRight = call.find(std::to_string(DT_RIGHT | DT_VCENTER) + ")") != std::string::npos;
    // The text lies between the first and the last quote of the line, so a quote inside it would
    // do no harm.
    const size_t q1 = call.find('"'), q2 = call.rfind('"');
    (fRight ? right : left).push_back(call.substr(q1 + 1, q2 - q1 - 1));
    // Keeps the line from its rectangle on. The rows differ in y, so the set holds one entry for
    // each size and the right edge is compared in each.
    if (fRight) rightEdges.insert(call.substr(call.find('{')));
  }
  EXPECT_EQ(left, (std::vector<std::string>{"M\xC3\xBCsik", "a much longer name", "More..."}));
  EXPECT_EQ(right, (std::vector<std::string>{"80.0 MiB", "640 KiB"}));
  SWP swp{};
  WinQueryWindowPos(menu, &swp);
  const int cxEm = os2::gpi::DefaultFont().cxEm;
  // The longest name and the widest size stand in different rows, yet the menu needs room for both
  // together, since the sizes share one column. The 18 and 8 are the lengths of the two texts.
  EXPECT_GE(swp.cx, os2::gpi::TextWidth("a much longer name", 18) +
                        os2::gpi::TextWidth("80.0 MiB", 8) + 3 * cxEm)
      << "room for the name, a gap and the widest size";
  // The right edge is one em in from the border: a menu 200 wide with an em of 10 has to show ",
  // 189, ". The commas keep 189 from being found inside a longer number.
  for (const std::string& edge : rightEdges)
    EXPECT_NE(edge.find(", " + std::to_string(swp.cx - 1 - cxEm) + ", "), std::string::npos)
        << "every size ends at the same column: " << edge;
}

}  // namespace
