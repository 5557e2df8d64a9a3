// The lists a directory's right-button menu opens, for the directory under the pointer: its
// files, its smaller directories, the largest and oldest files and the file types below it,
// and where a row of them leads.
#include "os2/platform.h"
#include "os2/pmwin/scan_watch.h"
#include "os2/pmwin/wm.h"
#include "pie/help.h"
#include "pie/lists.h"
#include "pie/reach.h"
#include "pie/slice_menus.h"
#include "reach_fixture.h"
#include "resources/ids.h"
#include "table/table.h"

using os2::host::Key;

namespace reach_test {
namespace {

class DirectoryLists : public ReachPie {
 protected:
  void SetUp() override {
    ReachPie::SetUp();
    // Each list as it opened, then cancelled or answered by the script.
    s.OnModal([this](HWND hwnd) {
      HWND hwndList = WinWindowFromID(hwnd, ID_LISTBOX);
      if (hwndList == NULLHANDLE || hwnd == hwndLast) return;
      hwndLast = hwnd;
      os2::test::BoxSeen box;
      box.title = Text(hwnd);
      box.rows = os2::test::ListRows(hwndList);
      lists.push_back(box);
      if (lists.size() <= answers.size() && answers[lists.size() - 1] >= 0) {
        WinSendMsg(hwndList, LM_SELECTITEM, MPFROMLONG(answers[lists.size() - 1]),
                   MPFROMLONG(TRUE));
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
      } else {
        WinDismissDlg(hwnd, DID_CANCEL);
      }
    });
  }
  // The menu of legend slot iSlot (-1: the background), and its item of letter ch.
  void Choose(int iSlot, char ch) {
    if (iSlot < 0)
      s.RightClick(Pie(), 2, 2);
    else
      s.RightClick(Legend(3, (USHORT)iSlot), 3, 3);
    s.RunUntilIdle();
    s.TypeChar(ch);
    s.RunUntilIdle();
  }
  HWND TopMenu() {
    HWND hwnd = WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE);
    return (hwnd != hwndC && hwnd != hwndFrame) ? hwnd : NULLHANDLE;
  }
  void IntoA() {
    WinSendMsg(Pie(), WM_COMMAND, MPFROMSHORT(1), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
    ASSERT_EQ(Path(3), "C:\\A\\");
  }
  // The rows' names, what stands before the first tab.
  static std::vector<std::string> Names(const os2::test::BoxSeen& box) {
    std::vector<std::string> v;
    for (const std::string& row : box.rows) v.push_back(row.substr(0, row.find('\t')));
    return v;
  }

  HWND hwndLast = NULLHANDLE;
  std::vector<os2::test::BoxSeen> lists;
  std::vector<LONG> answers;  // the row chosen in each list in turn; -1 or none: Cancel
};

struct ItemCase {
  const char* name;
  bool fIntoA;
  int iSlot;  // -1 the background
  char ch;
  const char* title;
  std::vector<std::string> names;
};

class MenuItem : public DirectoryLists, public testing::WithParamInterface<ItemCase> {};

TEST_P(MenuItem, OpensItsListOfTheDirectoryUnderThePointer) {
  const ItemCase& c = GetParam();
  if (c.fIntoA) IntoA();
  Choose(c.iSlot, c.ch);
  ASSERT_EQ(lists.size(), 1u) << "no list";
  EXPECT_EQ(lists[0].title, c.title);
  EXPECT_EQ(Names(lists[0]), c.names);
  EXPECT_EQ(TopMenu(), NULLHANDLE);
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MenuItem,
    testing::Values(
        ItemCase{"FilesOfADirectory", false, 1, 'f', "Files in C:\\A\\", {"f"}},
        ItemCase{"FilesOfALeaf", false, 2, 'f', "Files in C:\\B\\", {"f"}},
        ItemCase{"FilesAboveFromCdUp", true, 2, 'f', "Files in C:\\", {"f"}},
        ItemCase{"LargestBelowTheRoot",
                 false,
                 -1,
                 'l',
                 "Largest files below C:\\",
                 {"A/A1/A11/f", "B/f", "f", "A/f"}},
        ItemCase{
            "LargestBelowAChild", false, 1, 'l', "Largest files below C:\\A\\", {"A1/A11/f", "f"}},
        ItemCase{
            "LargestBelowTheShown", true, 0, 'l', "Largest files below C:\\A\\", {"A1/A11/f", "f"}},
        ItemCase{"OldestBelowALeaf", false, 2, 'd', "Oldest files below C:\\B\\", {"f"}},
        ItemCase{"TypesBelowTheRoot", false, -1, 't', "File types below C:\\", {"(none)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DirectoryLists, ALargestFilesRowShowsItsDirectoryAndATypeRowItsLargestFiles) {
  answers = {0};
  Choose(-1, 'l');
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(Path(3), "C:\\A\\A1\\A11\\") << "the first row's directory";
  EXPECT_EQ(LegendTexts(3), (std::vector<std::string>{"*files*", "CD .."}));
  EXPECT_EQ(Text(adrv[3].hwndPieFrame), "C:\\A\\A1\\A11\\");

  WinSendMsg(Pie(), WM_CHAR, MPFROM2SHORT(KC_VIRTUALKEY, 0), MPFROM2SHORT(0, VK_BACKSPACE));
  WinSendMsg(Pie(), WM_CHAR, MPFROM2SHORT(KC_VIRTUALKEY, 0), MPFROM2SHORT(0, VK_BACKSPACE));
  WinSendMsg(Pie(), WM_CHAR, MPFROM2SHORT(KC_VIRTUALKEY, 0), MPFROM2SHORT(0, VK_BACKSPACE));
  ASSERT_EQ(Path(3), "C:\\");
  lists.clear();
  hwndLast = NULLHANDLE;
  answers = {0, -1};
  Choose(-1, 't');
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[1].title, "Largest files below C:\\, type (none)");
  EXPECT_EQ(Names(lists[1]), (std::vector<std::string>{"A/A1/A11/f", "B/f", "f", "A/f"}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DirectoryLists, SmallerDirectoriesAreOfferedWhereThereAreAny) {
  Choose(-1, 's');
  EXPECT_TRUE(lists.empty());
  ASSERT_NE(TopMenu(), NULLHANDLE) << "no such item: the menu stays";
  s.Key(Key::Escape);
  s.RunUntilIdle();

  for (const char* psz : {"t1", "t2", "t3"}) s.kernel().AddDir(Root(3), psz);
  WinSetFocus(HWND_DESKTOP, hwndC);
  s.Key(Key::F5);
  s.RunUntilIdle();
  Choose(-1, 's');
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].title, "Smaller directories of C:\\");
  EXPECT_EQ(Names(lists[0]), (std::vector<std::string>{"t1", "t2", "t3"}));
}

// The Menu key on the pie brings the same items for the directory shown.
TEST_F(DirectoryLists, TheMenuKeyReachesEveryListWithoutThePointer) {
  IntoA();
  WinSetFocus(HWND_DESKTOP, hwndC);
  s.RunUntilIdle();
  for (char ch : {'f', 'l', 'd', 't'}) {
    s.Key(Key::Menu);
    s.RunUntilIdle();
    s.TypeChar(ch);
    s.RunUntilIdle();
  }
  ASSERT_EQ(lists.size(), 4u);
  EXPECT_EQ(lists[0].title, "Files in C:\\A\\");
  EXPECT_EQ(lists[1].title, "Largest files below C:\\A\\");
  EXPECT_EQ(lists[2].title, "Oldest files below C:\\A\\");
  EXPECT_EQ(lists[3].title, "File types below C:\\A\\");
  EXPECT_EQ(lists[3].rows,
            (std::vector<std::string>{"(none)\t48.0 KiB on disk\t100.0 %\t2 files"}));
}

// What the fly-over says over window hwnd of the pie (its middle).
std::string FlyOverOf(HWND hwndPie, HWND hwnd) {
  char sz[CCHHELPMAX] = "";
  HELPQUERY q{hwnd, POINTL{2, 2}, sizeof sz, sz};
  PieHelpText(hwndPie, 3, &q);
  return sz;
}

// Five more files make B the one with more entries, A stays the larger.
TEST_F(DirectoryLists, FileCountsSwitchThePieItsOrderAndItsTextsAndBack) {
  for (int i = 0; i < 5; i++)
    s.kernel().AddFile(Child(Root(3), "B"), ("g" + std::to_string(i)).c_str(), 0);
  WinSetFocus(HWND_DESKTOP, hwndC);
  s.Key(Key::F5);
  s.RunUntilIdle();
  ASSERT_EQ(LegendTexts(3), (std::vector<std::string>{"*files*", "A", "B", "CD .."}));

  WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_COUNTS), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  s.RunUntilIdle();
  // find C: | wc -l: 14; find C:/B | wc -l: 7; find C:/A | wc -l: 5.
  EXPECT_EQ(LegendTexts(3), (std::vector<std::string>{"*files*", "B", "A", "CD .."}));
  EXPECT_EQ(FlyOverOf(Pie(), Legend(3, 1)),
            "/srv/c/B\n7 files, 50.0 % of this directory\n20.0 KiB on disk\n0 directories inside");
  EXPECT_EQ(FlyOverOf(Pie(), Legend(3, 3)), "/srv/c\n14 files in all\n78.0 KiB on disk");
  Choose(-1, 't');
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].rows,
            (std::vector<std::string>{"(none)\t78.0 KiB on disk\t100.0 %\t9 files"}));

  WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_COUNTS), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  s.RunUntilIdle();
  EXPECT_EQ(LegendTexts(3), (std::vector<std::string>{"*files*", "A", "B", "CD .."}));
  EXPECT_EQ(FlyOverOf(Pie(), Legend(3, 2)).find("files"), std::string::npos);
}

TEST_F(DirectoryLists, ExcludeLeavesTheDirectoryOutAndTheBackgroundCountsIt) {
  Choose(2, 'e');
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(LegendTexts(3), (std::vector<std::string>{"*files*", "A", "CD .."}));
  EXPECT_EQ(adrv[3].pnodeRoot->cUnits, 29u) << "B's 10 units are gone";
  std::string text = FlyOverOf(Pie(), Legend(3, 2));
  EXPECT_NE(text.find("\n1 directory excluded"), std::string::npos) << text;
  // The drive's own top is never left out.
  Choose(-1, 'e');
  EXPECT_NE(TopMenu(), NULLHANDLE) << "greyed: the menu stays";
  s.Key(Key::Escape);
  s.RunUntilIdle();
  EXPECT_EQ(LegendTexts(3), (std::vector<std::string>{"*files*", "A", "CD .."}));
}

TEST_F(DirectoryLists, AnUnreadableDirectoryIsNamedWithWhyAndListed) {
  Node& a1 = Child(Child(Root(3), "A"), "A1");
  s.kernel().FaultsOf(a1).rcList = ERROR_ACCESS_DENIED;
  s.kernel().SetAlloc(
      a1, 10 * kUnit);  // its own space, counted though it cannot be read: a slot of its own
  WinSetFocus(HWND_DESKTOP, hwndC);
  s.Key(Key::F5);
  s.RunUntilIdle();
  std::string text = FlyOverOf(Pie(), Legend(3, adrv[3].cLegend - 1));
  EXPECT_NE(text.find("\n1 directory below could not be read\nA/A1: Permission denied"),
            std::string::npos)
      << text;
  // A lost A11's 20 units and holds 14, still more than B.
  ASSERT_EQ(LegendTexts(3), (std::vector<std::string>{"*files*", "A", "B", "CD .."}));
  WinSendMsg(Pie(), WM_COMMAND, MPFROMSHORT(1), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
  ASSERT_EQ(Path(3), "C:\\A\\");
  EXPECT_EQ(LegendTexts(3), (std::vector<std::string>{"*files*", "A1!", "CD .."}));
  text = FlyOverOf(Pie(), Legend(3, 1));
  EXPECT_NE(text.find("\ncould not be read: Permission denied"), std::string::npos) << text;

  Choose(-1, 'u');
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].title, "Unreadable directories below C:\\A\\");
  EXPECT_EQ(lists[0].rows, (std::vector<std::string>{"A1\tPermission denied"}));
  // Where nothing below failed, no such item.
  Choose(1, 'u');
  EXPECT_EQ(lists.size(), 1u);
  EXPECT_NE(TopMenu(), NULLHANDLE);
  s.Key(Key::Escape);
  s.RunUntilIdle();
}

