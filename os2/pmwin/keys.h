// The host reports keys in its own terms (the key, its place, modifiers, typed text); here they
// become what WM_CHAR carries: KC_* flags, the character, the virtual key, the PC scan code.
#pragma once
#include <map>

#include "../api/os2.h"
#include "../host/host.h"

namespace os2::win {

struct CharMsg {
  USHORT fs = 0;  // KC_*
  UCHAR scan = 0;
  USHORT ch = 0;
  USHORT vk = 0;
  MPARAM mp1() const;  // fs, a repeat count of 1, scan
  MPARAM mp2() const;  // ch, vk
};

// The fixed parts: the virtual key of a key, the PC scan code of a place, the KC_* flags of the
// modifiers, and the character a US keyboard types where the desktop sends no text.
USHORT VirtualKeyOf(host::Key key);
UCHAR PcScanCodeOf(host::Key place);
USHORT ShiftFlagsOf(uint16_t mods);
USHORT FallbackCharOf(host::Key key, uint16_t mods);

// Keeps the character each held key went down with, so that its release carries the same one
// whatever the modifiers are by then.
class KeyMapper {
 public:
  // False when the event says nothing WM_CHAR can carry (text that is no single character of
  // Latin-1, with no key).
  bool Translate(const host::Event& ev, CharMsg& msg);

 private:
  std::map<host::Key, USHORT> downChars_;
};

}  // namespace os2::win
