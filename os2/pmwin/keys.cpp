// Host keys to WM_CHAR: one table of what each key is to the window manager, and the mapper that
// remembers the character a held key went down with.
#include "keys.h"

#include <string>

#include "../text/utf8.h"

namespace os2::win {

using host::Key;

MPARAM CharMsg::mp1() const {
  return static_cast<MPARAM>(fs | (1u << 16) | (static_cast<ULONG>(scan) << 24));
}

MPARAM CharMsg::mp2() const { return MPFROM2SHORT(ch, vk); }

namespace {

// How a key's character comes when the desktop sends none: as it is (or its shifted one with
// Shift), a letter's case by Shift and Caps Lock, a keypad digit only with Num Lock.
enum class Typing : uint8_t { None, Plain, Letter, Keypad };

struct KeyRow {
  Key key;
  USHORT vk;
  UCHAR pc;  // PC scan code (set 1); the keypad's keys share the codes of the keys they double
  Typing typing;
  char plain, shifted;
};

// Only F1, F5 and F10 have names of their own; the rest follow in order.
constexpr USHORT Fn(int n) { return static_cast<USHORT>(VK_F1 + n - 1); }

constexpr Typing N = Typing::None, P = Typing::Plain, L = Typing::Letter, K = Typing::Keypad;

// clang-format off
constexpr KeyRow kRows[] = {
    {Key::None, 0, 0, N, 0, 0},              {Key::Other, 0, 0, N, 0, 0},
    {Key::A, 0, 0x1E, L, 'a', 'A'},          {Key::B, 0, 0x30, L, 'b', 'B'},
    {Key::C, 0, 0x2E, L, 'c', 'C'},          {Key::D, 0, 0x20, L, 'd', 'D'},
    {Key::E, 0, 0x12, L, 'e', 'E'},          {Key::F, 0, 0x21, L, 'f', 'F'},
    {Key::G, 0, 0x22, L, 'g', 'G'},          {Key::H, 0, 0x23, L, 'h', 'H'},
    {Key::I, 0, 0x17, L, 'i', 'I'},          {Key::J, 0, 0x24, L, 'j', 'J'},
    {Key::K, 0, 0x25, L, 'k', 'K'},          {Key::L, 0, 0x26, L, 'l', 'L'},
    {Key::M, 0, 0x32, L, 'm', 'M'},          {Key::N, 0, 0x31, L, 'n', 'N'},
    {Key::O, 0, 0x18, L, 'o', 'O'},          {Key::P, 0, 0x19, L, 'p', 'P'},
    {Key::Q, 0, 0x10, L, 'q', 'Q'},          {Key::R, 0, 0x13, L, 'r', 'R'},
    {Key::S, 0, 0x1F, L, 's', 'S'},          {Key::T, 0, 0x14, L, 't', 'T'},
    {Key::U, 0, 0x16, L, 'u', 'U'},          {Key::V, 0, 0x2F, L, 'v', 'V'},
    {Key::W, 0, 0x11, L, 'w', 'W'},          {Key::X, 0, 0x2D, L, 'x', 'X'},
    {Key::Y, 0, 0x15, L, 'y', 'Y'},          {Key::Z, 0, 0x2C, L, 'z', 'Z'},
    {Key::Digit1, 0, 0x02, P, '1', '!'},     {Key::Digit2, 0, 0x03, P, '2', '@'},
    {Key::Digit3, 0, 0x04, P, '3', '#'},     {Key::Digit4, 0, 0x05, P, '4', '$'},
    {Key::Digit5, 0, 0x06, P, '5', '%'},     {Key::Digit6, 0, 0x07, P, '6', '^'},
    {Key::Digit7, 0, 0x08, P, '7', '&'},     {Key::Digit8, 0, 0x09, P, '8', '*'},
    {Key::Digit9, 0, 0x0A, P, '9', '('},     {Key::Digit0, 0, 0x0B, P, '0', ')'},
    {Key::Minus, 0, 0x0C, P, '-', '_'},      {Key::Equals, 0, 0x0D, P, '=', '+'},
    {Key::LeftBracket, 0, 0x1A, P, '[', '{'}, {Key::RightBracket, 0, 0x1B, P, ']', '}'},
    {Key::Backslash, 0, 0x2B, P, '\\', '|'}, {Key::Semicolon, 0, 0x27, P, ';', ':'},
    {Key::Apostrophe, 0, 0x28, P, '\'', '"'}, {Key::Grave, 0, 0x29, P, '`', '~'},
    {Key::Comma, 0, 0x33, P, ',', '<'},      {Key::Period, 0, 0x34, P, '.', '>'},
    {Key::Slash, 0, 0x35, P, '/', '?'},      {Key::NonUsBackslash, 0, 0, N, 0, 0},
    {Key::Space, VK_SPACE, 0x39, P, ' ', ' '}, {Key::Enter, VK_NEWLINE, 0x1C, P, '\r', '\r'},
    {Key::Escape, VK_ESC, 0x01, P, 0x1B, 0x1B}, {Key::Backspace, VK_BACKSPACE, 0x0E, P, 0x08, 0x08},
    {Key::Tab, VK_TAB, 0x0F, P, '\t', '\t'}, {Key::CapsLock, 0, 0x3A, N, 0, 0},
    {Key::F1, VK_F1, 0x3B, N, 0, 0},         {Key::F2, Fn(2), 0x3C, N, 0, 0},
    {Key::F3, Fn(3), 0x3D, N, 0, 0},         {Key::F4, Fn(4), 0x3E, N, 0, 0},
    {Key::F5, Fn(5), 0x3F, N, 0, 0},         {Key::F6, Fn(6), 0x40, N, 0, 0},
    {Key::F7, Fn(7), 0x41, N, 0, 0},         {Key::F8, Fn(8), 0x42, N, 0, 0},
    {Key::F9, Fn(9), 0x43, N, 0, 0},         {Key::F10, VK_F10, 0x44, N, 0, 0},
    {Key::F11, 0, 0x57, N, 0, 0},            {Key::F12, 0, 0x58, N, 0, 0},
    {Key::F13, 0, 0, N, 0, 0},  {Key::F14, 0, 0, N, 0, 0},  {Key::F15, 0, 0, N, 0, 0},
    {Key::F16, 0, 0, N, 0, 0},  {Key::F17, 0, 0, N, 0, 0},  {Key::F18, 0, 0, N, 0, 0},
    {Key::F19, 0, 0, N, 0, 0},  {Key::F20, 0, 0, N, 0, 0},  {Key::F21, 0, 0, N, 0, 0},
    {Key::F22, 0, 0, N, 0, 0},  {Key::F23, 0, 0, N, 0, 0},  {Key::F24, 0, 0, N, 0, 0},
    {Key::PrintScreen, 0, 0, N, 0, 0},       {Key::ScrollLock, 0, 0x46, N, 0, 0},
    {Key::Pause, 0, 0, N, 0, 0},             {Key::Insert, 0, 0x52, N, 0, 0},
    {Key::Delete, VK_DELETE, 0x53, N, 0, 0}, {Key::Home, VK_HOME, 0x47, N, 0, 0},
    {Key::End, VK_END, 0x4F, N, 0, 0},       {Key::PageUp, VK_PAGEUP, 0x49, N, 0, 0},
    {Key::PageDown, VK_PAGEDOWN, 0x51, N, 0, 0}, {Key::Left, VK_LEFT, 0x4B, N, 0, 0},
    {Key::Right, VK_RIGHT, 0x4D, N, 0, 0},   {Key::Up, VK_UP, 0x48, N, 0, 0},
    {Key::Down, VK_DOWN, 0x50, N, 0, 0},     {Key::NumLock, 0, 0x45, N, 0, 0},
    {Key::KpDivide, 0, 0x35, P, '/', '/'},   {Key::KpMultiply, 0, 0x37, P, '*', '*'},
    {Key::KpMinus, 0, 0x4A, P, '-', '-'},    {Key::KpPlus, 0, 0x4E, P, '+', '+'},
    {Key::KpEnter, VK_ENTER, 0x1C, P, '\r', '\r'},
    {Key::Kp1, 0, 0x4F, K, '1', '1'},        {Key::Kp2, 0, 0x50, K, '2', '2'},
    {Key::Kp3, 0, 0x51, K, '3', '3'},        {Key::Kp4, 0, 0x4B, K, '4', '4'},
    {Key::Kp5, 0, 0x4C, K, '5', '5'},        {Key::Kp6, 0, 0x4D, K, '6', '6'},
    {Key::Kp7, 0, 0x47, K, '7', '7'},        {Key::Kp8, 0, 0x48, K, '8', '8'},
    {Key::Kp9, 0, 0x49, K, '9', '9'},        {Key::Kp0, 0, 0x52, K, '0', '0'},
    {Key::KpPeriod, 0, 0x53, K, '.', '.'},
    {Key::LShift, VK_SHIFT, 0x2A, N, 0, 0},  {Key::RShift, VK_SHIFT, 0x36, N, 0, 0},
    {Key::LCtrl, VK_CTRL, 0x1D, N, 0, 0},    {Key::RCtrl, VK_CTRL, 0x1D, N, 0, 0},
    {Key::LAlt, VK_ALT, 0x38, N, 0, 0},      {Key::RAlt, VK_ALT, 0x38, N, 0, 0},
    {Key::LMeta, 0, 0, N, 0, 0},             {Key::RMeta, 0, 0, N, 0, 0},
    {Key::Menu, VK_MENU, 0, N, 0, 0},
};
// clang-format on

constexpr bool InKeyOrder() {
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (static_cast<size_t>(kRows[i].key) != i) return false;
  return static_cast<size_t>(Key::Menu) + 1 == std::size(kRows);
}
static_assert(InKeyOrder(), "one row per key, in the order of Key");

const KeyRow& RowOf(Key key) {
  const auto i = static_cast<size_t>(key);
  return kRows[i < std::size(kRows) ? i : 0];
}

// The character of typed text when it is exactly one that WM_CHAR can carry, else 0.
USHORT CharOfText(const std::string& text) {
  const text::CodePoint cp = text::DecodeOne(text.data(), text.size());
  if (cp.length == 0 || cp.length != text.size() || cp.value > 0xFF) return 0;
  return static_cast<USHORT>(cp.value);
}

}  // namespace

USHORT VirtualKeyOf(Key key) { return RowOf(key).vk; }

UCHAR PcScanCodeOf(Key place) { return RowOf(place).pc; }

USHORT ShiftFlagsOf(uint16_t mods) {
  USHORT f = 0;
  if (mods & host::kModShift) f |= KC_SHIFT;
  if (mods & host::kModCtrl) f |= KC_CTRL;
  if (mods & host::kModAlt) f |= KC_ALT;
  return f;
}

// The character of a key when the desktop sends no text for it (control keys, Ctrl combinations,
// input methods that swallow the key): what a US keyboard would type.
USHORT FallbackCharOf(Key key, uint16_t mods) {
  const KeyRow& r = RowOf(key);
  const bool shift = (mods & host::kModShift) != 0;
  switch (r.typing) {
    case Typing::Plain:
      return static_cast<UCHAR>(shift ? r.shifted : r.plain);
    case Typing::Letter:
      return static_cast<UCHAR>(shift != ((mods & host::kModCapsLock) != 0) ? r.shifted : r.plain);
    case Typing::Keypad:
      return (mods & host::kModNumLock) ? static_cast<UCHAR>(r.plain) : 0;
    case Typing::None:
      break;
  }
  return 0;
}

bool KeyMapper::Translate(const host::Event& ev, CharMsg& msg) {
  msg = CharMsg{};
  if (ev.key == Key::None && ev.place == Key::None) {
    // Text with no key of its own (an input method's composition): a keystroke of it.
    msg.ch = CharOfText(ev.text);
    if (msg.ch == 0) return false;
  } else {
    msg.fs = ShiftFlagsOf(ev.mods);
    msg.vk = VirtualKeyOf(ev.key);
    msg.scan = PcScanCodeOf(ev.place);
    if (!ev.up) {
      // The desktop's text knows the keyboard layout; without it, a US keyboard's character.
      // Text that is no character of ours (a euro sign) did not type the key's letter either.
      msg.ch = ev.text.empty() ? FallbackCharOf(ev.key, ev.mods) : CharOfText(ev.text);
      downChars_[ev.place] = msg.ch;
    } else if (auto it = downChars_.find(ev.place); it != downChars_.end()) {
      msg.ch = it->second;
      downChars_.erase(it);
    } else {
      msg.ch = FallbackCharOf(ev.key, ev.mods);
    }
  }
  if (msg.ch && !ev.up) msg.fs |= KC_CHAR;
  if (msg.vk) msg.fs |= KC_VIRTUALKEY;
  if (msg.scan) msg.fs |= KC_SCANCODE;
  if (ev.up) msg.fs |= KC_KEYUP;
  return true;
}

}  // namespace os2::win
