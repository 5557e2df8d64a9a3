// The pie window over a scan: its drive and unit, its legend buttons from the pointer and the
// keyboard, failed and stopped scans, and several pies open at once.
#include <cmath>
#include <cstdio>

#include "os2/platform.h"
#include "pie_fixture.h"

namespace {

using os2::dos::LoadedKernel;
using Op = LoadedKernel::Op;

class PopupTest : public testing::Test {
 protected:
  // Held by pointer so that TearDown can end the session, and its windows with it, before the
  // allocations are counted.
  PopupTest() : session(std::make_unique<os2::test::Session>()) {}

  void SetUp() override {
    ResetDriveTable();
    // Disarms a failure an earlier test may have left set; the count taken next is the baseline
    // for the leak checks.
    FailTreeAlloc(0);
    cHeld = TreeAllocsHeld();
    AnswerBoxes(*session, boxes);
  }
  void TearDown() override {
    session.reset();  // destroys the windows still open, and with them their trees
    FailTreeAlloc(0);
    EXPECT_EQ(TreeAllocsHeld(), cHeld) << "a tree was not freed";
  }

  LoadedKernel& kernel() { return session->kernel(); }
  LoadedKernel::Node& Root(USHORT d) { return kernel().Root(d); }

  // The main window as the entry routine makes it, once the drives are set up.
  void Start() {
    WinRegisterClass(NULLHANDLE, "Orbisect", WNDPROC, CS_SIZEREDRAW, 0);
    ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON |
               FCF_MAXBUTTON | FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON;
    HWND hwndMainClient = NULLHANDLE;
    hwndMain = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE | WS_CLIPCHILDREN, &fl, "Orbisect",
                                  nullptr, 0, NULLHANDLE, ID_MAIN, &hwndMainClient);
    WinSetWindowText(hwndMain, "Orbisect");
    WinRegisterClass(NULLHANDLE, "OrbisectPopup", POPUPWNDPROC, CS_SIZEREDRAW, 2);
    session->RunUntilIdle();
  }

  // Presses the drive's button with the pointer; returns its pie frame.
  HWND Open(USHORT d) {
    session->Click(adrv[d].hwndDrive, 4, 4);
    session->RunUntilIdle();
    return adrv[d].hwndPieFrame;
  }

  std::string Text(HWND hwnd) {
    char sz[260] = "";
    WinQueryWindowText(hwnd, sizeof sz, sz);
    return sz;
  }

  std::unique_ptr<os2::test::Session> session;
  std::vector<BoxSeen> boxes;
  HWND hwndMain = NULLHANDLE;
  long cHeld = 0;
};

// The number comes from the letter, A being 1, and is kept in the window's own two bytes: 3 for
// C:, 26 for Z:. C: is left without files, so an empty drive must open a window too.
TEST_F(PopupTest, DriveNumberComesFromTheTitle) {
  kernel().AddDrive(3);
  kernel().AddDrive(26);
  kernel().AddFile(Root(26), "f", 4096);
  Start();

  HWND hwndC = Open(3);
  HWND hwndZ = Open(26);
  ASSERT_NE(hwndC, NULLHANDLE);
  ASSERT_NE(hwndZ, NULLHANDLE);
  EXPECT_EQ(WinQueryWindowUShort(hwndC, 0), 3);
  EXPECT_EQ(WinQueryWindowUShort(hwndZ, 0), 26);
  EXPECT_EQ(Text(hwndC), "C:\\");
  EXPECT_EQ(Text(hwndZ), "Z:\\");
  // 4096 bytes in units of 2048.
  EXPECT_EQ(adrv[26].pnodeRoot->cUnits, 2u);
  // Z: was scanned last, so it stays the current drive, and its current directory must be the root
  // again after the scan.
  EXPECT_EQ(kernel().CurrentDrive(), 26);
  EXPECT_EQ(kernel().CurrentDir(26), "\\");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PopupTest, UnitSizeFromSectorsWholeAt64KiBAndBeyond) {
  struct {
    USHORT d;
    ULONG cSectorUnit;
    USHORT cbSector;
    ULONG cbUnit;
    ULONGLONG cbFile;
    ULONGLONG cUnits;
  } cases[] = {
      {3, 4, 512, 2048, 5000, 2},
      {4, 128, 512, 65536, 3 * 65536 + 5, 3},
      {5, 256, 512, 131072, 5ull << 30, 40960},
      {6, 8, 4096, 32768, 32767, 0},
  };
  for (auto& c : cases) {
    LoadedKernel::Volume& vol = kernel().AddDrive(c.d);
    vol.cSectorUnit = c.cSectorUnit;
    vol.cbSector = c.cbSector;
    kernel().AddFile(kernel().AddDir(Root(c.d), "dir"), "f", c.cbFile);
  }
  Start();
  for (auto& c : cases) {
    SCOPED_TRACE(c.d);
    ASSERT_NE(Open(c.d), NULLHANDLE);
    EXPECT_EQ(cbUnit, c.cbUnit);
    EXPECT_EQ(adrv[c.d].pnodeRoot->cUnits, c.cUnits);
  }
}

