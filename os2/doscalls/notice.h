// A notice the kernels give the user (a scan file that cannot be read, say): the window side
// shows it through the hook it installed; without one it goes to standard error.
#pragma once
#include <string>

namespace os2::dos {

void Notify(const std::string& text);

}  // namespace os2::dos
