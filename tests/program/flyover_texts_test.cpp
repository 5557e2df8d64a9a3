// The program's answers to the fly-over help and its slice clicks, in real pie windows on the
// headless host: what a user reads resting the pointer, and where a click on a slice leads.
#include <cmath>
#include <cstdio>

#include "os2/pmwin/flyover.h"
#include "os2/pmwin/wm_internal.h"
#include "pie/pie.h"
#include "pie_fixture.h"
#include "table/table.h"

namespace {

using os2::dos::LoadedKernel;

class PieClickTest : public testing::Test {
 protected:
  PieClickTest() : session(std::make_unique<os2::test::Session>()) {}

  // C: is the directory /data: files of 10 KiB, "big" (600 KiB, holding "inner"), "mid"
  // (300 KiB, holding "m1") and 30 directories of 8 KiB in the black slice, s00 holding x/y/z.
  void SetUp() override {
    ResetDriveTable();
    cHeld = TreeAllocsHeld();
    AnswerBoxes(*session, boxes);
    os2::win::Wm().flyover().SetClock([this] { return now; });
    LoadedKernel::Volume& v = session->kernel().AddDrive(3);
    v.root = "/data";
    v.named = true;
    v.device = "/dev/sdz1";
    v.fsType = "ext4";
    v.cUnit = 1000000;  // 2 KiB units: 1.91 GiB, a quarter of it free
    v.cUnitAvail = 250000;
    v.cUnitReserved = 50000;  // 97.7 MiB more free, for root only
    LoadedKernel::Node& root = session->kernel().Root(3);
    session->kernel().AddFile(root, "f", 10 * 1024);
    auto& big = session->kernel().AddDir(root, "big");
    session->kernel().AddFile(session->kernel().AddDir(big, "inner"), "f", 600 * 1024);
    auto& mid = session->kernel().AddDir(root, "mid");
    session->kernel().AddFile(session->kernel().AddDir(mid, "m1"), "f", 300 * 1024);
    for (int i = 0; i < 30; i++) {
      char sz[8];
      snprintf(sz, sizeof sz, "s%02d", i);
      auto& s = session->kernel().AddDir(root, sz);
      if (i == 0) {
        auto& z = session->kernel().AddDir(
            session->kernel().AddDir(session->kernel().AddDir(s, "x"), "y"), "z");
        session->kernel().AddFile(z, "f", 8 * 1024);
      } else {
        session->kernel().AddFile(s, "f", 8 * 1024);
      }
    }

    WinRegisterClass(NULLHANDLE, "Orbisect", WNDPROC, CS_SIZEREDRAW, 0);
    ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON |
               FCF_MAXBUTTON | FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON;
    HWND hwndMainClient = NULLHANDLE;
    hwndMain = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE | WS_CLIPCHILDREN, &fl, "Orbisect",
                                  nullptr, 0, NULLHANDLE, ID_MAIN, &hwndMainClient);
    WinRegisterClass(NULLHANDLE, "OrbisectPopup", POPUPWNDPROC, CS_SIZEREDRAW, 2);
    session->RunUntilIdle();
  }
  void TearDown() override {
    session.reset();
    EXPECT_EQ(TreeAllocsHeld(), cHeld) << "a tree was not freed";
  }