class PopupTreeTest : public PopupTest {
 protected:
  // C:\ holds A (with A1, which holds A11) and B (files only).
  void SetUp() override {
    PopupTest::SetUp();
    kernel().AddDrive(3);
    kernel().AddDrive(4);
    LoadedKernel::Node& a = kernel().AddDir(Root(3), "A");
    kernel().AddFile(kernel().AddDir(kernel().AddDir(a, "A1"), "A11"), "f", 20 * 2048);
    kernel().AddFile(kernel().AddDir(Root(3), "B"), "f", 10 * 2048);
    kernel().AddFile(Root(3), "f", 5 * 2048);
    kernel().AddFile(kernel().AddDir(Root(4), "D1"), "f", 2048);
    Start();
  }
};

// A legend button's command id is its index in ahwndLegend, and the last index leads to the parent
// directory. The test goes down and up again by key, by sent command and by pointer, and checks
// the path, the title and the current node as it goes.
TEST_F(PopupTreeTest, LegendButtonsNavigateFromThePointerAndTheKeyboard) {
  HWND hwndFrame = Open(3);
  HWND hwndPie = adrv[3].hwndPieClient;
  ASSERT_EQ(adrv[3].cLegend, 4);
  HWND hwndA = adrv[3].ahwndLegend[1];
  ASSERT_EQ(Text(hwndA), "A");

  // The space bar on the focused button presses it as the pointer does.
  WinSetFocus(HWND_DESKTOP, hwndA);
  session->TypeChar(' ');
  session->RunUntilIdle();
  EXPECT_EQ(std::string(adrv[3].szPath), "C:\\A\\");
  WinSendMsg(hwndPie, WM_COMMAND, MPFROMSHORT(adrv[3].cLegend - 1),
             MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
  EXPECT_EQ(std::string(adrv[3].szPath), "C:\\");

  // Commands that are no push button's.
  WinSendMsg(hwndPie, WM_COMMAND, MPFROMSHORT(1), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  // The id is that of A's button, but neither source is a push button, so the path must stay.
  WinSendMsg(hwndPie, WM_COMMAND, MPFROMSHORT(1), MPFROM2SHORT(CMDSRC_MENU, TRUE));
  EXPECT_EQ(std::string(adrv[3].szPath), "C:\\");
  // Read again, as the legend has been filled for another directory and back since the handle was
  // taken.
  hwndA = adrv[3].ahwndLegend[1];

  session->Click(hwndA, 4, 4);
  session->RunUntilIdle();
  EXPECT_EQ(std::string(adrv[3].szPath), "C:\\A\\");
  EXPECT_EQ(Text(hwndFrame), "C:\\A\\");
  EXPECT_STREQ(adrv[3].pnodeCurrent->pszName, "A");

  // The last button has a different index in each directory, so it is found through cLegend and
  // not by a fixed number.
  session->Click(adrv[3].ahwndLegend[adrv[3].cLegend - 1], 4, 4);
  session->RunUntilIdle();
  EXPECT_EQ(Text(hwndFrame), "C:\\");
  EXPECT_EQ(adrv[3].pnodeCurrent, adrv[3].pnodeRoot);

  // B holds only files.
  session->Click(adrv[3].ahwndLegend[2], 4, 4);
  session->RunUntilIdle();
  // A directory without subdirectories is not entered: one box appears, under the program's title
  // and not as an error, and the window stays at the root.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Orbisect");
  EXPECT_EQ(Text(hwndFrame), "C:\\");
}

// Each pie has its own record in adrv, so closing C: must clear that record and free that tree
// while D: and the main window live on. The quit check matters because a pie's close must not end
// the message loop.
TEST_F(PopupTreeTest, ClosingOnePieLeavesTheOthers) {
  HWND hwndC = Open(3);
  HWND hwndD = Open(4);
  ASSERT_NE(hwndC, NULLHANDLE);
  ASSERT_NE(hwndD, NULLHANDLE);

  session->CloseRequest(hwndC);
  session->RunUntilIdle();
  EXPECT_FALSE(WinIsWindow(NULLHANDLE, hwndC));
  EXPECT_EQ(adrv[3].hwndPieFrame, NULLHANDLE);
  EXPECT_EQ(adrv[3].pnodeRoot, nullptr);
  EXPECT_TRUE(WinIsWindow(NULLHANDLE, hwndD));
  EXPECT_TRUE(WinIsWindow(NULLHANDLE, hwndMain));
  EXPECT_FALSE(session->quitSeen());
  EXPECT_EQ(Text(hwndD), "D:\\");

  // Its button opens a new one.
  HWND hwndC2 = Open(3);
  // The handle in the record was cleared by the close, so the button makes a window anew.
  EXPECT_NE(hwndC2, NULLHANDLE);
  EXPECT_TRUE(WinIsWindow(NULLHANDLE, hwndC2));
}

// One way to make a scan fail. With fAlloc set the nth tree allocation fails and op and rc are not
// used; otherwise the nth kernel call of kind op returns rc. Counting starts at 1. The text in
// what becomes part of the test's name, so it may hold just letters, digits and underscores.
struct ScanFailure {
  const char* what;
  bool fAlloc;
  Op op;
  unsigned nth;
  USHORT rc;
};

class PopupFailureTest : public PopupTreeTest, public testing::WithParamInterface<ScanFailure> {};

// Whatever fails, the outcome must be the same: one error box, no native window left over, no open
// search and no part of a tree. The fault is armed after SetUp has started the main window, so it
// hits the scan and not the start.
TEST_P(PopupFailureTest, OneBoxNoWindowAndTheButtonTriesAgain) {
  const ScanFailure& sf = GetParam();
  size_t cNatives = session->host().Windows().size();
  if (sf.fAlloc)
    FailTreeAlloc(sf.nth);
  else
    kernel().FailCall(sf.op, sf.nth, sf.rc);

  EXPECT_EQ(Open(3), NULLHANDLE);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_TRUE(boxes[0].Says("error while scanning!"));
  EXPECT_TRUE(boxes[0].fIcon);
  EXPECT_EQ(session->host().Windows().size(), cNatives);
  EXPECT_EQ(kernel().OpenSearches(), 0);
  EXPECT_EQ(TreeAllocsHeld(), cHeld) << "the partial tree was not freed";

  // The fault strikes a single time, so the second press must succeed without a further box, which
  // also shows that the failed attempt left nothing behind in the drive's record.
  HWND hwndFrame = Open(3);
  EXPECT_NE(hwndFrame, NULLHANDLE);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Text(hwndFrame), "C:\\");
  EXPECT_EQ(adrv[3].cLegend, 4);
}

// The positions follow from the tree made in SetUp, so a change there moves them. The scan goes
// down before it goes across: the first four ChDir calls enter the root, A, A1 and A11, and the
// fifth is the first step back up. The fifth allocation is a deep name because nodes and names are
// allocated separately and the root has no name: root, A and its name, A1 and its name.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PopupFailureTest,
    testing::Values(ScanFailure{"FindFirstAtTheRoot", false, Op::FindFirst, 1, ERROR_ACCESS_DENIED},
                    ScanFailure{"FindNextAtTheRoot", false, Op::FindNext, 10, ERROR_GEN_FAILURE},
                    ScanFailure{"FindFirstDeep", false, Op::FindFirst, 3, ERROR_NOT_ENOUGH_MEMORY},
                    ScanFailure{"SelectDisk", false, Op::SelectDisk, 1, ERROR_INVALID_DRIVE},
                    ScanFailure{"ChDirToTheRoot", false, Op::ChDir, 1, ERROR_ACCESS_DENIED},
                    ScanFailure{"ChDirDeep", false, Op::ChDir, 4, ERROR_TOO_MANY_OPEN_FILES},
                    ScanFailure{"ChDirUp", false, Op::ChDir, 5, ERROR_ACCESS_DENIED},
                    ScanFailure{"RootNode", true, Op::Any, 1, NO_ERROR},
                    ScanFailure{"DeepName", true, Op::Any, 5, NO_ERROR}),
    [](const testing::TestParamInfo<ScanFailure>& info) { return std::string(info.param.what); });

