// The desktop host over SDL2, shared by its files: the host itself (sdl.cpp), its windows and
// their content (sdl_windows.cpp), its events (sdl_events.cpp); the X desktop's own questions
// are in sdl_x11*.cpp, apart, because Xlib's names clash with SDL's.
#pragma once
#include <SDL2/SDL.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "../pmgpi/cairo_made.h"
#include "host.h"

namespace os2::host {

double X11Dpi();               // sdl_x11dpi.cpp
Insets X11FrameExtents();      // sdl_x11frame.cpp
void InstallX11LostHandler();  // sdl_x11lost.cpp, with the two below
unsigned long X11WindowOf(SDL_Window* w);
unsigned long X11DestroyedWindow(const SDL_SysWMmsg* m);  // the window a DestroyNotify names

struct SdlWindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct SdlCursorDeleter {
  void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
};
struct SdlSurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct CairoSurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlWindowDeleter>;
using CursorPtr = std::unique_ptr<SDL_Cursor, SdlCursorDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlSurfaceDeleter>;
using CairoPtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

class SdlHost final : public Host {
 public:
  SdlHost() = default;
  ~SdlHost() override;

  bool Open(std::string* error);

  DesktopInfo Desktop() override;
  Insets Decorations(WindowKind kind) override;
  NativeId Create(const NativeSpec& spec) override;
  void Destroy(NativeId id) override;
  void SetTitle(NativeId id, const std::string& utf8) override;
  void SetIcon(NativeId id, int cx, int cy, const uint32_t* argb) override;
  void SetGeometry(NativeId id, int x, int y, int cx, int cy) override;
  void Show(NativeId id, bool visible) override;
  void Activate(NativeId id) override;
  void Present(NativeId id, cairo_surface_t* content) override;
  bool NextEvent(Event& event, int timeoutMs) override;
  void (*Waker())() override;
  void SetBusy(bool busy) override;
  void KeepAlive() override;
  bool SetSelectionText(const std::string& text, bool primary) override;

 private:
  struct Native {
    NativeId id = 0;
    WindowKind kind = WindowKind::Frame;
    NativeId owner = 0;
    int sx = 0, sy = 0, cx = 1, cy = 1;  // where we want the content, in SDL's coordinates
    Uint32 flags = 0;
    // Made when first shown, where it is to stand: an X window moved before it is mapped may
    // still be mapped where it was made.
    WindowPtr sdl;
    unsigned long xid = 0;  // its X window, where it has one
    // Destroyed from outside: nothing is asked of it again, and SDL lets it go once we do.
    WindowPtr gone;
    SurfacePtr icon;
    std::string title;
    bool visible = false;
    CairoPtr kept;
    // Sizes and positions we asked for and the desktop has not confirmed yet: their echoes are
    // not the user's doing, and a stale echo must not undo a newer request.
    std::deque<std::pair<int, int>> pendingSizes, pendingMoves;
  };

  Native* Find(NativeId id);
  Native* FindSdl(Uint32 sdlId);
  SDL_Rect DesktopRect();
  void Blit(Native& n);
  void Translate(const SDL_Event& e);
  void TranslateDestroyed(unsigned long xid);
  void TranslateWindowEvent(const SDL_WindowEvent& w);
  void TranslateKey(const SDL_KeyboardEvent& k);
  void TranslateText(const SDL_TextInputEvent& t);
  void TranslateMouse(const SDL_Event& e);
  bool OpenDesktopDriver(std::string* reasons);
  void Queue(const Event& ev);
  void UpdateFrameInsets(Native& n);
  bool Realize(Native& n);
  // No window manager decorates our frames: a bare X server, where we keep the focus ourselves.
  bool BareDesktop() const {
    return frameInsets_.left == 0 && frameInsets_.right == 0 && frameInsets_.top == 0 &&
           frameInsets_.bottom == 0;
  }
  static bool Confirmed(std::deque<std::pair<int, int>>& pending, int a, int b);

  bool opened_ = false;
  bool leftShown_ = false;  // a window destroyed from outside that SDL must not be asked to end
  std::map<NativeId, Native> natives_;
  std::map<Uint32, NativeId> bySdl_;
  std::deque<Event> queue_;
  NativeId next_ = 1;
  Insets frameInsets_;
  CursorPtr arrow_, wait_;
  bool busy_ = false;
  int dpi_ = 0;  // read once: the layout is made for one font size
};

}  // namespace os2::host
