// The default font, rasterised without anti-aliasing: the Terminus bitmap strike nearest the
// display's cell height, DejaVu Sans Mono for what Terminus lacks (or in its place). Both are
// fixed-pitch, but the windows are laid out for a proportional font whose em is the cell width,
// so each glyph is set as wide as its ink.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpi_internal.h"

namespace os2::gpi {

// A glyph's pels relative to the pen: column c is at pen x + left + c, row r (from the top) at
// baseline y + top - 1 - r, y up. The pen then moves on by advance.
struct Glyph {
  int left = 0, top = 0, width = 0, rows = 0;
  int advance = 0;
  std::vector<uint8_t> bits;  // width * rows, 1 = ink
  bool ink(int col, int row) const { return bits[static_cast<size_t>(row) * width + col] != 0; }
};

class FontSet {
 public:
  explicit FontSet(int dpi);
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  const FontInfo& info() const { return info_; }
  const std::string& family() const { return family_; }
  const std::string& face() const { return face_; }
  int pelHeight() const { return pelHeight_; }
  // Drawn from the default font, else the fallback, else an empty box filling the cell.
  const Glyph& Get(char32_t cp);
  // Pels the pen moves over the text; no pair kerning.
  int Width(const std::vector<char32_t>& text);
  // The mean advance over printable ASCII, rounded.
  int AverageWidth();
  // Blank pels between one glyph's ink and the next.
  int Gap() const { return gap_; }

 private:
  struct Face;
  template <size_t N>
  std::unique_ptr<Face> OpenFace(const char* family, bool bitmap, const char* const (&files)[N]);
  std::unique_ptr<Face> LoadTerminus(int pels);
  std::unique_ptr<Face> LoadDejaVu(int pels);
  bool Render(Face& face, char32_t cp, Glyph& out);
  void Space(char32_t cp, Glyph& g) const;

  void* library_ = nullptr;  // FT_Library
  std::unique_ptr<Face> primary_, fallback_;
  FontInfo info_;
  std::string family_, face_;
  int pelHeight_ = 16;
  int gap_ = 1, minAdvance_ = 3;
  int average_ = 0;
  std::unordered_map<char32_t, Glyph> cache_;
};

// Where fontconfig finds a family's regular upright face; empty if it has none.
std::string FindFontFile(const char* family, bool allowBitmap);

}  // namespace os2::gpi
