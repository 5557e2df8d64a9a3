// The default face: sans-serif sized to the display's dpi, Terminus by name, and scripts and colour
// glyphs drawn from a fallback face.
#include <cstring>
#include <string>

#include "gpi_fixture.h"
#include "os2/pmgpi/font.h"
#include "os2/text/utf8.h"

namespace gpitest {
namespace {

using os2::gpi::FontSet;

TEST_F(GpiDefaultFace, ProportionalSansSerifWhoseEmIsTheCellWidth) {
  Page page(4, 4);
  FONTMETRICS fm{};
  ASSERT_TRUE(GpiQueryFontMetrics(page.hps, 208, &fm));
  EXPECT_STREQ(fm.szFamilyname, "DejaVu Sans");
  // A 15-pel line at 96 dpi: ascent 12 and descent 3 of the face at a 12-pel em.
  EXPECT_EQ(fm.lMaxBaselineExt, 15);
  EXPECT_EQ(fm.lMaxAscender, 12);
  EXPECT_EQ(fm.lMaxDescender, 3);
  EXPECT_EQ(fm.lEmInc, 12);
  EXPECT_LT(fm.lAveCharWidth, fm.lEmInc);
  EXPECT_GE(fm.lMaxCharInc, os2::gpi::TextWidth("W", 1));
  EXPECT_LT(os2::gpi::TextWidth("i", 1), os2::gpi::TextWidth("m", 1));
  EXPECT_LT(os2::gpi::TextWidth(" ", 1), os2::gpi::TextWidth("0", 1));
}

TEST_F(GpiDefaultFace, LineFollowsTheDisplaysDpi) {
  for (int dpi : {72, 96, 120, 144, 192, 288}) {
    SCOPED_TRACE(dpi);
    FontSet fonts(dpi);
    const int line = (16 * dpi + 48) / 96;
    EXPECT_FALSE(fonts.bitmap());
    EXPECT_LE(fonts.info().cyCell(), line);
    EXPECT_GE(fonts.info().cyCell(), line - line / 8 - 1);
    // The em is a little under the line, as in any text face.
    EXPECT_LT(fonts.info().cxEm, fonts.info().cyCell());
    EXPECT_GT(fonts.info().cxEm, fonts.info().cyCell() * 2 / 3);
  }
}

TEST_F(GpiDefaultFace, BitmapFaceByName) {
  FontSet fonts(96, "terminus");
  EXPECT_TRUE(fonts.bitmap());
  EXPECT_EQ(fonts.family(), "Terminus");
  EXPECT_EQ(fonts.info().cxEm, 8);
  EXPECT_EQ(fonts.info().cyCell(), 16);
  FontSet other(96, "Liberation Sans");
  EXPECT_EQ(other.family(), "Liberation Sans");
  EXPECT_FALSE(other.bitmap());
  FontSet unknown(96, "No Such Family");
  EXPECT_EQ(unknown.family(), "DejaVu Sans");
}

// Every character of these scripts comes from a face that has it, never the empty box.
TEST_F(GpiDefaultFace, ScriptsFallBackToAFaceThatHasThem) {
  struct Case {
    const char* text;
    const char* family;  // of the first character, or null for the default face's
    bool colour;
  };
  FontSet fonts(96);
  for (Case c : {Case{"Ελληνικά", nullptr, false}, Case{"Кириллица", nullptr, false},
                 Case{"日本語のファイル", "Droid Sans Fallback", false},
                 Case{"\xF0\x9F\x98\x80", "Noto Color Emoji", true},
                 Case{"\xF0\x9F\x93\x81", "Noto Color Emoji", true}}) {
    SCOPED_TRACE(c.text);
    const std::vector<char32_t> cps = os2::text::DecodeBytes(c.text, std::strlen(c.text));
    for (char32_t cp : cps) {
      const os2::gpi::Glyph& g = fonts.Get(cp);
      ASSERT_FALSE(g.missing()) << std::hex << static_cast<unsigned>(cp);
      EXPECT_NE(g.index, 0u);
      EXPECT_GT(g.advance, 0);
      EXPECT_EQ(!g.argb.empty(), c.colour);
    }
    EXPECT_EQ(std::string(fonts.Get(cps[0]).family), c.family ? c.family : "DejaVu Sans");
  }
  // A colour glyph is scaled to the line and drawn in its own colours.
  const os2::gpi::Glyph& smile = fonts.Get(0x1F600);
  EXPECT_EQ(smile.rows, fonts.info().cyCell());
  EXPECT_EQ(smile.top, fonts.info().ascent);
  EXPECT_LE(smile.advance, fonts.info().cyCell() + 2);
}

TEST_F(GpiDefaultFace, ColourGlyphIsDrawnInItsColoursInsideTheLine) {
  Page page(40, 30);
  GpiErase(page.hps);
  POINTL at{5, 10};
  GpiSetColor(page.hps, CLR_BLUE);
  ASSERT_EQ(GpiCharStringAt(page.hps, &at, 4, "\xF0\x9F\x98\x80"), 1);
  int coloured = 0;
  for (int y = 0; y < page.cy(); ++y)
    for (int x = 0; x < page.cx(); ++x) {
      uint32_t p = page.Pel(x, y);
      if (p == kWhite) continue;
      EXPECT_GE(y, 10 - 3);
      EXPECT_LT(y, 10 + 12);
      EXPECT_GE(x, 5);
      const int r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
      coloured += r > 160 && g > 120 && b < 100;  // the face's yellow, not the pen's blue
    }
  EXPECT_GT(coloured, 30);
}

}  // namespace
}  // namespace gpitest
