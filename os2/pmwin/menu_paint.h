// How a menu item looks, drawn one way for the bar, its drop-downs and the pop-up menus.
#pragma once
#include <string_view>

#include "../api/os2.h"

namespace os2::win {

struct MenuItemLook {
  std::string_view text;  // "~" before the mnemonic; after a tab, a right-aligned column
  bool disabled = false;  // greyed
  bool highlighted = false;
  bool checked = false;    // a tick at the row's left
  bool mnemonics = true;   // the letter after "~" underlined, the "~" not shown
  USHORT align = DT_LEFT;  // of the text before any tab
};

// A drop-down's or pop-up's background and its 1-pel black border.
void PaintMenuFrame(HPS hps, const RECTL& rc);
// One item: row is the band it fills when highlighted (black, the text white); cell is where its
// text goes.
void PaintMenuItem(HPS hps, const RECTL& row, const RECTL& cell, const MenuItemLook& look);
// A separator: a line across the middle of row, a pel in from either end.
void PaintMenuSeparator(HPS hps, const RECTL& row);

}  // namespace os2::win
