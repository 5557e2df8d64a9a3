// The SDL host's windows: made when first shown, placed and sized as asked, their content kept
// so that an uncovered window comes back at once.
#include <algorithm>
#include <cstring>

#include "sdl_host.h"

namespace os2::host {

SdlHost::Native* SdlHost::Find(NativeId id) {
  auto it = natives_.find(id);
  return it == natives_.end() ? nullptr : &it->second;
}

SdlHost::Native* SdlHost::FindSdl(Uint32 sdlId) {
  auto it = bySdl_.find(sdlId);
  return it == bySdl_.end() ? nullptr : Find(it->second);
}

void SdlHost::UpdateFrameInsets(Native& n) {
  if (n.kind != WindowKind::Frame) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  // Until the window manager has framed the window SDL says none; that is no news, and taken
  // for news it would move every frame's content by its title bar.
  if (SDL_GetWindowBordersSize(n.sdl.get(), &top, &left, &bottom, &right) == 0 &&
      (top | left | bottom | right) != 0)
    frameInsets_ = Insets{left, right, top, bottom};
}

NativeId SdlHost::Create(const NativeSpec& spec) {
  Uint32 flags = SDL_WINDOW_HIDDEN;
  switch (spec.kind) {
    case WindowKind::Frame:
      flags |= SDL_WINDOW_RESIZABLE;
      break;
    case WindowKind::DialogFrame:
      // A message box has a title bar; the About box and the scan's progress have none.
      if (!spec.titleBar) flags |= SDL_WINDOW_BORDERLESS;
      if (spec.sizeable) flags |= SDL_WINDOW_RESIZABLE;
      break;
    case WindowKind::Popup:
      flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_ALWAYS_ON_TOP |
               SDL_WINDOW_SKIP_TASKBAR;
      break;
  }
  if (!spec.taskList) flags |= SDL_WINDOW_SKIP_TASKBAR;
  SDL_Rect desk = DesktopRect();
  int cx = spec.cx > 0 ? spec.cx : 1, cy = spec.cy > 0 ? spec.cy : 1;
  NativeId id = next_++;
  Native& n = natives_[id];
  n.id = id;
  n.kind = spec.kind;
  n.title = spec.title;
  n.owner = spec.owner;
  n.flags = flags;
  n.sx = desk.x + spec.x;
  n.sy = desk.y + desk.h - (spec.y + cy);
  n.cx = cx;
  n.cy = cy;
  if (spec.visible) Show(id, true);
  return id;
}

bool SdlHost::Realize(Native& n) {
  if (n.sdl) return true;
  if (n.gone) return false;
  // A new window's place is its decoration's outer corner to the window manager; SDL counts
  // content positions only once the window is mapped and it has seen the decoration.
  const Insets in = Decorations(n.kind);
  n.sdl.reset(
      SDL_CreateWindow(n.title.c_str(), n.sx - in.left, n.sy - in.top, n.cx, n.cy, n.flags));
  if (!n.sdl) {
    // A window that cannot be made for want of memory would leave the program with none.
    if (std::strcmp(SDL_GetError(), "Out of memory") == 0) OutOfMemory();
    return false;
  }
  bySdl_[SDL_GetWindowID(n.sdl.get())] = n.id;
  n.xid = X11WindowOf(n.sdl.get());
  if (n.icon) SDL_SetWindowIcon(n.sdl.get(), n.icon.get());
  // A dialog made smaller than half its first size would only hide its buttons.
  if (n.kind == WindowKind::DialogFrame && (n.flags & SDL_WINDOW_RESIZABLE))
    SDL_SetWindowMinimumSize(n.sdl.get(), std::max(1, n.cx / 2), std::max(1, n.cy / 2));
  if (n.owner && n.kind != WindowKind::Frame) {
    if (Native* o = Find(n.owner); o && o->sdl) SDL_SetWindowModalFor(n.sdl.get(), o->sdl.get());
  }
  return true;
}

void SdlHost::Destroy(NativeId id) {
  auto it = natives_.find(id);
  if (it == natives_.end()) return;
  const NativeId owner = it->second.kind == WindowKind::Frame ? 0 : it->second.owner;
  if (it->second.sdl) bySdl_.erase(SDL_GetWindowID(it->second.sdl.get()));
  // SDL would wait for ever on a window it still thinks shown: it is left to the process's end.
  if (it->second.gone && (SDL_GetWindowFlags(it->second.gone.get()) & SDL_WINDOW_SHOWN)) {
    (void)it->second.gone.release();
    leftShown_ = true;
  }
  natives_.erase(it);
  // A bare X server drops the keyboard with the window that had it; the owner takes it back.
  if (BareDesktop() && owner != 0) {
    if (Native* o = Find(owner); o && o->visible && o->sdl) SDL_SetWindowInputFocus(o->sdl.get());
  }
  std::erase_if(queue_, [id](const Event& e) { return e.window == id; });
}

void SdlHost::SetTitle(NativeId id, const std::string& utf8) {
  Native* n = Find(id);
  if (!n) return;
  n->title = utf8;
  if (n->sdl) SDL_SetWindowTitle(n->sdl.get(), utf8.c_str());
}

void SdlHost::SetIcon(NativeId id, int cx, int cy, const uint32_t* argb) {
  Native* n = Find(id);
  if (!n || !argb || cx <= 0 || cy <= 0) return;
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, cx, cy, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!s) return;
  // Cairo's pixels are premultiplied; SDL wants straight alpha.
  for (int y = 0; y < cy; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < cx; ++x) {
      uint32_t p = argb[size_t(y) * cx + x];
      uint32_t a = p >> 24;
      if (a != 0 && a != 255) {
        auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
        p = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
      }
      row[x] = p;
    }
  }
  if (n->sdl) SDL_SetWindowIcon(n->sdl.get(), s.get());
  n->icon = std::move(s);
}

