// SDL's key codes, scan codes and modifier state in the host's own key terms: one table.
#include "sdl_keys.h"

#include <iterator>

namespace os2::host {

namespace {

// Translates SDL keyboard input into the host's terms through one constant table that ties each
// host key to a physical position and to a US-layout character. KeyOfSdl and PlaceOfSdl scan the
// same rows from the top, one matching the key code and the other the scan code, and the first
// match wins. The two can differ for one press: on a French layout the key in the US Q position
// sends SDL_SCANCODE_Q with 'a', giving Key::Q as the place and Key::A as the key. ModsOfSdl needs
// no table and maps modifier bits directly.
struct SdlKeyRow {
  Key key;
  SDL_Scancode scancode;
  SDL_Keycode keycode;  // a character key's is its character on a US keyboard
};

// Fits only keys whose scan code and key code names share an ending; Apostrophe, which pairs
// APOSTROPHE with QUOTE, has to be written out.
#define ROW(k, name) \
  { Key::k, SDL_SCANCODE_##name, SDLK_##name }
// The character is passed separately because SDL2 key codes for letters are the lowercase
// characters, while the scan code names use capitals.
#define LETTER(k, c) \
  { Key::k, SDL_SCANCODE_##k, c }

// clang-format off
constexpr SdlKeyRow kRows[] = {
    LETTER(A, 'a'), LETTER(B, 'b'), LETTER(C, 'c'), LETTER(D, 'd'), LETTER(E, 'e'), LETTER(F, 'f'),
    LETTER(G, 'g'), LETTER(H, 'h'), LETTER(I, 'i'), LETTER(J, 'j'), LETTER(K, 'k'), LETTER(L, 'l'),
    LETTER(M, 'm'), LETTER(N, 'n'), LETTER(O, 'o'), LETTER(P, 'p'), LETTER(Q, 'q'), LETTER(R, 'r'),
    LETTER(S, 's'), LETTER(T, 't'), LETTER(U, 'u'), LETTER(V, 'v'), LETTER(W, 'w'), LETTER(X, 'x'),
    LETTER(Y, 'y'), LETTER(Z, 'z'), {Key::Digit1, SDL_SCANCODE_1, SDLK_1},
    {Key::Digit2, SDL_SCANCODE_2, SDLK_2}, {Key::Digit3, SDL_SCANCODE_3, SDLK_3},
    {Key::Digit4, SDL_SCANCODE_4, SDLK_4}, {Key::Digit5, SDL_SCANCODE_5, SDLK_5},
    {Key::Digit6, SDL_SCANCODE_6, SDLK_6}, {Key::Digit7, SDL_SCANCODE_7, SDLK_7},
    {Key::Digit8, SDL_SCANCODE_8, SDLK_8}, {Key::Digit9, SDL_SCANCODE_9, SDLK_9},
    {Key::Digit0, SDL_SCANCODE_0, SDLK_0}, ROW(Minus, MINUS), ROW(Equals, EQUALS),
    ROW(LeftBracket, LEFTBRACKET), ROW(RightBracket, RIGHTBRACKET), ROW(Backslash, BACKSLASH),
    ROW(Semicolon, SEMICOLON), {Key::Apostrophe, SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE},
    {Key::Grave, SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE}, ROW(Comma, COMMA), ROW(Period, PERIOD),
    ROW(Slash, SLASH),
    // The ISO key has no character of its own on a US keyboard.
    {Key::NonUsBackslash, SDL_SCANCODE_NONUSBACKSLASH, SDLK_UNKNOWN}, ROW(Space, SPACE),
    {Key::Enter, SDL_SCANCODE_RETURN, SDLK_RETURN}, ROW(Escape, ESCAPE), ROW(Backspace, BACKSPACE),
    ROW(Tab, TAB), ROW(CapsLock, CAPSLOCK), ROW(F1, F1), ROW(F2, F2), ROW(F3, F3), ROW(F4, F4),
    ROW(F5, F5), ROW(F6, F6), ROW(F7, F7), ROW(F8, F8), ROW(F9, F9), ROW(F10, F10), ROW(F11, F11),
    ROW(F12, F12), ROW(F13, F13), ROW(F14, F14), ROW(F15, F15), ROW(F16, F16), ROW(F17, F17),
    ROW(F18, F18), ROW(F19, F19), ROW(F20, F20), ROW(F21, F21), ROW(F22, F22), ROW(F23, F23),
    ROW(F24, F24), ROW(PrintScreen, PRINTSCREEN), ROW(ScrollLock, SCROLLLOCK), ROW(Pause, PAUSE),
    ROW(Insert, INSERT), ROW(Delete, DELETE), ROW(Home, HOME), ROW(End, END), ROW(PageUp, PAGEUP),
    ROW(PageDown, PAGEDOWN), ROW(Left, LEFT), ROW(Right, RIGHT), ROW(Up, UP), ROW(Down, DOWN),
    {Key::NumLock, SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR}, ROW(KpDivide, KP_DIVIDE),
    ROW(KpMultiply, KP_MULTIPLY), ROW(KpMinus, KP_MINUS), ROW(KpPlus, KP_PLUS),
    ROW(KpEnter, KP_ENTER), ROW(Kp1, KP_1), ROW(Kp2, KP_2), ROW(Kp3, KP_3), ROW(Kp4, KP_4),
    ROW(Kp5, KP_5), ROW(Kp6, KP_6), ROW(Kp7, KP_7), ROW(Kp8, KP_8), ROW(Kp9, KP_9), ROW(Kp0, KP_0),
    ROW(KpPeriod, KP_PERIOD), ROW(LShift, LSHIFT), ROW(RShift, RSHIFT), ROW(LCtrl, LCTRL),
    ROW(RCtrl, RCTRL), ROW(LAlt, LALT), ROW(RAlt, RALT), {Key::LMeta, SDL_SCANCODE_LGUI, SDLK_LGUI},
    {Key::RMeta, SDL_SCANCODE_RGUI, SDLK_RGUI},
    {Key::Menu, SDL_SCANCODE_APPLICATION, SDLK_APPLICATION},
};
// clang-format on

#undef ROW
#undef LETTER

}  // namespace

Key KeyOfSdl(SDL_Keycode key) {
  // Must come before the scan: the NonUsBackslash row holds SDLK_UNKNOWN as its key code, so an
  // unknown key would otherwise be reported as that key.
  if (key == SDLK_UNKNOWN) return Key::None;
  for (const SdlKeyRow& r : kRows)
    if (r.keycode == key) return r.key;
  // A real key without a row, such as one giving 'é' (0xE9), is Other, which keeps it distinct
  // from None.
  return Key::Other;
}

Key PlaceOfSdl(SDL_Scancode scancode) {
  // No row holds this scan code, so without the check it would come back as Other.
  if (scancode == SDL_SCANCODE_UNKNOWN) return Key::None;
  for (const SdlKeyRow& r : kRows)
    if (r.scancode == scancode) return r.key;
  return Key::Other;
}

uint16_t ModsOfSdl(Uint16 mod) {
  uint16_t m = 0;
  // KMOD_SHIFT, KMOD_CTRL, KMOD_ALT and KMOD_GUI each cover the left and right bits, so either
  // side sets the flag and the side is lost. KMOD_RCTRL | KMOD_NUM (0x1080) becomes kModCtrl |
  // kModNumLock.
  if (mod & KMOD_SHIFT) m |= kModShift;
  if (mod & KMOD_CTRL) m |= kModCtrl;
  if (mod & KMOD_ALT) m |= kModAlt;
  if (mod & KMOD_GUI) m |= kModMeta;
  // Caps Lock and Num Lock report the lock being on, not the key being held.
  if (mod & KMOD_CAPS) m |= kModCapsLock;
  if (mod & KMOD_NUM) m |= kModNumLock;
  // Bits not tested above, such as KMOD_MODE, are dropped.
  return m;
}

}  // namespace os2::host
