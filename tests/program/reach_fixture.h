// The main window and its pies on the headless host, over an in-memory tree, for what the
// keyboard and the right button reach. C:\ holds A (A1, which holds A11, and a file), B (files
// only) and a file; D:\ holds D1.
#pragma once
#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "tests/support/recorder.h"

namespace reach_test {

using Node = os2::dos::LoadedKernel::Node;

class Reach : public drives_test::MainWindow {
 public:
  static constexpr ULONGLONG kUnit = 2048;

  void SetUp() override {
    MainWindow::SetUp();
    cHeld = TreeAllocsHeld();
    os2::test::AnswerBoxes(s, boxes);
    AddDrive(3, 4, 10000, 2500).root = "/srv/c";
    AddDrive(4, 4, 10000, 2500).root = "/srv/d";
    AddDrive(5, 4, 10000, 2500).root = "/srv/e";
    Node& a = s.kernel().AddDir(Root(3), "A");
    Node& a1 = s.kernel().AddDir(a, "A1");
    s.kernel().AddFile(s.kernel().AddDir(a1, "A11"), "f", 20 * kUnit);
    s.kernel().AddFile(a, "f", 4 * kUnit);
    s.kernel().AddFile(s.kernel().AddDir(Root(3), "B"), "f", 10 * kUnit);
    s.kernel().AddFile(Root(3), "f", 5 * kUnit);
    s.kernel().AddFile(s.kernel().AddDir(Root(4), "D1"), "f", kUnit);
    Open();
  }
  void TearDown() override {
    if (WinIsWindow(hab, hwndFrame)) WinDestroyWindow(hwndFrame);
    for (USHORT d = DRIVE_C; d <= DRIVE_Z; d++)
      if (WinIsWindow(hab, adrv[d].hwndPieFrame)) WinDestroyWindow(adrv[d].hwndPieFrame);
    EXPECT_EQ(TreeAllocsHeld(), cHeld) << "a tree was not freed";
    MainWindow::TearDown();
  }

  Node& Root(USHORT d) { return s.kernel().Root(d); }
  Node& Child(Node& n, const std::string& name) {
    for (Node* c = s.kernel().First(n); c; c = s.kernel().After(n, c))
      if (c->name() == name) return *c;
    ADD_FAILURE() << "no " << name;
    return n;
  }
  void Remove(Node& n, const std::string& name) {
    s.kernel().RemoveChildren(n, [&](const Node& c) { return c.name() == name; });
  }

  // Presses the drive's button with the pointer; returns its pie frame.
  HWND OpenPie(USHORT d) {
    s.Click(adrv[d].hwndDrive, 4, 4);
    s.RunUntilIdle();
    return adrv[d].hwndPieFrame;
  }
  HWND Legend(USHORT d, USHORT i) { return adrv[d].ahwndLegend[i]; }
  std::string Path(USHORT d) { return adrv[d].szPath; }
  std::vector<std::string> LegendTexts(USHORT d) {
    std::vector<std::string> v;
    for (USHORT i = 0; i < adrv[d].cLegend; i++) v.push_back(Text(adrv[d].ahwndLegend[i]));
    return v;
  }

  std::vector<os2::test::BoxSeen> boxes;
  long cHeld = 0;
};

// C:'s pie open, its frame 600 x 420 at the desktop's corner.
class ReachPie : public Reach {
 protected:
  void SetUp() override {
    Reach::SetUp();
    hwndC = OpenPie(3);
    ASSERT_NE(hwndC, NULLHANDLE);
    WinSetWindowPos(hwndC, NULLHANDLE, 0, 0, 600, 420, SWP_SIZE | SWP_MOVE);
    s.RunUntilIdle();
  }
  HWND Pie() { return adrv[3].hwndPieClient; }

  HWND hwndC = NULLHANDLE;
};

}  // namespace reach_test
