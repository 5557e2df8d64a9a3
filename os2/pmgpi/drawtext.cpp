// WinDrawText: one line of text placed in a rectangle.
#include <algorithm>
#include <cstring>
#include <string>

#include "../api/pmgpi.h"
#include "../api/pmwin.h"
#include "../platform.h"
#include "../text/utf8.h"
#include "font.h"
#include "gpi_state.h"
#include "raster.h"

using namespace os2::gpi;

// Measures the text first, then places it, so the pen start and baseline come from the font's
// metrics and the rectangle. Returns 0 without drawing when the space, rectangle or text is
// missing.
SHORT WinDrawText(HPS hps, SHORT cchText, PCCH lpchText, PRECTL prcl, LONG clrFore, LONG clrBack,
                  USHORT rgfCmd) {
  GraphicsState& st = os2::Platform::Get().gpi();
  st.Record(hps, "WinDrawText(" + std::to_string(cchText) + ", " +
                     FmtText(lpchText, lpchText ? cchText : 0) + ", " + FmtRect(prcl) + ", " +
                     std::to_string(clrFore) + ", " + std::to_string(clrBack) + ", " +
                     std::to_string(rgfCmd) + ")");
  PresentationSpace* ps = st.Find(hps);
  if (!ps || !prcl || !lpchText) return 0;
  // A negative count means the text ends at its NUL.
  size_t n = cchText < 0 ? std::strlen(lpchText) : static_cast<size_t>(cchText);

  uint32_t fg = 0, bg = 0xFFFFFF;
  if (rgfCmd & DT_TEXTATTRS) {
    ColorRgb(ps->color, false, fg);
    ColorRgb(ps->backColor, true, bg);
  } else {
    if (!ColorRgb(clrFore, false, fg)) ColorRgb(ps->color, false, fg);
    if (!ColorRgb(clrBack, true, bg)) ColorRgb(ps->backColor, true, bg);
  }

  // "~x" shows x underlined; the tilde itself is not shown.
  std::string shown;
  // A byte offset into shown, not into the caller's text: "a~bc" gives "abc" and offset 1. Only
  // the first tilde with something after it sets the mark, but every tilde is dropped.
  size_t mnemonicByte = std::string::npos;
  for (size_t i = 0; i < n; ++i) {
    if ((rgfCmd & DT_MNEMONIC) && lpchText[i] == '~') {
      if (i + 1 < n && mnemonicByte == std::string::npos) mnemonicByte = shown.size();
      continue;
    }
    shown += lpchText[i];
  }
  // Counted in characters, since those before the mark may take several bytes each; -1 means no
  // underline.
  int underline = -1;
  if (mnemonicByte != std::string::npos)
    underline = static_cast<int>(os2::text::DecodeBytes(shown.data(), mnemonicByte).size());

  FontSet& fonts = st.Fonts();
  const FontInfo& fi = fonts.info();
  int width = fonts.Width(os2::text::DecodeBytes(shown.data(), shown.size()));
  // Right wins over centre, and bottom over vertical centre. Centring 40 pels between 10 and 110
  // starts at 10 + (100 - 40) / 2 = 40.
  const RECTL& r = *prcl;
  long x = r.xLeft;
  if (rgfCmd & DT_RIGHT)
    x = static_cast<long>(r.xRight) - width;
  else if (rgfCmd & DT_CENTER)
    x = r.xLeft + (static_cast<long>(r.xRight) - r.xLeft - width) / 2;
  long baseline;
  if (rgfCmd & DT_BOTTOM)
    baseline = static_cast<long>(r.yBottom) + fi.descent;
  else if (rgfCmd & DT_VCENTER)
    baseline = r.yBottom + (static_cast<long>(r.yTop) - r.yBottom - fi.cyCell()) / 2 + fi.descent;
  else
    baseline = static_cast<long>(r.yTop) - fi.ascent;  // the cell hangs from the top

  // The rectangle's right and top edges lie outside it, hence the - 1; the fill must precede the
  // text or it would cover it.
  Canvas c(ps->target);
  if ((rgfCmd & DT_ERASERECT) && r.xRight > r.xLeft && r.yTop > r.yBottom)
    c.FillRect(r.xLeft, r.yBottom, r.xRight - 1, r.yTop - 1, bg);
  c.Text(fonts, static_cast<int>(std::clamp<long>(x, -1000000000L, 1000000000L)),
         static_cast<int>(std::clamp<long>(baseline, -1000000000L, 1000000000L)), shown.data(),
         shown.size(), fg, underline);
  // Counts the caller's bytes, tildes included, capped to fit a SHORT.
  return static_cast<SHORT>(std::min<size_t>(n, 0x7FFF));
}
