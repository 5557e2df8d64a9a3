// The message box: what it shows, how it is answered, and its owner while it runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "os2/api/os2.h"
#include "os2/pmgpi/window_side.h"
#include "os2/pmwin/controls.h"
#include "tests/support/session.h"

using os2::host::Key;

namespace {

// Runs the real WinMessageBox against a simulated desktop and checks the box while it is up and
// the desktop after it has gone. Show queues steps with the session and then makes the call, which
// does not return until the box ends. Each step gets the handle of the modal window, looks at it
// or sends it input, and one of them has to send the answer. What is checked inside a step
// therefore concerns a living box, and what follows Show concerns the windows it gave back. The
// frame and client opened in SetUp serve each test as owner.
class MsgBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The class has to exist before OpenFrame creates a client of it.
    WinRegisterClass(0, "BoxOwner", WinDefWindowProc, 0, 0);
    frame_ = s_.OpenFrame("BoxOwner", 50, 50, 300, 200, &client_);
  }

  // The owner passed on is the client, while the tests look at the frame above it: disabling has
  // to reach the top-level window, not just the owner named in the call.
  USHORT Show(const char* text, const char* title, USHORT style,
              std::vector<std::function<void(HWND)>> steps) {
    // Must come before WinMessageBox, as nothing after that call runs until the box is over.
    s_.OnModalSteps(std::move(steps));
    return WinMessageBox(HWND_DESKTOP, client_, text, title, 0, style);
  }
  std::vector<HWND> Children(HWND box) {
    std::vector<HWND> out;
    // Goes down the z-order from the topmost child until the null handle; only direct children are
    // listed, not theirs.
    for (HWND h = WinQueryWindow(box, QW_TOP, FALSE); h; h = WinQueryWindow(h, QW_NEXT, FALSE))
      out.push_back(h);
    return out;
  }
  std::string Text(HWND h) {
    // Starts empty, so a window without text gives "". A text of more than 127 bytes would come
    // back cut.
    char buf[128] = "";
    WinQueryWindowText(h, sizeof buf, buf);
    return buf;
  }
  // Black pels of a window's rows [y0, y1), as last presented.
  int Ink(HWND h, int y0, int y1) {
    // Pels are read from the native window of the parent, so h has to be a direct child of a
    // top-level window. A child at (10, 40) asked for rows 0 to 16 has rows 40 to 55 of its parent
    // read, counted from the bottom.
    const HWND top = WinQueryWindow(h, QW_PARENT, FALSE);
    SWP pos{};
    WinQueryWindowPos(h, &pos);
    int ink = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < pos.cx; ++x)
        if (s_.host().PelAt(s_.NativeOf(top), pos.x + x, pos.y + y) == 0x000000u) ++ink;
    return ink;
  }

  os2::test::Session s_;
  HWND frame_ = 0, client_ = 0;
};