bool SdlHost::Confirmed(std::deque<std::pair<int, int>>& pending, int a, int b) {
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (it->first == a && it->second == b) {
      // The desktop may confirm the latest request more than once.
      pending.erase(pending.begin(), it);
      return true;
    }
  }
  return false;
}

void SdlHost::SetGeometry(NativeId id, int x, int y, int cx, int cy) {
  Native* n = Find(id);
  if (!n) return;
  cx = cx > 0 ? cx : 1;
  cy = cy > 0 ? cy : 1;
  SDL_Rect desk = DesktopRect();
  int sx = desk.x + x, sy = desk.y + desk.h - (y + cy);
  n->sx = sx;
  n->sy = sy;
  n->cx = cx;
  n->cy = cy;
  if (!n->sdl) return;
  int ocx = 0, ocy = 0, ox = 0, oy = 0;
  SDL_GetWindowSize(n->sdl.get(), &ocx, &ocy);
  SDL_GetWindowPosition(n->sdl.get(), &ox, &oy);
  constexpr size_t kMaxPending = 16;
  if (ocx != cx || ocy != cy) {
    if (n->pendingSizes.size() == kMaxPending) n->pendingSizes.pop_front();
    n->pendingSizes.emplace_back(cx, cy);
    SDL_SetWindowSize(n->sdl.get(), cx, cy);
  }
  if (ox != sx || oy != sy) {
    if (n->pendingMoves.size() == kMaxPending) n->pendingMoves.pop_front();
    n->pendingMoves.emplace_back(sx, sy);
    SDL_SetWindowPosition(n->sdl.get(), sx, sy);
  }
  Blit(*n);
}

void SdlHost::Show(NativeId id, bool visible) {
  Native* n = Find(id);
  if (!n || n->visible == visible) return;
  n->visible = visible;
  if (visible) {
    if (!Realize(*n)) {
      n->visible = false;
      return;
    }
    // A drop-down must leave the keyboard with the frame it drops from.
    const bool popup = n->kind == WindowKind::Popup;
    if (popup) SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
    SDL_ShowWindow(n->sdl.get());
    if (popup) SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
    // With no window manager SDL gives every window it maps the keyboard; hand it back.
    if (popup && BareDesktop()) {
      if (Native* o = Find(n->owner); o && o->visible && o->sdl) {
        SDL_SetWindowInputFocus(o->sdl.get());
        SDL_RaiseWindow(n->sdl.get());
      }
    }
    UpdateFrameInsets(*n);
    Blit(*n);
  } else {
    SDL_HideWindow(n->sdl.get());
  }
}

void SdlHost::Activate(NativeId id) {
  Native* n = Find(id);
  if (!n || !n->visible || !n->sdl) return;
  SDL_RaiseWindow(n->sdl.get());
  // Without a window manager nobody acts on the activation request; take the focus ourselves.
  if (n->kind != WindowKind::Popup) SDL_SetWindowInputFocus(n->sdl.get());
}

void SdlHost::Present(NativeId id, cairo_surface_t* content) {
  Native* n = Find(id);
  if (!n || !content || cairo_surface_get_type(content) != CAIRO_SURFACE_TYPE_IMAGE) return;
  cairo_surface_flush(content);
  const int w = cairo_image_surface_get_width(content), h = cairo_image_surface_get_height(content);
  if (!n->kept || cairo_image_surface_get_width(n->kept.get()) != w ||
      cairo_image_surface_get_height(n->kept.get()) != h)
    n->kept.reset(gpi::CairoMade(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)));
  cairo_surface_t* dst = n->kept.get();
  cairo_surface_flush(dst);
  const int srcStride = cairo_image_surface_get_stride(content);
  const int dstStride = cairo_image_surface_get_stride(dst);
  const unsigned char* src = cairo_image_surface_get_data(content);
  unsigned char* out = cairo_image_surface_get_data(dst);
  if (!src || !out) return;
  for (int y = 0; y < h; ++y) std::memcpy(out + y * dstStride, src + y * srcStride, size_t(w) * 4);
  cairo_surface_mark_dirty(dst);
  Blit(*n);
}

void SdlHost::Blit(Native& n) {
  if (!n.visible || !n.kept || !n.sdl) return;
  SDL_Surface* ws = SDL_GetWindowSurface(n.sdl.get());
  if (!ws) return;
  cairo_surface_t* k = n.kept.get();
  SurfacePtr src(SDL_CreateRGBSurfaceWithFormatFrom(
      cairo_image_surface_get_data(k), cairo_image_surface_get_width(k),
      cairo_image_surface_get_height(k), 32, cairo_image_surface_get_stride(k),
      SDL_PIXELFORMAT_ARGB8888));
  if (!src) return;
  SDL_SetSurfaceBlendMode(src.get(), SDL_BLENDMODE_NONE);
  // Between a resize by the user and the repaint it causes, the new part shows the window colour.
  if (ws->w > src->w || ws->h > src->h)
    SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, 255, 255, 255));
  SDL_BlitSurface(src.get(), nullptr, ws, nullptr);
  SDL_UpdateWindowSurface(n.sdl.get());
}

}  // namespace os2::host