  // Opens the pie as a user does, through the drive's button in the main window, and keeps its
  // client for At and the tests.
  HWND OpenPie() {
    session->Click(adrv[3].hwndDrive, 4, 4);
    session->RunUntilIdle();
    hwndPie = WinWindowFromID(adrv[3].hwndPieFrame, FID_CLIENT);
    return hwndPie;
  }
  // The point at clockwise angle t from 12 o'clock, half way out.
  POINTL At(double t) {
    // The geometry is worked out afresh from the client's present size with the program's own
    // FitPieToWindow, so the point follows the pie wherever it is drawn.
    RECTL rcl;
    WinQueryWindowRect(hwndPie, &rcl);
    PIEGEOM g;
    FitPieToWindow(rcl.xRight, rcl.yTop, 1, 1, &g);
    double a = t * 3.14159265358979 / 180.0;
    // Window coordinates grow upwards, so the cosine is added: t = 0 lies above the centre, and t
    // = 90 lies to its right at the centre's height.
    return POINTL{g.ptlCenter.x + (LONG)lround(0.5 * g.lRadiusX * sin(a)),
                  g.ptlCenter.y + (LONG)lround(0.5 * g.lRadiusY * cos(a))};
  }
  // Queues a pointer move without dispatching it. Host events carry native coordinates, hence the
  // conversion from window ones.
  void Move(HWND hwnd, int x, int y) {
    os2::host::Event e;
    e.type = os2::host::Event::Type::MouseMove;
    e.window = session->NativeOf(hwnd);
    POINTL p = session->ToNative(hwnd, x, y);
    e.x = p.x;
    e.y = p.y;
    session->host().Push(e);
  }
  // Rests the pointer there and reads the box.
  std::string Rest(HWND hwnd, int x, int y) {
    // The order matters: the move is dispatched first so that the rest begins at the present time,
    // then the clock jumps by the whole rest period, and the second run lets the fly-over notice
    // that it has passed.
    Move(hwnd, x, y);
    session->RunUntilIdle();
    now += os2::win::FlyOver::kRestMs;
    session->RunUntilIdle();
    HWND box = os2::win::Wm().flyover().box();
    if (!box) return "(no box)";
    static char sz[CCHHELPMAX];
    WinQueryWindowText(box, sizeof sz, sz);
    return sz;
  }
  std::string Title() {
    char sz[CCHPATHMAX] = "";
    WinQueryWindowText(adrv[3].hwndPieFrame, sizeof sz, sz);
    return sz;
  }
  // The button texts in slot order: the files first, then the directories that have a button, and
  // "CD .." last, which is why tests reach it at cLegend - 1.
  std::vector<std::string> Legend() {
    std::vector<std::string> v;
    for (USHORT i = 0; i < adrv[3].cLegend; i++) {
      char sz[260] = "";
      WinQueryWindowText(adrv[3].ahwndLegend[i], sizeof sz, sz);
      v.push_back(sz);
    }
    return v;
  }
  // Finds the menu by elimination: a topmost window that is neither the pie's frame nor the main
  // window is taken for it.
  HWND OpenMenu() {
    HWND hwnd = WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE);
    return (hwnd != adrv[3].hwndPieFrame && hwnd != hwndMain) ? hwnd : NULLHANDLE;
  }

  // Held by pointer so that TearDown can end the session ahead of its leak check.
  std::unique_ptr<os2::test::Session> session;
  std::vector<BoxSeen> boxes;
  HWND hwndMain = NULLHANDLE, hwndPie = NULLHANDLE;
  uint64_t now = 1000;
  long cHeld = 0;
};

// Slices: files 0-3.1 degrees, big to 190.96, mid to 284.87, the black slice to 360.
TEST_F(PieClickTest, TheFlyOverSaysHowBigAndWhereForEveryKindOfSliceAndButton) {
  // The slice bounds follow from 1150 KiB being 360 degrees: the files' 10 KiB take 3.13, big's
  // 600 take 187.83 and mid's 300 take 93.91, leaving 75.13 for the black slice. At(100), At(240),
  // At(320) and At(1.5) thus fall in big, mid, the black slice and the files.
  ASSERT_NE(OpenPie(), NULLHANDLE);
  ASSERT_EQ(Legend(), (std::vector<std::string>{"*files*", "big", "mid", "CD .."}));
  const std::string sBig =
      "/data/big\n600 KiB on disk, 52.2 % of this directory\n1 directory inside";
  const std::string sFiles =
      "Files directly in /data, and the directory itself\n10.0 KiB on disk, 0.9 % of this "
      "directory\nLargest: f, 10.0 KiB on disk";
  const std::string sShown = "/data\n1.12 MiB on disk in all";
  POINTL p = At(100);
  EXPECT_EQ(Rest(hwndPie, p.x, p.y), sBig);
  EXPECT_EQ(Rest(adrv[3].ahwndLegend[1], 3, 3), sBig);
  p = At(240);
  EXPECT_EQ(Rest(hwndPie, p.x, p.y),
            "/data/mid\n300 KiB on disk, 26.1 % of this directory\n1 directory inside");
  p = At(320);
  EXPECT_EQ(Rest(hwndPie, p.x, p.y),
            "30 smaller directories\n240 KiB on disk, 20.9 % of this directory");
  p = At(1.5);
  EXPECT_EQ(Rest(hwndPie, p.x, p.y), sFiles);
  EXPECT_EQ(Rest(adrv[3].ahwndLegend[0], 3, 3), sFiles);
  // At the root, "CD .." has no parent to tell of, so it describes the directory shown, as the
  // background does.
  EXPECT_EQ(Rest(adrv[3].ahwndLegend[3], 3, 3), sShown);
  EXPECT_EQ(Rest(hwndPie, 1, 1), sShown) << "the background";

  // The main window: the drive's button and its row, the tree's size once its pie was opened.
  const std::string sDrive =
      "C:  /data (directory)\n/dev/sdz1, ext4\n"
      "total 1.91 GiB, free 488 MiB, used 1.43 GiB, as the table (its KB are 1024 bytes)\n"
      "df: size 1.91 GiB, used 1.34 GiB, available 488 MiB, 74 % used\n"
      "reserved for root 97.7 MiB, which the table counts as used\n"
      "1.12 MiB on disk in this directory's tree";
  // Of 1,000,000 units of 2 KiB, 250,000 are available, so the table shows 750,000 used, 1.43 GiB.
  // The df line leaves out the 50,000 reserved ones: 700,000 used is 1.34 GiB, and 700,000 /
  // (700,000 + 250,000) gives the 74 %.
  EXPECT_EQ(Rest(adrv[3].hwndDrive, 2, 2), sDrive);
  SWP swp;
  WinQueryWindowPos(adrv[3].hwndDrive, &swp);
  EXPECT_EQ(Rest(hwndClient, swp.x + swp.cx + 200, swp.y + 2), sDrive);
  // Two pels above the button's top edge is outside the drive's row, so no box appears.
  EXPECT_EQ(Rest(hwndClient, swp.x + swp.cx + 200, swp.y + swp.cy + 2), "(no box)");
}

