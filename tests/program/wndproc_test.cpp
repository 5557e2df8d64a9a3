// The main window's procedure: its options and check marks, drive letters and buttons, and the pie
// windows they open.
#include <cstdio>
#include <optional>

#include "main_window_fixture.h"
#include "os2/pmwin/controls.h"
#include "tests/support/recorder.h"

namespace drives_test {
namespace {

// Both parameters are held as plain 32-bit values, so a test can state the exact bits a message
// must carry.
struct Sent {
  USHORT msg;
  ULONG mp1, mp2;
  bool operator==(const Sent&) const = default;
};
// The test library uses this to print a mismatch in hexadecimal, where the two halves of a
// parameter can be read apart.
std::ostream& operator<<(std::ostream& os, const Sent& m) {
  char sz[64];
  snprintf(sz, sizeof(sz), "{0x%04X, 0x%08X, 0x%08X}", m.msg, m.mp1, m.mp2);
  return os << sz;
}

class WndProcTest : public MainWindow {
 protected:
  // Stands in for the menu bar, to see the exact parameters sent to it.
  void RecordMenu() {
    // The recorder registers the window class, so it has to exist before the window below is
    // created. Call this after Open, which sets hwndFrame and hwndMenu.
    menu.emplace("MenuRecorder", 0, 0);
    hwndMenuReal = hwndMenu;
    hwndMenu = WinCreateWindow(hwndFrame, "MenuRecorder", "", 0, 0, 0, 1, 1, hwndFrame, HWND_BOTTOM,
                               1, NULL, NULL);
  }
  // What the stand-in was sent to set item attributes, in order.
  std::vector<Sent> SentToMenu() {
    // Without a call to RecordMenu there is no recorder and the list is empty, so an empty result
    // only means something after that call.
    std::vector<Sent> v;
    if (menu)
      for (const os2::test::Message& m : menu->Of(hwndMenu, MM_SETITEMATTR))
        v.push_back({m.msg, (ULONG)m.mp1, (ULONG)m.mp2});
    return v;
  }
  bool Checked(USHORT id) {
    HWND hwnd = hwndMenuReal != NULLHANDLE ? hwndMenuReal : hwndMenu;
    return (SHORT1FROMMR(WinSendMsg(hwnd, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                    MPFROMSHORT(MIA_CHECKED))) &
            MIA_CHECKED) != 0;
  }
  // Whether the next pass of the loop repaints the client.
  bool Repaints() {
    // This runs the message loop until it is idle, so everything else waiting in the queue is
    // carried out too. Take posted messages out before calling it if they are to be checked.
    StartJournal();
    s.RunUntilIdle();
    return !Journal().empty();
  }
  // The WM_CHAR messages waiting in the queue, taken out of it.
  std::vector<QMSG> PostedChars() {
    // Removing the messages keeps them from pressing a button later and gives the next case of a
    // loop an empty queue.
    std::vector<QMSG> v;
    QMSG qmsg;
    while (WinPeekMsg(hab, &qmsg, NULLHANDLE, WM_CHAR, WM_CHAR, PM_REMOVE)) v.push_back(qmsg);
    return v;
  }
  std::vector<HWND> PostedCloses() {
    std::vector<HWND> v;
    QMSG qmsg;
    // The first peek leaves the message in the queue and the second takes the same one out.
    // Without the second the loop would find it again and never end.
    while (WinPeekMsg(hab, &qmsg, NULLHANDLE, WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) {
      EXPECT_EQ(qmsg.mp1, 0u);
      EXPECT_EQ(qmsg.mp2, 0u);
      v.push_back(qmsg.hwnd);
      WinPeekMsg(hab, &qmsg, NULLHANDLE, WM_CLOSE, WM_CLOSE, PM_REMOVE);
    }
    return v;
  }
  // A drive with a small tree, so that its pie window opens.
  void AddDriveWithTree(USHORT d) {
    // With 4 sectors of 512 bytes a unit is 2048 bytes, so the two files below take 2 and 4 units,
    // one at the root and one a level down.
    AddDrive(d, 4, 10000, 2510);
    auto& root = s.kernel().Root(d);
    s.kernel().AddFile(root, "FILE.TXT", 4096);
    s.kernel().AddFile(s.kernel().AddDir(root, "DIR"), "INNER.DAT", 8192);
  }

  // Stays null until RecordMenu is called, which is how Checked knows which handle to ask.
  HWND hwndMenuReal = NULLHANDLE;
  // Built only on demand, because constructing a recorder already registers its class and makes it
  // the current one.
  std::optional<os2::test::Recorder> menu;
};

TEST_F(WndProcTest, CreationSetsTheClientAndTheCell) {
  AddExampleDrives();
  Open();
  EXPECT_EQ(WinQueryWindow(hwndClient, QW_PARENT, FALSE), hwndFrame);
  EXPECT_EQ(hwndMenu, WinWindowFromID(hwndFrame, FID_MENU));
  EXPECT_NE(hwndMenu, NULLHANDLE);
  EXPECT_EQ(cxChar, 8);
  EXPECT_EQ(cyChar, 16);
  EXPECT_EQ(cxClient, 640);
  EXPECT_EQ(Text(hwndFrame), "Orbisect");
  // A result of 1 asks the system to fill the client with the background colour before it is
  // painted.
  EXPECT_EQ(WinSendMsg(hwndClient, WM_ERASEBACKGROUND, 0, 0), 1u);
}

TEST_F(WndProcTest, OptionTogglesSendTheirCheckMarksAndRelayTheHeaders) {
  AddExampleDrives();
  Open();
  RecordMenu();
  struct Case {
    USHORT id;
    USHORT* pf;
  } cases[] = {{IDM_VOLUME, &fShowVolume}, {IDM_BLOCK, &fShowBlock}, {IDM_KB, &fShowKb}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Dropping what the previous option sent leaves exactly two messages per case: one for
    // switching off, one for switching on.
    menu->Clear();
    EXPECT_EQ(Command(c.id), 0u);
    EXPECT_EQ(*c.pf, 0);
    // The header's id is found from the command's offset, so the three header ids must follow each
    // other in the same order as the three menu ids.
    EXPECT_EQ(WinWindowFromID(hwndClient, c.id - IDM_VOLUME + ID_HDR_VOLUME), NULLHANDLE);
    EXPECT_TRUE(Repaints());
    EXPECT_EQ(Command(c.id), 0u);
    EXPECT_EQ(*c.pf, 1);
    EXPECT_NE(WinWindowFromID(hwndClient, c.id - IDM_VOLUME + ID_HDR_VOLUME), NULLHANDLE);
    EXPECT_TRUE(Repaints());
    // The first parameter holds the item id in its low half and 1, for searching submenus, in its
    // high half. The second holds the mask 0x2000, the check mark, in its low half and the new
    // value in its high half: 0 clears it, 0x2000 sets it.
    EXPECT_EQ(SentToMenu(), (std::vector<Sent>{{MM_SETITEMATTR, 0x00010000u | c.id, 0x00002000u},
                                               {MM_SETITEMATTR, 0x00010000u | c.id, 0x20002000u}}));
  }
}

TEST_F(WndProcTest, OptionTogglesMoveTheMenuCheckMarks) {
  AddExampleDrives();
  Open();
  for (USHORT id : {IDM_VOLUME, IDM_BLOCK, IDM_KB, IDM_PROPORTIONAL}) EXPECT_TRUE(Checked(id));
  EXPECT_FALSE(Checked(IDM_FULLSCALE));
  Command(IDM_BLOCK);
  EXPECT_FALSE(Checked(IDM_BLOCK));
  EXPECT_TRUE(Checked(IDM_VOLUME));
  // The two scale commands act as a pair: choosing one moves the mark away from the other, while
  // the column options are independent of each other.
  Command(IDM_FULLSCALE);
  EXPECT_FALSE(Checked(IDM_PROPORTIONAL));
  EXPECT_TRUE(Checked(IDM_FULLSCALE));
  Command(IDM_PROPORTIONAL);
  EXPECT_TRUE(Checked(IDM_PROPORTIONAL));
  EXPECT_FALSE(Checked(IDM_FULLSCALE));
  Command(IDM_BLOCK);
  EXPECT_TRUE(Checked(IDM_BLOCK));
}

TEST_F(WndProcTest, ProportionalAndFullScaleOnlyActOnAChange) {
  AddExampleDrives();
  Open();
  RecordMenu();
  // Kept to show at the end that changing the scale only repaints: a new layout would have made
  // new header windows with other handles.
  HWND hwndKb = hwndHdrKb;

  // Proportional is already in force after Open, so choosing it again must send nothing and
  // repaint nothing.
  EXPECT_EQ(Command(IDM_PROPORTIONAL), 0u);
  EXPECT_TRUE(SentToMenu().empty());
  EXPECT_FALSE(Repaints());

  EXPECT_EQ(Command(IDM_FULLSCALE), 0u);
  EXPECT_EQ(fProportional, 0);
  // The newly chosen item is checked first, then the old one is cleared: 0xCF is full scale and
  // 0xCE is proportional.
  EXPECT_EQ(SentToMenu(), (std::vector<Sent>{{MM_SETITEMATTR, 0x000100CFu, 0x20002000u},
                                             {MM_SETITEMATTR, 0x000100CEu, 0x00002000u}}));
  EXPECT_TRUE(Repaints());

  menu->Clear();
  EXPECT_EQ(Command(IDM_FULLSCALE), 0u);
  EXPECT_TRUE(SentToMenu().empty());
  EXPECT_FALSE(Repaints());

  EXPECT_EQ(Command(IDM_PROPORTIONAL), 0u);
  EXPECT_EQ(fProportional, 1);
  EXPECT_EQ(SentToMenu(), (std::vector<Sent>{{MM_SETITEMATTR, 0x000100CEu, 0x20002000u},
                                             {MM_SETITEMATTR, 0x000100CFu, 0x00002000u}}));
  EXPECT_TRUE(Repaints());
  // The layout is not redone.
  EXPECT_EQ(hwndHdrKb, hwndKb);
}

TEST_F(WndProcTest, OtherCommandIdsDoNothing) {
  AddExampleDrives();
  Open();
  RecordMenu();
  size_t cWindows = s.host().Windows().size();
  // The list includes the neighbours of valid ids: 1 and 2 just below the first drive button, 27
  // just above the last, and values with the top bit set.
  for (USHORT id : {0, 1, 2, 27, 100, 101, 102, 103, 204, 208, 211, 301, 302, 0xFFFF, 0x8003}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Command(id), 0u);
    EXPECT_FALSE(Repaints());
  }
  EXPECT_TRUE(SentToMenu().empty());
  EXPECT_EQ(s.host().Windows().size(), cWindows);
  // All four flags start at 1, so a sum of 4 shows that none was switched off.
  EXPECT_EQ(fShowVolume + fShowBlock + fShowKb + fProportional, 4);
}

TEST_F(WndProcTest, DriveLettersPressTheDriveButton) {
  AddExampleDrives();
  AddDrive(26, 4, 1000, 10);
  Open();
  const HWND hwndC = adrv[3].hwndDrive, hwndD = adrv[4].hwndDrive, hwndZ = adrv[26].hwndDrive;
  // Both are key messages for the space bar, scan code 0x39 with a repeat count of 1. The low half
  // holds the flags: 0x0007 is character, virtual key and scan code; 0x0146 is virtual key, scan
  // code, key up and lone key.
  const ULONG kDown = 0x39010007u, kUp = 0x39010146u;
  struct Case {
    ULONG mp1;  // key flags of the typed key
    ULONG mp2;  // its character
    HWND hwnd;  // the button that gets the focus and the space bar
    ULONG mp1Posted, mp2Posted;
  } cases[] = {
      {KC_CHAR, 'c', hwndC, kDown, 0x00100020u},
      {KC_CHAR | KC_SHIFT, 'C', hwndC, kDown, 0x00100020u},
      {KC_CHAR | KC_KEYUP, 'c', hwndC, kUp, 0x00103920u},
      {KC_CHAR | KC_SCANCODE | KC_KEYUP | 0x2E000000u, 'C', hwndC, kUp, 0x00103920u},
      {KC_CHAR, 'd', hwndD, kDown, 0x00100020u},
      {KC_CHAR, 'D', hwndD, kDown, 0x00100020u},
      {KC_CHAR, 'z', hwndZ, kDown, 0x00100020u},
      {KC_KEYUP, 'Z', hwndZ, kUp, 0x00103920u},
      // Only the low byte of the character counts.
      {KC_CHAR, 0x2E63u, hwndC, kDown, 0x00100020u},
      {KC_CHAR, 0x00200044u, hwndD, kDown, 0x00100020u},
      // Flags above the low byte do not make a key up.
      {KC_CHAR | KC_LONEKEY, 'c', hwndC, kDown, 0x00100020u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mp1) + " " + std::to_string(c.mp2));
    // The focus goes back to the client before each key, so that the check below sees the move
    // made by this letter and not one left from the case before.
    WinSetFocus(HWND_DESKTOP, hwndClient);
    EXPECT_EQ(WinSendMsg(hwndClient, WM_CHAR, c.mp1, c.mp2), 0u);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), c.hwnd);
    // The focus moves at once, but the space bar is only posted. It is taken from the queue here,
    // before the loop could deliver it and open a pie window.
    std::vector<QMSG> posted = PostedChars();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].hwnd, c.hwnd);
    EXPECT_EQ(posted[0].mp1, c.mp1Posted);
    EXPECT_EQ(posted[0].mp2, c.mp2Posted);
  }
}

