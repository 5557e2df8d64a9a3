// WinDrawText: one line of text placed in a rectangle, laid out here and drawn by the graphics
// half.
#include <algorithm>
#include <cstring>
#include <string>

#include "../api/pmgpi.h"
#include "../api/pmwin.h"
#include "../pmgpi/window_side.h"
#include "../text/utf8.h"

namespace gpi = os2::gpi;

SHORT WinDrawText(HPS hps, SHORT cchText, PCCH lpchText, PRECTL prcl, LONG clrFore, LONG clrBack,
                  USHORT rgfCmd) {
  // Recorded before the arguments are checked, and with the text as passed, tildes included. A
  // null text is given length 0.
  gpi::Record(hps, "WinDrawText(" + std::to_string(cchText) + ", " +
                       gpi::FmtText(lpchText, lpchText ? cchText : 0) + ", " + gpi::FmtRect(prcl) +
                       ", " + std::to_string(clrFore) + ", " + std::to_string(clrBack) + ", " +
                       std::to_string(rgfCmd) + ")");
  if (!gpi::IsPS(hps) || !prcl || !lpchText) return 0;
  size_t n = cchText < 0 ? std::strlen(lpchText) : static_cast<size_t>(cchText);

  // "~x" shows x underlined; the tilde itself is not shown.
  std::string shown;
  // Byte offset in shown of the character to underline. Only the first tilde with something after
  // it sets it; with DT_MNEMONIC the others are dropped too.
  size_t mnemonicByte = std::string::npos;
  for (size_t i = 0; i < n; ++i) {
    if ((rgfCmd & DT_MNEMONIC) && lpchText[i] == '~') {
      if (i + 1 < n && mnemonicByte == std::string::npos) mnemonicByte = shown.size();
      continue;
    }
    shown += lpchText[i];
  }
  // DrawTextRun wants a character index, so the bytes before the mark are decoded and counted:
  // "E~xit" gives "Exit" and 1.
  int underline = -1;
  if (mnemonicByte != std::string::npos)
    underline = static_cast<int>(os2::text::DecodeBytes(shown.data(), mnemonicByte).size());

  const gpi::FontInfo fi = gpi::DefaultFont();
  int width = gpi::TextWidth(shown.data(), static_cast<int>(shown.size()));
  const RECTL& r = *prcl;
  long x = r.xLeft;
  // Right wins if both flags are set. Centring a width of 40 between 100 and 200 gives x = 130.
  if (rgfCmd & DT_RIGHT)
    x = static_cast<long>(r.xRight) - width;
  else if (rgfCmd & DT_CENTER)
    x = r.xLeft + (static_cast<long>(r.xRight) - r.xLeft - width) / 2;
  // For a rectangle from y 10 to 40 with ascent 12 and descent 4, the baseline is 14 at the
  // bottom, 21 centred and 28 at the top.
  long baseline;
  if (rgfCmd & DT_BOTTOM)
    baseline = static_cast<long>(r.yBottom) + fi.descent;
  else if (rgfCmd & DT_VCENTER)
    baseline = r.yBottom + (static_cast<long>(r.yTop) - r.yBottom - fi.cyCell()) / 2 + fi.descent;
  else
    baseline = static_cast<long>(r.yTop) - fi.ascent;  // the cell hangs from the top

  gpi::DrawTextRun(hps, x, baseline, shown, underline, clrFore, clrBack, rgfCmd & DT_TEXTATTRS,
                   rgfCmd & DT_ERASERECT ? &r : nullptr);
  // Counts the bytes taken from the input, hidden tildes included, capped at the largest SHORT.
  return static_cast<SHORT>(std::min<size_t>(n, 0x7FFF));
}
