// Push buttons and statics (text, group box, icon), and the pel helpers they paint with.
#include "controls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wm_internal.h"

namespace os2::win {

namespace {

void SetSource(cairo_t* cr, uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
}

// The clip as a surface rectangle.
void ClipTo(cairo_t* cr, const gpi::DrawTarget& t) {
  const RECTL& c = t.clip;
  cairo_rectangle(cr, t.xSurface + c.xLeft, t.ySurface + (t.cy - c.yTop), c.xRight - c.xLeft,
                  c.yTop - c.yBottom);
  cairo_clip(cr);
}

}  // namespace

void FillRect(const gpi::DrawTarget& t, const RECTL& r, uint32_t rgb) {
  RECTL c = Intersect(r, t.clip);
  if (!t.surface || IsEmpty(c)) return;
  cairo_t* cr = cairo_create(t.surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetSource(cr, rgb);
  cairo_rectangle(cr, t.xSurface + c.xLeft, t.ySurface + (t.cy - c.yTop), c.xRight - c.xLeft,
                  c.yTop - c.yBottom);
  cairo_fill(cr);
  cairo_destroy(cr);
}

void SetPel(const gpi::DrawTarget& t, int x, int y, uint32_t rgb) {
  FillRect(t, RECTL{x, y, x + 1, y + 1}, rgb);
}

void DrawArgb(const gpi::DrawTarget& t, int x, int yTop, int cx, int cy, const uint32_t* argb) {
  if (!t.surface || cx <= 0 || cy <= 0 || !argb || IsEmpty(t.clip)) return;
  std::vector<uint32_t> pixels(argb, argb + static_cast<size_t>(cx) * cy);
  cairo_surface_t* img = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, cx, cy, cx * 4);
  cairo_t* cr = cairo_create(t.surface);
  ClipTo(cr, t);
  cairo_set_source_surface(cr, img, t.xSurface + x, t.ySurface + (t.cy - yTop));
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(img);
}

// ---- push button

namespace {

struct ButtonState : ControlState {
  bool pressed = false;   // drawn pressed
  bool tracking = false;  // pointer held down on it
  bool spaceDown = false;
};

ButtonState* StateOf(HWND hwnd) {
  Window* w = Wm().Find(hwnd);
  return w ? dynamic_cast<ButtonState*>(w->control.get()) : nullptr;
}

void PostClick(HWND hwnd, bool pointer) {
  Window* w = Wm().Find(hwnd);
  if (!w || !w->owner) return;
  Wm().Post(w->owner, WM_COMMAND, MPFROMSHORT(w->id),
            MPFROM2SHORT(CMDSRC_PUSHBUTTON, pointer ? TRUE : FALSE));
}

void PaintButton(HWND hwnd) {
  WindowManager& wm = Wm();
  RECTL rc;
  HPS hps = wm.BeginPaint(hwnd, &rc);
  Window* w = wm.Find(hwnd);
  ButtonState* s = StateOf(hwnd);
  gpi::DrawTarget t;
  if (w && s && wm.TargetFor(hwnd, &rc, t)) {
    int cx = w->cx, cy = w->cy;
    int o = (w->style & BS_DEFAULT) ? 2 : 1;  // outline
    FillRect(t, RECTL{0, 0, cx, cy}, kBlack);
    FillRect(t, RECTL{o, o, cx - o, cy - o}, kPaleGray);
    if (s->pressed) {
      FillRect(t, RECTL{o, cy - o - 1, cx - o, cy - o}, kDarkGray);
      FillRect(t, RECTL{o, o, o + 1, cy - o}, kDarkGray);
    } else {
      FillRect(t, RECTL{o, cy - o - 1, cx - o, cy - o}, kWhite);
      FillRect(t, RECTL{o, o, o + 1, cy - o}, kWhite);
      FillRect(t, RECTL{o + 1, o, cx - o, o + 1}, kDarkGray);
      FillRect(t, RECTL{cx - o - 1, o, cx - o, cy - o - 1}, kDarkGray);
    }
    if (wm.focus() == hwnd) {
      int l = o + 2, b = o + 2, r = cx - o - 3, tp = cy - o - 3;
      for (int x = l; x <= r; x += 2) {
        SetPel(t, x, b, kBlack);
        SetPel(t, x, tp, kBlack);
      }
      for (int y = b; y <= tp; y += 2) {
        SetPel(t, l, y, kBlack);
        SetPel(t, r, y, kBlack);
      }
    }
    gpi::FontInfo f = gpi::DefaultFont();
    int tw = gpi::TextWidth(w->text.c_str(), static_cast<int>(w->text.size()));
    int shift = s->pressed ? 1 : 0;
    POINTL pt{(cx - tw) / 2 + shift, (cy - f.cyCell()) / 2 + f.descent - shift};
    GpiSetColor(hps, w->enabled() ? CLR_BLACK : CLR_DARKGRAY);
    GpiCharStringAt(hps, &pt, static_cast<LONG>(w->text.size()), w->text.c_str());
  }
  wm.EndPaint(hps);
}

bool Inside(HWND hwnd, MPARAM mp1) {
  Window* w = Wm().Find(hwnd);
  auto x = static_cast<SHORT>(SHORT1FROMMP(mp1)), y = static_cast<SHORT>(SHORT2FROMMP(mp1));
  return w && x >= 0 && y >= 0 && x < w->cx && y < w->cy;
}

void SetPressed(HWND hwnd, ButtonState* s, bool pressed) {
  if (s->pressed == pressed) return;
  s->pressed = pressed;
  Wm().Invalidate(hwnd, nullptr, false);
}

}  // namespace

MRESULT EXPENTRY ButtonWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  WindowManager& wm = Wm();
  Window* w = wm.Find(hwnd);
  if (!w) return 0;
  if (msg == WM_CREATE) {
    w->control = std::make_unique<ButtonState>();
    return 0;
  }
  ButtonState* s = StateOf(hwnd);
  if (!s) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  switch (msg) {
    case WM_BUTTON1DOWN:
      wm.SetFocus(hwnd);
      wm.SetCapture(hwnd);
      s->tracking = true;
      SetPressed(hwnd, s, true);
      return TRUE;
    case WM_MOUSEMOVE:
      if (s->tracking) SetPressed(hwnd, s, Inside(hwnd, mp1));
      return TRUE;
    case WM_BUTTON1UP: {
      if (!s->tracking) return TRUE;
      s->tracking = false;
      if (wm.capture() == hwnd) wm.SetCapture(0);
      bool inside = Inside(hwnd, mp1);
      SetPressed(hwnd, s, s->spaceDown);
      if (inside) PostClick(hwnd, true);
      return TRUE;
    }
    case WM_CHAR: {
      USHORT flags = SHORT1FROMMP(mp1);
      // The space bar is known by its virtual key: a key-up may carry any character.
      if (!(flags & KC_VIRTUALKEY) || SHORT2FROMMP(mp2) != VK_SPACE)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
      if (!(flags & KC_KEYUP)) {
        s->spaceDown = true;
        SetPressed(hwnd, s, true);
      } else if (s->spaceDown) {
        s->spaceDown = false;
        SetPressed(hwnd, s, s->tracking);
        PostClick(hwnd, false);
      }
      return TRUE;
    }
    case WM_SETFOCUS:
      if (!SHORT1FROMMP(mp2) && s->spaceDown) {
        s->spaceDown = false;
        SetPressed(hwnd, s, s->tracking);
      }
      wm.Invalidate(hwnd, nullptr, false);
      return 0;
    case WM_ENABLE:
      wm.Invalidate(hwnd, nullptr, false);
      return 0;
    case WM_PAINT:
      PaintButton(hwnd);
      return 0;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// ---- statics

namespace {

struct IconState : ControlState {
  int cx = 0, cy = 0;
  std::vector<uint32_t> argb;
};

struct TextState : ControlState {
  RECTL drawn{0, 0, 0, 0};  // the line box of the text painted last
};

RECTL Union(const RECTL& a, const RECTL& b) {
  return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom),
               std::max(a.xRight, b.xRight), std::max(a.yTop, b.yTop)};
}

// Where WinDrawText puts a one-line text in a cx x cy static with these DT_ flags; the whole
// static for a text of several lines.
RECTL TextBox(const std::string& text, ULONG style, int cx, int cy) {
  if (text.find('\n') != std::string::npos) return RECTL{0, 0, cx, cy};
  gpi::FontInfo f = gpi::DefaultFont();
  int tw = gpi::TextWidth(text.c_str(), static_cast<int>(text.size()));
  int x = (style & DT_RIGHT) ? cx - tw : (style & DT_CENTER) ? (cx - tw) / 2 : 0;
  int yTop = (style & DT_BOTTOM) ? f.cyCell() : (style & DT_VCENTER) ? (cy + f.cyCell()) / 2 : cy;
  return RECTL{std::max(0, x - 1), std::max(0, yTop - f.cyCell()), std::min(cx, x + tw + 1),
               std::min(cy, yTop)};
}

// Icons in windows are shown at the system's icon size, two character heights (32 x 32 at
// 96 dpi), as the desktops of their day did; a larger image is averaged down to it.
void FitIconToSystemSize(IconState& icon) {
  int size = 2 * gpi::DefaultFont().cyCell();
  if (icon.cx <= size || icon.cy <= size || icon.cx % size != 0 || icon.cy % size != 0) return;
  int fx = icon.cx / size, fy = icon.cy / size;
  std::vector<uint32_t> out(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < fy; ++j) {
        for (int i = 0; i < fx; ++i) {
          uint32_t p = icon.argb[static_cast<size_t>(y * fy + j) * icon.cx + x * fx + i];
          for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
        }
      }
      uint32_t n = static_cast<uint32_t>(fx * fy), v = 0;
      for (int c = 0; c < 4; ++c) v |= ((sum[c] + n / 2) / n) << (8 * c);
      out[static_cast<size_t>(y) * size + x] = v;
    }
  }
  icon.cx = icon.cy = size;
  icon.argb = std::move(out);
}

