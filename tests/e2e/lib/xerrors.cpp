// Drives the program's X error handlers by hand: requests about a window that does not exist
// must pass unnoticed; a request the server refuses for another reason ends the process with one
// line and status 1.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace os2::host {
void InstallX11LostHandler();
}

int main(int argc, char** argv) {
  os2::host::InstallX11LostHandler();
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "xerrors: cannot open display\n");
    return 2;
  }
  // An id of ours that names no window: every request below draws BadWindow or BadDrawable.
  Window gone = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(dpy, gone);
  XSync(dpy, False);
  XMapWindow(dpy, gone);
  XRaiseWindow(dpy, gone);
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = gone;
  ev.xclient.format = 32;
  XSendEvent(dpy, gone, False, NoEventMask, &ev);
  XClearWindow(dpy, gone);
  XSync(dpy, False);
  std::puts("alive");
  std::fflush(stdout);
  if (argc > 1 && std::strcmp(argv[1], "refused") == 0) {
    // A depth no screen has: BadValue, about nothing that went away.
    XCreatePixmap(dpy, DefaultRootWindow(dpy), 1, 1, 3);
    XSync(dpy, False);
    std::puts("still alive");
  }
  XCloseDisplay(dpy);
  return 0;
}
