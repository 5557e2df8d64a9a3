// The right button's menu in a pie window: which directory it is for, and its three choices;
// the Menu key and Shift+F10 open it from the keyboard.
#include <filesystem>
#include <fstream>
#include <functional>

#include "pie/lists.h"
#include "pie/slices.h"
#include "pie_pels.h"
#include "reach_fixture.h"
#include "table/table.h"
#include "tests/support/stub_dir.h"

using os2::host::Key;

namespace reach_test {
namespace {

namespace fs = std::filesystem;

// Whether the menu's top-left corner lies on window hwnd: a menu asked for from the keyboard
// opens at the control it is for.
bool OpensOn(HWND hwndMenu, HWND hwnd) {
  SWP swpMenu{}, swp{};
  WinQueryWindowPos(hwndMenu, &swpMenu);
  WinQueryWindowPos(hwnd, &swp);
  POINTL ptl{0, 0};
  WinMapWindowPoints(hwnd, HWND_DESKTOP, &ptl, 1);
  const LONG xMenu = swpMenu.x, yMenu = swpMenu.y + swpMenu.cy - 1;
  return xMenu >= ptl.x && xMenu < ptl.x + swp.cx && yMenu >= ptl.y && yMenu < ptl.y + swp.cy;
}

class ContextMenu : public ReachPie {
 protected:
  // A client pel the pie shows in slice sSlot.
  POINTL PointOfSlice(SHORT sSlot) {
    POINTL ptl{0, 0};
    if (!pie_pels::PointOfSlice(s, Pie(), sSlot, &ptl))
      ADD_FAILURE() << "no point of slice " << sSlot;
    return ptl;
  }
  // The right button on window hwnd at its pel (x, y), then the keys; the open menu, if any.
  HWND Menu(HWND hwnd, int x, int y) {
    s.RightClick(hwnd, x, y);
    s.RunUntilIdle();
    HWND hwndTop = WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE);
    return (hwndTop != hwndC && hwndTop != hwndFrame) ? hwndTop : NULLHANDLE;
  }
  void Choose(char c) {
    s.TypeChar(c);
    s.RunUntilIdle();
  }
  std::string Copied() { return s.host().clipboard(); }
};

enum class On { Button, Slice, Background };
struct WhereCase {
  const char* name;
  bool fIntoA;  // shown: A instead of the root
  On on;
  SHORT sSlot;
  const char* path;
};

class ContextWhere : public ContextMenu, public testing::WithParamInterface<WhereCase> {};

TEST_P(ContextWhere, CopyPathTakesTheDirectoryUnderThePointer) {
  const WhereCase& c = GetParam();
  if (c.fIntoA) {
    WinSendMsg(Pie(), WM_COMMAND, MPFROMSHORT(1), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
    ASSERT_EQ(Path(3), "C:\\A\\");
  }
  HWND hwndMenu = NULLHANDLE;
  if (c.on == On::Button) {
    hwndMenu = Menu(Legend(3, (USHORT)c.sSlot), 3, 3);
  } else {
    POINTL ptl = c.on == On::Slice ? PointOfSlice(c.sSlot) : POINTL{2, 2};
    hwndMenu = Menu(Pie(), ptl.x, ptl.y);
  }
  ASSERT_NE(hwndMenu, NULLHANDLE) << "no menu";
  Choose('c');
  EXPECT_FALSE(WinIsWindow(hab, hwndMenu));
  EXPECT_EQ(Copied(), c.path);
  EXPECT_EQ(s.host().primary(), c.path);
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContextWhere,
    testing::Values(WhereCase{"FilesButton", false, On::Button, 0, "/srv/c"},
                    WhereCase{"DirectoryButton", false, On::Button, 1, "/srv/c/A"},
                    WhereCase{"SecondDirectoryButton", false, On::Button, 2, "/srv/c/B"},
                    WhereCase{"CdUpAtTheRoot", false, On::Button, 3, "/srv/c"},
                    WhereCase{"CdUpBelow", true, On::Button, 2, "/srv/c"},
                    WhereCase{"ButtonBelow", true, On::Button, 1, "/srv/c/A/A1"},
                    WhereCase{"WhiteSlice", false, On::Slice, 0, "/srv/c"},
                    WhereCase{"DirectorySlice", false, On::Slice, 1, "/srv/c/A"},
                    WhereCase{"DirectorySliceBelow", true, On::Slice, 1, "/srv/c/A/A1"},
                    WhereCase{"Background", false, On::Background, 0, "/srv/c"},
                    WhereCase{"BackgroundBelow", true, On::Background, 0, "/srv/c/A"}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeyCase {
  const char* name;
  os2::host::Key key;
  uint16_t mods;
  int focus;  // legend slot with the focus; -1: the pie window itself
  const char* path;
};

class ContextKey : public ContextMenu, public testing::WithParamInterface<KeyCase> {};

TEST_P(ContextKey, OpensTheMenuOfTheFocusedControlAtIt) {
  const KeyCase& c = GetParam();
  const HWND hwndFocus = c.focus < 0 ? Pie() : Legend(3, (USHORT)c.focus);
  WinSetFocus(HWND_DESKTOP, hwndFocus);
  s.RunUntilIdle();
  s.Key(c.key, c.mods);
  s.RunUntilIdle();
  HWND hwndMenu = WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE);
  ASSERT_NE(hwndMenu, hwndC) << "no menu";
  ASSERT_NE(hwndMenu, hwndFrame) << "no menu";
  EXPECT_TRUE(OpensOn(hwndMenu, hwndFocus));
  Choose('c');
  EXPECT_FALSE(WinIsWindow(hab, hwndMenu));
  EXPECT_EQ(Copied(), c.path);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), hwndFocus);
  EXPECT_TRUE(boxes.empty());
}

constexpr uint16_t kShift = os2::host::kModShift;
INSTANTIATE_TEST_SUITE_P(
    Table, ContextKey,
    testing::Values(KeyCase{"MenuKeyOnADirectory", Key::Menu, 0, 1, "/srv/c/A"},
                    KeyCase{"ShiftF10OnADirectory", Key::F10, kShift, 2, "/srv/c/B"},
                    KeyCase{"MenuKeyOnTheFiles", Key::Menu, 0, 0, "/srv/c"},
                    KeyCase{"ShiftF10OnCdUp", Key::F10, kShift, 3, "/srv/c"},
                    KeyCase{"MenuKeyOnThePieItself", Key::Menu, 0, -1, "/srv/c"},
                    KeyCase{"ShiftF10OnThePieItself", Key::F10, kShift, -1, "/srv/c"}),
    [](const auto& info) { return std::string(info.param.name); });

// F10 alone, or with Ctrl, is no menu request.
TEST_F(ContextMenu, F10WithoutShiftOpensNoMenu) {
  for (uint16_t mods : {uint16_t{0}, uint16_t{os2::host::kModCtrl}}) {
    WinSetFocus(HWND_DESKTOP, Legend(3, 1));
    s.RunUntilIdle();
    s.Key(Key::F10, mods);
    s.RunUntilIdle();
    HWND hwndTop = WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE);
    EXPECT_TRUE(hwndTop == hwndC || hwndTop == hwndFrame) << mods;
  }
}

