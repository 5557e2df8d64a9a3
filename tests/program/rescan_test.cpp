// A pie's drive scanned again in place (F5, or Refresh in the right button's menu): the new
// tree replaces the old only when its scan is complete.
#include "os2/platform.h"
#include "os2/pmwin/scan_watch.h"
#include "os2/pmwin/wm.h"
#include "reach_fixture.h"
#include "table/table.h"
#include "table/tree_sizes.h"
#include "tree_nodes.h"

using os2::host::Key;

namespace reach_test {
namespace {

class Rescan : public Reach {
 protected:
  // Opens C:'s pie and goes down to C:\A\A1\, and opens D:'s.
  void OpenBoth() {
    hwndC = OpenPie(3);
    hwndD = OpenPie(4);
    ASSERT_NE(hwndC, NULLHANDLE);
    ASSERT_NE(hwndD, NULLHANDLE);
    for (int i = 0; i < 2; i++)
      WinSendMsg(adrv[3].hwndPieClient, WM_COMMAND, MPFROMSHORT(1),
                 MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
    ASSERT_EQ(Path(3), "C:\\A\\A1\\");
    pnodeRootD = adrv[4].pnodeRoot;
  }
  void PressF5InC() {
    WinSetFocus(HWND_DESKTOP, hwndC);
    s.Key(Key::F5);
    s.RunUntilIdle();
  }
  // D:'s pie as it was opened.
  void ExpectDUntouched() {
    EXPECT_EQ(adrv[4].pnodeRoot, pnodeRootD);
    EXPECT_EQ(adrv[4].pnodeCurrent, pnodeRootD);
    EXPECT_EQ(pnodeRootD->cUnits, 1u);
    EXPECT_EQ(Text(hwndD), "D:\\");
    EXPECT_EQ(LegendTexts(4), (std::vector<std::string>{"*files*", "D1", "CD .."}));
  }

  HWND hwndC = NULLHANDLE, hwndD = NULLHANDLE;
  PDIRNODE pnodeRootD = nullptr;
};

TEST_F(Rescan, NewTotalsTheSameDirectoryAndTheOtherPieLeftAlone) {
  OpenBoth();
  ASSERT_EQ(adrv[3].pnodeRoot->cUnits, 39u);
  Node& a1 = Child(Child(Root(3), "A"), "A1");
  s.kernel().AddFile(a1, "new", 7 * kUnit);
  Remove(Root(3), "B");

  PressF5InC();
  EXPECT_TRUE(boxes.empty());
  PDIRNODE pnodeRoot = adrv[3].pnodeRoot;
  EXPECT_EQ(pnodeRoot->cUnits, 36u);
  EXPECT_EQ(ChildNames(pnodeRoot), (std::vector<std::string>{"A"}));
  EXPECT_EQ(Path(3), "C:\\A\\A1\\");
  EXPECT_EQ(Text(hwndC), "C:\\A\\A1\\");
  ASSERT_NE(adrv[3].pnodeCurrent, nullptr);
  EXPECT_STREQ(adrv[3].pnodeCurrent->pszName, "A1");
  EXPECT_EQ(adrv[3].pnodeCurrent, pnodeRoot->pnodeChild->pnodeChild);
  EXPECT_EQ(adrv[3].pnodeCurrent->cUnits, 27u);
  EXPECT_EQ(adrv[3].cUnitFiles, 7u);
  EXPECT_EQ(LegendTexts(3), (std::vector<std::string>{"*files*", "A11", "CD .."}));
  ULONGLONG cb = 0;
  ASSERT_TRUE(QueryTreeTotal(3, &cb));
  EXPECT_EQ(cb, 36 * kUnit);
  ExpectDUntouched();

  // The way up is the new tree's.
  s.Key(Key::Backspace);
  s.Key(Key::Backspace);
  s.RunUntilIdle();
  EXPECT_EQ(Path(3), "C:\\");
  EXPECT_EQ(adrv[3].pnodeCurrent, pnodeRoot);
  EXPECT_EQ(LegendTexts(3), (std::vector<std::string>{"*files*", "A", "CD .."}));
}

struct GoneCase {
  const char* what;
  void (*change)(Reach&);
  const char* path;
  const char* name;  // of the node shown; null: the root
};

class RescanGone : public Rescan, public testing::WithParamInterface<GoneCase> {};

TEST_P(RescanGone, TheNearestDirectoryStillThereIsShown) {
  const GoneCase& c = GetParam();
  OpenBoth();
  c.change(*this);
  PressF5InC();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Path(3), c.path);
  EXPECT_EQ(Text(hwndC), c.path);
  ASSERT_NE(adrv[3].pnodeCurrent, nullptr);
  if (c.name)
    EXPECT_STREQ(adrv[3].pnodeCurrent->pszName, c.name);
  else
    EXPECT_EQ(adrv[3].pnodeCurrent, adrv[3].pnodeRoot);
  ExpectDUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Table, RescanGone,
    testing::Values(GoneCase{"A1Gone", [](Reach& t) { t.Remove(t.Child(t.Root(3), "A"), "A1"); },
                             "C:\\A\\", "A"},
                    GoneCase{"AGone", [](Reach& t) { t.Remove(t.Root(3), "A"); }, "C:\\", nullptr},
                    GoneCase{
                        "A1Emptied",
                        [](Reach& t) { t.Remove(t.Child(t.Child(t.Root(3), "A"), "A1"), "A11"); },
                        "C:\\A\\A1\\", "A1"}),
    [](const auto& info) { return std::string(info.param.what); });

// Stopped at the nth of the scan's reports, or failing: the old tree stays, whole and shown.
struct KeptCase {
  const char* what;
  long nStop;      // report the hook stops at; 0: none
  unsigned nFail;  // DosFindFirst that fails; 0: none
  USHORT rc;
};

class RescanKept : public Rescan, public testing::WithParamInterface<KeptCase> {};

TEST_P(RescanKept, TheOldTreeStays) {
  const KeptCase& c = GetParam();
  OpenBoth();
  PDIRNODE pnodeRoot = adrv[3].pnodeRoot, pnodeCurrent = adrv[3].pnodeCurrent;
  long cHeldBefore = TreeAllocsHeld();
  s.kernel().AddFile(Root(3), "new", 100 * kUnit);
  long cReports = 0;
  if (c.nStop)
    os2::Platform::Get().SetProgressHook(
        [&](const os2::dos::ScanProgress&) { return ++cReports != c.nStop; });
  if (c.nFail) s.kernel().FailCall(os2::dos::LoadedKernel::Op::FindFirst, c.nFail, c.rc);

  PressF5InC();
  if (c.nStop) {
    EXPECT_EQ(cReports, c.nStop);
    EXPECT_TRUE(boxes.empty()) << "a stopped scan is no error";
  } else {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_TRUE(boxes[0].Says("error while scanning!"));
  }
  EXPECT_EQ(adrv[3].pnodeRoot, pnodeRoot);
  EXPECT_EQ(adrv[3].pnodeCurrent, pnodeCurrent);
  EXPECT_EQ(pnodeRoot->cUnits, 39u);
  EXPECT_EQ(Path(3), "C:\\A\\A1\\");
  EXPECT_EQ(LegendTexts(3), (std::vector<std::string>{"*files*", "A11", "CD .."}));
  EXPECT_EQ(TreeAllocsHeld(), cHeldBefore) << "the new tree was not freed";
  EXPECT_EQ(s.kernel().OpenSearches(), 0);
  ExpectDUntouched();
}

INSTANTIATE_TEST_SUITE_P(Table, RescanKept,
                         testing::Values(KeptCase{"StoppedAtOnce", 1, 0, 0},
                                         KeptCase{"StoppedDeep", 7, 0, 0},
                                         KeptCase{"StoppedAtTheEnd", 20, 0, 0},
                                         KeptCase{"FailedAtTheRoot", 0, 1, ERROR_ACCESS_DENIED},
                                         KeptCase{"FailedDeep", 0, 3, ERROR_NOT_ENOUGH_MEMORY}),
                         [](const auto& info) { return std::string(info.param.what); });

// The progress window stands over the pie while its drive is read again, and its Cancel
// button stops the scan.
TEST_F(Rescan, CancelOnTheProgressWindow) {
  for (int i = 0; i < 60; i++) s.kernel().AddDir(Root(3), "s" + std::to_string(i));
  OpenBoth();
  PDIRNODE pnodeRoot = adrv[3].pnodeRoot;
  s.kernel().AddFile(Root(3), "new", 100 * kUnit);
  os2::win::ScanWatcher& watcher = os2::Platform::Get().wm().watcher();
  uint64_t now = 0;
  watcher.SetClock([&] { return now += 100; });
  HWND hwndSeen = NULLHANDLE;
  s.host().onIdle = [&] {
    HWND hwndProgress = watcher.progressWindow();
    if (hwndProgress == NULLHANDLE || hwndSeen != NULLHANDLE) return;
    hwndSeen = hwndProgress;
    s.Click(WinWindowFromID(hwndProgress, DID_CANCEL), 4, 4);
  };
  PressF5InC();
  s.host().onIdle = nullptr;
  watcher.SetClock(nullptr);

  EXPECT_NE(hwndSeen, NULLHANDLE) << "no progress window";
  EXPECT_FALSE(WinIsWindow(hab, hwndSeen));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(adrv[3].pnodeRoot, pnodeRoot);
  EXPECT_EQ(pnodeRoot->cUnits, 39u);
  EXPECT_EQ(Path(3), "C:\\A\\A1\\");
  ExpectDUntouched();
}

}  // namespace
}  // namespace reach_test
