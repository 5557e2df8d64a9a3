// The host's key and text events turned into character messages, on the way down and up.
#include "os2/pmwin/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using os2::host::Event;
using os2::host::Key;
using os2::host::kModAlt;
using os2::host::kModCapsLock;
using os2::host::kModCtrl;
using os2::host::kModNumLock;
using os2::host::kModShift;
using os2::win::CharMsg;
using os2::win::KeyMapper;

// The key is what the host's layout makes of the press, the place is where it sits on the
// keyboard. Both are needed: in the table below Key::Z at the place of Y gives the character 'z'
// with scan code 0x15, the one of the place. The text is UTF-8 and may be empty even for a key
// that types something.
Event HostKey(Key key, Key place, uint16_t mods = 0, std::string text = {}, bool up = false) {
  Event ev;
  ev.type = Event::Type::Key;
  ev.key = key;
  ev.place = place;
  ev.mods = mods;
  ev.text = std::move(text);
  ev.up = up;
  return ev;
}

struct KeyCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and made of letters
  // and digits.
  const char* name;
  Event ev;
  CharMsg expected;  // fs, scan, ch, vk
};

class KeysDown : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeysDown, BecomeTheCharMessage) {
  const KeyCase& c = GetParam();
  // The mapper remembers the keys that are down, so each case gets a new one and cannot be
  // influenced by an earlier press.
  KeyMapper keys;
  CharMsg m;
  // The fields are compared only after Translate has reported a message; on false there is none to
  // look at.
  ASSERT_TRUE(keys.Translate(c.ev, m));
  EXPECT_EQ(m.fs, c.expected.fs);
  EXPECT_EQ(m.scan, c.expected.scan);
  EXPECT_EQ(m.ch, c.expected.ch);
  EXPECT_EQ(m.vk, c.expected.vk);
}

constexpr USHORT CH = KC_CHAR, VK = KC_VIRTUALKEY, SC = KC_SCANCODE;

