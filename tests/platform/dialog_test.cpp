// Dialogs from templates (the module is in menu_test.cpp): placement in dialog units, focus,
// the keys of the default dialog procedure, the modal loop and its owner.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "os2/api/os2.h"
#include "os2/pmwin/controls.h"
#include "tests/support/recorder.h"
#include "tests/support/session.h"

using os2::host::Key;

namespace {

// Runs modal dialogs from templates 302 and 303 and checks what they show, which commands they
// raise and what WinDlgBox returns. A test hands its steps to Run, which queues them before
// WinDlgBox blocks; the steps then act on the live dialog from inside its modal loop. TestDlgProc
// writes what arrives into the DialogLog that dlog points to, and the test compares that log and
// the result once Run has returned.
struct DialogLog {
  std::vector<USHORT> commands;
  std::vector<MPARAM> sources;
  HWND initFocus = 0;
  PVOID initParams = nullptr;
};
// A window procedure is a plain function with no way to the fixture, so the log is reached through
// this pointer. SetUp sets it and TearDown clears it.
DialogLog* dlog = nullptr;

// Ends the dialog with 40 + the command id for the ids it knows, as an About box does.
MRESULT EXPENTRY TestDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      if (dlog) {
        dlog->initFocus = HWNDFROMMP(mp1);
        dlog->initParams = PVOIDFROMMP(mp2);
      }
      // Goes on to WinDefDlgProc, so the focus named in mp1 is left as it is.
      break;
    case WM_COMMAND: {
      const USHORT id = SHORT1FROMMP(mp1);
      if (dlog) {
        // Logged before the command is acted on, so the command that ends the dialog is in the log
        // too.
        dlog->commands.push_back(id);
        dlog->sources.push_back(mp2);
      }
      // With DID_OK 1 and DID_CANCEL 2 the results are 41 and 42; buttons 11 and 12 of template
      // 303 give 51 and 52.
      static const std::set<USHORT> ends = {DID_OK, DID_CANCEL, 11, 12};
      if (id == 13) {  // a dialog that destroys itself instead of being dismissed
        // No result is set on this way out, so WinDlgBox returns 0xFFFF.
        WinDestroyWindow(hwnd);
        return 0;
      }
      if (ends.count(id)) {
        WinDismissDlg(hwnd, static_cast<USHORT>(40 + id));
        return 0;
      }
      break;
    }
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlog = &log_;
    frame_ = s_.OpenFrame("DialogOwner", 200, 100, 300, 200, &client_);
  }
  // log_ dies with the fixture, so the pointer must not outlive the test.
  void TearDown() override { dlog = nullptr; }

  // The steps must be queued first, because WinDlgBox returns only when the dialog has ended. That
  // also lets steps capture a test's locals by reference. If they run out with the dialog still
  // open, the result is 0xFFFF.
  USHORT Run(USHORT id, std::vector<std::function<void(HWND)>> steps, PVOID params = nullptr) {
    s_.OnModalSteps(std::move(steps));
    return WinDlgBox(HWND_DESKTOP, client_, TestDlgProc, NULLHANDLE, id, params);
  }
  HWND Child(HWND dlg, USHORT id) { return WinWindowFromID(dlg, id); }

  os2::test::Session s_;
  // Exists before SetUp opens the frame of the same name.
  os2::test::Recorder owner_{"DialogOwner"};
  DialogLog log_;
  HWND frame_ = 0, client_ = 0;
};

