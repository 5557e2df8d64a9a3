/* Asks a window to close the way a desktop's close button does: WM_DELETE_WINDOW. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Sends the window named on the command line a single WM_PROTOCOLS client message. Status 0 says
   the event was sent, not that the window closed. */
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: xclose WINDOW-ID\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "xclose: cannot open display\n");
    return 1;
  }
  /* Base 0 takes both 0x hexadecimal and decimal ids. */
  Window w = (Window)strtoul(argv[1], NULL, 0);
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  /* With an empty mask the event goes to the client that created the window. */
  Status ok = XSendEvent(dpy, w, False, NoEventMask, &ev);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return ok ? 0 : 1;
}
