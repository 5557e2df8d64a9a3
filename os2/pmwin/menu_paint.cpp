// Menu items drawn one way wherever a menu shows them.
#include "menu_paint.h"

#include <string>

#include "../pmgpi/window_side.h"

namespace os2::win {

namespace {

// The stroke runs down from (x, yMid) to (x + 2, yMid - 2), then up to (x + 7, yMid + 3); the
// second pass repeats it one pel higher. It uses the current colour, so the caller sets that
// first.
void DrawCheck(HPS hps, LONG x, LONG yMid) {
  // A tick two pels thick.
  for (int dy = 0; dy < 2; ++dy) {
    POINTL a{x, yMid + dy}, b{x + 2, yMid - 2 + dy}, c{x + 7, yMid + 3 + dy};
    GpiMove(hps, &a);
    GpiLine(hps, &b);
    GpiLine(hps, &c);
  }
}

void DrawPart(HPS hps, std::string_view text, RECTL cell, LONG fore, LONG back, USHORT flags) {
  WinDrawText(hps, static_cast<SHORT>(text.size()), text.data(), &cell, fore, back, flags);
}

}  // namespace

void PaintMenuFrame(HPS hps, const RECTL& rc) {
  GpiErase(hps);
  GpiSetColor(hps, CLR_BLACK);
  // xRight and yTop lie just outside the rectangle while box corners are drawn, hence the - 1: a
  // width of 100 puts the right edge on pel 99.
  POINTL p1{0, 0}, p2{rc.xRight - 1, rc.yTop - 1};
  GpiMove(hps, &p1);
  GpiBox(hps, DRO_OUTLINE, &p2, 0, 0);
}

void PaintMenuItem(HPS hps, const RECTL& row, const RECTL& cell, const MenuItemLook& look) {
  LONG fore = look.disabled ? CLR_DARKGRAY : CLR_BLACK;
  LONG back = CLR_WHITE;
  if (look.highlighted) {
    GpiSetColor(hps, CLR_BLACK);
    POINTL b1{row.xLeft, row.yBottom}, b2{row.xRight - 1, row.yTop - 1};
    GpiMove(hps, &b1);
    GpiBox(hps, DRO_FILL, &b2, 0, 0);
    fore = look.disabled ? CLR_PALEGRAY : CLR_WHITE;
    back = CLR_BLACK;
  }
  if (look.checked) {
    GpiSetColor(hps, fore);
    DrawCheck(hps, row.xLeft + gpi::DefaultFont().cxEm / 2,
              row.yBottom + (row.yTop - row.yBottom) / 2);
  }
  // After a tab, the rest stands right-aligned: sizes line up in a column.
  const size_t tab = look.text.find('\t');
  // Without a tab, tab is npos and substr takes the whole text. Both parts share one cell, so it
  // must be wide enough to keep them apart.
  DrawPart(hps, look.text.substr(0, tab), cell, fore, back,
           look.align | DT_VCENTER | (look.mnemonics ? DT_MNEMONIC : 0));
  if (tab != std::string_view::npos)
    DrawPart(hps, look.text.substr(tab + 1), cell, fore, back, DT_RIGHT | DT_VCENTER);
}

void PaintMenuSeparator(HPS hps, const RECTL& row) {
  GpiSetColor(hps, CLR_BLACK);
  // With yBottom 2 and yTop 20 the line falls on 20 - 1 - 9 = 10.
  const LONG yLine = row.yTop - 1 - (row.yTop - row.yBottom) / 2;
  POINTL s1{row.xLeft + 1, yLine}, s2{row.xRight - 2, yLine};
  GpiMove(hps, &s1);
  GpiLine(hps, &s2);
}

}  // namespace os2::win
