// The core's input hooks: what a control built on it (the menu) sees before the core routes input.
#include <gtest/gtest.h>

#include <vector>

#include "os2/api/os2.h"
#include "os2/pmwin/wm_internal.h"
#include "tests/support/session.h"

using os2::host::Key;

namespace {

std::vector<USHORT> chars;  // the virtual keys of the WM_CHARs the client got

MRESULT EXPENTRY KeyProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CHAR && !(SHORT1FROMMP(mp1) & KC_KEYUP)) chars.push_back(SHORT2FROMMP(mp2));
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class WmHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    chars.clear();
    WinRegisterClass(0, "Keys", KeyProc, 0, 0);
    top_ = WinCreateWindow(HWND_DESKTOP, "Keys", "top", WS_VISIBLE, 10, 20, 200, 100, 0, HWND_TOP,
                           1, nullptr, nullptr);
    WinSetFocus(HWND_DESKTOP, top_);
    s_.RunUntilIdle();
  }
  void Focus(bool in) {
    os2::host::Event e;
    e.type = in ? os2::host::Event::Type::FocusIn : os2::host::Event::Type::FocusOut;
    e.window = s_.NativeOf(top_);
    s_.host().Push(e);
  }
  os2::test::Session s_;
  HWND top_ = 0;
};

TEST_F(WmHooks, AKeyTakenBeforeTheClientNeverReachesItAndHooksOfANameAreReplaced) {
  std::vector<HWND> targets;
  auto takeHome = [&](HWND target, MPARAM, MPARAM mp2) -> bool {
    targets.push_back(target);
    return SHORT2FROMMP(mp2) == VK_HOME;
  };
  os2::win::InputHooks hooks;
  hooks.preTranslate = takeHome;
  os2::win::Wm().SetInputHooks("test", hooks);
  s_.Key(Key::Home);
  s_.Key(Key::End);
  s_.RunUntilIdle();
  EXPECT_EQ(chars, (std::vector<USHORT>{VK_END}));
  ASSERT_FALSE(targets.empty());
  EXPECT_EQ(targets.front(), top_);
  // Registered again under its name, the hook replaces the first rather than adding to it.
  os2::win::Wm().SetInputHooks("test", os2::win::InputHooks{});
  s_.Key(Key::Home);
  s_.RunUntilIdle();
  EXPECT_EQ(chars, (std::vector<USHORT>{VK_END, VK_HOME}));
}

TEST_F(WmHooks, TheKeyboardLostIsToldOnlyWhenTheDesktopKeepsIt) {
  std::vector<HWND> lost;
  os2::win::InputHooks hooks;
  hooks.keyboardLost = [&](HWND top) {
    lost.push_back(top);
    return false;
  };
  os2::win::Wm().SetInputHooks("test", hooks);
  Focus(true);
  Focus(false);
  Focus(true);  // straight back, as a bare X server does
  s_.RunUntilIdle();
  EXPECT_TRUE(lost.empty());
  Focus(false);
  s_.RunUntilIdle();
  EXPECT_EQ(lost, (std::vector<HWND>{top_}));
}

}  // namespace