// A name may hold a newline, and the fly-over breaks its lines at newlines.
TEST_F(PieClickTest, ANewlineInANameKeepsToItsLine) {
  // Each path is expected with "?" for the newline. Left as it was, the newline would end the
  // first line at "/da" and the comparisons below would fail.
  session->kernel().Drive(3).root = "/da\nta";
  ASSERT_NE(OpenPie(), NULLHANDLE);
  auto firstLine = [](const std::string& s) { return s.substr(0, s.find('\n')); };
  EXPECT_EQ(firstLine(Rest(adrv[3].ahwndLegend[3], 3, 3)), "/da?ta");
  EXPECT_EQ(firstLine(Rest(adrv[3].ahwndLegend[1], 3, 3)), "/da?ta/big");
  EXPECT_EQ(firstLine(Rest(adrv[3].hwndDrive, 2, 2)), "C:  /da?ta (directory)");
}

// A drive that did not answer in time says so where its figures would be.
TEST_F(PieClickTest, TheFlyOverOfADriveNotRespondingSaysSo) {
  LoadedKernel::Volume& v = session->kernel().AddDrive(4);
  v.root = "/share";
  v.device = "hangfs@server:/share";
  v.fsType = "fuse.sshfs";
  v.rcAlloc = v.rcLabel = ERROR_NOT_RESPONDING;
  WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_RESCAN), 0);
  session->RunUntilIdle();
  ASSERT_TRUE(adrv[4].fPresent);
  EXPECT_EQ(Rest(adrv[4].hwndDrive, 2, 2),
            "D:  /share (mount point)\nhangfs@server:/share, fuse.sshfs\nnot responding");
}

