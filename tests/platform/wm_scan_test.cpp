// A scan seen from the window side: the busy pointer, the progress window from half a second
// in, its Cancel, the main window's close request, and what is left once the scan is over.
// Time is the test's own: every listing the scan begins takes one millisecond of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "os2/api/os2.h"
#include "os2/platform.h"
#include "os2/pmwin/scan_watch.h"
#include "os2/pmwin/wm.h"
#include "tests/support/session.h"

using os2::host::Key;

namespace {

using os2::win::ScanWatcher;

class WmScan;
WmScan* g_test = nullptr;

MRESULT EXPENTRY MainProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY PieProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

class WmScan : public ::testing::Test {
 protected:
  void SetUp() override {
    g_test = this;
    hab_ = WinInitialize(0);  // installs the watcher as the kernels' hook
    s_.kernel().AddDrive(4);
    auto& a = s_.kernel().AddDir(s_.kernel().Root(4), "A");
    s_.kernel().AddDir(a, "B");
    os2::Platform::Get().wm().watcher().SetClock([this] { return now_; });
    WinRegisterClass(hab_, "ScanMain", MainProc, 0, 0);
    WinRegisterClass(hab_, "ScanPie", PieProc, 0, 0);
    ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
    main_ = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "ScanMain", "Main", 0, NULLHANDLE, 0,
                               &mainClient_);
    WinSetWindowPos(main_, HWND_TOP, 100, 120, 400, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    WinSetFocus(HWND_DESKTOP, mainClient_);
    s_.RunUntilIdle();
    s_.host().TakeJournal();
  }
  void TearDown() override { g_test = nullptr; }