TEST_F(WndProcTest, KeysThatAreNoDriveLetterDoNothing) {
  AddExampleDrives();
  Open();
  for (ULONG ch = 0; ch < 0x100; ch++) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) continue;
    // The third combination is a virtual key without a character, so the character code in the
    // message has to be ignored whatever it is.
    for (ULONG fl : {KC_CHAR, KC_CHAR | KC_KEYUP, KC_VIRTUALKEY | KC_SCANCODE}) {
      SCOPED_TRACE(std::to_string(ch) + " " + std::to_string(fl));
      WinSetFocus(HWND_DESKTOP, hwndClient);
      EXPECT_EQ(WinSendMsg(hwndClient, WM_CHAR, fl, ch), 0u);
      EXPECT_TRUE(PostedChars().empty());
      EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), hwndClient);
    }
  }
}

TEST_F(WndProcTest, LettersWithoutAButtonReachNoWindow) {
  AddExampleDrives();
  Open();
  // A and B never have a button; E:, Q: and Y: are not present.
  for (ULONG ch : {'a', 'A', 'b', 'B', 'e', 'Q', 'y'}) {
    for (ULONG fl : {KC_CHAR, KC_CHAR | KC_KEYUP}) {
      SCOPED_TRACE(std::to_string(ch) + " " + std::to_string(fl));
      WinSetFocus(HWND_DESKTOP, hwndClient);
      EXPECT_EQ(WinSendMsg(hwndClient, WM_CHAR, fl, ch), 0u);
      // The post is made with the null handle the lookup gave: it names no window.
      for (const QMSG& qmsg : PostedChars()) EXPECT_EQ(qmsg.hwnd, NULLHANDLE);
      // Setting the focus to the null handle may leave no window with it, so both outcomes are
      // accepted. What matters is that no button gets it.
      HWND hwndFocus = WinQueryFocus(HWND_DESKTOP, FALSE);
      EXPECT_TRUE(hwndFocus == hwndClient || hwndFocus == NULLHANDLE);
    }
  }
  s.RunUntilIdle();
  // Buttons and headers are not windows of the host, only frames are, so a count of 1 means that
  // no pie window was opened.
  EXPECT_EQ(s.host().Windows().size(), 1u);
}

