// What the X server tells of trouble. The server going away (killed, the session ended, the
// network gone) ends the program at once: Xlib's own handler calls exit(), whose static
// destructors then talk to the dead connection again through SDL and can spin there for ever.
// A request about a window that is already gone (destroyed from outside, or just destroyed by
// us while a request for it was on its way) is no fault of the program's and is let pass; the
// window's end itself is reported by the desktop as the window closing.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include <cstdio>

namespace os2::host {

namespace {

void SayAndEnd(const char* line, size_t n) {
  ssize_t written = write(STDERR_FILENO, line, n);
  (void)written;
  _exit(1);
}

[[noreturn]] int DisplayLost(Display*) {
  static const char kLine[] = "orbisect: the connection to the display was lost\n";
  SayAndEnd(kLine, sizeof kLine - 1);
  _exit(1);
}

int RequestFailed(Display* dpy, XErrorEvent* e) {
  switch (e->error_code) {
    case BadWindow:
    case BadDrawable:
      return 0;
    case BadMatch:
      // Focus given to a window the desktop unmapped meanwhile.
      if (e->request_code == X_SetInputFocus) return 0;
      break;
    default:
      break;
  }
  char text[128] = "";
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  char line[256];
  int n = std::snprintf(line, sizeof line, "orbisect: the display refused a request: %s (%d/%d)\n",
                        text, e->request_code, e->error_code);
  SayAndEnd(line, n > 0 && size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
  return 0;
}

}  // namespace

// Xlib keeps one handler of each kind for every connection of the process, SDL's included;
// set once SDL has opened its display, these replace the one it keeps for itself.
void InstallX11LostHandler() {
  XSetIOErrorHandler(DisplayLost);
  XSetErrorHandler(RequestFailed);
}

unsigned long X11WindowOf(SDL_Window* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

unsigned long X11DestroyedWindow(const SDL_SysWMmsg* m) {
  if (!m || m->subsystem != SDL_SYSWM_X11 || m->msg.x11.event.type != DestroyNotify) return 0;
  const XDestroyWindowEvent& d = m->msg.x11.event.xdestroywindow;
  return d.event == d.window ? d.window : 0;
}

}  // namespace os2::host
