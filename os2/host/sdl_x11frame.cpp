// The decoration a window manager will put around a decorated frame, known before any frame is
// made: the main window sizes itself during its creation, long before its first map would
// tell. Asked of the window manager for an unmapped window of our own (EWMH's
// _NET_REQUEST_FRAME_EXTENTS); a desktop without one, or one that cannot say, answers none.
// host.h first: Xlib's macros (None, ...) would break its names.
#include "host.h"
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on
#include <poll.h>

#include <chrono>

namespace os2::host {

namespace {

// The window manager answers within a few milliseconds; one that is busy starting up may take
// longer, but a program should not wait seconds to show its window.
constexpr auto kAnswerTime = std::chrono::milliseconds(500);

bool Supports(Display* dpy, Atom what) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window root = DefaultRootWindow(dpy);
  bool found = false;
  // A window manager that left its properties behind when it ended manages nothing.
  if (XGetWindowProperty(dpy, root, XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                         False, XA_WINDOW, &type, &format, &count, &after, &data) != Success ||
      count != 1 || format != 32) {
    if (data) XFree(data);
    return false;
  }
  XFree(data);
  data = nullptr;
  if (XGetWindowProperty(dpy, root, XInternAtom(dpy, "_NET_SUPPORTED", False), 0, 4096, False,
                         XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      format == 32 && data) {
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == what;
  }
  if (data) XFree(data);
  return found;
}

bool ReadExtents(Display* dpy, Window w, Atom extents, Insets& out) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool ok = XGetWindowProperty(dpy, w, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            format == 32 && count == 4 && data;
  if (ok) {
    const auto* v = reinterpret_cast<const long*>(data);
    // Nonsense from a window manager must not swallow the whole window.
    for (int i = 0; i < 4; ++i) ok = ok && v[i] >= 0 && v[i] <= 256;
    if (ok) out = Insets{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
  }
  if (data) XFree(data);
  return ok;
}

}  // namespace

// Insets of a decorated, resizable top-level window on the default display; none when no
// window manager answers in time.
Insets X11FrameExtents() {
  Insets result;
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return result;
  const Atom request = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
  const Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
  if (Supports(dpy, request)) {
    Window root = DefaultRootWindow(dpy);
    XSetWindowAttributes attrs{};
    attrs.event_mask = PropertyChangeMask;
    Window probe = XCreateWindow(dpy, root, 0, 0, 100, 100, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWEventMask, &attrs);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = probe;
    ev.xclient.message_type = request;
    ev.xclient.format = 32;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(dpy);
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
    bool answered = false;
    while (!answered) {
      while (!answered && XPending(dpy) > 0) {
        XNextEvent(dpy, &ev);
        answered = ev.type == PropertyNotify && ev.xproperty.atom == extents &&
                   ev.xproperty.state == PropertyNewValue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (answered || left.count() <= 0) break;
      pollfd p{ConnectionNumber(dpy), POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) break;
    }
    if (answered) ReadExtents(dpy, probe, extents, result);
    XDestroyWindow(dpy, probe);
  }
  XCloseDisplay(dpy);
  return result;
}

}  // namespace os2::host
