// The X server going away (killed, the session ended, the network gone) ends the program at
// once. Xlib's own handler calls exit(), whose static destructors then talk to the dead
// connection again through SDL and can spin there for ever.
#include <X11/Xlib.h>
#include <unistd.h>

namespace os2::host {

namespace {

[[noreturn]] int DisplayLost(Display*) {
  static const char kLine[] = "orbisect: the connection to the display was lost\n";
  ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)written;
  _exit(1);
}

}  // namespace

// Xlib keeps one handler for every connection of the process, SDL's included; SDL sets none
// of its own once its display is open.
void InstallX11LostHandler() { XSetIOErrorHandler(DisplayLost); }

}  // namespace os2::host
