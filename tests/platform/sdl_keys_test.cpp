// The SDL host's keys: what SDL reports, through the host's own key terms, makes the same WM_CHAR
// as when the window side read SDL's codes itself.
#include "os2/host/sdl_keys.h"

#include <gtest/gtest.h>

#include "os2/pmwin/keys.h"

namespace {

// The first five fields are what SDL reports and the last four are the message expected from it.
// The two halves are joined only by the host's own Event, so a wrong row can mean a fault in the
// SDL tables or in KeyMapper.
struct SdlKeyCase {
  // The key as the user's layout names it, which decides the character and virtual key. Z at
  // SDL_SCANCODE_Y gives ch 0x7A, a 'z', with the scan code 0x15 of the place where it sits.
  SDL_Keycode keycode;
  // The key's place on the board, whatever the layout puts there; scan follows this and not the
  // keycode. Escape put on Caps Lock keeps vk 0x0F but reports scan 0x3A, where the ordinary
  // Escape has 0x01.
  SDL_Scancode scancode;
  // SDL's modifier bits, lock keys included. Caps Lock turns the case round without setting a
  // flag: M gives 0x4D with fs 0x0005, and with Shift added 0x6D with fs 0x000D. Num Lock decides
  // whether keypad 0 types 0x30 or no character.
  Uint16 mod;
  // UTF-8 text that came with the key, or empty, in which case the character has to be worked out
  // from the key and its modifiers: Shift and 5 with no text still give 0x25, '%'. Text alone is
  // enough when the key is unknown, as "\xC3\xA9" gives 0xE9, but the three-byte euro sign gives
  // ch 0 and no character flag.
  const char* text;
  // True for a release, which sets 0x0040 and leaves the character flag 0x0001 out even where ch
  // is filled in: Shift and Q released give fs 0x004C with ch 0x51.
  bool up;
  // The KC_ flags added up: 0x01 character, 0x02 virtual key, 0x04 scan code, 0x08 Shift, 0x10
  // Ctrl, 0x20 Alt, 0x40 release. Shift and Space is 0x000F, that is 1 + 2 + 4 + 8.
  USHORT fs;
  // Zero exactly where fs lacks 0x04. Places without a code here, such as F13 or Pause, still make
  // a message, with nothing set in it.
  UCHAR scan;
  USHORT ch;
  // Nonzero exactly where fs has 0x02. It is all that tells the two Enter keys apart, since both
  // have scan 0x1C and ch 0x0D: 0x08 is the main one and 0x1E the keypad's.
  USHORT vk;
};

// Each alone, as the first event a mapper sees. Other layouts: Z where Y is, Caps Lock made
// Escape or Ctrl, an umlaut, AltGr's euro sign.
constexpr SdlKeyCase kCases[] = {
    {SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "a", false, 0x0005, 0x1E, 0x0061, 0x00},
    {SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, "A", false, 0x000D, 0x1E, 0x0041, 0x00},
    {SDLK_m, SDL_SCANCODE_M, KMOD_CAPS, "", false, 0x0005, 0x32, 0x004D, 0x00},
    {SDLK_m, SDL_SCANCODE_M, KMOD_CAPS | KMOD_RSHIFT, "", false, 0x000D, 0x32, 0x006D, 0x00},
    {SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, "", false, 0x0015, 0x2E, 0x0063, 0x00},
    {SDLK_c, SDL_SCANCODE_C, KMOD_RCTRL | KMOD_LSHIFT, "", false, 0x001D, 0x2E, 0x0043, 0x00},
    {SDLK_x, SDL_SCANCODE_X, KMOD_LALT, "", false, 0x0025, 0x2D, 0x0078, 0x00},
    {SDLK_z, SDL_SCANCODE_Y, KMOD_LCTRL, "", false, 0x0015, 0x15, 0x007A, 0x00},
    {SDLK_y, SDL_SCANCODE_Z, KMOD_NONE, "y", false, 0x0005, 0x2C, 0x0079, 0x00},
    {SDLK_0, SDL_SCANCODE_0, KMOD_NONE, "0", false, 0x0005, 0x0B, 0x0030, 0x00},
    {SDLK_5, SDL_SCANCODE_5, KMOD_LSHIFT, "", false, 0x000D, 0x06, 0x0025, 0x00},
    {SDLK_9, SDL_SCANCODE_9, KMOD_LSHIFT, "(", false, 0x000D, 0x0A, 0x0028, 0x00},
    {SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LSHIFT, "", false, 0x000D, 0x0C, 0x005F, 0x00},
    {SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_NONE, "", false, 0x0005, 0x0D, 0x003D, 0x00},
    {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_RSHIFT, "", false, 0x000D, 0x1A, 0x007B,
     0x00},
    {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, KMOD_LSHIFT, "", false, 0x000D, 0x2B, 0x007C, 0x00},
    {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, KMOD_NONE, "", false, 0x0005, 0x27, 0x003B, 0x00},
    {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT, "", false, 0x000D, 0x28, 0x0022, 0x00},
    {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, KMOD_LSHIFT, "", false, 0x000D, 0x29, 0x007E, 0x00},
    {SDLK_COMMA, SDL_SCANCODE_COMMA, KMOD_NONE, ",", false, 0x0005, 0x33, 0x002C, 0x00},
    {SDLK_PERIOD, SDL_SCANCODE_PERIOD, KMOD_LSHIFT, "", false, 0x000D, 0x34, 0x003E, 0x00},
    {SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_LSHIFT, "", false, 0x000D, 0x35, 0x003F, 0x00},
    {SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LSHIFT, "", false, 0x000F, 0x39, 0x0020, 0x10},
    {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, "", false, 0x0007, 0x1C, 0x000D, 0x08},
    {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, "", false, 0x0007, 0x1C, 0x000D, 0x1E},
    {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, "", true, 0x0046, 0x01, 0x001B, 0x0F},
    {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, "", false, 0x0017, 0x0E, 0x0008, 0x05},
    {SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT, "", false, 0x000F, 0x0F, 0x0009, 0x06},
    {SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, "", false, 0x0006, 0x3B, 0x0000, 0x20},
    {SDLK_F5, SDL_SCANCODE_F5, KMOD_LSHIFT, "", false, 0x000E, 0x3F, 0x0000, 0x24},
    {SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, "", true, 0x0046, 0x44, 0x0000, 0x29},
    {SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, "", false, 0x0004, 0x57, 0x0000, 0x00},
    {SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, "", false, 0x0004, 0x58, 0x0000, 0x00},
    {SDLK_F13, SDL_SCANCODE_F13, KMOD_NONE, "", false, 0x0000, 0x00, 0x0000, 0x00},
    {SDLK_F24, SDL_SCANCODE_F24, KMOD_NONE, "", false, 0x0000, 0x00, 0x0000, 0x00},
    {SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, "", false, 0x0004, 0x52, 0x0000, 0x00},
    {SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_LSHIFT, "", false, 0x000E, 0x53, 0x0000, 0x1B},
    {SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, "", false, 0x0006, 0x47, 0x0000, 0x14},
    {SDLK_END, SDL_SCANCODE_END, KMOD_LCTRL, "", false, 0x0016, 0x4F, 0x0000, 0x13},
    {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, "", false, 0x0006, 0x49, 0x0000, 0x11},
    {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, "", true, 0x0046, 0x51, 0x0000, 0x12},
    {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LSHIFT, "", false, 0x000E, 0x4B, 0x0000, 0x15},
    {SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, "", false, 0x0006, 0x4D, 0x0000, 0x17},
    {SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, "", false, 0x0006, 0x48, 0x0000, 0x16},
    {SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_LALT, "", false, 0x0026, 0x50, 0x0000, 0x18},
    {SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NUM, "", false, 0x0005, 0x52, 0x0030, 0x00},
    {SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NONE, "", false, 0x0004, 0x52, 0x0000, 0x00},
    {SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NUM, "5", false, 0x0005, 0x4C, 0x0035, 0x00},
    {SDLK_KP_9, SDL_SCANCODE_KP_9, KMOD_NONE, "", false, 0x0004, 0x49, 0x0000, 0x00},
    {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM, "", false, 0x0005, 0x53, 0x002E, 0x00},
    {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, "", false, 0x0004, 0x53, 0x0000, 0x00},
    {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, KMOD_NONE, "", false, 0x0005, 0x37, 0x002A, 0x00},
    {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_NONE, "", false, 0x0005, 0x4E, 0x002B, 0x00},
    {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, KMOD_NONE, "", true, 0x0044, 0x4A, 0x002D, 0x00},
    {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, KMOD_NONE, "", false, 0x0005, 0x35, 0x002F, 0x00},
    {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, "", false, 0x000E, 0x2A, 0x0000, 0x09},
    {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_NONE, "", true, 0x0046, 0x36, 0x0000, 0x09},
    {SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL, "", false, 0x0016, 0x1D, 0x0000, 0x0A},
    {SDLK_RALT, SDL_SCANCODE_RALT, KMOD_RALT, "", false, 0x0026, 0x38, 0x0000, 0x0B},
    {SDLK_LGUI, SDL_SCANCODE_LGUI, KMOD_LGUI, "", false, 0x0000, 0x00, 0x0000, 0x00},
    // The Menu key is VK_MENU: it opens the right button's menu from the keyboard.
    {SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, KMOD_NONE, "", false, KC_VIRTUALKEY, 0x00, 0x0000,
     VK_MENU},
    {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_CAPS, "", false, 0x0004, 0x3A, 0x0000, 0x00},
    {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NUM, "", false, 0x0004, 0x45, 0x0000, 0x00},
    {SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, KMOD_NONE, "", false, 0x0004, 0x46, 0x0000, 0x00},
    {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, "", false, 0x0000, 0x00, 0x0000, 0x00},
    {SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE, "", false, 0x0000, 0x00, 0x0000, 0x00},
    {SDLK_ESCAPE, SDL_SCANCODE_CAPSLOCK, KMOD_NONE, "", false, 0x0007, 0x3A, 0x001B, 0x0F},
    {SDLK_LCTRL, SDL_SCANCODE_CAPSLOCK, KMOD_LCTRL, "", false, 0x0016, 0x3A, 0x0000, 0x0A},
    {SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, KMOD_NONE, "<", false, 0x0001, 0x00, 0x003C, 0x00},
    {0xE4, SDL_SCANCODE_APOSTROPHE, KMOD_NONE, "\xC3\xA4", false, 0x0005, 0x28, 0x00E4, 0x00},
    {0xE4, SDL_SCANCODE_APOSTROPHE, KMOD_LCTRL, "", false, 0x0014, 0x28, 0x0000, 0x00},
    {SDLK_e, SDL_SCANCODE_E, KMOD_MODE, "\xE2\x82\xAC", false, 0x0004, 0x12, 0x0000, 0x00},
    {SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, KMOD_NONE, "", false, 0x0000, 0x00, 0x0000, 0x00},
    {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\xC3\xA9", false, 0x0001, 0x00, 0x00E9, 0x00},
    {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\xC3\xA9", true, 0x0040, 0x00, 0x00E9, 0x00},
    {SDLK_q, SDL_SCANCODE_Q, KMOD_LSHIFT, "", true, 0x004C, 0x10, 0x0051, 0x00},
};

// Takes each row along the whole path, from SDL's codes to the host's Event and on to the CharMsg,
// so that the two translations are checked against each other and not just one by one.
TEST(SdlKeys, MakeTheCharMessagesTheyAlwaysMade) {
  for (const SdlKeyCase& c : kCases) {
    // std::hex stays in force on the stream, so the scancode needs std::dec before it and the
    // modifiers need std::hex again.
    SCOPED_TRACE(testing::Message()
                 << "keycode 0x" << std::hex << c.keycode << " scancode " << std::dec << c.scancode
                 << " mod 0x" << std::hex << c.mod << (c.up ? " up" : " down"));
    os2::host::Event ev;
    ev.type = os2::host::Event::Type::Key;
    ev.key = os2::host::KeyOfSdl(c.keycode);
    // Key and place are translated apart, since a changed layout makes them differ; filling both
    // from one code would break the rows with Z and Y exchanged.
    ev.place = os2::host::PlaceOfSdl(c.scancode);
    ev.mods = os2::host::ModsOfSdl(c.mod);
    ev.text = c.text;
    ev.up = c.up;
    // Made anew for each row, so that no press or modifier from an earlier row can colour the
    // result. The release rows therefore come without a press before them.
    os2::win::KeyMapper keys;
    os2::win::CharMsg m;
    // Even a key with nothing to say, such as F24 with its four zeros, has to yield a message. A
    // refusal ends the whole test here, because m would then hold nothing worth comparing.
    ASSERT_TRUE(keys.Translate(ev, m));
    EXPECT_EQ(m.fs, c.fs);
    EXPECT_EQ(m.scan, c.scan);
    EXPECT_EQ(m.ch, c.ch);
    EXPECT_EQ(m.vk, c.vk);
  }
}

// Every key the host names has a place SDL reports; what SDL reports beyond them is Other.
TEST(SdlKeys, EveryNamedKeyComesFromSdl) {
  // Counts through the enum's values, so the keys from A to Menu must be without gaps, and a key
  // added after Menu would go unchecked unless the end of the loop moves with it.
  for (auto k = static_cast<int>(os2::host::Key::A); k <= static_cast<int>(os2::host::Key::Menu);
       ++k) {
    const auto key = static_cast<os2::host::Key>(k);
    SCOPED_TRACE(k);
    bool placed = false;
    // Starts at 1 because SDL_SCANCODE_UNKNOWN is 0. Stopping at the first hit is needed as well
    // as quick: the next turn would overwrite placed with false.
    for (int sc = 1; sc < SDL_NUM_SCANCODES && !placed; ++sc)
      placed = os2::host::PlaceOfSdl(static_cast<SDL_Scancode>(sc)) == key;
    EXPECT_TRUE(placed);
  }
  // None means that SDL had no key to report, while Other means a real key for which the host has
  // no name. Mute stands for the second kind below, both as a place and as a keycode.
  EXPECT_EQ(os2::host::PlaceOfSdl(SDL_SCANCODE_UNKNOWN), os2::host::Key::None);
  EXPECT_EQ(os2::host::KeyOfSdl(SDLK_UNKNOWN), os2::host::Key::None);
  EXPECT_EQ(os2::host::PlaceOfSdl(SDL_SCANCODE_MUTE), os2::host::Key::Other);
  EXPECT_EQ(os2::host::KeyOfSdl(SDLK_MUTE), os2::host::Key::Other);
}

}  // namespace