TEST_F(MsgBoxTest, ShowsTextTitleIconAndOneOkButton) {
  // Without this flag the test would pass over all its checks in silence if the step were never
  // called.
  bool looked = false;
  const USHORT result =
      Show("error while scanning!", "Error", MB_OK | MB_ICONEXCLAMATION, {[&](HWND box) {
             looked = true;
             const auto* native = s_.host().Find(s_.NativeOf(box));
             // A failed ASSERT leaves only the lambda, so Enter is not sent and the result check
             // below fails as well.
             ASSERT_NE(native, nullptr);
             EXPECT_EQ(native->spec.title, "Error");
             EXPECT_EQ(native->spec.kind, os2::host::WindowKind::DialogFrame);
             EXPECT_TRUE(native->spec.visible);
             EXPECT_EQ(Text(WinWindowFromID(box, MSGBOX_ID_TEXT)), "error while scanning!");
             const HWND ok = WinWindowFromID(box, MBID_OK);
             EXPECT_EQ(Text(ok), "OK");
             EXPECT_TRUE(WinQueryWindowULong(ok, QWL_STYLE) & BS_DEFAULT);
             // The focus on OK is what lets a key answer the box without a click first.
             EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), ok);
             // Icon, text and the button: nothing else.
             EXPECT_EQ(Children(box).size(), 3u);
             EXPECT_NE(WinWindowFromID(box, MSGBOX_ID_ICON), NULLHANDLE);
             // Centred on the 640 x 480 desktop.
             SWP pos{};
             WinQueryWindowPos(box, &pos);
             // Both sides divide as integers, so an odd remainder is cut: a box 201 wide has to
             // stand at 219.
             EXPECT_EQ(pos.x, (640 - pos.cx) / 2);
             EXPECT_EQ(pos.y, (480 - pos.cy) / 2);
             // The whole text fits on its line.
             SWP text{};
             WinQueryWindowPos(WinWindowFromID(box, MSGBOX_ID_TEXT), &text);
             EXPECT_EQ(text.cx, os2::gpi::TextWidth("error while scanning!", -1));
             // One line of text is 16 pels high; the test with two lines expects 32.
             EXPECT_EQ(text.cy, 16);
             EXPECT_LE(text.x + text.cx, pos.cx);
             // Modal to its owner.
             EXPECT_FALSE(WinIsWindowEnabled(frame_));
             EXPECT_EQ(os2::win::QueryActiveModal(), box);
             s_.Key(Key::Enter);
           }});
  EXPECT_TRUE(looked);
  EXPECT_EQ(result, MBID_OK);
  // The state the box changed has to be put back by the time the call returns, and the frame has
  // to be active again, not just enabled.
  EXPECT_TRUE(WinIsWindowEnabled(frame_));
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP, FALSE), frame_);
}

TEST_F(MsgBoxTest, DisablesEveryWindowOfTheProgramWhileItRuns) {
  ULONG fcf = FCF_TITLEBAR;
  HWND client;
  const HWND other = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "BoxOwner", "Other", 0,
                                        NULLHANDLE, 0, &client);
  const HWND off = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "BoxOwner", "Off", 0,
                                      NULLHANDLE, 0, &client);
  // Disabled before the box comes up, so that the end can tell a window the box disabled from one
  // that was off already.
  WinEnableWindow(off, FALSE);
  Show("text", "title", MB_OK, {[&](HWND) {
         EXPECT_FALSE(WinIsWindowEnabled(frame_));
         EXPECT_FALSE(WinIsWindowEnabled(other));
         s_.Key(Key::Enter);
       }});
  EXPECT_TRUE(WinIsWindowEnabled(frame_));
  EXPECT_TRUE(WinIsWindowEnabled(other));
  // The box may enable only what it disabled itself; enabling all windows at the end would fail
  // here.
  EXPECT_FALSE(WinIsWindowEnabled(off));
}

