// The SDL host's events in the host's own terms: windows closed, moved, sized, shown, focused;
// keys with the text they typed; the pointer; windows destroyed from outside.
#include "sdl_host.h"
#include "sdl_keys.h"

namespace os2::host {

void SdlHost::Queue(const Event& ev) {
  // Pointer motion piles up while the program is busy; only the last position matters.
  if (ev.type == Event::Type::MouseMove && !queue_.empty() &&
      queue_.back().type == Event::Type::MouseMove && queue_.back().window == ev.window) {
    queue_.back() = ev;
    return;
  }
  queue_.push_back(ev);
}

void SdlHost::TranslateWindowEvent(const SDL_WindowEvent& w) {
  Native* n = FindSdl(w.windowID);
  if (!n) return;
  Event ev;
  ev.window = n->id;
  switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE:
      // A drop-down or a fly-over has no close: it goes with what it shows.
      if (n->kind == WindowKind::Popup) return;
      ev.type = Event::Type::CloseRequest;
      break;
    case SDL_WINDOWEVENT_RESIZED:
      if (Confirmed(n->pendingSizes, w.data1, w.data2)) return;
      n->pendingSizes.clear();
      ev.type = Event::Type::Resized;
      ev.cx = w.data1;
      ev.cy = w.data2;
      break;
    case SDL_WINDOWEVENT_MOVED: {
      if (Confirmed(n->pendingMoves, w.data1, w.data2)) return;
      n->pendingMoves.clear();
      SDL_Rect desk = DesktopRect();
      int cx = 0, cy = 0;
      SDL_GetWindowSize(n->sdl.get(), &cx, &cy);
      ev.type = Event::Type::Moved;
      ev.x = w.data1 - desk.x;
      ev.y = desk.y + desk.h - (w.data2 + cy);
      UpdateFrameInsets(*n);
      break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
      // The kept content answers; the window manager is asked only for what was never shown.
      if (n->kept) {
        Blit(*n);
        return;
      }
      ev.type = Event::Type::Exposed;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (n->kind == WindowKind::Popup) return;  // a drop-down works for the focused frame
      ev.type = Event::Type::FocusIn;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (n->kind == WindowKind::Popup) return;
      ev.type = Event::Type::FocusOut;
      break;
    case SDL_WINDOWEVENT_LEAVE:
      ev.type = Event::Type::PointerLeft;
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      ev.type = Event::Type::Minimized;
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      ev.type = Event::Type::Maximized;
      break;
    case SDL_WINDOWEVENT_RESTORED:
      ev.type = Event::Type::Restored;
      break;
    default:
      return;
  }
  Queue(ev);
}

void SdlHost::TranslateKey(const SDL_KeyboardEvent& k) {
  Native* n = FindSdl(k.windowID);
  if (!n) return;
  Event ev;
  ev.type = Event::Type::Key;
  ev.window = n->id;
  ev.key = KeyOfSdl(k.keysym.sym);
  ev.place = PlaceOfSdl(k.keysym.scancode);
  ev.mods = ModsOfSdl(k.keysym.mod);
  ev.up = k.type == SDL_KEYUP;
  // The text a key typed follows it at once: it belongs to the key.
  SDL_Event next;
  if (!ev.up && SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
      next.type == SDL_TEXTINPUT && next.text.windowID == k.windowID) {
    ev.text = next.text.text;
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
  }
  Queue(ev);
}

// Text with no key of its own (an input method's composition).
void SdlHost::TranslateText(const SDL_TextInputEvent& t) {
  Native* n = FindSdl(t.windowID);
  if (!n || t.text[0] == '\0') return;
  Event ev;
  ev.type = Event::Type::Key;
  ev.window = n->id;
  ev.text = t.text;
  Queue(ev);
  ev.up = true;
  Queue(ev);
}

// The left and right buttons and the pointer's motion; y counted up from the content's bottom.
void SdlHost::TranslateMouse(const SDL_Event& e) {
  Uint32 wid = e.type == SDL_MOUSEMOTION ? e.motion.windowID : e.button.windowID;
  Native* n = FindSdl(wid);
  if (!n) return;
  const bool right = e.type != SDL_MOUSEMOTION && e.button.button == SDL_BUTTON_RIGHT;
  if (e.type != SDL_MOUSEMOTION && e.button.button != SDL_BUTTON_LEFT && !right) return;
  int cx = 0, cy = 0;
  SDL_GetWindowSize(n->sdl.get(), &cx, &cy);
  Event ev;
  ev.window = n->id;
  ev.type = e.type == SDL_MOUSEMOTION       ? Event::Type::MouseMove
            : e.type == SDL_MOUSEBUTTONDOWN ? Event::Type::MouseDown
                                            : Event::Type::MouseUp;
  ev.x = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
  int sy = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
  ev.y = cy - 1 - sy;
  ev.button = right ? 2 : 1;
  ev.mods = ModsOfSdl(static_cast<Uint16>(SDL_GetModState()));
  Queue(ev);
}

void SdlHost::Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(e.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(e.key);
      break;
    case SDL_TEXTINPUT:
      TranslateText(e.text);
      break;
    case SDL_SYSWMEVENT:
      if (unsigned long xid = X11DestroyedWindow(e.syswm.msg)) TranslateDestroyed(xid);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
      TranslateMouse(e);
      break;
    default:
      break;
  }
}

// A frame or dialog destroyed from outside (xdotool windowclose, a desktop's kill) is closed as
// its close button would; a popup is left to go with what it shows.
void SdlHost::TranslateDestroyed(unsigned long xid) {
  for (auto& [id, n] : natives_) {
    if (n.xid != xid || !n.sdl) continue;
    bySdl_.erase(SDL_GetWindowID(n.sdl.get()));
    n.gone = std::move(n.sdl);
    n.xid = 0;
    n.visible = false;
    if (n.kind != WindowKind::Popup) {
      Event ev;
      ev.type = Event::Type::CloseRequest;
      ev.window = id;
      queue_.push_back(ev);
    }
    return;
  }
}

namespace {

// Any thread: what it pushes ends a wait as its time running out would.
void PushWake() {
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
}

}  // namespace

void (*SdlHost::Waker())() { return &PushWake; }

bool SdlHost::NextEvent(Event& event, int timeoutMs) {
  const Uint64 deadline = SDL_GetTicks64() + Uint64(timeoutMs > 0 ? timeoutMs : 0);
  while (queue_.empty()) {
    SDL_Event e;
    int got;
    if (timeoutMs < 0) {
      got = SDL_WaitEvent(&e);
      if (!got) {
        SDL_Delay(10);  // a failing wait must not spin
        continue;
      }
    } else {
      Uint64 now = SDL_GetTicks64();
      got = now >= deadline ? SDL_PollEvent(&e) : SDL_WaitEventTimeout(&e, int(deadline - now));
      if (!got) return false;
    }
    if (e.type == SDL_USEREVENT) return false;
    Translate(e);
  }
  event = queue_.front();
  queue_.pop_front();
  return true;
}

// The caller decides how often; SDL answers the desktop's pings while it pumps.
void SdlHost::KeepAlive() {
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) Translate(e);
}

}  // namespace os2::host
