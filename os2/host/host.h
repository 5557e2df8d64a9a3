// The screen under the window manager: SdlHost puts real windows on the user's desktop,
// HeadlessHost keeps everything in memory. Start-up chooses which; nothing above this interface
// knows which one runs.
//
// Coordinates: desktop positions count from the desktop's bottom-left corner, y up; event
// positions are pels of a native window's content, from its bottom-left corner, y up.
#pragma once
#include <SDL2/SDL_keycode.h>
#include <cairo.h>

#include <cstdint>
#include <string>

namespace os2::host {

using NativeId = uint32_t;  // 0 is none

struct DesktopInfo {
  int cx = 640;
  int cy = 480;
  int dpi = 96;  // a display that reports none gives 96
};

// Decoration the desktop puts around a native window's content (a frame's rectangle is its
// content plus these); all 0 under a bare X server and in HeadlessHost unless configured.
struct Insets {
  int left = 0, right = 0, top = 0, bottom = 0;
};

enum class WindowKind {
  Frame,        // decorated, resizable: title, close, minimise, maximise
  DialogFrame,  // dialog border, no title bar, not resizable
  Popup,        // undecorated, above its owner: menu drop-downs
};

struct NativeSpec {
  WindowKind kind = WindowKind::Frame;
  std::string title;                 // UTF-8
  int x = 0, y = 0, cx = 1, cy = 1;  // content rectangle on the desktop
  bool visible = false;
  NativeId owner = 0;     // for popups and dialogs
  bool titleBar = false;  // a dialog frame that shows its title (a message box)
  bool taskList = false;  // listed in the desktop's task bar (FCF_TASKLIST): the main window only
};

struct Event {
  enum class Type {
    None,
    MouseDown,  // button: 1 the left, 2 the right
    MouseUp,
    MouseMove,
    PointerLeft,   // the pointer left the window's content
    Key,           // keycode/scancode/mod/text/up below
    CloseRequest,  // the user asked the desktop to close the window
    Resized,       // cx, cy: new content size (the user resized it)
    Moved,         // x, y: new content position on the desktop
    Exposed,       // the desktop needs the content again
    FocusIn,
    FocusOut,
    Minimized,
    Maximized,
    Restored,
  };
  Type type = Type::None;
  NativeId window = 0;
  int x = 0, y = 0;
  int cx = 0, cy = 0;
  int button = 1;
  // Keys, in SDL's terms whichever host runs: the key as the layout names it and its place on
  // the keyboard, the modifiers held (KMOD_*; with pointer events too), the text a key going
  // down typed (UTF-8, empty if none). Text that came with no key is a down and an up with
  // keycode and scancode unknown and the text in both.
  SDL_Keycode keycode = SDLK_UNKNOWN;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  Uint16 mod = KMOD_NONE;
  std::string text;
  bool up = false;
};

class Host {
 public:
  virtual ~Host() = default;

  virtual DesktopInfo Desktop() = 0;
  virtual Insets Decorations(WindowKind kind) = 0;

  virtual NativeId Create(const NativeSpec& spec) = 0;
  virtual void Destroy(NativeId id) = 0;
  virtual void SetTitle(NativeId id, const std::string& utf8) = 0;
  // argb: cx * cy pixels, premultiplied ARGB32, rows from the top
  virtual void SetIcon(NativeId id, int cx, int cy, const uint32_t* argb) = 0;
  virtual void SetGeometry(NativeId id, int x, int y, int cx, int cy) = 0;
  virtual void Show(NativeId id, bool visible) = 0;
  virtual void Activate(NativeId id) = 0;
  // The window's kept content (the size of its content rectangle); the host shows it now and
  // again on every expose without asking the window manager.
  virtual void Present(NativeId id, cairo_surface_t* content) = 0;

  // Next input event; timeoutMs < 0 waits until one comes. False when none came in time, or,
  // for a host that can never receive more (HeadlessHost with nothing scripted), at once.
  virtual bool NextEvent(Event& event, int timeoutMs) = 0;
  // True when NextEvent can never return anything again (HeadlessHost with nothing scripted).
  virtual bool Exhausted() { return false; }

  // During a long synchronous call (a scan). SetBusy: the busy pointer over every window.
  // KeepAlive: windows shown again from their kept content and the desktop's liveness checks
  // answered; the input that came meanwhile waits for NextEvent. Neither changes any title.
  virtual void SetBusy(bool busy) = 0;
  virtual void KeepAlive() = 0;

  // Text offered to other programs: the clipboard (what Ctrl+V pastes), or with primary the
  // primary selection (what the middle button pastes). False when the desktop refused it.
  virtual bool SetSelectionText(const std::string& text, bool primary) = 0;
};

}  // namespace os2::host