// A window the box disabled, pressed or given the keyboard by the desktop, brings the box
// forward with the keyboard: the box is never lost behind the windows it holds up.
TEST_F(MsgBoxTest, APressOrTheKeyboardOnAWindowItDisabledBringsTheBoxBack) {
  ULONG fcf = FCF_TITLEBAR;
  HWND otherClient;
  const HWND other = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "BoxOwner", "Other", 0,
                                        NULLHANDLE, 0, &otherClient);
  struct Case {
    const char* name;
    std::function<void(os2::test::Session&, HWND owner, HWND other)> act;
  };
  const Case cases[] = {
      {"press on the owner", [](os2::test::Session& s, HWND owner, HWND) { s.Press(owner, 5, 5); }},
      {"press on another window",
       [](os2::test::Session& s, HWND, HWND other) { s.Press(other, 5, 5); }},
      {"the desktop's focus to the owner",
       [](os2::test::Session& s, HWND owner, HWND) {
         os2::host::Event ev;
         ev.type = os2::host::Event::Type::FocusIn;
         // The client's parent is the frame, and it is the frame's native window that the desktop
         // gives the focus to.
         ev.window = s.NativeOf(WinQueryWindow(owner, QW_PARENT, FALSE));
         s.host().Push(ev);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept outside the steps because the second step compares the focus with it and the last check
    // asks whether it died with the box.
    HWND ok = 0;
    bool forward = false;
    Show("   No subdirectories to show!", "Orbisect", MB_ICONEXCLAMATION,
         {[&](HWND box) {
            ok = WinWindowFromID(box, MBID_OK);
            // Drops the lines written while the box was opening, so an Activate found later comes
            // from the act under test.
            s_.host().TakeJournal();
            // Acting ends the first step; the result is looked at in the second, after the modal
            // loop has had its turn with the event.
            c.act(s_, client_, otherClient);
          },
          [&](HWND box) {
            // The whole line is compared, so for native window 7 "Activate 7" counts and "Activate
            // 71" does not.
            const std::string raised = "Activate " + std::to_string(s_.NativeOf(box));
            for (const std::string& line : s_.host().journal())
              if (line == raised) forward = true;
            EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE), box);
            EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), ok);
            s_.Key(Key::Enter);
          }});
    EXPECT_TRUE(forward) << "the desktop was not asked to bring the box forward";
    EXPECT_FALSE(WinIsWindow(0, ok)) << "Enter did not reach the box";
  }
  WinDestroyWindow(other);
}