TEST_F(DialogTest, ItemsStandAtTheirTemplatePositions) {
  struct Expected {
    int x, y, cx, cy;
    const char* text;
  };
  // 2 pels per dialog unit each way with the 8 x 16 font.
  const Expected items[] = {
      {8, 142, 304, 16, " Product 1.00"},
      {34, 130, -1, -1, "#301"},
      {8, 102, 304, 16, "A credit line"},
      {96, 82, 180, 16, "First line"},
      {96, 60, 180, 16, "Second line"},
      {96, 40, 180, 16, "Third line"},
      {130, 4, 64, 28, "OK"},
  };
  // Shows that the step ran at all; without it, the expectations inside could be skipped
  // unnoticed.
  bool looked = false;
  // Its address is all that matters: it must come through WinDlgBox to WM_INITDLG's mp2 unchanged.
  int marker = 0;
  const USHORT result = Run(302, {[&](HWND dlg) {
                              looked = true;
                              SWP pos{};
                              WinQueryWindowPos(dlg, &pos);
                              EXPECT_EQ(pos.x, 40);  // 20 units from the desktop's left
                              EXPECT_EQ(pos.y, 0);
                              EXPECT_EQ(pos.cx, 320);
                              EXPECT_EQ(pos.cy, 176);
                              const auto* native = s_.host().Find(s_.NativeOf(dlg));
                              // A failed ASSERT leaves only this lambda, before WinDismissDlg, so
                              // the result check after Run fails as well.
                              ASSERT_NE(native, nullptr);
                              EXPECT_EQ(native->spec.kind, os2::host::WindowKind::DialogFrame);
                              EXPECT_TRUE(native->spec.visible);
                              size_t i = 0;
                              // Goes from the top of the z-order down, which must be the order of
                              // the items table. The check on i stops a surplus child from reading
                              // past the table, and the count after the loop catches a missing
                              // one.
                              for (HWND h = WinQueryWindow(dlg, QW_TOP, FALSE); h;
                                   h = WinQueryWindow(h, QW_NEXT, FALSE), ++i) {
                                SCOPED_TRACE(i);
                                ASSERT_LT(i, std::size(items));
                                SWP p{};
                                WinQueryWindowPos(h, &p);
                                EXPECT_EQ(p.x, items[i].x);
                                EXPECT_EQ(p.y, items[i].y);
                                // A size of -1 in the table means that only position and text are
                                // compared.
                                if (items[i].cx >= 0) {
                                  EXPECT_EQ(p.cx, items[i].cx);
                                  EXPECT_EQ(p.cy, items[i].cy);
                                }
                                char text[64];
                                WinQueryWindowText(h, sizeof text, text);
                                EXPECT_STREQ(text, items[i].text);
                                EXPECT_EQ(WinQueryWindow(h, QW_OWNER, FALSE), dlg);
                              }
                              EXPECT_EQ(i, std::size(items));
                              // The only tab stop, the default button, has the focus.
                              EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), Child(dlg, DID_OK));
                              EXPECT_EQ(log_.initFocus, Child(dlg, DID_OK));
                              WinDismissDlg(dlg, 5);
                            }},
                            &marker);
  EXPECT_TRUE(looked);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(log_.initParams, &marker);
}

TEST_F(DialogTest, OkEnterAndEscapeEndItWithTheirResult) {
  // The second short of source is TRUE for the mouse and FALSE for the keyboard. Enter counts as a
  // press of the default button, while Escape and a close request arrive as DID_CANCEL from
  // CMDSRC_OTHER.
  struct Case {
    const char* name;
    std::function<void(os2::test::Session&, HWND)> act;
    USHORT result;
    USHORT id;
    MPARAM source;
  };
  const Case cases[] = {
      {"click OK",
       [](os2::test::Session& s, HWND dlg) { s.Click(WinWindowFromID(dlg, DID_OK), 10, 10); }, 41,
       DID_OK, MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE)},
      {"Enter", [](os2::test::Session& s, HWND) { s.Key(Key::Enter); }, 41, DID_OK,
       MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE)},
      {"keypad Enter", [](os2::test::Session& s, HWND) { s.Key(Key::KpEnter); }, 41, DID_OK,
       MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE)},
      {"Escape", [](os2::test::Session& s, HWND) { s.Key(Key::Escape); }, 42, DID_CANCEL,
       MPFROM2SHORT(CMDSRC_OTHER, FALSE)},
      {"close request", [](os2::test::Session& s, HWND dlg) { s.CloseRequest(dlg); }, 42,
       DID_CANCEL, MPFROM2SHORT(CMDSRC_OTHER, FALSE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One fixture serves all the cases, so the log starts empty for each. Assigning in place keeps
    // dlog pointing at it.
    log_ = DialogLog{};
    bool disabledDuring = false;
    const USHORT result = Run(302, {[&](HWND dlg) {
                                // Run names client_ as the owner, yet it is the frame around it
                                // that must be disabled.
                                disabledDuring = !WinIsWindowEnabled(frame_);
                                c.act(s_, dlg);
                              }});
    EXPECT_EQ(result, c.result);
    // Exactly one: a click or key must not raise its command twice.
    ASSERT_EQ(log_.commands.size(), 1u);
    EXPECT_EQ(log_.commands[0], c.id);
    EXPECT_EQ(log_.sources[0], c.source);
    EXPECT_TRUE(disabledDuring);
    EXPECT_TRUE(WinIsWindowEnabled(frame_));
    EXPECT_EQ(os2::win::QueryActiveModal(), NULLHANDLE);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP, FALSE), frame_);
    // The key's release and anything after reach the owner again, not the dead dialog.
    s_.RunUntilIdle();
    EXPECT_FALSE(s_.quitSeen());
  }
}

