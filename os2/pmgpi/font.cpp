#include "font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace os2::gpi {

namespace {
// Where Debian's packages put the files, for a fontconfig that hides bitmap fonts or is absent.
constexpr const char* kTerminusFiles[] = {
    "/usr/share/fonts/opentype/terminus/terminus-normal.otb",
    "/usr/share/fonts/X11/misc/terminus-normal.otb",
};
constexpr const char* kDejaVuFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
};

bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Ceil26(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

// The leftmost and rightmost columns holding ink; false if the glyph is blank.
bool InkColumns(const Glyph& g, int& first, int& last) {
  first = g.width;
  last = -1;
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.width; ++c)
      if (g.ink(c, r)) {
        first = std::min(first, c);
        last = std::max(last, c);
      }
  return last >= 0;
}
}  // namespace

struct FontSet::Face {
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

std::string FindFontFile(const char* family, bool allowBitmap) {
  std::string found;
  if (!FcInit()) return found;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_MEDIUM);
  FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
  if (!allowBitmap) FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  if (match) {
    FcChar8* fam = nullptr;
    FcChar8* file = nullptr;
    FcBool outline = FcTrue;
    FcPatternGetBool(match, FC_OUTLINE, 0, &outline);
    // fontconfig answers every request with some font; only the asked family will do.
    if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch &&
        FcStrCmpIgnoreCase(fam, reinterpret_cast<const FcChar8*>(family)) == 0 &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && (allowBitmap || outline))
      found = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return Exists(found) ? found : std::string();
}

FontSet::FontSet(int dpi) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) == 0) library_ = lib;
  int pels = (16 * dpi + 48) / 96;
  if (pels < 6) pels = 6;

  primary_ = LoadTerminus(pels);
  if (primary_) {
    FT_Face f = primary_->face;
    info_.ascent = Ceil26(f->size->metrics.ascender);
    info_.descent = Ceil26(-f->size->metrics.descender);
    pelHeight_ = info_.ascent + info_.descent;
    fallback_ = LoadDejaVu(pelHeight_);
  } else {
    primary_ = LoadDejaVu(pels);
    if (primary_) {
      FT_Face f = primary_->face;
      info_.ascent = Ceil26(f->size->metrics.ascender);
      info_.descent = Ceil26(-f->size->metrics.descender);
      pelHeight_ = info_.ascent + info_.descent;
    }
  }
  if (primary_) {
    FT_Face f = primary_->face;
    family_ = f->family_name ? f->family_name : "";
    face_ = family_;
    if (f->style_name && std::string(f->style_name) != "Regular" &&
        std::string(f->style_name) != "Medium" && std::string(f->style_name) != "Book")
      face_ += std::string(" ") + f->style_name;
    // The font is fixed-pitch: every glyph advances by that of "0".
    FT_UInt idx = FT_Get_Char_Index(f, '0');
    if (idx && FT_Load_Glyph(f, idx, FT_LOAD_DEFAULT) == 0)
      info_.cxEm = static_cast<int>((f->glyph->advance.x + 32) >> 6);
  } else {
    // No font file at all: keep the nominal cell, glyphs become boxes.
    info_.ascent = pels * 3 / 4;
    info_.descent = pels - info_.ascent;
    info_.cxEm = pels / 2;
    pelHeight_ = pels;
    family_ = face_ = "System";
  }
  if (info_.cxEm <= 0) info_.cxEm = pels / 2;
  // The gap is what the strike leaves beside its "M", so that "M" still spans the em: one pel
  // at 16 pels, more at larger strikes. A floor of three pels at 16 keeps "i.l" legible.
  gap_ = std::max(1, (pelHeight_ + 8) / 16);
  Glyph m;
  int first, last;
  if (primary_ && Render(*primary_, 'M', m) && InkColumns(m, first, last))
    gap_ = std::max(1, info_.cxEm - (last - first + 1));
  minAdvance_ = std::max(gap_ + 1, (3 * pelHeight_ + 8) / 16);
}