TEST_F(DirectoryLists, TheNewestChangeBelowADirectoryIsItsFlyOversDate) {
  // Noon UTC: the same date in nearly every time zone.
  s.kernel().SetTime(Child(Child(Child(Child(Root(3), "A"), "A1"), "A11"), "f"), 1793620800);
  s.kernel().SetTime(Child(Child(Root(3), "B"), "f"), 1793620800 - 86400 * 400);
  WinSetFocus(HWND_DESKTOP, hwndC);
  s.Key(Key::F5);
  s.RunUntilIdle();
  EXPECT_EQ(FlyOverOf(Pie(), Legend(3, 1)),
            "/srv/c/A\n48.0 KiB on disk, 61.5 % of this directory\n2 directories inside\n"
            "newest change 2026-11-02");
  EXPECT_NE(FlyOverOf(Pie(), Legend(3, 2)).find("\nnewest change 2025-09-28"), std::string::npos);
  EXPECT_NE(FlyOverOf(Pie(), Legend(3, 3)).find("\nnewest change 2026-11-02"), std::string::npos);
}

// A walk of a large tree shows the progress window; its Cancel ends the walk with no list and
// no message, and the pie as it was.
TEST_F(DirectoryLists, TheWalkBelowShowsProgressAndCancelStopsIt) {
  for (int i = 0; i < 60; i++)
    s.kernel().AddFile(s.kernel().AddDir(Root(3), "s" + std::to_string(i)), "f", kUnit);
  WinSetFocus(HWND_DESKTOP, hwndC);
  s.Key(Key::F5);
  s.RunUntilIdle();
  os2::win::ScanWatcher& watcher = os2::Platform::Get().wm().watcher();
  uint64_t now = 0;
  watcher.SetClock([&] { return now += 100; });
  HWND hwndSeen = NULLHANDLE;
  auto onIdle = s.host().onIdle;  // the answers to the lists
  s.host().onIdle = [&] {
    HWND hwndProgress = watcher.progressWindow();
    if (hwndProgress == NULLHANDLE || hwndSeen != NULLHANDLE) return;
    hwndSeen = hwndProgress;
    s.Click(WinWindowFromID(hwndProgress, DID_CANCEL), 4, 4);
  };
  Choose(-1, 'l');
  s.host().onIdle = onIdle;
  watcher.SetClock(nullptr);
  EXPECT_NE(hwndSeen, NULLHANDLE) << "no progress window";
  EXPECT_FALSE(WinIsWindow(hab, hwndSeen));
  EXPECT_TRUE(lists.empty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Path(3), "C:\\");

  // Not stopped, the same walk lists every file.
  Choose(-1, 'l');
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].rows.size(), 64u);
}