void PaintStatic(HWND hwnd) {
  WindowManager& wm = Wm();
  RECTL rc;
  HPS hps = wm.BeginPaint(hwnd, &rc);
  Window* w = wm.Find(hwnd);
  gpi::DrawTarget t;
  if (w && wm.TargetFor(hwnd, &rc, t)) {
    int cx = w->cx, cy = w->cy;
    ULONG type = w->style & 0xFF;
    if (type == SS_GROUPBOX) {
      // The interior is left to what the parent painted there.
      gpi::FontInfo f = gpi::DefaultFont();
      int ly = std::max(0, cy - 1 - f.cyCell() / 2);
      FillRect(t, RECTL{0, 0, 1, ly + 1}, kDarkGray);
      FillRect(t, RECTL{cx - 1, 0, cx, ly + 1}, kDarkGray);
      FillRect(t, RECTL{0, 0, cx, 1}, kDarkGray);
      FillRect(t, RECTL{0, ly, cx, ly + 1}, kDarkGray);
      if (!w->text.empty()) {
        int tw = gpi::TextWidth(w->text.c_str(), static_cast<int>(w->text.size()));
        int tx = f.cxEm / 2;
        FillRect(t, RECTL{tx - 1, cy - f.cyCell(), tx + tw + 1, cy}, kWhite);
        POINTL pt{tx, cy - f.ascent};
        GpiSetColor(hps, CLR_BLACK);
        GpiCharStringAt(hps, &pt, static_cast<LONG>(w->text.size()), w->text.c_str());
      }
    } else if (type == SS_ICON) {
      if (auto* icon = dynamic_cast<IconState*>(w->control.get()))
        DrawArgb(t, 0, cy, icon->cx, icon->cy, icon->argb.data());
    } else {
      // Only the text's own line box is erased, with what an earlier text covered: a static
      // that overlaps a sibling (the About box's title line runs across its icon) must not
      // blank it out.
      auto* st = dynamic_cast<TextState*>(w->control.get());
      if (st == nullptr) {
        w->control = std::make_unique<TextState>();
        st = static_cast<TextState*>(w->control.get());
      }
      RECTL ink = TextBox(w->text, w->style, cx, cy);
      RECTL erase = st->drawn.xRight > st->drawn.xLeft ? Union(ink, st->drawn) : ink;
      FillRect(t, erase, kWhite);
      st->drawn = ink;
      RECTL box{0, 0, cx, cy};
      WinDrawText(hps, -1, w->text.c_str(), &box, CLR_BLACK, CLR_BACKGROUND,
                  static_cast<USHORT>(w->style & 0xFF00));
    }
  }
  wm.EndPaint(hps);
}

}  // namespace

MRESULT EXPENTRY StaticWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  WindowManager& wm = Wm();
  Window* w = wm.Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_CREATE:
      if ((w->style & 0xFF) == SS_ICON && w->text.size() > 1 && w->text[0] == '#') {
        auto icon = std::make_unique<IconState>();
        auto id = static_cast<USHORT>(std::atoi(w->text.c_str() + 1));
        if (LoadIconArgb(0, id, icon->cx, icon->cy, icon->argb)) {
          FitIconToSystemSize(*icon);
          int cx = icon->cx, cy = icon->cy;
          w->control = std::move(icon);
          if (w->cx == 0 && w->cy == 0) wm.SetPos(hwnd, 0, 0, 0, cx, cy, SWP_SIZE);
        }
      }
      return 0;
    case WM_PAINT:
      PaintStatic(hwnd);
      return 0;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace os2::win
