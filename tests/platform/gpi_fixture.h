// A presentation space over a plain image surface, without the window manager.
#pragma once
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "os2/api/os2.h"
#include "os2/platform.h"
#include "os2/pmgpi/window_side.h"

namespace gpitest {

constexpr uint32_t kUntouched = 0x123456;  // what no drawing call writes
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

struct Page {
  cairo_surface_t* surface = nullptr;
  os2::gpi::DrawTarget target;
  HPS hps = NULLHANDLE;

  Page(int cx, int cy, HWND hwnd = 0x10010, RECTL clip = {0, 0, 0, 0}) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cx, cy);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    target.hwnd = hwnd;
    target.surface = surface;
    target.cx = cx;
    target.cy = cy;
    target.clip = clip.xRight ? clip : RECTL{0, 0, cx, cy};
    hps = os2::gpi::CreatePS(target);
  }
  ~Page() {
    os2::gpi::DestroyPS(hps);
    cairo_surface_destroy(surface);
  }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  int cx() const { return target.cx; }
  int cy() const { return target.cy; }
  // Window pel (x, y), y up, as 0xRRGGBB.
  uint32_t Pel(int x, int y) const {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const auto* row = reinterpret_cast<const uint32_t*>(data + (target.cy - 1 - y) * stride);
    return row[x] & 0xFFFFFF;
  }
  int Count(uint32_t rgb) const {
    int n = 0;
    for (int y = 0; y < cy(); ++y)
      for (int x = 0; x < cx(); ++x) n += Pel(x, y) == rgb;
    return n;
  }
  bool SameAs(const Page& other) const {
    if (cx() != other.cx() || cy() != other.cy()) return false;
    for (int y = 0; y < cy(); ++y)
      for (int x = 0; x < cx(); ++x)
        if (Pel(x, y) != other.Pel(x, y)) return false;
    return true;
  }
  // Smallest rectangle (right and top inclusive) holding every pel of the colour.
  RECTL Bounds(uint32_t rgb) const {
    RECTL r{cx(), cy(), -1, -1};
    for (int y = 0; y < cy(); ++y)
      for (int x = 0; x < cx(); ++x)
        if (Pel(x, y) == rgb) {
          r.xLeft = std::min<LONG>(r.xLeft, x);
          r.yBottom = std::min<LONG>(r.yBottom, y);
          r.xRight = std::max<LONG>(r.xRight, x);
          r.yTop = std::max<LONG>(r.yTop, y);
        }
    return r;
  }
};

// Drawn with the bitmap face's 8 x 16 cell, which the pel positions here assume.
class GpiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os2::Platform::Get().Reset();
    os2::gpi::SetFontFamily("Terminus");
  }
  void TearDown() override { os2::Platform::Get().Reset(); }
};

// Drawn with the platform's proportional face, whatever the environment asks for.
class GpiDefaultFace : public GpiTest {
 protected:
  void SetUp() override {
    GpiTest::SetUp();
    os2::gpi::SetFontFamily("");
  }
};

}  // namespace gpitest
