// SDL's key codes, scan codes and modifier state in the host's own key terms.
#pragma once
#include <SDL2/SDL_keycode.h>

#include "host.h"

namespace os2::host {

Key KeyOfSdl(SDL_Keycode key);          // what the layout makes the key
Key PlaceOfSdl(SDL_Scancode scancode);  // where it is
uint16_t ModsOfSdl(Uint16 mod);

}  // namespace os2::host