TEST_F(WndProcTest, TypedLetterOpensTheDrivesPieWindow) {
  AddDriveWithTree(3);
  AddDriveWithTree(4);
  Open();
  WinSetFocus(HWND_DESKTOP, hwndClient);
  s.TypeChar('d');
  // One letter takes several steps through the queue: the client gives button 4 the focus and
  // posts the space bar to it, and the button's press comes back to the client as a command with
  // id 4.
  s.RunUntilIdle();
  ASSERT_NE(adrv[4].hwndPieFrame, NULLHANDLE);
  EXPECT_EQ(adrv[3].hwndPieFrame, NULLHANDLE);
  EXPECT_EQ(Text(adrv[4].hwndPieFrame), "D:\\");
  EXPECT_EQ(WinQueryWindow(adrv[4].hwndPieClient, QW_PARENT, FALSE), adrv[4].hwndPieFrame);
}

TEST_F(WndProcTest, DriveButtonOpensOnePieWindowAtTheRoot) {
  AddDriveWithTree(3);
  Open();
  // Leaves a path deep in the tree, as browsing would. Opening the window must put it back to the
  // root, which the title then shows.
  strcpy(adrv[3].szPath, "C:\\DIR\\DEEPER");
  EXPECT_EQ(Command(3), 0u);
  HWND hwndPie = adrv[3].hwndPieFrame;
  ASSERT_TRUE(WinIsWindow(hab, hwndPie));
  EXPECT_STREQ(adrv[3].szPath, "C:\\");
  EXPECT_EQ(Text(hwndPie), "C:\\");
  EXPECT_EQ(WinQueryWindow(hwndPie, QW_PARENT, FALSE), HWND_DESKTOP);
  s.RunUntilIdle();
  size_t cWindows = s.host().Windows().size();
  // The count of FindFirst calls stands for scanning: it must stay the same while the window is
  // open and grow once it is opened anew.
  unsigned cFinds = s.kernel().Calls(Op::FindFirst);

  // Pressed again while open: only the focus moves there, no second window, no scan.
  WinSetFocus(HWND_DESKTOP, hwndClient);
  EXPECT_EQ(Command(3), 0u);
  EXPECT_EQ(adrv[3].hwndPieFrame, hwndPie);
  EXPECT_EQ(s.host().Windows().size(), cWindows);
  EXPECT_EQ(s.kernel().Calls(Op::FindFirst), cFinds);
  HWND hwndFocus = WinQueryFocus(HWND_DESKTOP, FALSE);
  // The focus may rest on the pie's frame, on a child of the frame or one level deeper, so up to
  // two parents are climbed to find the frame.
  EXPECT_TRUE(hwndFocus == hwndPie || WinQueryWindow(hwndFocus, QW_PARENT, FALSE) == hwndPie ||
              WinQueryWindow(WinQueryWindow(hwndFocus, QW_PARENT, FALSE), QW_PARENT, FALSE) ==
                  hwndPie);

  // Closed and pressed again: a new window with a fresh scan.
  WinPostMsg(hwndPie, WM_CLOSE, 0, 0);
  // The posted close is only carried out when the loop runs. That clears hwndPieFrame, and only
  // then does the button create a new window.
  s.RunUntilIdle();
  EXPECT_EQ(adrv[3].hwndPieFrame, NULLHANDLE);
  Command(3);
  EXPECT_TRUE(WinIsWindow(hab, adrv[3].hwndPieFrame));
  EXPECT_GT(s.kernel().Calls(Op::FindFirst), cFinds);
}

