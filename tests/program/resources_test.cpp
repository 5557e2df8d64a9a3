// The menu, the About box and the icon as the program defines them and as they behave.
#include <cstring>
#include <functional>

#include "main_window_fixture.h"
#include "os2/pmwin/controls.h"

using os2::host::Key;

namespace drives_test {
namespace {

// The main window's menu in the order the user meets it, with the command each item gives;
// a separator (no text) is where the drop-down draws a line.
struct Item {
  bool fBar;  // on the bar, else in the Options drop-down
  const char* text;
  USHORT id;
  USHORT attribute;  // as the menu starts
};
const Item kMenu[] = {
    {true, "~Rescan", 205, 0},
    {true, "~About", 209, 0},
    {true, "~Options", 208, 0},
    {false, "Include ~Volume Name", 201, MIA_CHECKED},
    {false, "Include ~Block Size", 202, MIA_CHECKED},
    {false, "Include ~Kb", 203, MIA_CHECKED},
    {false, nullptr, 0, 0},
    {false, "~Proportional", 206, MIA_CHECKED},
    {false, "~Full Scale", 207, 0},
    {false, nullptr, 0, 0},
    {false, "Apparent ~Sizes", 210, 0},
    {false, "File ~Counts", 212, 0},
};

// The commands that reach the main client, on their way to its procedure.
std::vector<USHORT>* pCommands = nullptr;
MRESULT EXPENTRY RecordingMainProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND && pCommands != nullptr) pCommands->push_back(SHORT1FROMMP(mp1));
  return WNDPROC(hwnd, msg, mp1, mp2);
}

class MenuWalkTest : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    pCommands = &commands;
  }
  void TearDown() override {
    pCommands = nullptr;
    MainWindow::TearDown();
  }
  // The open drop-down: the top-level window the menu bar owns.
  HWND DropDown() {
    for (HWND h = WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE); h;
         h = WinQueryWindow(h, QW_NEXT, FALSE))
      if (WinQueryWindow(h, QW_OWNER, FALSE) == hwndMenu) return h;
    return NULLHANDLE;
  }
  std::vector<USHORT> commands;
};

// Walked with the keyboard, each item is where it stands and gives its own command: the bar's
// items one Right apart, the drop-down's one Down apart with the separators passed over.
TEST_F(MenuWalkTest, EveryItemIsReachedInOrderAndGivesItsCommand) {
  AddExampleDrives();
  Open(RecordingMainProc);
  ASSERT_NE(hwndMenu, NULLHANDLE);
  // About's box is closed as soon as it opens.
  s.OnModal([](HWND hwnd) { WinDismissDlg(hwnd, DID_OK); });
  int iBar = 0, iDrop = 0;
  for (const Item& item : kMenu) {
    if (item.text == nullptr) continue;
    SCOPED_TRACE(item.text);
    commands.clear();
    s.Key(Key::F10);
    if (item.fBar) {
      for (int i = 0; i < iBar; i++) s.Key(Key::Right);
      iBar++;
    } else {
      for (Key key : {Key::Right, Key::Right, Key::Enter}) s.Key(key);  // the first option lit
      for (int i = 0; i < iDrop; i++) s.Key(Key::Down);
      iDrop++;
    }
    s.Key(Key::Enter);
    s.RunUntilIdle();
    if (item.fBar && iBar == 3) {
      // Options only opens its drop-down.
      EXPECT_TRUE(commands.empty());
      EXPECT_NE(DropDown(), NULLHANDLE);
      s.Key(Key::Escape);
      s.Key(Key::Escape);
      s.RunUntilIdle();
      EXPECT_EQ(DropDown(), NULLHANDLE);
      continue;
    }
    EXPECT_EQ(commands, std::vector<USHORT>{item.id});
    EXPECT_EQ(DropDown(), NULLHANDLE);
  }
  // Up from the first option wraps to the last.
  commands.clear();
  for (Key key : {Key::F10, Key::Right, Key::Right, Key::Enter, Key::Up, Key::Enter}) s.Key(key);
  s.RunUntilIdle();
  EXPECT_EQ(commands, std::vector<USHORT>{212});
}