TEST_F(ContextMenu, ChosenByPointerOrByEnterAndLeftByEscape) {
  LONG cyItem = WinQuerySysValue(HWND_DESKTOP, SV_CYMENUITEM);
  // Escape and a press beside it close it with nothing done.
  ASSERT_NE(Menu(Legend(3, 1), 3, 3), NULLHANDLE);
  s.Key(Key::Escape);
  s.RunUntilIdle();
  ASSERT_NE(Menu(Legend(3, 1), 3, 3), NULLHANDLE);
  s.Click(Pie(), 2, 2);
  s.RunUntilIdle();
  EXPECT_EQ(Copied(), "");

  // Down to the second item and Enter.
  ASSERT_NE(Menu(Legend(3, 1), 3, 3), NULLHANDLE);
  s.Key(Key::Down);
  s.Key(Key::Down);
  s.Key(Key::Enter);
  s.RunUntilIdle();
  EXPECT_EQ(Copied(), "/srv/c/A");

  // Button 1 on the second item.
  HWND hwndMenu = Menu(Legend(3, 2), 3, 3);
  ASSERT_NE(hwndMenu, NULLHANDLE);
  SWP swp{};
  WinQueryWindowPos(hwndMenu, &swp);
  s.Click(hwndMenu, 10, swp.cy - 1 - (int)cyItem - (int)cyItem / 2);
  s.RunUntilIdle();
  EXPECT_EQ(Copied(), "/srv/c/B");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ContextMenu, RefreshScansTheDriveAgain) {
  PDIRNODE pnodeRoot = adrv[3].pnodeRoot;
  s.kernel().AddFile(Root(3), "new", 11 * kUnit);
  ASSERT_NE(Menu(Legend(3, 1), 3, 3), NULLHANDLE);
  Choose('r');
  EXPECT_NE(adrv[3].pnodeRoot, pnodeRoot);
  EXPECT_EQ(adrv[3].pnodeRoot->cUnits, 50u);
  EXPECT_EQ(Path(3), "C:\\");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ContextMenu, ADriveWithoutAHostPathCopiesItsOwnPathAndOpensNothing) {
  s.kernel().Drive(3).root = "";
  ASSERT_NE(Menu(Legend(3, 1), 3, 3), NULLHANDLE);
  Choose('o');  // disabled: the menu stays
  ASSERT_NE(WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE), hwndC);
  Choose('c');
  EXPECT_EQ(Copied(), "C:\\A");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ContextMenu, AScanFilesDriveCopiesItsRecordedPathAndOpensNothing) {
  s.kernel().Drive(3).named = FSROOT_SCANFILE;  // as a scan file's drive is made
  ASSERT_NE(Menu(Legend(3, 1), 3, 3), NULLHANDLE);
  Choose('o');  // disabled: the path is the scanned machine's
  ASSERT_NE(WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE), hwndC);
  Choose('c');
  EXPECT_EQ(Copied(), "/srv/c/A");
  EXPECT_TRUE(boxes.empty());
}

