// Every key of a pie window and of the main window, from the host's keyboard through the
// window manager's focus walk to the program.
#include <utility>
#include <vector>

#include "reach_fixture.h"

using os2::host::Key;

namespace reach_test {
namespace {

using KeyList = std::vector<std::pair<Key, uint16_t>>;

// Sends the keys back to back without running the message loop itself; the caller runs the session
// until idle before it looks at the result.
void Type(os2::test::Session& s, const KeyList& keys) {
  for (auto [key, mod] : keys) s.Key(key, mod);
}

// Short names for the modifier column, to keep the key lists below readable: N is no modifier, S
// is Shift.
constexpr uint16_t N = 0;
constexpr uint16_t S = os2::host::kModShift;
constexpr Key TAB = Key::Tab;

// The keys typed into a fresh pie of C: and the state they must leave: the focus, the directory
// shown and the number of message boxes raised.
struct PieCase {
  const char* name;
  KeyList keys;
  int focus;  // legend slot with the focus; -1: the pie window itself
  const char* path;
  size_t cBoxes;
};

// The legend of C:\ is "*files*", A, B, "CD .." (slots 0 to 3).
const PieCase kPieCases[] = {
    {"TabBeginsAtTheFiles", {{TAB, N}}, 0, "C:\\", 0},
    {"TabWalksInOrder", {{TAB, N}, {TAB, N}, {TAB, N}}, 2, "C:\\", 0},
    {"TabGoesRoundTheEnd", {{TAB, N}, {TAB, N}, {TAB, N}, {TAB, N}, {TAB, N}}, 0, "C:\\", 0},
    {"ShiftTabBeginsAtCdUp", {{TAB, S}}, 3, "C:\\", 0},
    {"ShiftTabWalksBack", {{TAB, N}, {TAB, N}, {TAB, S}}, 0, "C:\\", 0},
    {"ShiftTabGoesRoundTheStart", {{TAB, N}, {TAB, S}}, 3, "C:\\", 0},
    {"ArrowsWalkToo",
     {{Key::Down, N}, {Key::Right, N}, {Key::Down, N}, {Key::Up, N}},
     1,
     "C:\\",
     0},
    {"LeftFromTheFilesIsCdUp", {{Key::Down, N}, {Key::Left, N}}, 3, "C:\\", 0},
    {"EnterOnADirectoryGoesIn", {{TAB, N}, {TAB, N}, {Key::Enter, N}}, -1, "C:\\A\\", 0},
    {"SpaceOnADirectoryGoesIn", {{TAB, N}, {TAB, N}, {Key::Space, N}}, -1, "C:\\A\\", 0},
    {"KeypadEnterGoesIn", {{TAB, N}, {TAB, N}, {Key::KpEnter, N}}, -1, "C:\\A\\", 0},
    {"TwoLevelsDown",
     {{TAB, N}, {TAB, N}, {Key::Enter, N}, {TAB, N}, {TAB, N}, {Key::Enter, N}},
     -1,
     "C:\\A\\A1\\",
     0},
    {"EnterOnTheFilesStays", {{TAB, N}, {Key::Enter, N}}, 0, "C:\\", 0},
    {"EnterOnFilesOnlyIsRefused", {{TAB, S}, {TAB, S}, {Key::Enter, N}}, 2, "C:\\", 1},
    {"EnterOnCdUpAtTheRootStays", {{TAB, S}, {Key::Enter, N}}, 3, "C:\\", 0},
    {"CdUpFromTheKeyboard",
     {{TAB, N}, {TAB, N}, {Key::Enter, N}, {TAB, S}, {Key::Enter, N}},
     -1,
     "C:\\",
     0},
    {"BackspaceGoesUp", {{TAB, N}, {TAB, N}, {Key::Enter, N}, {Key::Backspace, N}}, -1, "C:\\", 0},
    {"BackspaceFromAButton",
     {{TAB, N}, {TAB, N}, {Key::Enter, N}, {TAB, N}, {Key::Backspace, N}},
     -1,
     "C:\\",
     0},
    {"BackspaceAtTheRootStays", {{Key::Backspace, N}}, -1, "C:\\", 0},
    {"OwnLetterStays", {{TAB, N}, {Key::C, N}}, 0, "C:\\", 0},
    {"LetterOfNoDriveStays", {{TAB, N}, {Key::Q, N}, {Key::A, N}}, 0, "C:\\", 0},
};

// Reach is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second testing::Test base.
class PieKeys : public Reach, public testing::WithParamInterface<PieCase> {};

// Entering or leaving a directory must put the focus back on the pie window, which is why a
// following Tab starts again at slot 0. In TwoLevelsDown, Tab, Tab, Enter opens A, and the same
// three keys then open A1.
TEST_P(PieKeys, MoveAndPress) {
  const PieCase& c = GetParam();
  HWND hwndPie = OpenPie(3);
  ASSERT_NE(hwndPie, NULLHANDLE);
  // The slot numbers in the table hold only for this legend, so the test stops here if it differs.
  ASSERT_EQ(LegendTexts(3), (std::vector<std::string>{"*files*", "A", "B", "CD .."}));
  // The focus is settled before the first key, so that each case starts from the pie window and
  // not from a button.
  WinSetFocus(HWND_DESKTOP, hwndPie);
  s.RunUntilIdle();
  Type(s, c.keys);
  s.RunUntilIdle();

  // The stored path and the frame's title are checked apart, since one could change without the
  // other.
  EXPECT_EQ(Path(3), c.path);
  EXPECT_EQ(Text(hwndPie), c.path);
  HWND hwndWant = c.focus < 0 ? adrv[3].hwndPieClient : Legend(3, (USHORT)c.focus);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), hwndWant);
  ASSERT_EQ(boxes.size(), c.cBoxes);
  if (c.cBoxes) {
    EXPECT_TRUE(boxes[0].Says("   No subdirectories to show!"));
  }
  // No key opened another pie.
  EXPECT_EQ(adrv[4].hwndPieFrame, NULLHANDLE);
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, PieKeys, testing::ValuesIn(kPieCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs the letter twice, plain and with Shift, and each time types it once with D: closed and once
// with D: open.
TEST_F(Reach, ADriveLetterInAPieOpensThatDrivesPie) {
  struct {
    char letter;
    uint16_t mod;
  } cases[] = {{'d', 0}, {'d', os2::host::kModShift}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.mod);
    HWND hwndC = OpenPie(3);
    // The first letter is typed with the focus on a legend button, the second with it on the pie,
    // so both routes are covered.
    WinSetFocus(HWND_DESKTOP, Legend(3, 1));
    s.TypeChar(c.letter, c.mod);
    s.RunUntilIdle();
    HWND hwndD = adrv[4].hwndPieFrame;
    ASSERT_NE(hwndD, NULLHANDLE);
    EXPECT_EQ(Text(hwndD), "D:\\");
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP, FALSE), hwndD);
    // Typed again in C:'s pie, only the focus goes to D:'s: no second window, no new scan.
    PDIRNODE pnodeRootD = adrv[4].pnodeRoot;
    WinSetFocus(HWND_DESKTOP, hwndC);
    s.TypeChar(c.letter, c.mod);
    s.RunUntilIdle();
    EXPECT_EQ(adrv[4].hwndPieFrame, hwndD);
    // The same root pointer shows that the tree already scanned is still in use.
    EXPECT_EQ(adrv[4].pnodeRoot, pnodeRootD);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP, FALSE), hwndD);
    // Both pies are closed, so that the Shift round also starts with no pie of D: open.
    WinDestroyWindow(hwndD);
    WinDestroyWindow(hwndC);
    s.RunUntilIdle();
  }
  EXPECT_TRUE(boxes.empty());
}