// The drop-down as drawn: a 1-pel border, items 18 pels high, separators 8 with a line
// across their middle; nothing else in the module but the list dialog.
TEST_F(MenuWalkTest, OptionsDropDownDrawsItsSeparatorsBetweenTheGroups) {
  Open();
  s.TypeChar('o', os2::host::kModAlt);
  s.RunUntilIdle();
  HWND hwndDrop = DropDown();
  ASSERT_NE(hwndDrop, NULLHANDLE);
  std::vector<int> aRowTop, aSeparatorMiddle;
  int yTop = 1;
  for (const Item& item : kMenu) {
    if (item.fBar) continue;
    if (item.text == nullptr) aSeparatorMiddle.push_back(yTop + 4);
    yTop += item.text == nullptr ? 8 : 18;
  }
  SWP swp{};
  WinQueryWindowPos(hwndDrop, &swp);
  EXPECT_EQ(swp.cy, yTop + 1);
  const auto native = s.NativeOf(hwndDrop);
  ASSERT_EQ(aSeparatorMiddle.size(), 2u);
  for (int yFromTop : aSeparatorMiddle) {
    SCOPED_TRACE(yFromTop);
    const int y = swp.cy - 1 - yFromTop;
    EXPECT_EQ(s.host().PelAt(native, swp.cx / 2, y), 0x000000u);
    EXPECT_EQ(s.host().PelAt(native, swp.cx / 2, y + 3), 0xFFFFFFu);
    EXPECT_EQ(s.host().PelAt(native, swp.cx / 2, y - 3), 0xFFFFFFu);
  }
  s.Key(Key::Escape);
  s.RunUntilIdle();

  EXPECT_EQ(resModule.cResources, 4);
  EXPECT_NE(WinQueryResourceDef(NULLHANDLE, RT_DIALOG, 303), nullptr);
  EXPECT_NE(WinQueryResourceDef(NULLHANDLE, RT_DIALOG, 302), nullptr);
  EXPECT_NE(WinQueryResourceDef(NULLHANDLE, RT_POINTER, 301), nullptr);
}

using MenuBarTest = MainWindow;

TEST_F(MenuBarTest, MainFrameMenuShowsTheItemsAndInitialCheckMarks) {
  Open();
  ASSERT_NE(hwndMenu, NULLHANDLE);
  for (const Item& item : kMenu) {
    if (item.text == nullptr) continue;
    SCOPED_TRACE(item.text);
    char sz[64] = "";
    WinSendMsg(hwndMenu, MM_QUERYITEMTEXT, MPFROM2SHORT(item.id, sizeof(sz)), MPFROMP(sz));
    EXPECT_STREQ(sz, item.text);
    USHORT fs = SHORT1FROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(item.id, TRUE),
                                        MPFROMSHORT(MIA_CHECKED)));
    EXPECT_EQ(fs & MIA_CHECKED, item.attribute & MIA_CHECKED);
  }
}

// The About box, held open while a check runs on it.
class AboutBoxTest : public MainWindow {
 protected:
  USHORT Run(std::function<void(HWND)> answer) {
    s.OnModal([&, answer](HWND hwnd) {
      if (hwndBox == NULLHANDLE) {
        hwndBox = hwnd;
        answer(hwnd);
      }
    });
    return WinDlgBox(HWND_DESKTOP, hwndClient, ABOUTDLGPROC, NULLHANDLE, IDD_ABOUT, NULL);
  }
  HWND hwndBox = NULLHANDLE;
};

TEST_F(AboutBoxTest, ItemsStandAtTheTemplatePositionsInPels) {
  Open();
  struct Expected {
    std::string text;
    Place place;
    ULONG style;
    USHORT id;
  };
  // Dialog units of an 8 x 16 cell: 2 pels across, 2 pels up.
  const std::vector<Expected> expected = {
      {" Orbisect 1.00", {8, 142, 304, 16}, 0x80010101, 0xFFFF},
      // Shown at the system icon size, 32 x 32, so it fits below the box's top edge.
      {"#301", {34, 130, 32, 32}, 0x80000003, 0xFFFF},
      {"a small disk-usage viewer", {8, 102, 304, 16}, 0x80010101, 0xFFFF},
      {"for Linux desktops", {96, 82, 180, 16}, 0x80010001, 0xFFFF},
      {"one pie per drive", {96, 60, 180, 16}, 0x80010001, 0xFFFF},
      {"reads, never writes", {96, 40, 180, 16}, 0x80010001, 0xFFFF},
      {"OK", {130, 4, 64, 28}, 0x80030400, DID_OK},
  };
  std::vector<Expected> seen;
  Place frame{};
  USHORT idFocus = 0;
  USHORT usResult = Run([&](HWND hwnd) {
    frame = PlaceOf(hwnd);
    idFocus = WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP, FALSE), QWS_ID);
    for (HWND h = WinQueryWindow(hwnd, QW_TOP, FALSE); h != NULLHANDLE;
         h = WinQueryWindow(h, QW_NEXT, FALSE)) {
      seen.push_back({Text(h), PlaceOf(h), WinQueryWindowULong(h, QWL_STYLE),
                      WinQueryWindowUShort(h, QWS_ID)});
    }
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
  });
  EXPECT_EQ(usResult, 1);
  EXPECT_EQ(frame, (Place{40, 0, 320, 176}));
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); i++) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(seen[i].text, expected[i].text);
    EXPECT_EQ(seen[i].place, expected[i].place);
    EXPECT_EQ(seen[i].style, expected[i].style);
    EXPECT_EQ(seen[i].id, expected[i].id);
  }
  // The only tab stop has the focus.
  EXPECT_EQ(idFocus, DID_OK);
}

