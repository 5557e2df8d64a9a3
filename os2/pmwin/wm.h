// Placeholder until the window manager lands.
#pragma once
namespace os2::win {
class WindowManager {};
}
