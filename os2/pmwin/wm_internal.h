// Pieces shared by the window manager core and its predefined controls.
#pragma once
#include <cairo.h>

#include "../platform.h"
#include "../pmgpi/gpi_internal.h"
#include "wm.h"

namespace os2::win {

inline WindowManager& Wm() { return Platform::Get().wm(); }

MRESULT EXPENTRY FrameWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ButtonWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY StaticWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// Colours of the controls, 0xRRGGBB.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kPaleGray = 0xCCCCCC;
constexpr uint32_t kDarkGray = 0x808080;

// Fills a rectangle of window pels (right and top exclusive) within the target's clip.
void FillRect(const gpi::DrawTarget& t, const RECTL& r, uint32_t rgb);
// One pel, within the clip.
void SetPel(const gpi::DrawTarget& t, int x, int y, uint32_t rgb);
// Paints premultiplied ARGB32 pixels (rows from the top) with their top-left at window pel
// (x, yTop - 1 ... downwards), within the clip.
void DrawArgb(const gpi::DrawTarget& t, int x, int yTop, int cx, int cy, const uint32_t* argb);

inline RECTL Intersect(const RECTL& a, const RECTL& b) {
  RECTL r{a.xLeft > b.xLeft ? a.xLeft : b.xLeft, a.yBottom > b.yBottom ? a.yBottom : b.yBottom,
          a.xRight < b.xRight ? a.xRight : b.xRight, a.yTop < b.yTop ? a.yTop : b.yTop};
  return r;
}
inline bool IsEmpty(const RECTL& r) { return r.xRight <= r.xLeft || r.yTop <= r.yBottom; }

bool IsClass(const Window& w, PCSZ pszClass);

}  // namespace os2::win