// The failed scan is still inside its message box when the second scan of the same drive runs to
// its end, so two windows' lifetimes overlap on one record. The clean-up after the box must tell
// whose tree the record now holds.
TEST_F(PopupTreeTest, ADriveReopenedWhileItsErrorBoxIsUpKeepsTheNewWindow) {
  // The box is application-modal, so the main window takes no input while it is up; should a
  // drive command still arrive (sent by other means), its scan succeeds and the failed
  // window's end must not take the new window's tree along.
  int cCalls = 0;
  // The first call sends the command and returns without closing the box, so the new scan is
  // complete while the box is still up. A later call then dismisses it. The count keeps the
  // command from being sent again.
  session->OnModal([&](HWND hwndBox) {
    if (cCalls++ == 0) {
      EXPECT_FALSE(WinIsWindowEnabled(WinQueryWindow(hwndClient, QW_PARENT, FALSE)));
      WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(3), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
      return;
    }
    WinDismissDlg(hwndBox, MBID_OK);
  });
  // Just the first FindFirst fails, so the nested scan gets through.
  kernel().FailCall(Op::FindFirst, 1, ERROR_ACCESS_DENIED);
  session->Click(adrv[3].hwndDrive, 4, 4);
  session->RunUntilIdle();

  HWND hwndFrame = adrv[3].hwndPieFrame;
  ASSERT_NE(hwndFrame, NULLHANDLE);
  EXPECT_TRUE(WinIsWindow(NULLHANDLE, hwndFrame));
  ASSERT_NE(adrv[3].pnodeRoot, nullptr);
  EXPECT_EQ(adrv[3].pnodeCurrent, adrv[3].pnodeRoot);
  EXPECT_EQ(adrv[3].fLegend, 1);
  EXPECT_EQ(adrv[3].cLegend, 4);
  EXPECT_TRUE(WinIsWindow(NULLHANDLE, adrv[3].ahwndLegend[1]));
  // The new window still paints and navigates on a live tree.
  session->Click(adrv[3].ahwndLegend[1], 4, 4);
  session->RunUntilIdle();
  EXPECT_EQ(Text(hwndFrame), "C:\\A\\");
}