FontSet::~FontSet() {
  primary_.reset();
  fallback_.reset();
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// The family's file as fontconfig knows it, else the first of the package's own files there is.
template <size_t N>
std::unique_ptr<FontSet::Face> FontSet::OpenFace(const char* family, bool bitmap,
                                                 const char* const (&files)[N]) {
  if (!library_) return nullptr;
  std::string path = FindFontFile(family, bitmap);
  for (const char* candidate : files)
    if (path.empty() && Exists(candidate)) path = candidate;
  if (path.empty()) return nullptr;
  auto face = std::make_unique<Face>();
  if (FT_New_Face(static_cast<FT_Library>(library_), path.c_str(), 0, &face->face) != 0) {
    face->face = nullptr;
    return nullptr;
  }
  return face;
}

std::unique_ptr<FontSet::Face> FontSet::LoadTerminus(int pels) {
  auto face = OpenFace("Terminus", true, kTerminusFiles);
  if (!face) return nullptr;
  FT_Face f = face->face;
  if (f->num_fixed_sizes <= 0) return nullptr;
  // The strike nearest the wanted height; between two equally near, the larger reads better.
  int best = 0;
  for (int i = 1; i < f->num_fixed_sizes; ++i) {
    int d = std::abs(f->available_sizes[i].height - pels);
    int bd = std::abs(f->available_sizes[best].height - pels);
    if (d < bd || (d == bd && f->available_sizes[i].height > f->available_sizes[best].height))
      best = i;
  }
  if (FT_Select_Size(f, best) != 0) return nullptr;
  return face;
}

std::unique_ptr<FontSet::Face> FontSet::LoadDejaVu(int pels) {
  auto face = OpenFace("DejaVu Sans Mono", false, kDejaVuFiles);
  if (!face) return nullptr;
  FT_Face f = face->face;
  if (!FT_IS_SCALABLE(f)) return nullptr;
  // Scale so that ascender and descender together fill the cell height.
  long extent = static_cast<long>(f->ascender) - f->descender;
  if (extent <= 0) extent = f->units_per_EM;
  FT_UInt em = static_cast<FT_UInt>(
      std::lround(static_cast<double>(pels) * f->units_per_EM / static_cast<double>(extent)));
  if (FT_Set_Pixel_Sizes(f, 0, em ? em : 1) != 0) return nullptr;
  return face;
}

bool FontSet::Render(Face& face, char32_t cp, Glyph& out) {
  FT_Face f = face.face;
  FT_UInt idx = FT_Get_Char_Index(f, cp);
  if (idx == 0) return false;
  if (FT_Load_Glyph(f, idx, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
    return false;
  FT_GlyphSlot g = f->glyph;
  const FT_Bitmap& bm = g->bitmap;
  out.left = g->bitmap_left;
  out.top = g->bitmap_top;
  out.width = static_cast<int>(bm.width);
  out.rows = static_cast<int>(bm.rows);
  out.bits.assign(static_cast<size_t>(out.width) * out.rows, 0);
  for (int r = 0; r < out.rows; ++r) {
    const unsigned char* row = bm.buffer + static_cast<long>(r) * bm.pitch;
    for (int c = 0; c < out.width; ++c) {
      bool on = false;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
        on = (row[c >> 3] >> (7 - (c & 7))) & 1;
      else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
        on = row[c] >= 128;
      out.bits[static_cast<size_t>(r) * out.width + c] = on ? 1 : 0;
    }
  }
  return true;
}

void FontSet::Space(char32_t cp, Glyph& g) const {
  int first, last;
  if (!InkColumns(g, first, last)) {
    // A blank glyph other than the space is most likely a control or format character; a full
    // cell shows that something is there.
    g.left = 0;
    g.width = 0;
    g.bits.clear();
    g.advance = cp == U' ' || cp == 0xA0 ? info_.cxEm / 2 : info_.cxEm;
    return;
  }
  const int inked = last - first + 1;
  if (first > 0 || inked < g.width) {
    std::vector<uint8_t> bits(static_cast<size_t>(inked) * g.rows);
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < inked; ++c)
        bits[static_cast<size_t>(r) * inked + c] =
            g.bits[static_cast<size_t>(r) * g.width + first + c];
    g.bits = std::move(bits);
    g.width = inked;
  }
  g.left = 0;
  // Never wider than the cell: whatever fitted the fixed-pitch layout still fits.
  g.advance = std::min(info_.cxEm, std::max(inked + gap_, minAdvance_));
}

int FontSet::Width(const std::vector<char32_t>& text) {
  int width = 0;
  for (char32_t cp : text) width += Get(cp).advance;
  return width;
}

int FontSet::AverageWidth() {
  if (average_ == 0) {
    int sum = 0, n = 0;
    for (char32_t cp = U' '; cp <= U'~'; ++cp, ++n) sum += Get(cp).advance;
    average_ = std::max(1, (sum + n / 2) / n);
  }
  return average_;
}

const Glyph& FontSet::Get(char32_t cp) {
  auto it = cache_.find(cp);
  if (it != cache_.end()) return it->second;
  Glyph g;
  bool ok = (primary_ && Render(*primary_, cp, g)) || (fallback_ && Render(*fallback_, cp, g));
  if (ok) {
    Space(cp, g);
  } else {
    // An empty box inside the cell stands for a character no font here has.
    g.left = 1;
    g.width = info_.cxEm > 2 ? info_.cxEm - 2 : 1;
    g.top = info_.ascent - 1;
    g.rows = info_.cyCell() > 2 ? info_.cyCell() - 2 : 1;
    g.bits.assign(static_cast<size_t>(g.width) * g.rows, 0);
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.width; ++c)
        if (r == 0 || r == g.rows - 1 || c == 0 || c == g.width - 1)
          g.bits[static_cast<size_t>(r) * g.width + c] = 1;
    g.advance = info_.cxEm;
  }
  return cache_.emplace(cp, std::move(g)).first->second;
}

}  // namespace os2::gpi
