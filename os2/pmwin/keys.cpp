#include "keys.h"

#include <cstring>
#include <string>

#include "../text/utf8.h"

namespace os2::win {

MPARAM CharMsg::mp1() const {
  return static_cast<MPARAM>(fs | (1u << 16) | (static_cast<ULONG>(scan) << 24));
}

MPARAM CharMsg::mp2() const { return MPFROM2SHORT(ch, vk); }

// PC scan codes (set 1) of the keys that have one, as the window manager's WM_CHAR carries them.
UCHAR PcScanCodeOf(SDL_Scancode sc) {
  static const UCHAR kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return kLetters[sc - SDL_SCANCODE_A];
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return UCHAR(0x02 + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return UCHAR(0x3B + (sc - SDL_SCANCODE_F1));
  // The rest, one by one; the keypad's keys share the codes of the keys they double.
  static const struct {
    SDL_Scancode sc;
    UCHAR pc;
  } kOthers[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},       {SDL_SCANCODE_MINUS, 0x0C},
      {SDL_SCANCODE_EQUALS, 0x0D},       {SDL_SCANCODE_BACKSPACE, 0x0E},
      {SDL_SCANCODE_TAB, 0x0F},          {SDL_SCANCODE_LEFTBRACKET, 0x1A},
      {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_KP_ENTER, 0x1C},     {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_RCTRL, 0x1D},        {SDL_SCANCODE_SEMICOLON, 0x27},
      {SDL_SCANCODE_APOSTROPHE, 0x28},   {SDL_SCANCODE_GRAVE, 0x29},
      {SDL_SCANCODE_LSHIFT, 0x2A},       {SDL_SCANCODE_BACKSLASH, 0x2B},
      {SDL_SCANCODE_COMMA, 0x33},        {SDL_SCANCODE_PERIOD, 0x34},
      {SDL_SCANCODE_SLASH, 0x35},        {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37},  {SDL_SCANCODE_LALT, 0x38},
      {SDL_SCANCODE_RALT, 0x38},         {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_CAPSLOCK, 0x3A},     {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
      {SDL_SCANCODE_SCROLLLOCK, 0x46},   {SDL_SCANCODE_KP_7, 0x47},
      {SDL_SCANCODE_HOME, 0x47},         {SDL_SCANCODE_KP_8, 0x48},
      {SDL_SCANCODE_UP, 0x48},           {SDL_SCANCODE_KP_9, 0x49},
      {SDL_SCANCODE_PAGEUP, 0x49},       {SDL_SCANCODE_KP_MINUS, 0x4A},
      {SDL_SCANCODE_KP_4, 0x4B},         {SDL_SCANCODE_LEFT, 0x4B},
      {SDL_SCANCODE_KP_5, 0x4C},         {SDL_SCANCODE_KP_6, 0x4D},
      {SDL_SCANCODE_RIGHT, 0x4D},        {SDL_SCANCODE_KP_PLUS, 0x4E},
      {SDL_SCANCODE_KP_1, 0x4F},         {SDL_SCANCODE_END, 0x4F},
      {SDL_SCANCODE_KP_2, 0x50},         {SDL_SCANCODE_DOWN, 0x50},
      {SDL_SCANCODE_KP_3, 0x51},         {SDL_SCANCODE_PAGEDOWN, 0x51},
      {SDL_SCANCODE_KP_0, 0x52},         {SDL_SCANCODE_INSERT, 0x52},
      {SDL_SCANCODE_KP_PERIOD, 0x53},    {SDL_SCANCODE_DELETE, 0x53},
      {SDL_SCANCODE_KP_DIVIDE, 0x35},    {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},
  };
  for (const auto& k : kOthers)
    if (k.sc == sc) return k.pc;
  return 0;
}

USHORT VirtualKeyOf(SDL_Keycode sym) {
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return USHORT(VK_F1 + (sym - SDLK_F1));
  switch (sym) {
    case SDLK_BACKSPACE:
      return VK_BACKSPACE;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_RETURN:
      return VK_NEWLINE;
    case SDLK_KP_ENTER:
      return VK_ENTER;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CTRL;
    case SDLK_LALT:
    case SDLK_RALT:
      return VK_ALT;
    case SDLK_ESCAPE:
      return VK_ESC;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_PAGEUP:
      return VK_PAGEUP;
    case SDLK_PAGEDOWN:
      return VK_PAGEDOWN;
    case SDLK_END:
      return VK_END;
    case SDLK_HOME:
      return VK_HOME;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_DELETE:
      return VK_DELETE;
    case SDLK_APPLICATION:
    case SDLK_MENU:
      return VK_MENU;
    default:
      return 0;
  }
}

// The character of a key when the desktop sends no text for it (control keys, Ctrl combinations,
// input methods that swallow the key): what a US keyboard would type.
USHORT FallbackCharOf(SDL_Keycode key, Uint16 mod) {
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool caps = (mod & KMOD_CAPS) != 0;
  const bool num = (mod & KMOD_NUM) != 0;
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return '\r';
    case SDLK_ESCAPE:
      return 0x1B;
    case SDLK_TAB:
      return '\t';
    case SDLK_BACKSPACE:
      return 0x08;
    default:
      break;
  }
  if (key >= 'a' && key <= 'z') return USHORT((shift != caps) ? key - 0x20 : key);
  if (key >= 0x20 && key < 0x7F) {
    if (!shift) return USHORT(key);
    static const char kPlain[] = "1234567890-=[]\\;',./`";
    static const char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    const char* p = std::strchr(kPlain, int(key));
    return USHORT(p ? kShifted[p - kPlain] : key);
  }
  if (num && key >= SDLK_KP_1 && key <= SDLK_KP_9) return USHORT('1' + (key - SDLK_KP_1));
  switch (key) {
    case SDLK_KP_0:
      return num ? '0' : 0;
    case SDLK_KP_PERIOD:
      return num ? '.' : 0;
    case SDLK_KP_DIVIDE:
      return '/';
    case SDLK_KP_MULTIPLY:
      return '*';
    case SDLK_KP_MINUS:
      return '-';
    case SDLK_KP_PLUS:
      return '+';
    default:
      return 0;
  }
}

USHORT ShiftFlagsOf(Uint16 mod) {
  USHORT f = 0;
  if (mod & KMOD_SHIFT) f |= KC_SHIFT;
  if (mod & KMOD_CTRL) f |= KC_CTRL;
  if (mod & KMOD_ALT) f |= KC_ALT;
  return f;
}

namespace {

// The character of typed text when it is exactly one that WM_CHAR can carry, else 0.
USHORT CharOfText(const std::string& text) {
  const text::CodePoint cp = text::DecodeOne(text.data(), text.size());
  if (cp.length == 0 || cp.length != text.size() || cp.value > 0xFF) return 0;
  return static_cast<USHORT>(cp.value);
}

}  // namespace

bool KeyMapper::Translate(const host::Event& ev, CharMsg& msg) {
  msg = CharMsg{};
  if (ev.keycode == SDLK_UNKNOWN && ev.scancode == SDL_SCANCODE_UNKNOWN) {
    // Text with no key of its own (an input method's composition): a keystroke of it.
    msg.ch = CharOfText(ev.text);
    if (msg.ch == 0) return false;
  } else {
    msg.fs = ShiftFlagsOf(ev.mod);
    msg.vk = VirtualKeyOf(ev.keycode);
    msg.scan = PcScanCodeOf(ev.scancode);
    if (!ev.up) {
      // The desktop's text knows the keyboard layout; without it, a US keyboard's character.
      // Text that is no character of ours (a euro sign) did not type the key's letter either.
      msg.ch = ev.text.empty() ? FallbackCharOf(ev.keycode, ev.mod) : CharOfText(ev.text);
      downChars_[ev.scancode] = msg.ch;
    } else if (auto it = downChars_.find(ev.scancode); it != downChars_.end()) {
      msg.ch = it->second;
      downChars_.erase(it);
    } else {
      msg.ch = FallbackCharOf(ev.keycode, ev.mod);
    }
  }
  if (msg.ch && !ev.up) msg.fs |= KC_CHAR;
  if (msg.vk) msg.fs |= KC_VIRTUALKEY;
  if (msg.scan) msg.fs |= KC_SCANCODE;
  if (ev.up) msg.fs |= KC_KEYUP;
  return true;
}

}  // namespace os2::win