// The units add up to 1000, so one unit is 0.36 degrees: 250 give 90, 500 give 180, 150 give 54
// and the ten small directories together 36. The small ones have no buttons of their own, which
// leaves four: files, A, B and the way up.
TEST_F(PopupTest, RenderedSlicesStandWhereTheAnglesSay) {
  // Files 25 %, A 50 %, B 15 %, ten small ones 10 %: white 0-90, pink 90-270, blue 270-324 and
  // black 324-360 degrees clockwise from 12 o'clock.
  kernel().AddDrive(3);
  kernel().AddFile(Root(3), "f", 250 * 2048);
  kernel().AddFile(kernel().AddDir(Root(3), "A"), "f", 500 * 2048);
  kernel().AddFile(kernel().AddDir(Root(3), "B"), "f", 150 * 2048);
  for (int i = 0; i < 10; i++)
    kernel().AddFile(kernel().AddDir(Root(3), "s" + std::to_string(i)), "f", 10 * 2048);
  Start();
  HWND hwndFrame = Open(3);
  ASSERT_NE(hwndFrame, NULLHANDLE);
  // A fixed size makes the pie large enough to probe inside the slices, away from their edges; the
  // radius check below guards this.
  WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, 600, 460, SWP_SIZE | SWP_MOVE);
  session->RunUntilIdle();
  ASSERT_EQ(adrv[3].cLegend, 4);

  HWND hwndPie = adrv[3].hwndPieClient;
  RECTL rcl;
  WinQueryWindowRect(hwndPie, &rcl);
  PIEGEOM geom;
  FitPieToWindow(rcl.xRight, rcl.yTop, 1, 1, &geom);
  ASSERT_GT(geom.lRadiusY, 40);

  struct {
    double t;
    uint32_t rgb;
  } probes[] = {{45, 0xFFFFFF},  {10, 0xFFFFFF},  {100, 0xFF00FF}, {180, 0xFF00FF},
                {260, 0xFF00FF}, {297, 0x0000FF}, {342, 0x000000}};
  for (auto& p : probes) {
    SCOPED_TRACE(p.t);
    double rad = p.t * 3.14159265358979 / 180.0;
    // Angles run clockwise from 12 o'clock, so the sine gives x and the cosine y, with y growing
    // upwards. At 100 degrees the cosine is negative and the point lies right of the centre and a
    // little below it. The factor 0.6 keeps the points well within the rim.
    int x = geom.ptlCenter.x + (int)(0.6 * geom.lRadiusX * sin(rad));
    int y = geom.ptlCenter.y + (int)(0.6 * geom.lRadiusY * cos(rad));
    POINTL ptl = session->ToNative(hwndPie, x, y);
    EXPECT_EQ(session->host().PelAt(session->NativeOf(hwndFrame), ptl.x, ptl.y), p.rgb);
  }
}