// The menu of a row of the list window the pie opens with pfnOpen, asked for by ask (given the
// list), then the choice; the menu opens on the list.
void ListMenu(Reach& t, void (*pfnOpen)(HWND, USHORT), const std::function<void(HWND)>& ask,
              char chChoice) {
  int cSteps = 0;
  bool fOnList = false;
  HWND hwndList = NULLHANDLE;
  t.s.OnModalSteps({[&](HWND hwndDlg) {
                      cSteps++;
                      hwndList = WinWindowFromID(hwndDlg, ID_LISTBOX);
                      ask(hwndList);
                    },
                    [&](HWND) {
                      cSteps++;
                      fOnList = OpensOn(WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE), hwndList);
                      t.s.TypeChar(chChoice);
                    },
                    [&](HWND hwndDlg) {
                      cSteps++;
                      WinDismissDlg(hwndDlg, DID_CANCEL);
                    }});
  pfnOpen(adrv[3].hwndPieClient, 3);
  t.s.RunUntilIdle();
  EXPECT_EQ(cSteps, 3);
  EXPECT_TRUE(fOnList) << "the menu is not at the list";
}

// The right button on row iRow of the list.
void RowMenu(Reach& t, void (*pfnOpen)(HWND, USHORT), LONG iRow, char chChoice) {
  ListMenu(
      t, pfnOpen,
      [&](HWND hwndList) {
        SWP swp{};
        WinQueryWindowPos(hwndList, &swp);
        LONG cy = os2::gpi::DefaultFont().cyCell();
        t.s.RightClick(hwndList, 20, swp.cy - 1 - iRow * cy - cy / 2);
      },
      chChoice);
}

// Row iRow selected from the keyboard, and the menu asked for with key.
void KeyRowMenu(Reach& t, void (*pfnOpen)(HWND, USHORT), int iRow, os2::host::Key key,
                uint16_t mods, char chChoice) {
  ListMenu(
      t, pfnOpen,
      [&](HWND hwndList) {
        WinSetFocus(HWND_DESKTOP, hwndList);
        t.s.Key(Key::Home);
        for (int i = 0; i < iRow; i++) t.s.Key(Key::Down);
        t.s.Key(key, mods);
      },
      chChoice);
}

TEST_F(ContextMenu, ARowOfAListIsItsDirectoryOrFile) {
  // Three empty directories join the black slice once the drive is read again.
  for (const char* psz : {"t1", "t2", "t3"}) s.kernel().AddDir(Root(3), psz);
  WinSetFocus(HWND_DESKTOP, hwndC);
  s.Key(Key::F5);
  s.RunUntilIdle();
  ASSERT_EQ(RestRows(3, adrv[3].pnodeCurrent).size(), 3u);

  RowMenu(*this, OpenRestList, 1, 'c');
  EXPECT_EQ(Copied(), "/srv/c/t2");
  EXPECT_EQ(Path(3), "C:\\") << "a row's menu goes nowhere";
  RowMenu(*this, OpenFilesList, 0, 'c');
  EXPECT_EQ(Copied(), "/srv/c/f");
  EXPECT_EQ(s.host().primary(), "/srv/c/f");

  // From the keyboard: the selected row's.
  KeyRowMenu(*this, OpenRestList, 2, Key::Menu, 0, 'c');
  EXPECT_EQ(Copied(), "/srv/c/t3");
  KeyRowMenu(*this, OpenFilesList, 0, Key::F10, os2::host::kModShift, 'c');
  EXPECT_EQ(Copied(), "/srv/c/f");
  EXPECT_EQ(Path(3), "C:\\");
}

// A stub of xdg-open first on PATH, which writes down its arguments.
class OpenInFileManager : public ContextMenu {
 protected:
  void WriteStub() {
    std::ofstream(dir.path / "xdg-open")
        << "#!/bin/sh\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
           "mv \"$0.tmp\" \"$0.argv\"\n";
    fs::permissions(dir.path / "xdg-open", fs::perms::owner_all);
  }
  std::string Argv() { return dir.WaitFor("xdg-open.argv"); }

  os2::test::StubDir dir;
};

TEST_F(OpenInFileManager, GivesTheRealPathAsItsOneArgument) {
  WriteStub();
  s.kernel().Drive(3).root = "/srv/c d";
  ASSERT_NE(Menu(Legend(3, 1), 3, 3), NULLHANDLE);
  Choose('o');
  EXPECT_EQ(Argv(), "/srv/c d/A\n");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(OpenInFileManager, WithoutXdgOpenABoxSaysSo) {
  dir.Only();
  ASSERT_NE(Menu(Legend(3, 1), 3, 3), NULLHANDLE);
  Choose('o');
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].Says("   Cannot start xdg-open!"));
}

TEST_F(OpenInFileManager, AFilesRowOpensItsDirectory) {
  WriteStub();
  RowMenu(*this, OpenFilesList, 0, 'o');
  EXPECT_EQ(Argv(), "/srv/c\n");
}

}  // namespace
}  // namespace reach_test
