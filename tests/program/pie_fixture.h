// A pie window's client stand-in on a fresh headless session, for the legend, slice and leader
// tests that work on plain drive records.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "os2/pmgpi/gpi_internal.h"
#include "pie/pie.h"
#include "tests/support/session.h"
#include "tree_nodes.h"

// A message box as the user saw it: its title and every text in it.
struct BoxSeen {
  std::string title;
  std::vector<std::string> texts;
  bool Says(const std::string& text) const {
    for (const std::string& s : texts)
      if (s == text) return true;
    return false;
  }
};

inline void CollectTexts(HWND hwnd, std::vector<std::string>& texts) {
  for (HWND hwndChild = WinQueryWindow(hwnd, QW_TOP, FALSE); hwndChild != NULLHANDLE;
       hwndChild = WinQueryWindow(hwndChild, QW_NEXT, FALSE)) {
    char sz[512] = "";
    WinQueryWindowText(hwndChild, sizeof sz, sz);
    texts.push_back(sz);
    CollectTexts(hwndChild, texts);
  }
}

// Records every modal window that opens and answers it with OK.
inline void AnswerBoxes(os2::test::Session& session, std::vector<BoxSeen>& boxes) {
  auto seen = std::make_shared<std::set<HWND>>();
  session.OnModal([&boxes, seen](HWND hwnd) {
    if (seen->insert(hwnd).second) {
      BoxSeen box;
      char sz[512] = "";
      WinQueryWindowText(hwnd, sizeof sz, sz);
      box.title = sz;
      box.texts.push_back(sz);
      CollectTexts(hwnd, box.texts);
      boxes.push_back(box);
    }
    WinDismissDlg(hwnd, MBID_OK);
  });
}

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