  // Presses the main window's "drive" and lets the loop dispatch it: the pie's creation scans.
  void StartScan() {
    WinPostMsg(mainClient_, WM_COMMAND, MPFROMSHORT(4), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
    s_.RunUntilIdle();
  }

  // The pie's scan: listings of D:\A\B one after the other until the hook says stop or the
  // rounds run out; `during` runs after every listing, as the user would act meanwhile.
  void Scan() {
    DosSelectDisk(4);
    DosChDir("\\", 0);
    DosChDir("A", 0);
    DosChDir("B", 0);
    for (int i = 0; i < rounds_; ++i) {
      HDIR h = HDIR_CREATE;
      USHORT c = 1;
      FILEFINDBUF f;
      USHORT rc = DosFindFirst("*.*", &h, FILE_DIRECTORY, &f, sizeof f, &c, 0);
      if (rc == ERROR_INTERRUPT) {
        stoppedAt_ = now_;
        closesBeforeStop_ = std::count(mainMessages_.begin(), mainMessages_.end(), WM_CLOSE);
        return;
      }
      DosFindClose(h);
      ++now_;
      const HWND progress = Progress();
      if (progress && !firstSeen_) firstSeen_ = now_;
      if (!progress && firstSeen_ == 0) lastUnseen_ = now_;
      if (during_) during_(i);
    }
  }

  HWND Progress() { return os2::Platform::Get().wm().watcher().progressWindow(); }
  std::string Text(HWND h) {
    char buf[256] = "";
    WinQueryWindowText(h, sizeof buf, buf);
    return buf;
  }
  bool HasTitleChange(const std::vector<std::string>& journal) {
    return std::any_of(journal.begin(), journal.end(),
                       [](const std::string& l) { return l.rfind("SetTitle", 0) == 0; });
  }

  os2::test::Session s_;
  HAB hab_ = 0;
  HWND main_ = 0, mainClient_ = 0, pie_ = 0;
  uint64_t now_ = 1000;
  int rounds_ = 2000;
  std::function<void(int)> during_;
  uint64_t stoppedAt_ = 0, firstSeen_ = 0, lastUnseen_ = 0;
  std::vector<USHORT> mainMessages_;
  std::string mainChars_;  // the characters of the keys that went down in the main client
  long closesBeforeStop_ = -1;
  friend MRESULT EXPENTRY MainProc(HWND, USHORT, MPARAM, MPARAM);
  friend MRESULT EXPENTRY PieProc(HWND, USHORT, MPARAM, MPARAM);
};

MRESULT EXPENTRY MainProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (g_test) g_test->mainMessages_.push_back(msg);
  if (g_test && msg == WM_CHAR && !(SHORT1FROMMP(mp1) & KC_KEYUP))
    g_test->mainChars_.push_back(static_cast<char>(SHORT1FROMMP(mp2)));
  if (msg == WM_COMMAND && g_test) {
    ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
    HWND client;
    g_test->pie_ = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "ScanPie", "D:\\", 0,
                                      NULLHANDLE, 0, &client);
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A scan the user stopped leaves no window, as the program's pie does.
MRESULT EXPENTRY PieProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE && g_test) {
    g_test->Scan();
    if (g_test->stoppedAt_) WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT, FALSE));
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(WmScan, ProgressWindowFromHalfASecondOverTheMainFrameUntilTheScanIsDone) {
  SWP progressPos{};
  std::string drive, path, count;
  HWND owner = 0, focus = 0, cancel = 0;
  std::string cancelText;
  bool busyDuring = false;
  const int listings = 700;
  rounds_ = listings;
  during_ = [&](int i) {
    if (i == 100) s_.Click(mainClient_, 10, 10);  // dropped: the program is busy
    const HWND p = Progress();
    if (i == listings - 1 && p) {
      WinQueryWindowPos(p, &progressPos);
      drive = Text(WinWindowFromID(p, ScanWatcher::kIdDrive));
      path = Text(WinWindowFromID(p, ScanWatcher::kIdPath));
      count = Text(WinWindowFromID(p, ScanWatcher::kIdCount));
      owner = WinQueryWindow(p, QW_OWNER, FALSE);
      focus = WinQueryFocus(HWND_DESKTOP, FALSE);
      cancel = WinWindowFromID(p, DID_CANCEL);
      cancelText = Text(cancel);
      busyDuring = s_.host().busy();
    }
  };
  StartScan();

  // Not before half a second of scanning, and at the latest one look at the clock after it.
  EXPECT_GE(lastUnseen_, 1000u + ScanWatcher::kProgressAfterMs - 1);
  EXPECT_LE(firstSeen_, 1000u + ScanWatcher::kProgressAfterMs + 2 * ScanWatcher::kReportsPerLook +
                            ScanWatcher::kActEveryMs);
  EXPECT_TRUE(busyDuring);
  EXPECT_EQ(owner, main_);
  EXPECT_NE(cancel, NULLHANDLE);
  EXPECT_EQ(cancelText, "Cancel");
  EXPECT_EQ(focus, cancel);
  EXPECT_EQ(progressPos.x, 100 + (400 - progressPos.cx) / 2);
  EXPECT_EQ(progressPos.y, 120 + (200 - progressPos.cy) / 2);
  EXPECT_EQ(drive, "Scanning D:\\");
  EXPECT_EQ(path, "D:\\A\\B");
  // The count shown is at most one act behind the listings made.
  ASSERT_NE(count.find(" directories"), std::string::npos) << count;
  const int shown = std::stoi(count);
  EXPECT_LE(shown, listings);
  EXPECT_GE(shown, listings - 2 * static_cast<int>(ScanWatcher::kActEveryMs));

  // The scan is over once the pie appears: no progress window, the pie and the main window only.
  EXPECT_EQ(Progress(), NULLHANDLE);
  ASSERT_NE(pie_, NULLHANDLE);
  std::vector<os2::host::NativeId> expected = {s_.NativeOf(main_), s_.NativeOf(pie_)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(s_.host().Windows(), expected);
  // No title was touched, and the click on the main window never reached it.
  EXPECT_FALSE(HasTitleChange(s_.host().journal()));
  EXPECT_EQ(std::count(mainMessages_.begin(), mainMessages_.end(), WM_BUTTON1DOWN), 0);

  // Busy until the loop waits for input.
  EXPECT_TRUE(s_.host().busy());
  s_.RunUntilIdle();
  EXPECT_TRUE(s_.host().busy());
  QMSG q;
  WinGetMsg(hab_, &q, NULLHANDLE, 0, 0);
  EXPECT_FALSE(s_.host().busy());
}

TEST_F(WmScan, ShortScanShowsNoProgressWindow) {
  rounds_ = static_cast<int>(ScanWatcher::kProgressAfterMs) - 20;
  StartScan();
  EXPECT_EQ(firstSeen_, 0u);
  for (const std::string& line : s_.host().journal())
    EXPECT_EQ(line.find("DialogFrame"), std::string::npos) << line;
}

// A key typed into the main window, down and up.
void TypeIntoMain(os2::test::Session& s, HWND main, os2::host::Key key, const char* text) {
  for (bool up : {false, true}) {
    os2::host::Event ev;
    ev.type = os2::host::Event::Type::Key;
    ev.window = s.NativeOf(main);
    ev.key = ev.place = key;
    ev.text = up ? "" : text;
    ev.up = up;
    s.host().Push(ev);
  }
}

// Each way the user has of pressing Cancel stops the scan within 100 ms, and a key typed into
// the main window right after the press, before the scan has seen it, is the program's.
struct CancelCase {
  const char* name;
  std::function<void(os2::test::Session&, HWND progress, HWND main)> press;
};

class WmScanCancel : public WmScan, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(WmScanCancel, StopsTheScanWithin100Ms) {
  uint64_t pressedAt = 0;
  during_ = [&](int) {
    const HWND p = Progress();
    if (p && !pressedAt) {
      pressedAt = now_;
      GetParam().press(s_, p, main_);
      TypeIntoMain(s_, main_, Key::C, "c");
    }
  };
  StartScan();
  ASSERT_NE(pressedAt, 0u);
  ASSERT_NE(stoppedAt_, 0u) << "the scan ran to its end";
  EXPECT_LE(stoppedAt_ - pressedAt, 100u);
  // The program goes on: the main window is there and has the keyboard back; nothing else is.
  EXPECT_EQ(pie_, NULLHANDLE);
  s_.RunUntilIdle();
  EXPECT_FALSE(s_.quitSeen());
  EXPECT_EQ(Progress(), NULLHANDLE);
  EXPECT_EQ(s_.host().Windows(), std::vector<os2::host::NativeId>{s_.NativeOf(main_)});
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), mainClient_);
  EXPECT_EQ(mainChars_, "c");
  EXPECT_FALSE(HasTitleChange(s_.host().journal()));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WmScanCancel,
    ::testing::Values(
        CancelCase{"ClickOnCancel", [](os2::test::Session& s, HWND p,
                                       HWND) { s.Click(WinWindowFromID(p, DID_CANCEL), 5, 5); }},
        CancelCase{"Escape", [](os2::test::Session& s, HWND, HWND) { s.Key(Key::Escape); }},
        CancelCase{"SpaceOnCancel", [](os2::test::Session& s, HWND, HWND) { s.Key(Key::Space); }},
        CancelCase{"EscapeTypedIntoTheMainWindow",
                   [](os2::test::Session& s, HWND, HWND main) {
                     TypeIntoMain(s, main, Key::Escape, "");
                   }}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

TEST_F(WmScan, ClosingTheMainWindowStopsTheScanAndThenEndsTheProgram) {
  uint64_t closedAt = 0;
  during_ = [&](int i) {
    if (i == 100) {  // before the progress window: the close request counts all the same
      closedAt = now_;
      s_.CloseRequest(main_);
    }
  };
  StartScan();
  ASSERT_NE(stoppedAt_, 0u);
  EXPECT_LE(stoppedAt_ - closedAt, 100u);
  EXPECT_EQ(closesBeforeStop_, 0) << "the close reached the program during the scan";
  // Back in the program's loop the close arrives, and its default processing quits.
  EXPECT_TRUE(s_.quitSeen());
  EXPECT_EQ(std::count(mainMessages_.begin(), mainMessages_.end(), WM_CLOSE), 1);
  EXPECT_EQ(Progress(), NULLHANDLE);
  EXPECT_EQ(pie_, NULLHANDLE);
}

}  // namespace
