// Writes the program's icon as PNG files at the given sizes, scaled by whole pels so it stays
// crisp: export_icon OUTDIR 64 128 256 -> OUTDIR/64x64/orbisect.png, ...
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "os2/pmwin/controls.h"
#include "resources/ids.h"

// Loads the program's icon once, then for each size enlarges it into a cairo image and writes that
// as a PNG. Each icon pel becomes a square block: from a 32-pel icon at size 128, scale is 4 and
// output pel (5, 9) copies icon pel (1, 2). Sizes are taken in order, so files written before a
// rejected size stay.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: export_icon OUTDIR SIZE...\n");
    return 2;
  }
  WinRegisterModuleResources(&resModule);
  int cx = 0, cy = 0;
  std::vector<uint32_t> argb;
  if (!os2::win::LoadIconArgb(NULLHANDLE, ID_MAIN, cx, cy, argb) || cx <= 0 || cy <= 0) {
    std::fprintf(stderr, "export_icon: the program has no icon %d\n", ID_MAIN);
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    int size = std::atoi(argv[i]);
    // Text that is no number comes out of atoi as 0 and is turned away here too, which keeps scale
    // at least 1.
    if (size < cx || size % cx != 0) {
      std::fprintf(stderr, "export_icon: %s is not a multiple of %d\n", argv[i], cx);
      return 2;
    }
    int scale = size / cx;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    auto* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    cairo_surface_flush(s);
    for (int y = 0; y < size; ++y) {
      // The stride is in bytes, so it is added before the cast to 32-bit pels.
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < size; ++x) row[x] = argb[(y / scale) * cx + x / scale];
    }
    cairo_surface_mark_dirty(s);
    std::filesystem::path dir =
        std::filesystem::path(argv[1]) / (std::to_string(size) + "x" + std::to_string(size));
    std::filesystem::create_directories(dir);
    std::string file = (dir / "orbisect.png").string();
    cairo_status_t rc = cairo_surface_write_to_png(s, file.c_str());
    cairo_surface_destroy(s);
    if (rc != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "export_icon: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
