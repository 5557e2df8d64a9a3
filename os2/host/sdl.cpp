// The desktop host over SDL2: one native window per top-level window, content kept so that an
// uncovered window comes back at once, input reported in the host's own terms. Here the host's
// opening on a desktop, the desktop itself, the pointer's shape and the selections.
#include "sdl.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sdl_host.h"

namespace os2::host {

namespace {

// SDL's input-method support asks the session bus; where none runs, libdbus would start one
// (dbus-launch --autolaunch) and leave it behind. A viewer starts nothing: with no bus named
// and none at its usual place, the address given names none.
void KeepDbusFromStartingABus() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR")) {
    struct stat st {};
    if (stat((std::string(run) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

}  // namespace

// Without a desktop SDL would settle for its offscreen driver, where nobody sees a window; each
// desktop driver not opened says why in *reasons.
bool SdlHost::OpenDesktopDriver(std::string* reasons) {
  struct Driver {
    const char* name;
    bool reachable;  // the client library would only complain on stderr otherwise
    const char* missing;
  };
  const char* display = std::getenv("DISPLAY");
  const Driver drivers[] = {
      {"x11", display && *display, display ? "DISPLAY is empty" : "DISPLAY is not set"},
      {"wayland", std::getenv("WAYLAND_DISPLAY") != nullptr || std::getenv("XDG_RUNTIME_DIR"),
       "WAYLAND_DISPLAY is not set"},
  };
  for (const Driver& d : drivers) {
    std::string why = d.missing;
    if (d.reachable) {
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, d.name, SDL_HINT_OVERRIDE);
      // Set before as well: SDL keeps the handler it finds and puts it back as it closes.
      if (std::strcmp(d.name, "x11") == 0) InstallX11LostHandler();
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        opened_ = true;
        if (std::strcmp(d.name, "x11") == 0) {
          InstallX11LostHandler();
          SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
          frameInsets_ = X11FrameExtents();
        }
        break;
      }
      why = SDL_GetError();
      // SDL says only "x11 not available" when the server cannot be reached.
      if (std::strcmp(d.name, "x11") == 0 && why.find("not available") != std::string::npos)
        why = std::string("cannot connect to ") + display;
    }
    if (!reasons->empty()) *reasons += "; ";
    *reasons += std::string(d.name) + ": " + why;
  }
  return opened_;
}

bool SdlHost::Open(std::string* error) {
  // Ctrl+C in a terminal should end the program as it ends any other; a scan cannot be
  // interrupted by a queued quit anyway.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_APP_NAME, "Orbisect");
  // Our content is drawn by us and copied whole: a GL framebuffer would only make SDL recreate
  // each window behind our back on its first present.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  KeepDbusFromStartingABus();
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  std::string reasons;
  if (!OpenDesktopDriver(&reasons)) {
    SDL_Quit();
    if (error) *error = "no X11 or Wayland display (" + reasons + ")";
    return false;
  }
  arrow_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));
  wait_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT));
  return true;
}

SdlHost::~SdlHost() {
  natives_.clear();
  arrow_.reset();
  wait_.reset();
  if (opened_ && !leftShown_) SDL_Quit();
}

SDL_Rect SdlHost::DesktopRect() {
  SDL_Rect r{0, 0, 640, 480};
  if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0) SDL_GetDisplayBounds(0, &r);
  return r;
}

DesktopInfo SdlHost::Desktop() {
  SDL_Rect r = DesktopRect();
  DesktopInfo d;
  d.cx = r.w;
  d.cy = r.h;
  if (dpi_ == 0) {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    double dpi = 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) dpi = X11Dpi();
    if (dpi <= 0 && SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) == 0) dpi = hdpi;
    // Displays without a size report 0, and some report nonsense; both get the usual 96.
    dpi_ = std::isfinite(dpi) && dpi >= 48 && dpi <= 600 ? int(std::lround(dpi)) : 96;
  }
  d.dpi = dpi_;
  return d;
}

Insets SdlHost::Decorations(WindowKind kind) {
  return kind == WindowKind::Frame ? frameInsets_ : Insets{};
}

void SdlHost::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  SDL_SetCursor(busy ? wait_.get() : arrow_.get());
}

// SDL answers other programs' requests for the text while it pumps events.
bool SdlHost::SetSelectionText(const std::string& text, bool primary) {
  return (primary ? SDL_SetPrimarySelectionText(text.c_str())
                  : SDL_SetClipboardText(text.c_str())) == 0;
}

std::unique_ptr<Host> MakeSdlHost(std::string* error) {
  auto host = std::make_unique<SdlHost>();
  if (!host->Open(error)) return nullptr;
  return host;
}

}  // namespace os2::host

// For the thread the program's main runs on, which SDL did not make (see main_stack.cpp): its
// per-thread data (the error text) is freed only when asked.
extern "C" void orbisect_host_thread_end(void) { SDL_TLSCleanup(); }
