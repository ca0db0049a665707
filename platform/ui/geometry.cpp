/*
 * Matrix arithmetic for 2D affine transforms, the bounding box of a transformed rectangle, and a
 * short text form of a rectangle.
 */
#include "platform/ui/geometry.h"

#include <algorithm>
#include <cstdio>

namespace ui {

// Order matters: translation(10, 0).concat(scale(2, 2)) sends x = 1 to 22, while the reverse order
// sends it to 12.
AffineTransform AffineTransform::concat(const AffineTransform& t) const {
  return {a * t.a + b * t.c,       a * t.b + b * t.d,       c * t.a + d * t.c,
          c * t.b + d * t.d,       tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::inverted() const {
  const double det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) return *this;
  return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Rect AffineTransform::apply(const Rect& r) const {
  // Under rotation or a negative scale any corner can become the extreme one, so all four are
  // mapped.
  const Point p[4] = {apply(r.origin), apply(Point{r.maxX(), r.minY()}),
                      apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
  double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

std::string describe(const Rect& r) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "(%g %g; %g %g)", r.minX(), r.minY(), r.width(), r.height());
  return buf;
}

}  // namespace ui