TEST_F(WndProcTest, PieWindowFailingItsCreationLeavesNoHandle) {
  AddDriveWithTree(3);
  Open();
  // Only the first search fails; later ones succeed, which the last press in this test relies on.
  s.kernel().FailCall(Op::FindFirst, 1, ERROR_NOT_READY);
  bool fBoxSeen = false;
  s.OnModal([&](HWND hwndBox) {
    fBoxSeen = true;
    // The error box runs its own message loop inside the command, so Command would not return if
    // nothing dismissed it.
    WinDismissDlg(hwndBox, MBID_OK);
  });
  EXPECT_EQ(Command(3), 0u);
  EXPECT_TRUE(fBoxSeen);
  EXPECT_EQ(adrv[3].hwndPieFrame, NULLHANDLE);
  s.RunUntilIdle();
  EXPECT_EQ(adrv[3].hwndPieFrame, NULLHANDLE);

  // The button works again once the drive reads.
  Command(3);
  EXPECT_TRUE(WinIsWindow(hab, adrv[3].hwndPieFrame));
}

TEST_F(WndProcTest, RescanClosesOpenPieWindowsAndFocusesC) {
  AddDriveWithTree(3);
  AddDriveWithTree(5);
  AddDriveWithTree(7);
  Open();
  // Drive 3 is left without a pie window, so the rescan meets drives both with and without one.
  Command(5);
  Command(7);
  HWND hwndPie5 = adrv[5].hwndPieFrame, hwndPie7 = adrv[7].hwndPieFrame;
  ASSERT_TRUE(WinIsWindow(hab, hwndPie5));
  ASSERT_TRUE(WinIsWindow(hab, hwndPie7));
  s.RunUntilIdle();

  EXPECT_EQ(Command(IDM_RESCAN), 0u);
  // Queued, not yet carried out.
  EXPECT_TRUE(WinIsWindow(hab, hwndPie5));
  EXPECT_TRUE(WinIsWindow(hab, hwndPie7));
  // The focus is compared with the button found by its id and with the one in the drive's record,
  // so the record must hold the button made by the rescan.
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), WinWindowFromID(hwndClient, 3));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), adrv[3].hwndDrive);
  s.RunUntilIdle();
  EXPECT_FALSE(WinIsWindow(hab, hwndPie5));
  EXPECT_FALSE(WinIsWindow(hab, hwndPie7));
  EXPECT_EQ(adrv[5].hwndPieFrame, NULLHANDLE);
  EXPECT_EQ(adrv[7].hwndPieFrame, NULLHANDLE);
  EXPECT_EQ(adrv[5].pnodeRoot, nullptr);
  EXPECT_EQ(s.host().Windows().size(), 1u);
  // Closing a pie window frees its tree but must not end the program, unlike closing the main
  // window.
  EXPECT_FALSE(s.quitSeen());
}

