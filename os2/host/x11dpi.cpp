#include <X11/Xlib.h>

#include <cstdlib>

namespace os2::host {

// The DPI an X desktop asks programs to draw at: its Xft.dpi setting (what desktops set to
// scale), else the screen's size as the server reports it; 0 when neither says.
double X11Dpi() {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return 0;
  double dpi = 0;
  if (const char* xft = XGetDefault(dpy, "Xft", "dpi")) dpi = std::atof(xft);
  int screen = DefaultScreen(dpy);
  if (dpi <= 0 && DisplayWidthMM(dpy, screen) > 0)
    dpi = DisplayWidth(dpy, screen) * 25.4 / DisplayWidthMM(dpy, screen);
  XCloseDisplay(dpy);
  return dpi;
}

}  // namespace os2::host
