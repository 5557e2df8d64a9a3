// The desktop host: real windows through SDL2 on X11 or Wayland.
#pragma once
#include <memory>
#include <string>

#include "host.h"

namespace os2::host {

// Null, with the reason in *error, when no desktop display can be opened.
std::unique_ptr<Host> MakeSdlHost(std::string* error);

}  // namespace os2::host