// mid's file is sparse: 300 KiB allocated, 2 MiB long. The option orders, draws and tells every
// open pie by length instead, and back; the drive's own figures stay as they are.
TEST_F(PieClickTest, ApparentSizesSwitchEveryOpenPieAndBack) {
  LoadedKernel::Node& mid = *session->kernel().Child(session->kernel().Root(3), 2);
  ASSERT_EQ(mid.name(), "mid");
  LoadedKernel& k = session->kernel();
  k.SetLength(*k.First(*k.First(mid)), 2 * 1024 * 1024);
  ASSERT_NE(OpenPie(), NULLHANDLE);
  HWND hwndMainClient = WinWindowFromID(hwndMain, FID_CLIENT);
  HWND hwndMenu = WinWindowFromID(hwndMain, FID_MENU);
  auto checked = [&] {
    return (SHORT1FROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(IDM_APPARENT, TRUE),
                                    MPFROMSHORT(MIA_CHECKED))) &
            MIA_CHECKED) != 0;
  };
  auto toggle = [&] {
    WinSendMsg(hwndMainClient, WM_COMMAND, MPFROMSHORT(IDM_APPARENT),
               MPFROM2SHORT(CMDSRC_MENU, FALSE));
    session->RunUntilIdle();
  };
  const std::vector<std::string> byDisk{"*files*", "big", "mid", "CD .."};
  const std::vector<std::string> byLength{"*files*", "mid", "big", "CD .."};
  const std::string sMidOnDisk =
      "/data/mid\n300 KiB on disk, 26.1 % of this directory\n2.00 MiB apparent\n"
      "1 directory inside";
  EXPECT_FALSE(checked());
  EXPECT_EQ(Legend(), byDisk);
  EXPECT_EQ(Rest(adrv[3].ahwndLegend[2], 3, 3), sMidOnDisk);

  toggle();
  EXPECT_TRUE(checked());
  EXPECT_EQ(Legend(), byLength);
  EXPECT_EQ(Rest(adrv[3].ahwndLegend[1], 3, 3),
            "/data/mid\n2.00 MiB apparent, 70.7 % of this directory\n300 KiB on disk\n"
            "1 directory inside");
  EXPECT_EQ(Rest(adrv[3].ahwndLegend[2], 3, 3),
            "/data/big\n600 KiB apparent, 20.7 % of this directory\n1 directory inside");
  EXPECT_EQ(Rest(adrv[3].ahwndLegend[3], 3, 3),
            "/data\n2.83 MiB apparent in all\n1.12 MiB on disk");
  // The slices follow: mid's is the first after the files', big's after it.
  POINTL p = At(100);
  session->Click(hwndPie, p.x, p.y);
  session->RunUntilIdle();
  EXPECT_EQ(Title(), "C:\\mid\\");
  session->Click(adrv[3].ahwndLegend[adrv[3].cLegend - 1], 3, 3);
  session->RunUntilIdle();
  ASSERT_EQ(Title(), "C:\\");
  p = At(345);
  EXPECT_EQ(Rest(hwndPie, p.x, p.y),
            "30 smaller directories\n240 KiB apparent, 8.3 % of this directory");
  EXPECT_NE(Rest(adrv[3].hwndDrive, 2, 2).find("\n1.12 MiB on disk in this directory's tree"),
            std::string::npos);

  toggle();
  EXPECT_FALSE(checked());
  EXPECT_EQ(Legend(), byDisk);
  EXPECT_EQ(Rest(adrv[3].ahwndLegend[2], 3, 3), sMidOnDisk);
}

TEST_F(PieClickTest, AColouredSliceActsAsItsButtonAndTheWhiteOneListsTheFiles) {
  ASSERT_NE(OpenPie(), NULLHANDLE);
  POINTL p = At(1.5);
  session->Click(hwndPie, p.x, p.y);
  session->RunUntilIdle();
  EXPECT_EQ(Title(), "C:\\");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Files in C:\\");
  EXPECT_EQ(boxes[0].rows, (std::vector<std::string>{"f\t10.0 KiB on disk\t\t\t"}));
  boxes.clear();
  p = At(100);
  session->Click(hwndPie, p.x, p.y);
  session->RunUntilIdle();
  EXPECT_EQ(Title(), "C:\\big\\");
  EXPECT_EQ(Legend(), (std::vector<std::string>{"*files*", "inner", "CD .."}));
  // inner holds only files: refused as its button would be.
  p = At(180);
  session->Click(hwndPie, p.x, p.y);
  session->RunUntilIdle();
  EXPECT_EQ(Title(), "C:\\big\\");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].Says("   No subdirectories to show!"));
}