TEST_F(PopupTreeTest, AnUnreadableDirectoryCostsOnlyItself) {
  LoadedKernel::Node& a1 = *kernel().First(*kernel().First(Root(3)));
  ASSERT_EQ(a1.name(), "A1");
  kernel().FaultsOf(a1).rcList = ERROR_ACCESS_DENIED;

  HWND hwndFrame = Open(3);
  ASSERT_NE(hwndFrame, NULLHANDLE);
  EXPECT_TRUE(boxes.empty());
  PDIRNODE pnodeRoot = adrv[3].pnodeRoot;
  EXPECT_EQ(pnodeRoot->cUnits, 15u);
  EXPECT_EQ(pnodeRoot->cUnread, 1u);
  // A lost all it held; the legend shows what is left, largest first.
  std::vector<std::string> legend;
  for (USHORT i = 0; i < adrv[3].cLegend; i++) legend.push_back(Text(adrv[3].ahwndLegend[i]));
  EXPECT_EQ(legend, (std::vector<std::string>{"*files*", "B", "CD .."}));
  EXPECT_EQ(ChildNames(pnodeRoot), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(pnodeRoot->pnodeChild->pnodeNext->cUnread, 1u);
}

// The user stops the scan at the nth report: no box, no window, no tree, and the drive's
// button scans afresh. The tree makes 20 reports: 5 listings begun, 15 entries fetched.
class PopupCancelTest : public PopupTreeTest, public testing::WithParamInterface<long> {};

// The hook answers false at report nStop, and the scan must end there without asking again, hence
// the exact count. The code ERROR_INTERRUPT is what sets a stop apart from a failure, which would
// bring up the error box.
TEST_P(PopupCancelTest, AStoppedScanLeavesNothingAndTheButtonScansAgain) {
  size_t cNatives = session->host().Windows().size();
  long cReports = 0;
  long nStop = GetParam();
  os2::Platform::Get().SetProgressHook(
      [&](const os2::dos::ScanProgress&) { return ++cReports != nStop; });

  EXPECT_EQ(Open(3), NULLHANDLE);
  EXPECT_EQ(cReports, nStop);
  EXPECT_EQ(usLastRc, ERROR_INTERRUPT);
  EXPECT_TRUE(boxes.empty()) << "a stopped scan is no error";
  EXPECT_EQ(adrv[3].hwndPieFrame, NULLHANDLE);
  EXPECT_EQ(session->host().Windows().size(), cNatives);
  EXPECT_EQ(kernel().OpenSearches(), 0);
  EXPECT_EQ(TreeAllocsHeld(), cHeld) << "the partial tree was not freed";

  // The hook holds both variables by reference. The count starts at 1, so it never equals 0 and
  // the same hook lets the second scan run to its end.
  nStop = 0;
  cReports = 0;
  HWND hwndFrame = Open(3);
  ASSERT_NE(hwndFrame, NULLHANDLE);
  // The 15 fetched entries are the 7 files and directories of C: and the two dot entries in each
  // of its 4 subdirectories.
  EXPECT_EQ(cReports, 20);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(adrv[3].pnodeRoot->cUnits, 35u);
  EXPECT_EQ(adrv[3].cLegend, 4);
  EXPECT_EQ(Text(hwndFrame), "C:\\");
}

// The first two reports, one in the middle and the last two. Stopping at report 20 still has to
// discard the tree, though nothing is left to fetch.
INSTANTIATE_TEST_SUITE_P(AtReport, PopupCancelTest, testing::Values(1L, 2L, 7L, 19L, 20L));

TEST_F(PopupTest, LinkedFilesCountOncePerDriveAndAgainInTheNextPie) {
  kernel().AddDrive(3);
  kernel().AddDrive(4);
  LoadedKernel::Node& f = kernel().AddFile(kernel().AddDir(Root(3), "a"), "f", 10 * 2048);
  kernel().AddLink(kernel().AddDir(Root(3), "b"), "f2", f);
  kernel().AddLink(Root(3), "f3", f);
  kernel().AddLink(Root(3), "f4", f);
  // The same file seen through another drive counts there too.
  kernel().AddLink(Root(4), "f5", f);
  kernel().AddLink(kernel().AddDir(Root(4), "d"), "f6", f);
  Start();

  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    HWND hwndC = Open(3);
    HWND hwndD = Open(4);
    ASSERT_NE(hwndC, NULLHANDLE);
    ASSERT_NE(hwndD, NULLHANDLE);
    EXPECT_EQ(adrv[3].pnodeRoot->cUnits, 10u);
    EXPECT_EQ(ChildUnits(adrv[3].pnodeRoot), (std::vector<ULONGLONG>{10, 0}));
    EXPECT_EQ(adrv[3].cUnitFiles, 0u);
    EXPECT_EQ(adrv[4].pnodeRoot->cUnits, 10u);
    EXPECT_EQ(adrv[4].cUnitFiles, 10u);
    session->CloseRequest(hwndC);
    session->CloseRequest(hwndD);
    session->RunUntilIdle();
    ASSERT_EQ(adrv[3].hwndPieFrame, NULLHANDLE);
    ASSERT_EQ(adrv[4].hwndPieFrame, NULLHANDLE);
  }
  EXPECT_TRUE(boxes.empty());
}

}  // namespace

