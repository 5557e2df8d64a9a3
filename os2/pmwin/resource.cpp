// Resources of the program's module and icons turned into pixels.
#include <array>

#include "../api/pmres.h"
#include "../api/pmwin.h"
#include "controls.h"

namespace {
// Part of the process's image, like its code: fixed before the first window and for its life,
// so it stays when a test drops the platform's state.
const RESOURCETABLE* g_module = nullptr;
}  // namespace

void WinRegisterModuleResources(const RESOURCETABLE* ptable) { g_module = ptable; }

const void* WinQueryResourceDef(HMODULE hmod, USHORT usType, USHORT idResource) {
  // Only the program's own module exists.
  if (hmod != NULLHANDLE) return nullptr;
  const RESOURCETABLE* table = g_module;
  if (table == nullptr || table->aResources == nullptr) return nullptr;
  for (USHORT i = 0; i < table->cResources; ++i) {
    const RESOURCEDEF& res = table->aResources[i];
    if (res.usType == usType && res.idResource == idResource) return res.pData;
  }
  return nullptr;
}

namespace os2::win {

namespace {

// The standard 16-colour palette, in the order icon pixels index it.
constexpr std::array<uint32_t, 16> kPalette = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

}  // namespace

bool LoadIconArgb(HMODULE hmod, USHORT idIcon, int& cx, int& cy, std::vector<uint32_t>& argb) {
  const auto* icon = static_cast<const ICONDEF*>(WinQueryResourceDef(hmod, RT_POINTER, idIcon));
  if (icon == nullptr || icon->cx == 0 || icon->cy == 0 || icon->aPixels == nullptr) return false;
  cx = icon->cx;
  cy = icon->cy;
  const size_t count = static_cast<size_t>(cx) * static_cast<size_t>(cy);
  argb.assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    if (icon->aMask != nullptr && icon->aMask[i] != 0) continue;  // transparent stays 0
    // An index past the palette would read outside it; keep the colour's low four bits.
    argb[i] = 0xFF000000u | kPalette[icon->aPixels[i] & 0x0F];
  }
  return true;
}

}  // namespace os2::win
