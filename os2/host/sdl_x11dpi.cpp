// The X desktop's Xft.dpi, asked apart from the SDL host because Xlib's names clash with SDL's.
#include <X11/Xlib.h>

#include <cstdlib>

namespace os2::host {

// The DPI an X desktop asks programs to draw at: its Xft.dpi setting, which desktops set to
// scale; 0 when it says none. The screen size a server reports is no guide: a bare server
// makes one up.
double X11Dpi() {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return 0;
  double dpi = 0;
  if (const char* xft = XGetDefault(dpy, "Xft", "dpi")) dpi = std::atof(xft);
  XCloseDisplay(dpy);
  return dpi;
}

}  // namespace os2::host