namespace {

// The lines have to come last in a paint so that nothing drawn later covers them. The test draws
// them once by itself and then demands the same calls at the end of a real paint.
TEST_F(PopupTest, EveryPaintEndsWithTheLeaderLines) {
  kernel().AddDrive(3);
  kernel().AddFile(Root(3), "f", 250 * 2048);
  kernel().AddFile(kernel().AddDir(Root(3), "A"), "f", 500 * 2048);
  kernel().AddFile(kernel().AddDir(Root(3), "B"), "f", 250 * 2048);
  Start();
  HWND hwndFrame = Open(3);
  ASSERT_NE(hwndFrame, NULLHANDLE);
  HWND hwndPie = adrv[3].hwndPieClient;
  ASSERT_EQ(adrv[3].cLegend, 4);

  // The lines as DrawLeaderLines draws them for this window's geometry.
  os2::gpi::SetJournal(hwndPie, true);
  HPS hps = WinGetPS(hwndPie);
  PIEGEOM geom;
  ComputePieGeometry(hwndPie, hps, 3, &geom);
  // Throws away what obtaining the space and computing the geometry may have put in the journal,
  // so the next take holds the leader lines alone.
  os2::gpi::TakeJournal(hwndPie);
  DrawLeaderLines(hps, 3, adrv[3].pnodeCurrent, &geom);
  WinReleasePS(hps);
  std::vector<std::string> leaders = os2::gpi::TakeJournal(hwndPie);
  // The files, A and B have a slice each; the button for the way up has none and so no line.
  ASSERT_EQ(leaders.size(), 3u * 3u);  // a move and two lines for each of three slices

  WinInvalidateRect(hwndPie, nullptr, FALSE);
  session->RunUntilIdle();
  std::vector<std::string> paint = os2::gpi::TakeJournal(hwndPie);
  os2::gpi::SetJournal(hwndPie, false);
  // Asserted because the next line steps back from the end by that many calls and would leave the
  // vector if the paint were shorter.
  ASSERT_GE(paint.size(), leaders.size());
  EXPECT_EQ(std::vector<std::string>(paint.end() - (long)leaders.size(), paint.end()), leaders);

  // And they are on the screen: the first one leaves the pie's right edge level with its start.
  int x = 0, y = 0;
  ASSERT_EQ(sscanf(leaders[0].c_str(), "GpiMove((%d, %d))", &x, &y), 2);
  // The y is read from the first move's text, and x is 2 past the pie's right edge, where the line
  // alone can be black.
  POINTL ptl = session->ToNative(hwndPie, geom.ptlCenter.x + geom.lRadiusX + 2, y);
  EXPECT_EQ(session->host().PelAt(session->NativeOf(hwndFrame), ptl.x, ptl.y), 0x000000u);
}

}  // namespace