// The keys typed with the focus on the main client, and what must follow. When opened is not 0 the
// focus is expected in that drive's pie, and the focus column is not consulted.
struct MainCase {
  const char* name;
  KeyList keys;
  USHORT focus;   // drive whose button has the focus; 0: the client
  USHORT opened;  // drive whose pie the keys opened; 0: none
};

// Drive buttons C:, D:, E:.
const MainCase kMainCases[] = {
    {"TabBeginsAtC", {{TAB, N}}, 3, 0},
    {"TabWalksDown", {{TAB, N}, {TAB, N}}, 4, 0},
    {"TabGoesRound", {{TAB, N}, {TAB, N}, {TAB, N}, {TAB, N}}, 3, 0},
    {"ShiftTabBeginsAtTheLast", {{TAB, S}}, 5, 0},
    {"ShiftTabWalksUp", {{TAB, S}, {TAB, S}}, 4, 0},
    {"DownBeginsAtC", {{Key::Down, N}}, 3, 0},
    {"DownWalks", {{Key::Down, N}, {Key::Down, N}, {Key::Down, N}}, 5, 0},
    {"RightWalks", {{Key::Down, N}, {Key::Right, N}}, 4, 0},
    {"UpWalksBack", {{Key::Down, N}, {Key::Down, N}, {Key::Up, N}}, 3, 0},
    {"LeftGoesRound", {{Key::Down, N}, {Key::Left, N}}, 5, 0},
    {"EnterPresses", {{TAB, N}, {TAB, N}, {Key::Enter, N}}, 4, 4},
    {"SpacePresses", {{Key::Down, N}, {Key::Space, N}}, 3, 3},
    {"KeypadEnterPresses", {{TAB, S}, {Key::KpEnter, N}}, 5, 5},
    {"EnterOnTheClientDoesNothing", {{Key::Enter, N}}, 0, 0},
    {"LettersStillPress", {{Key::E, N}}, 5, 5},
};

// Built like PieKeys: the shared fixture plus a parameter of its own type.
class MainKeys : public Reach, public testing::WithParamInterface<MainCase> {};

// With three drives the walk closes after three steps: four Tabs visit 3, 4, 5 and 3 again, and
// Left from 3 lands on 5.
TEST_P(MainKeys, MoveAndPress) {
  const MainCase& c = GetParam();
  WinSetFocus(HWND_DESKTOP, hwndClient);
  s.RunUntilIdle();
  Type(s, c.keys);
  s.RunUntilIdle();
  // Each of the three drives is checked, so a key that opens a wrong pie, or one too many, fails
  // as well.
  for (USHORT d = 3; d <= 5; d++) {
    SCOPED_TRACE(d);
    EXPECT_EQ(adrv[d].hwndPieFrame != NULLHANDLE, d == c.opened);
  }
  // A pie opened has the keyboard now.
  HWND hwndWant =
      c.opened ? adrv[c.opened].hwndPieClient : (c.focus ? adrv[c.focus].hwndDrive : hwndClient);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), hwndWant);
  EXPECT_TRUE(boxes.empty());
}

// MainCase names follow the same rule as those of PieCase: unique, with no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Table, MainKeys, testing::ValuesIn(kMainCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reach_test