// The right button on a row of the largest files: its menu is the file's, its path the real one.
TEST_F(DirectoryLists, ALargestFilesRowsMenuCopiesTheFilesPath) {
  int cSteps = 0;
  s.OnModalSteps({[&](HWND hwndDlg) {
                    cSteps++;
                    HWND hwndList = WinWindowFromID(hwndDlg, ID_LISTBOX);
                    SWP swp{};
                    WinQueryWindowPos(hwndList, &swp);
                    LONG cy = os2::gpi::DefaultFont().cyCell();
                    s.RightClick(hwndList, 20, swp.cy - 1 - cy - cy / 2);  // the second row
                  },
                  [&](HWND) {
                    cSteps++;
                    s.TypeChar('c');
                  },
                  [&](HWND hwndDlg) {
                    cSteps++;
                    WinDismissDlg(hwndDlg, DID_CANCEL);
                  }});
  Choose(-1, 'l');
  EXPECT_EQ(cSteps, 3);
  EXPECT_EQ(s.host().clipboard(), "/srv/c/B/f");
  EXPECT_EQ(Path(3), "C:\\") << "a row's menu goes nowhere";
  EXPECT_TRUE(boxes.empty());
}

// One that takes no room stands behind the black slice: its row there and its item in the
// slice's menu carry the mark too.
TEST_F(DirectoryLists, AnUnreadableDirectoryOfNoSizeIsMarkedInTheBlackSlice) {
  s.kernel().FaultsOf(s.kernel().AddDir(Root(3), "locked")).rcList = ERROR_ACCESS_DENIED;
  WinSetFocus(HWND_DESKTOP, hwndC);
  s.Key(Key::F5);
  s.RunUntilIdle();
  Choose(-1, 's');
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].rows, (std::vector<std::string>{"locked!\t0 bytes on disk\t0.0 %"}));
  MENUITEMDEF aItems[4];
  char achText[4][300];
  ASSERT_EQ(BuildRestMenu(3, adrv[3].pnodeCurrent, 4, aItems, &achText[0][0], sizeof achText[0]),
            1);
  EXPECT_STREQ(aItems[0].pszText, "locked!\t0 bytes on disk");
}

// Oldest first, and a file whose time is not known after every one whose time is.
TEST_F(DirectoryLists, OldestFilesPutUnknownTimesLast) {
  s.kernel().SetTime(Child(Child(Root(3), "B"), "f"), 1000000000);
  s.kernel().SetTime(Child(Child(Root(3), "A"), "f"), 1500000000);
  Choose(-1, 'd');
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(Names(lists[0]), (std::vector<std::string>{"B/f", "A/f", "A/A1/A11/f", "f"}));
  EXPECT_EQ(lists[0].rows[3], "f\t10.0 KiB on disk\t\t") << "no date where none is known";
}

}  // namespace
}  // namespace reach_test
