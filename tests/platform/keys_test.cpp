#include "os2/pmwin/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using os2::host::Event;
using os2::win::CharMsg;
using os2::win::KeyMapper;

Event HostKey(SDL_Keycode key, SDL_Scancode scancode, Uint16 mod = KMOD_NONE, std::string text = {},
              bool up = false) {
  Event ev;
  ev.type = Event::Type::Key;
  ev.keycode = key;
  ev.scancode = scancode;
  ev.mod = mod;
  ev.text = std::move(text);
  ev.up = up;
  return ev;
}

struct KeyCase {
  const char* name;
  Event ev;
  CharMsg expected;  // fs, scan, ch, vk
};

class KeysDown : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeysDown, BecomeTheCharMessage) {
  const KeyCase& c = GetParam();
  KeyMapper keys;
  CharMsg m;
  ASSERT_TRUE(keys.Translate(c.ev, m));
  EXPECT_EQ(m.fs, c.expected.fs);
  EXPECT_EQ(m.scan, c.expected.scan);
  EXPECT_EQ(m.ch, c.expected.ch);
  EXPECT_EQ(m.vk, c.expected.vk);
}

constexpr USHORT CH = KC_CHAR, VK = KC_VIRTUALKEY, SC = KC_SCANCODE;

INSTANTIATE_TEST_SUITE_P(
    Table, KeysDown,
    ::testing::Values(
        KeyCase{"Letter", HostKey(SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "a"), {CH | SC, 0x1E, 'a', 0}},
        KeyCase{"ShiftLetter",
                HostKey(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, "A"),
                {CH | SC | KC_SHIFT, 0x1E, 'A', 0}},
        KeyCase{"CapsLockLetterWithoutText",
                HostKey(SDLK_q, SDL_SCANCODE_Q, KMOD_CAPS),
                {CH | SC, 0x10, 'Q', 0}},
        KeyCase{"LetterOfAnotherLayout",
                HostKey(SDLK_z, SDL_SCANCODE_Y, KMOD_NONE, "z"),
                {CH | SC, 0x15, 'z', 0}},
        KeyCase{"Digit", HostKey(SDLK_7, SDL_SCANCODE_7, KMOD_NONE, "7"), {CH | SC, 0x08, '7', 0}},
        KeyCase{
            "DigitZero", HostKey(SDLK_0, SDL_SCANCODE_0, KMOD_NONE, "0"), {CH | SC, 0x0B, '0', 0}},
        KeyCase{"ShiftDigitWithoutText",
                HostKey(SDLK_1, SDL_SCANCODE_1, KMOD_RSHIFT),
                {CH | SC | KC_SHIFT, 0x02, '!', 0}},
        KeyCase{"F1", HostKey(SDLK_F1, SDL_SCANCODE_F1), {VK | SC, 0x3B, 0, VK_F1}},
        KeyCase{"F10", HostKey(SDLK_F10, SDL_SCANCODE_F10), {VK | SC, 0x44, 0, VK_F10}},
        KeyCase{"F11HasNoVirtualKey", HostKey(SDLK_F11, SDL_SCANCODE_F11), {SC, 0x57, 0, 0}},
        KeyCase{"F12HasNoVirtualKey", HostKey(SDLK_F12, SDL_SCANCODE_F12), {SC, 0x58, 0, 0}},
        KeyCase{"Left", HostKey(SDLK_LEFT, SDL_SCANCODE_LEFT), {VK | SC, 0x4B, 0, VK_LEFT}},
        KeyCase{"Up", HostKey(SDLK_UP, SDL_SCANCODE_UP), {VK | SC, 0x48, 0, VK_UP}},
        KeyCase{"Right", HostKey(SDLK_RIGHT, SDL_SCANCODE_RIGHT), {VK | SC, 0x4D, 0, VK_RIGHT}},
        KeyCase{"Down", HostKey(SDLK_DOWN, SDL_SCANCODE_DOWN), {VK | SC, 0x50, 0, VK_DOWN}},
        KeyCase{"Tab", HostKey(SDLK_TAB, SDL_SCANCODE_TAB), {CH | VK | SC, 0x0F, '\t', VK_TAB}},
        KeyCase{"ShiftTab",
                HostKey(SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT),
                {CH | VK | SC | KC_SHIFT, 0x0F, '\t', VK_TAB}},
        KeyCase{"Escape",
                HostKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE),
                {CH | VK | SC, 0x01, 0x1B, VK_ESC}},
        KeyCase{"Enter",
                HostKey(SDLK_RETURN, SDL_SCANCODE_RETURN),
                {CH | VK | SC, 0x1C, '\r', VK_NEWLINE}},
        KeyCase{"KeypadEnter",
                HostKey(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER),
                {CH | VK | SC, 0x1C, '\r', VK_ENTER}},
        KeyCase{"Backspace",
                HostKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE),
                {CH | VK | SC, 0x0E, 0x08, VK_BACKSPACE}},
        KeyCase{"Space",
                HostKey(SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, " "),
                {CH | VK | SC, 0x39, ' ', VK_SPACE}},
        KeyCase{"AltLetter",
                HostKey(SDLK_f, SDL_SCANCODE_F, KMOD_LALT),
                {CH | SC | KC_ALT, 0x21, 'f', 0}},
        KeyCase{"AltLetterWithText",
                HostKey(SDLK_f, SDL_SCANCODE_F, KMOD_RALT, "f"),
                {CH | SC | KC_ALT, 0x21, 'f', 0}},
        KeyCase{"AltAlone",
                HostKey(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT),
                {VK | SC | KC_ALT, 0x38, 0, VK_ALT}},
        KeyCase{"CtrlLetter",
                HostKey(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL),
                {CH | SC | KC_CTRL, 0x2E, 'c', 0}},
        KeyCase{"CtrlAlone",
                HostKey(SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL),
                {VK | SC | KC_CTRL, 0x1D, 0, VK_CTRL}},
        KeyCase{"KeypadDigitWithNumLock",
                HostKey(SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, "7"),
                {CH | SC, 0x47, '7', 0}},
        KeyCase{"KeypadDigitWithNumLockWithoutText",
                HostKey(SDLK_KP_3, SDL_SCANCODE_KP_3, KMOD_NUM),
                {CH | SC, 0x51, '3', 0}},
        KeyCase{
            "KeypadDigitWithoutNumLock", HostKey(SDLK_KP_7, SDL_SCANCODE_KP_7), {SC, 0x47, 0, 0}},
        KeyCase{
            "KeypadMinus", HostKey(SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS), {CH | SC, 0x4A, '-', 0}},
        KeyCase{"KeypadDivide",
                HostKey(SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE),
                {CH | SC, 0x35, '/', 0}},
        KeyCase{"Home", HostKey(SDLK_HOME, SDL_SCANCODE_HOME), {VK | SC, 0x47, 0, VK_HOME}},
        KeyCase{"Delete", HostKey(SDLK_DELETE, SDL_SCANCODE_DELETE), {VK | SC, 0x53, 0, VK_DELETE}},
        KeyCase{
            "MenuKey", HostKey(SDLK_APPLICATION, SDL_SCANCODE_APPLICATION), {VK, 0, 0, VK_MENU}},
        KeyCase{"NonAsciiTyped",
                HostKey(0xE4, SDL_SCANCODE_APOSTROPHE, KMOD_NONE, "\xC3\xA4"),
                {CH | SC, 0x28, 0xE4, 0}},
        // A euro sign (AltGr+E) is no character WM_CHAR can carry; it is not an 'e' either.
        KeyCase{"TextBeyondLatin1",
                HostKey(SDLK_e, SDL_SCANCODE_E, KMOD_RALT, "\xE2\x82\xAC"),
                {SC | KC_ALT, 0x12, 0, 0}},
        KeyCase{"TextOfTwoCharacters",
                HostKey(SDLK_x, SDL_SCANCODE_X, KMOD_NONE, "^x"),
                {SC, 0x2D, 0, 0}},
        KeyCase{"TextWithNoKey",
                HostKey(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\xC3\xA9"),
                {CH, 0, 0xE9, 0}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Text that came with no key and says nothing WM_CHAR can carry gives no message at all; the
// decoder must not read a character out of bytes that are no UTF-8.
TEST(Keys, TextWithNoKeyThatIsNoCharacterIsDropped) {
  for (const char* text : {"", "\xC3", "\xC1\xA1", "\xE0\x81\xA1", "\xED\xA0\x80", "\xE2\x82\xAC",
                           "ab", "\xC3\xA9x"}) {
    SCOPED_TRACE(text);
    KeyMapper keys;
    CharMsg m;
    EXPECT_FALSE(keys.Translate(HostKey(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, text), m));
  }
}

TEST(Keys, AReleaseCarriesTheCharacterItsKeyWentDownWith) {
  KeyMapper keys;
  CharMsg down, other, up;
  ASSERT_TRUE(keys.Translate(HostKey(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, "A"), down));
  ASSERT_TRUE(keys.Translate(HostKey(SDLK_e, SDL_SCANCODE_E, KMOD_LSHIFT, "E"), other));
  // Shift is let go first: the release still says 'A', and no longer says Shift.
  ASSERT_TRUE(keys.Translate(HostKey(SDLK_a, SDL_SCANCODE_A, KMOD_NONE, {}, true), up));
  EXPECT_EQ(up.fs, KC_KEYUP | KC_SCANCODE);
  EXPECT_EQ(up.ch, 'A');
  EXPECT_EQ(up.scan, 0x1E);
  EXPECT_EQ(up.vk, 0);
  EXPECT_EQ(SHORT1FROMMP(up.mp1()), KC_KEYUP | KC_SCANCODE);
  EXPECT_EQ(CHAR3FROMMP(up.mp1()), 1) << "repeat count";
  EXPECT_EQ(CHAR4FROMMP(up.mp1()), 0x1E);
  EXPECT_EQ(up.mp2(), MPFROM2SHORT('A', 0));

  // Released once, the key is forgotten: a second release is read from the key alone.
  ASSERT_TRUE(keys.Translate(HostKey(SDLK_a, SDL_SCANCODE_A, KMOD_NONE, {}, true), up));
  EXPECT_EQ(up.ch, 'a');
}

TEST(Keys, KeyUpsOfVirtualKeysAndOfTextWithNoKey) {
  KeyMapper keys;
  CharMsg m;
  ASSERT_TRUE(keys.Translate(HostKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, {}, true), m));
  EXPECT_EQ(m.fs, KC_KEYUP | KC_VIRTUALKEY | KC_SCANCODE);
  EXPECT_EQ(m.ch, 0x1B);
  EXPECT_EQ(m.vk, VK_ESC);
  ASSERT_TRUE(keys.Translate(HostKey(SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT, {}, true), m));
  EXPECT_EQ(m.fs, KC_KEYUP | KC_VIRTUALKEY | KC_SCANCODE | KC_SHIFT);
  ASSERT_TRUE(
      keys.Translate(HostKey(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\xC3\xA9", true), m));
  EXPECT_EQ(m.fs, KC_KEYUP);
  EXPECT_EQ(m.ch, 0xE9);
  EXPECT_EQ(m.mp1(), MPFROMLONG(KC_KEYUP | (1u << 16)));
}

}  // namespace