TEST_F(PieClickTest, TheBlackSlicesMenuListsItsDirectoriesAndDescendsDeep) {
  ASSERT_NE(OpenPie(), NULLHANDLE);
  POINTL p = At(320);
  // Press and release are sent apart, with the queue drained between them, to show that the press
  // alone opens the menu and that its own release leaves it open.
  session->Press(hwndPie, p.x, p.y);
  session->RunUntilIdle();
  HWND menu = OpenMenu();
  ASSERT_NE(menu, NULLHANDLE);
  session->Release(hwndPie, p.x, p.y);
  session->RunUntilIdle();
  ASSERT_TRUE(WinIsWindow(0, menu)) << "the opening press's release chooses nothing";
  SWP swp;
  WinQueryWindowPos(menu, &swp);
  LONG cyItem = WinQuerySysValue(HWND_DESKTOP, SV_CYMENUITEM);
  // Two pels of border plus as many whole items as fit in the remaining 478 of the 480-pel screen.
  // With items 20 pels high, 23 fit and the menu is 462 high.
  EXPECT_EQ(swp.cy, 2 + ((480 - 2) / cyItem) * cyItem) << "one screen of items";

  // s00, the first (the largest of equals, in listing order).
  int y = swp.cy - 1 - (int)cyItem / 2;
  // No new press is needed: releasing the button over an item chooses it. The first item is at the
  // top, so its middle is half an item below the border, counted down from swp.cy.
  Move(menu, 10, y);
  session->Release(menu, 10, y);
  session->RunUntilIdle();
  EXPECT_FALSE(WinIsWindow(0, menu));
  EXPECT_EQ(Title(), "C:\\s00\\");
  EXPECT_EQ(Legend(), (std::vector<std::string>{"*files*", "x", "CD .."}));
  // x counts y and z, so the number of directories inside covers all levels below and not just its
  // children.
  EXPECT_EQ(Rest(adrv[3].ahwndLegend[1], 3, 3),
            "/data/s00/x\n8.00 KiB on disk, 100.0 % of this directory\n2 directories inside");
  session->Click(adrv[3].ahwndLegend[1], 3, 3);
  session->RunUntilIdle();
  EXPECT_EQ(Title(), "C:\\s00\\x\\");
  EXPECT_EQ(Rest(adrv[3].ahwndLegend[1], 3, 3),
            "/data/s00/x/y\n8.00 KiB on disk, 100.0 % of this directory\n1 directory inside");
  // Two steps up, from x to s00 and from s00 to the root, where the legend must be the one the
  // test began with.
  for (int i = 0; i < 2; i++) {
    session->Click(adrv[3].ahwndLegend[adrv[3].cLegend - 1], 3, 3);
    session->RunUntilIdle();
  }
  EXPECT_EQ(Title(), "C:\\");
  EXPECT_EQ(Legend(), (std::vector<std::string>{"*files*", "big", "mid", "CD .."}));
}

TEST_F(PieClickTest, MoreDirectoriesThanTheScreenHoldsEndInMoreWhichListsThemAll) {
  for (int i = 30; i < 60; i++) {
    char sz[8];
    snprintf(sz, sizeof sz, "s%02d", i);
    // Added before the pie is opened. These directories count 0 units, so the black slice grows to
    // 60 directories while its angles stay the same and 330 degrees still hits it.
    session->kernel().AddFile(session->kernel().AddDir(session->kernel().Root(3), sz), "f", 1024);
  }
  ASSERT_NE(OpenPie(), NULLHANDLE);
  POINTL p = At(330);
  session->Press(hwndPie, p.x, p.y);
  session->Release(hwndPie, p.x, p.y);
  session->RunUntilIdle();
  HWND menu = OpenMenu();
  ASSERT_NE(menu, NULLHANDLE);
  LONG cyItem = WinQuerySysValue(HWND_DESKTOP, SV_CYMENUITEM);
  // Whole items only, the division dropping the remainder; the last of these places is taken by
  // "More...".
  LONG cItems = (480 - 2) / cyItem;
  SWP swp;
  WinQueryWindowPos(menu, &swp);
  EXPECT_EQ(swp.cy, 2 + cItems * cyItem);
  // The menu fills nearly the whole height, so it cannot simply hang from the pointer: it has to
  // be moved to lie within the screen.
  EXPECT_LE(swp.y + swp.cy, 480);
  EXPECT_GE(swp.y, 0);
  // The middle of the last item: cItems - 1 whole items below the first one's middle.
  int y = swp.cy - 1 - (int)(cItems - 1) * cyItem - (int)cyItem / 2;  // "More..."
  Move(menu, 10, y);
  session->Release(menu, 10, y);
  session->RunUntilIdle();
  EXPECT_EQ(Title(), "C:\\") << "the list was closed with nothing chosen";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Smaller directories of C:\\");
  ASSERT_EQ(boxes[0].rows.size(), 60u) << "every directory of the black slice";
  // 8 KiB of 1,150 KiB; a file of 1 KiB is no whole unit of 2 KiB, so s30 to s59 count 0.
  EXPECT_EQ(boxes[0].rows.front(), "s00\t8.00 KiB on disk\t0.7 %");
  // Directories of equal size keep their listing order, so s59 ends the list, and one of 0 bytes
  // still gets its row.
  EXPECT_EQ(boxes[0].rows.back(), "s59\t0 bytes on disk\t0.0 %");
}

}  // namespace