// The flags follow the fields: KC_CHAR goes with a character, KC_VIRTUALKEY with a virtual key,
// KC_SCANCODE with a scan code, and Shift, Ctrl and Alt add their own. Text decides the character
// when there is any; without it the key and modifiers do, so Shift+Digit1 gives '!' and Q under
// Caps Lock 'Q'. Text that is not exactly one Latin-1 character yields none, and the key is not
// used in its place. Both Enter keys share scan code and character and differ in the virtual key
// only. Kp7 and Home likewise share 0x47, but without Num Lock Kp7 has neither character nor
// virtual key.
INSTANTIATE_TEST_SUITE_P(
    Table, KeysDown,
    ::testing::Values(
        KeyCase{"Letter", HostKey(Key::A, Key::A, 0, "a"), {CH | SC, 0x1E, 'a', 0}},
        KeyCase{"ShiftLetter",
                HostKey(Key::A, Key::A, kModShift, "A"),
                {CH | SC | KC_SHIFT, 0x1E, 'A', 0}},
        KeyCase{"CapsLockLetterWithoutText",
                HostKey(Key::Q, Key::Q, kModCapsLock),
                {CH | SC, 0x10, 'Q', 0}},
        KeyCase{"LetterOfAnotherLayout", HostKey(Key::Z, Key::Y, 0, "z"), {CH | SC, 0x15, 'z', 0}},
        KeyCase{"Digit", HostKey(Key::Digit7, Key::Digit7, 0, "7"), {CH | SC, 0x08, '7', 0}},
        KeyCase{"DigitZero", HostKey(Key::Digit0, Key::Digit0, 0, "0"), {CH | SC, 0x0B, '0', 0}},
        KeyCase{"ShiftDigitWithoutText",
                HostKey(Key::Digit1, Key::Digit1, kModShift),
                {CH | SC | KC_SHIFT, 0x02, '!', 0}},
        KeyCase{"F1", HostKey(Key::F1, Key::F1), {VK | SC, 0x3B, 0, VK_F1}},
        KeyCase{"F10", HostKey(Key::F10, Key::F10), {VK | SC, 0x44, 0, VK_F10}},
        KeyCase{"F11HasNoVirtualKey", HostKey(Key::F11, Key::F11), {SC, 0x57, 0, 0}},
        KeyCase{"F12HasNoVirtualKey", HostKey(Key::F12, Key::F12), {SC, 0x58, 0, 0}},
        KeyCase{"Left", HostKey(Key::Left, Key::Left), {VK | SC, 0x4B, 0, VK_LEFT}},
        KeyCase{"Up", HostKey(Key::Up, Key::Up), {VK | SC, 0x48, 0, VK_UP}},
        KeyCase{"Right", HostKey(Key::Right, Key::Right), {VK | SC, 0x4D, 0, VK_RIGHT}},
        KeyCase{"Down", HostKey(Key::Down, Key::Down), {VK | SC, 0x50, 0, VK_DOWN}},
        KeyCase{"Tab", HostKey(Key::Tab, Key::Tab), {CH | VK | SC, 0x0F, '\t', VK_TAB}},
        KeyCase{"ShiftTab",
                HostKey(Key::Tab, Key::Tab, kModShift),
                {CH | VK | SC | KC_SHIFT, 0x0F, '\t', VK_TAB}},
        KeyCase{"Escape", HostKey(Key::Escape, Key::Escape), {CH | VK | SC, 0x01, 0x1B, VK_ESC}},
        KeyCase{"Enter", HostKey(Key::Enter, Key::Enter), {CH | VK | SC, 0x1C, '\r', VK_NEWLINE}},
        KeyCase{"KeypadEnter",
                HostKey(Key::KpEnter, Key::KpEnter),
                {CH | VK | SC, 0x1C, '\r', VK_ENTER}},
        KeyCase{"Backspace",
                HostKey(Key::Backspace, Key::Backspace),
                {CH | VK | SC, 0x0E, 0x08, VK_BACKSPACE}},
        KeyCase{
            "Space", HostKey(Key::Space, Key::Space, 0, " "), {CH | VK | SC, 0x39, ' ', VK_SPACE}},
        KeyCase{"AltLetter", HostKey(Key::F, Key::F, kModAlt), {CH | SC | KC_ALT, 0x21, 'f', 0}},
        KeyCase{"AltLetterWithText",
                HostKey(Key::F, Key::F, kModAlt, "f"),
                {CH | SC | KC_ALT, 0x21, 'f', 0}},
        KeyCase{"AltAlone",
                HostKey(Key::LAlt, Key::LAlt, kModAlt),
                {VK | SC | KC_ALT, 0x38, 0, VK_ALT}},
        KeyCase{"CtrlLetter", HostKey(Key::C, Key::C, kModCtrl), {CH | SC | KC_CTRL, 0x2E, 'c', 0}},
        KeyCase{"CtrlAlone",
                HostKey(Key::RCtrl, Key::RCtrl, kModCtrl),
                {VK | SC | KC_CTRL, 0x1D, 0, VK_CTRL}},
        KeyCase{"KeypadDigitWithNumLock",
                HostKey(Key::Kp7, Key::Kp7, kModNumLock, "7"),
                {CH | SC, 0x47, '7', 0}},
        KeyCase{"KeypadDigitWithNumLockWithoutText",
                HostKey(Key::Kp3, Key::Kp3, kModNumLock),
                {CH | SC, 0x51, '3', 0}},
        KeyCase{"KeypadDigitWithoutNumLock", HostKey(Key::Kp7, Key::Kp7), {SC, 0x47, 0, 0}},
        KeyCase{"KeypadMinus", HostKey(Key::KpMinus, Key::KpMinus), {CH | SC, 0x4A, '-', 0}},
        KeyCase{"KeypadDivide", HostKey(Key::KpDivide, Key::KpDivide), {CH | SC, 0x35, '/', 0}},
        KeyCase{"Home", HostKey(Key::Home, Key::Home), {VK | SC, 0x47, 0, VK_HOME}},
        KeyCase{"Delete", HostKey(Key::Delete, Key::Delete), {VK | SC, 0x53, 0, VK_DELETE}},
        KeyCase{"MenuKey", HostKey(Key::Menu, Key::Menu), {VK, 0, 0, VK_MENU}},
        KeyCase{"NonAsciiTyped",
                HostKey(Key::Other, Key::Apostrophe, 0, "\xC3\xA4"),
                {CH | SC, 0x28, 0xE4, 0}},
        // A euro sign (AltGr+E) is no character WM_CHAR can carry; it is not an 'e' either.
        KeyCase{"TextBeyondLatin1",
                HostKey(Key::E, Key::E, kModAlt, "\xE2\x82\xAC"),
                {SC | KC_ALT, 0x12, 0, 0}},
        KeyCase{"TextOfTwoCharacters", HostKey(Key::X, Key::X, 0, "^x"), {SC, 0x2D, 0, 0}},
        KeyCase{"TextWithNoKey", HostKey(Key::None, Key::None, 0, "\xC3\xA9"), {CH, 0, 0xE9, 0}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Text that came with no key and says nothing WM_CHAR can carry gives no message at all; the
// decoder must not read a character out of bytes that are no UTF-8.
TEST(Keys, TextWithNoKeyThatIsNoCharacterIsDropped) {
  // In turn: nothing, a lead byte without its continuation, 'a' (0x61) in overlong forms of two
  // and three bytes, the surrogate U+D800, the euro sign beyond Latin-1, and two texts of two
  // characters. A decoder that only joined the payload bits would turn C1 A1 into 0x01 * 64 + 0x21
  // = 0x61 and type an 'a'.
  for (const char* text : {"", "\xC3", "\xC1\xA1", "\xE0\x81\xA1", "\xED\xA0\x80", "\xE2\x82\xAC",
                           "ab", "\xC3\xA9x"}) {
    SCOPED_TRACE(text);
    KeyMapper keys;
    CharMsg m;
    EXPECT_FALSE(keys.Translate(HostKey(Key::None, Key::None, 0, text), m));
  }
}

// A release has no text of its own, so the mapper keeps the character from the press and hands it
// out when the same key comes up.
TEST(Keys, AReleaseCarriesTheCharacterItsKeyWentDownWith) {
  KeyMapper keys;
  CharMsg down, other, up;
  ASSERT_TRUE(keys.Translate(HostKey(Key::A, Key::A, kModShift, "A"), down));
  // A second key goes down before the first is released, so the character has to be remembered for
  // each key; keeping only the latest would release A as 'E'.
  ASSERT_TRUE(keys.Translate(HostKey(Key::E, Key::E, kModShift, "E"), other));
  // Shift is let go first: the release still says 'A', and no longer says Shift.
  ASSERT_TRUE(keys.Translate(HostKey(Key::A, Key::A, 0, {}, true), up));
  // KC_CHAR is missing although the character is filled in: on the way up the flag stays off, so
  // code that handles typed characters by that flag does not type it twice.
  EXPECT_EQ(up.fs, KC_KEYUP | KC_SCANCODE);
  EXPECT_EQ(up.ch, 'A');
  EXPECT_EQ(up.scan, 0x1E);
  EXPECT_EQ(up.vk, 0);
  // The first parameter packs the flags in its low 16 bits, then the repeat count in the third
  // byte and the scan code in the fourth.
  EXPECT_EQ(SHORT1FROMMP(up.mp1()), KC_KEYUP | KC_SCANCODE);
  EXPECT_EQ(CHAR3FROMMP(up.mp1()), 1) << "repeat count";
  EXPECT_EQ(CHAR4FROMMP(up.mp1()), 0x1E);
  // The second parameter holds the character in the low half and the virtual key in the high half,
  // which is 0 for a letter.
  EXPECT_EQ(up.mp2(), MPFROM2SHORT('A', 0));

  // Released once, the key is forgotten: a second release is read from the key alone.
  ASSERT_TRUE(keys.Translate(HostKey(Key::A, Key::A, 0, {}, true), up));
  // Without Shift or Caps Lock on this event the key alone gives the small letter, where the
  // remembered one was 'A'.
  EXPECT_EQ(up.ch, 'a');
}

TEST(Keys, KeyUpsOfVirtualKeysAndOfTextWithNoKey) {
  KeyMapper keys;
  CharMsg m;
  // No press came before this release, so the character and virtual key are worked out from the
  // key itself.
  ASSERT_TRUE(keys.Translate(HostKey(Key::Escape, Key::Escape, 0, {}, true), m));
  EXPECT_EQ(m.fs, KC_KEYUP | KC_VIRTUALKEY | KC_SCANCODE);
  EXPECT_EQ(m.ch, 0x1B);
  EXPECT_EQ(m.vk, VK_ESC);
  // The modifiers are those of the release event, so Shift still held shows up in the flags.
  ASSERT_TRUE(keys.Translate(HostKey(Key::Tab, Key::Tab, kModShift, {}, true), m));
  EXPECT_EQ(m.fs, KC_KEYUP | KC_VIRTUALKEY | KC_SCANCODE | KC_SHIFT);
  // With no key there is no scan code and nothing to look up from a press; the character comes
  // from the text that the release itself carries.
  ASSERT_TRUE(keys.Translate(HostKey(Key::None, Key::None, 0, "\xC3\xA9", true), m));
  EXPECT_EQ(m.fs, KC_KEYUP);
  EXPECT_EQ(m.ch, 0xE9);
  // The flags and a repeat count of 1 at bit 16 are all there is; the scan code byte above them
  // stays 0.
  EXPECT_EQ(m.mp1(), MPFROMLONG(KC_KEYUP | (1u << 16)));
}

}  // namespace
