// Exact pel drawing on a presentation space's target: no anti-aliasing, window pels with the
// origin at the bottom left and y up, everything clipped to the target's clip rectangle.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../api/os2types.h"
#include "window_side.h"

namespace os2::gpi {

class FontSet;

using PointD = std::pair<double, double>;
using Figure = std::vector<PointD>;

enum class Fill { Solid, Halftone, Blank };

// A figure of an area. arc[i] tells whether the edge into points[i] is part of an arc; the
// closing edge back to points[0] is straight.
struct AreaFigure {
  Figure points;
  std::vector<bool> arc;
  void Add(PointD p, bool onArc) {
    points.push_back(p);
    arc.push_back(onArc);
  }
};

class Canvas {
 public:
  explicit Canvas(const DrawTarget& target);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void Plot(int x, int y, uint32_t rgb);
  // A pel of premultiplied colour over what is there.
  void Blend(int x, int y, uint32_t argb);
  // Pels x1..x2 of row y, both ends included; the halftone leaves every other pel alone.
  void Span(int x1, int x2, int y, uint32_t rgb, Fill fill = Fill::Solid);
  void FillRect(int x1, int y1, int x2, int y2, uint32_t rgb, Fill fill = Fill::Solid);
  // Both end points included.
  void Line(int x1, int y1, int x2, int y2, uint32_t rgb);
  // Joined 1-pel segments through the points as rounded, without doubled corner pels.
  void Polyline(const Figure& points, uint32_t rgb);
  // Every pel whose centre lies inside the figures (each closed), alternate rule; pels on an
  // edge count as inside. With spareLines, the pels a straight edge is drawn with are left
  // out, so that the outline of a neighbouring area drawn before stays (a pie's radii); an
  // edge run there and back is no edge.
  void FillFigures(const std::vector<AreaFigure>& figures, uint32_t rgb, Fill fill,
                   bool spareLines);
  // One UTF-8-decoded run on a baseline; returns its advance. underline: index of the
  // character to underline, or -1.
  int Text(FontSet& fonts, int x, int baseline, const char* bytes, size_t n, uint32_t rgb,
           int underline = -1);

 private:
  bool Inside(int x, int y) const { return x >= x0_ && x < x1_ && y >= y0_ && y < y1_; }
  DrawTarget t_;
  unsigned char* data_ = nullptr;
  int stride_ = 0;
  int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;  // usable window pels, right and top exclusive
};

// Round half away from zero, the way a point on a curve becomes a pel.
// Far-off points are held at the edge of the coordinate range.
inline long RoundPel(double v) {
  if (!(v == v)) return 0;
  if (v > 2147483647.0) return 2147483647L;
  if (v < -2147483648.0) return -2147483648L;
  return v < 0 ? -static_cast<long>(-v + 0.5) : static_cast<long>(v + 0.5);
}

// ---- journal formatting
std::string FmtPoint(const POINTL* p);

// RGB of a colour index of the default table; false for an index it does not hold.
// CLR_DEFAULT means the neutral colour in the foreground and the background colour behind.
bool ColorRgb(LONG index, bool background, uint32_t& rgb);

}  // namespace os2::gpi