TEST_F(MsgBoxTest, EnterEscapeClickAndCloseAllAnswerOk) {
  struct Case {
    const char* name;
    std::function<void(os2::test::Session&, HWND)> act;
  };
  const Case cases[] = {
      {"Enter", [](os2::test::Session& s, HWND) { s.Key(Key::Enter); }},
      {"keypad Enter", [](os2::test::Session& s, HWND) { s.Key(Key::KpEnter); }},
      {"Escape", [](os2::test::Session& s, HWND) { s.Key(Key::Escape); }},
      {"space on OK", [](os2::test::Session& s, HWND) { s.TypeChar(' '); }},
      {"click OK",
       [](os2::test::Session& s, HWND box) { s.Click(WinWindowFromID(box, MBID_OK), 5, 5); }},
      {"close request", [](os2::test::Session& s, HWND box) { s.CloseRequest(box); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND box = 0;
    // MB_OK is zero, so the icon style alone still asks for the single OK button.
    const USHORT result =
        Show("   No subdirectories to show!", "Orbisect", MB_ICONEXCLAMATION, {[&](HWND b) {
               box = b;
               // Other keys and a click beside the button do nothing.
               s_.TypeChar('x');
               s_.Click(b, 2, 2);
               c.act(s_, b);
             }});
    EXPECT_EQ(result, MBID_OK);
    EXPECT_FALSE(WinIsWindow(0, box));
    EXPECT_TRUE(WinIsWindowEnabled(frame_));
    // Lets anything the box left in the queue be handled first; a stray quit message would
    // otherwise go unseen by the next check.
    s_.RunUntilIdle();
    EXPECT_FALSE(s_.quitSeen());  // closing the box is not closing the program
  }
}

TEST_F(MsgBoxTest, DrawsTheLinesAndTheExclamationIcon) {
  // The first idle moment comes before the box is presented; look at the second.
  Show("first line\nsecond, longer line", "Two", MB_ICONEXCLAMATION,
       {[](HWND) {},
        [&](HWND box) {
          const HWND text = WinWindowFromID(box, MSGBOX_ID_TEXT);
          EXPECT_EQ(Text(text), "first line\nsecond, longer line");
          SWP pos{};
          WinQueryWindowPos(text, &pos);
          EXPECT_EQ(pos.cx, os2::gpi::TextWidth("second, longer line", -1));  // the longer one
          // Two lines of 16 pels.
          EXPECT_EQ(pos.cy, 32);
          EXPECT_GT(Ink(text, 0, 16), 0);   // the second line, below
          EXPECT_GT(Ink(text, 16, 32), 0);  // the first line
          const HWND icon = WinWindowFromID(box, MSGBOX_ID_ICON);
          SWP ip{};
          WinQueryWindowPos(icon, &ip);
          EXPECT_EQ(ip.cx, 32);
          EXPECT_EQ(ip.cy, 32);
          const auto native = s_.NativeOf(box);
          // The samples count y from the icon's bottom, so the dot at 6 lies under the stroke at
          // 16 with yellow at 10 between them. The last sample, near the upper left corner, shows
          // that the sign does not fill its square.
          EXPECT_EQ(s_.host().PelAt(native, ip.x + 8, ip.y + 4), 0xFFFF00u);    // yellow
          EXPECT_EQ(s_.host().PelAt(native, ip.x + 15, ip.y + 16), 0x000000u);  // the stroke
          EXPECT_EQ(s_.host().PelAt(native, ip.x + 15, ip.y + 6), 0x000000u);   // the dot
          EXPECT_EQ(s_.host().PelAt(native, ip.x + 15, ip.y + 10), 0xFFFF00u);  // between
          EXPECT_EQ(s_.host().PelAt(native, ip.x + 2, ip.y + 28), 0xFFFFFFu);   // outside
          s_.Key(Key::Escape);
        }});
  // Without the style there is no icon.
  Show("plain", "Plain", MB_OK, {[&](HWND box) {
         EXPECT_EQ(WinWindowFromID(box, MSGBOX_ID_ICON), NULLHANDLE);
         // The text and the button.
         EXPECT_EQ(Children(box).size(), 2u);
         s_.Key(Key::Escape);
       }});
}

// Opens a box owned by the dialog from inside the dialog's own WM_COMMAND, so one modal loop runs
// within another. The dialog is dismissed only after the inner call returns. The return keeps the
// command from WinDefDlgProc, which would end the dialog with the command's id instead of 9.
MRESULT EXPENTRY BoxFromDialog(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == DID_OK) {
    WinMessageBox(HWND_DESKTOP, hwnd, "inner", "Inner", 0, MB_OK);
    WinDismissDlg(hwnd, 9);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(MsgBoxTest, NestsInsideADialog) {
  HWND dialog = 0;
  // One list serves both loops: the first step is given the dialog, the second the box that the
  // first one's Enter brought up.
  std::vector<std::function<void(HWND)>> steps = {
      [&](HWND dlg) {
        dialog = dlg;
        s_.Key(Key::Enter);  // the dialog opens the box
      },
      [&](HWND box) {
        EXPECT_NE(box, dialog);
        EXPECT_EQ(Text(WinWindowFromID(box, MSGBOX_ID_TEXT)), "inner");
        EXPECT_FALSE(WinIsWindowEnabled(dialog));
        EXPECT_FALSE(WinIsWindowEnabled(frame_));
        s_.Key(Key::Enter);
      },
  };
  s_.OnModalSteps(std::move(steps));
  const USHORT result = WinDlgBox(HWND_DESKTOP, client_, BoxFromDialog, NULLHANDLE, 302, nullptr);
  // The 9 comes from WinDismissDlg, which shows that the box's own answer did not end the dialog
  // in its place.
  EXPECT_EQ(result, 9);
  EXPECT_TRUE(WinIsWindowEnabled(frame_));
  // Both modal windows have to be taken off the record, the inner and the outer.
  EXPECT_EQ(os2::win::QueryActiveModal(), NULLHANDLE);
}

TEST_F(MsgBoxTest, EndsWithErrorWhenNobodyAnswers) {
  // With no steps the call has to come back with an error instead of waiting for ever.
  EXPECT_EQ(Show("nobody", "Silence", MB_OK, {}), MBID_ERROR);
  EXPECT_TRUE(WinIsWindowEnabled(frame_));
}

}  // namespace