TEST_F(DialogTest, OtherCommandsAndKeysLeaveItOpen) {
  HWND seenDlg = 0;
  // Drops what the owner received while it was being opened.
  owner_.Clear();
  const USHORT result = Run(
      302, {
               [&](HWND dlg) {
                 seenDlg = dlg;
                 // Posted, so it waits in the queue, while the 204 sent next runs the procedure at
                 // once. That is why the log reads 204, 209 and then DID_CANCEL, with nothing from
                 // the two keys.
                 WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(209), MPFROM2SHORT(CMDSRC_MENU, FALSE));
                 WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(204), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
                 s_.TypeChar('c');
                 s_.Key(Key::F10);
               },
               [&](HWND dlg) {
                 // A second step gets the same dialog, so neither the commands nor the keys ended
                 // it.
                 EXPECT_EQ(dlg, seenDlg);
                 EXPECT_TRUE(WinIsWindowVisible(dlg));
                 s_.Key(Key::Escape);
               },
           });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(log_.commands, (std::vector<USHORT>{204, 209, DID_CANCEL}));
  EXPECT_TRUE(owner_.Of(client_, WM_CHAR).empty());  // keys typed into the dialog stay there
  // The dialog window is gone by the time WinDlgBox returns.
  EXPECT_FALSE(WinIsWindow(0, seenDlg));
}

// Template 303 starts with the focus on button 11, so Enter gives 40 + 11 = 51. One Tab moves to
// button 12 and Enter gives 52.
TEST_F(DialogTest, EnterPressesTheFocusedButtonAndTabMovesOn) {
  USHORT result = Run(303, {[&](HWND dlg) {
                        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), Child(dlg, 11));
                        s_.Key(Key::Enter);
                      }});
  EXPECT_EQ(result, 51);
  // A new dialog, so the focus starts at button 11 again.
  result = Run(303, {[&](HWND) {
                 s_.Key(Key::Tab);
                 s_.Key(Key::Enter);
               }});
  EXPECT_EQ(result, 52);
  // The template's frame position counts from the desktop: 10 units each way.
  result = Run(303, {[&](HWND dlg) {
                 SWP pos{};
                 WinQueryWindowPos(dlg, &pos);
                 EXPECT_EQ(pos.x, 20);
                 EXPECT_EQ(pos.y, 20);
                 WinDismissDlg(dlg, 0);
               }});
  // Zero is a result like any other and differs from the 0xFFFF of a failure.
  EXPECT_EQ(result, 0);
}

TEST_F(DialogTest, FailuresAreReportedNotHidden) {
  // No template: nothing opens and the owner stays as it was.
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client_, TestDlgProc, NULLHANDLE, 399, nullptr), 0xFFFF);
  EXPECT_TRUE(WinIsWindowEnabled(frame_));
  // A loop that ends without a dismissal (the script ran dry) is no OK.
  EXPECT_EQ(Run(302, {}), 0xFFFF);
  EXPECT_TRUE(WinIsWindowEnabled(frame_));
  // A dialog destroyed from within ends its loop; the owner gets its input back.
  HWND gone = 0;
  EXPECT_EQ(Run(302, {[&](HWND dlg) {
                  gone = dlg;
                  // Posted, not sent, so this step has returned before command 13 destroys the
                  // dialog.
                  WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(13), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
                }}),
            0xFFFF);
  EXPECT_FALSE(WinIsWindow(0, gone));
  EXPECT_TRUE(WinIsWindowEnabled(frame_));
  // The modal state must be cleared here too, though WinDismissDlg was never called.
  EXPECT_EQ(os2::win::QueryActiveModal(), NULLHANDLE);
  // WinDismissDlg on a window that is no dialog fails.
  EXPECT_FALSE(WinDismissDlg(frame_, 1));
}

// The end of a dialog gives the owner back the state it had before, so a frame that was already
// disabled is not enabled by it.
TEST_F(DialogTest, OwnerDisabledBeforeStaysDisabled) {
  WinEnableWindow(frame_, FALSE);
  const USHORT result = Run(302, {[&](HWND dlg) { WinDismissDlg(dlg, 3); }});
  EXPECT_EQ(result, 3);
  EXPECT_FALSE(WinIsWindowEnabled(frame_));
}

}  // namespace