TEST_F(WndProcTest, RescanPostsOneCloseToEveryOpenPieFrame) {
  AddDriveWithTree(3);
  AddDriveWithTree(4);
  AddDriveWithTree(6);
  Open();
  Command(4);
  Command(6);
  s.RunUntilIdle();
  Command(IDM_RESCAN);
  // The closes are read before the loop runs, so both records still hold their frames. One message
  // is expected for each, in ascending drive order, and none for drive 3.
  EXPECT_EQ(PostedCloses(), (std::vector<HWND>{adrv[4].hwndPieFrame, adrv[6].hwndPieFrame}));
}

TEST_F(WndProcTest, RescanWithoutCLeavesTheFocusAlone) {
  AddDriveWithTree(4);
  Open();
  HWND hwndD = adrv[4].hwndDrive;
  WinSetFocus(HWND_DESKTOP, hwndD);
  Command(IDM_RESCAN);
  EXPECT_EQ(WinWindowFromID(hwndClient, 3), NULLHANDLE);
  // The rescan makes the buttons anew, so the one that had the focus is gone, and with no C: there
  // is no button to hand it to.
  EXPECT_FALSE(WinIsWindow(hab, hwndD));
  EXPECT_TRUE(Repaints());
}

TEST_F(WndProcTest, AboutOpensTheModalBox) {
  Open();
  HWND hwndBox = NULLHANDLE;
  bool fOwnerDisabled = false;
  std::string okText;
  s.OnModal([&](HWND hwnd) {
    hwndBox = hwnd;
    fOwnerDisabled = !WinIsWindowEnabled(hwndFrame);
    okText = Text(WinWindowFromID(hwnd, DID_OK));
    // Ends the dialog as a click on OK would. The handler has to be installed before the command,
    // which returns only when the box is closed.
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
  });
  EXPECT_EQ(Command(IDM_ABOUT), 0u);
  ASSERT_NE(hwndBox, NULLHANDLE);
  EXPECT_TRUE(fOwnerDisabled);
  EXPECT_EQ(okText, "OK");
  EXPECT_FALSE(WinIsWindow(hab, hwndBox));
  EXPECT_TRUE(WinIsWindowEnabled(hwndFrame));
}

TEST_F(WndProcTest, OtherMessagesGoToTheDefaultProcessing) {
  Open();
  // The client does not handle the close itself. The default processing answers it by posting the
  // quit message, which the loop then sees.
  WinSendMsg(hwndClient, WM_CLOSE, 0, 0);
  s.RunUntilIdle();
  EXPECT_TRUE(s.quitSeen());
}

}  // namespace
}  // namespace drives_test