TEST_F(AboutBoxTest, OkEnterAndEscapeEachDismissWithOne) {
  Open();
  struct Case {
    const char* name;
    std::function<void(AboutBoxTest&, HWND)> answer;
  } cases[] = {
      {"OK clicked",
       [](AboutBoxTest& t, HWND hwnd) { t.s.Click(WinWindowFromID(hwnd, DID_OK), 4, 4); }},
      {"Enter", [](AboutBoxTest& t, HWND) { t.s.Key(Key::Enter); }},
      {"Escape", [](AboutBoxTest& t, HWND) { t.s.Key(Key::Escape); }},
      {"DID_CANCEL",
       [](AboutBoxTest&, HWND hwnd) {
         EXPECT_EQ(WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), 0), 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hwndBox = NULLHANDLE;
    EXPECT_EQ(Run([&](HWND hwnd) { c.answer(*this, hwnd); }), 1);
    EXPECT_NE(hwndBox, NULLHANDLE);
    EXPECT_FALSE(WinIsWindow(hab, hwndBox));
  }
}

TEST_F(AboutBoxTest, OtherCommandsLeaveItOpen) {
  Open();
  bool fStillOpen = false;
  EXPECT_EQ(Run([&](HWND hwnd) {
              for (USHORT id : {0, 3, 100, 205, 209, 0xFFFF})
                WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_OTHER, 0));
              fStillOpen = WinIsWindow(hab, hwnd) && os2::win::QueryActiveModal() == hwnd;
              WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_OK), 0);
            }),
            1);
  EXPECT_TRUE(fStillOpen);
}

// The icon as the platform loads it: 64 x 64, clear corners, a tile, a gauge.
TEST(IconResource, GreyTileWithMonogramAndGauge) {
  auto picon = (const ICONDEF*)WinQueryResourceDef(NULLHANDLE, RT_POINTER, 301);
  ASSERT_NE(picon, nullptr);
  ASSERT_EQ(picon->cx, 64);
  ASSERT_EQ(picon->cy, 64);
  EXPECT_EQ(picon->xHotspot, 32);
  EXPECT_EQ(picon->yHotspot, 32);
  auto pel = [&](int x, int y) { return picon->aPixels[y * 64 + x]; };
  auto clear = [&](int x, int y) { return picon->aMask[y * 64 + x] != 0; };
  const BYTE kBlack = 0, kPaleGrey = 7, kDarkGrey = 8, kCyan = 11, kWhite = 15;

  for (int i = 0; i < 64 * 64; i++) ASSERT_LT(picon->aPixels[i], 16);
  // Rounded, transparent corners; the edges' middles are the white outline.
  for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {1, 1}, {62, 62}})
    EXPECT_TRUE(clear(x, y)) << x << "," << y;
  for (auto [x, y] : {std::pair{32, 0}, {0, 32}, {63, 32}, {32, 63}}) {
    EXPECT_FALSE(clear(x, y));
    EXPECT_EQ(pel(x, y), kWhite);
  }
  int cClear = 0;
  for (int i = 0; i < 64 * 64; i++) cClear += clear(i % 64, i / 64);
  EXPECT_GT(cClear, 16);
  EXPECT_LT(cClear, 200);
  EXPECT_EQ(pel(32, 36), kDarkGrey);

  // White letters in the upper half, none by the gauge.
  int cWhiteUpper = 0, cWhiteLower = 0;
  for (int y = 8; y < 56; y++)
    for (int x = 8; x < 56; x++) (y < 34 ? cWhiteUpper : cWhiteLower) += pel(x, y) == kWhite;
  EXPECT_GT(cWhiteUpper, 300);
  EXPECT_EQ(cWhiteLower, 0);

  // A black-outlined gauge across the lower part, about four fifths cyan, the rest grey.
  int cCyan = 0, cGrey = 0, xFirst = -1, xLast = -1;
  const int y = 47;
  for (int x = 0; x < 64; x++) {
    if (pel(x, y) == kCyan) cCyan++;
    if (pel(x, y) == kPaleGrey) cGrey++;
    if (pel(x, y) == kBlack && xFirst < 0) xFirst = x;
    if (pel(x, y) == kBlack) xLast = x;
  }
  EXPECT_NEAR(double(cCyan) / (cCyan + cGrey), 0.8, 0.05);
  EXPECT_EQ(pel(xFirst + 1, y), kCyan);
  EXPECT_GT(xLast - xFirst, 40);

  int cx = 0, cy = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(os2::win::LoadIconArgb(NULLHANDLE, 301, cx, cy, argb));
  ASSERT_EQ(argb.size(), 64u * 64u);
  EXPECT_EQ(argb[0] >> 24, 0u);
  EXPECT_EQ(argb[32 * 64 + 32] >> 24, 0xFFu);
}

}  // namespace
}  // namespace drives_test
