// A pie window's client stand-in on a fresh headless session, for the legend, slice and leader
// tests that work on plain drive records.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drives/drives.h"
#include "os2/pmgpi/window_side.h"
#include "pie/pie.h"
#include "tests/support/recorder.h"
#include "tests/support/session.h"
#include "tree_nodes.h"

using os2::test::AnswerBoxes;
using os2::test::BoxSeen;

class PieFixture : public testing::Test {
 protected:
  static constexpr USHORT kDrive = 4;

  void SetUp() override {
    ResetDriveTable();
    cxChar = 8;
    cyChar = 16;
    cHeld = TreeAllocsHeld();
    WinRegisterClass(NULLHANDLE, "PieFixtureClient", WinDefWindowProc, 0, 2);
    ULONG fl = FCF_TITLEBAR;
    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "PieFixtureClient", "D:\\", 0,
                                   NULLHANDLE, 0, &hwndPie);
    strcpy(adrv[kDrive].szPath, "D:\\");
  }
  void TearDown() override {
    DestroyLegend(kDrive);
    FreeDirTree(pnodeRoot);
    EXPECT_EQ(TreeAllocsHeld(), cHeld);
  }

  // A directory of T units whose children hold the given units, in this chain order.
  PDIRNODE Directory(ULONGLONG T, const std::vector<ULONGLONG>& children) {
    pnodeRoot = MakeNode(nullptr, T);
    int i = 0;
    for (ULONGLONG c : children) AddChild(pnodeRoot, ("d" + std::to_string(i++)).c_str(), c);
    return pnodeRoot;
  }

  std::vector<std::string> ButtonTexts() {
    std::vector<std::string> v;
    for (USHORT i = 0; i < adrv[kDrive].cLegend; i++) {
      char sz[260] = "";
      WinQueryWindowText(adrv[kDrive].ahwndLegend[i], sizeof sz, sz);
      v.push_back(sz);
    }
    return v;
  }

  os2::test::Session session;
  HWND hwndFrame = NULLHANDLE;
  HWND hwndPie = NULLHANDLE;
  PDIRNODE pnodeRoot = nullptr;
  long cHeld = 0;
};

// The geometry of the worked examples: centre (320, 200), half-axes 120 x 100.
inline PIEGEOM ExampleGeometry() { return PIEGEOM{{320, 200}, 120, 100}; }
