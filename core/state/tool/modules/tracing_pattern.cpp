/*
 * Everything here runs through one scalar parameter: fit picks a figure for a point, project turns
 * a point into that figure's parameter, and point_at turns the parameter back into a point. snap
 * chains the three and reads the stroke state without writing it; clear_stroke is the one function
 * here that changes it, so the code running the stroke has to store the guide, segment and current
 * itself. The grid formulas recur in fit, endpoint_segment, lattice_points and the drawing code,
 * and must change together or marks and stops drift off the snapped lines.
 */
#include "core/state/tool/modules/tracing_pattern.hpp"

// Sections: fitting and projecting guides; snapping and grid segments;
// dabs along a guide; drawing the pattern.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "core/model/layer/canvas.hpp"
#include "core/state/tool/dab_spacing.hpp"
#include "draw/shape_canvas_shapes.hpp"
#include "draw/shape_draw_list.hpp"
#include "mathlib/geometry/segment.hpp"
#include "support/saturating.hpp"

namespace core::state::tool {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kSqrt3 = 1.7320508f;
constexpr float kHalfSqrt3 = 0.8660254f;
constexpr float kGolden = 0.618034f;

float sq(Vec2 v) { return mathlib::dot(v, v); }

// The minimum of `f` on [a, b] by 12 golden-section steps: the midpoint of
// the final bracket.
template <class F>
float golden_section(F f, float a, float b) {
  // Each step keeps 0.618 of the bracket, so 12 steps leave about 0.0031 of its width: a bracket
  // of 0.25 ends near 0.0008. This relies on the bracket holding a single minimum, which is why
  // callers sample coarsely first.
  for (int i = 0; i < 12; ++i) {
    const float c = b - kGolden * (b - a), d = a + kGolden * (b - a);
    if (f(c) < f(d))
      b = d;
    else
      a = c;
  }
  return 0.5f * (a + b);
}

// Must stay the same curve as the horizontal Wave case of point_at, since the s found here is
// handed back as that guide's t.
Vec2 wave_point(float s, Vec2 origin, Vec2 cell) {
  return {s * cell.x + origin.x, 0.25f * cell.y * std::sin(2.0f * kPi * s) + origin.y};
}

Vec2 swap(Vec2 v) { return {v.y, v.x}; }

// The ellipse angle of the point of (rx, ry) nearest `a` (relative to the
// centre).
float project_on_ellipse(Vec2 a, float rx, float ry) {
  Vec2 point;
  // At the centre the nearest points are the ends of the shorter axis, two of them on opposite
  // sides. This settles on the positive end: angle 0 when rx <= ry, otherwise pi / 2.
  if (a.x == 0.0f && a.y == 0.0f) {
    point = rx <= ry ? Vec2{rx, 0} : Vec2{0, ry};
  } else {
    // The ellipse is symmetric, so the search is folded into the first quadrant and copysign
    // restores the signs afterwards. On a circle of radius 50, (-30, 40) is searched as (30, 40),
    // found at 0.927, and comes back as 2.214.
    const Vec2 m{std::fabs(a.x), std::fabs(a.y)};
    auto dist = [&](float th) { return sq(Vec2{rx * std::cos(th), ry * std::sin(th)} - m); };
    float best = 0.0f, best_d = std::numeric_limits<float>::infinity();
    for (int k = 0; k <= 16; ++k) {
      const float th = static_cast<float>(k) * kPi / 32.0f;
      const float d = dist(th);
      if (d < best_d) best = th, best_d = d;
    }
    // The bracket reaches one coarse sample either side of the best, cut off at the quadrant's
    // ends so the restored signs stay right.
    const float th = golden_section(dist, std::max(best - kPi / 32.0f, 0.0f), std::min(best + kPi / 32.0f, kPi / 2.0f));
    point = {std::copysign(rx * std::cos(th), a.x), std::copysign(ry * std::sin(th), a.y)};
  }
  // Dividing by the radii gives the parameter point_at expects, not the angle seen from the
  // centre. With radii 60 and 30, the point (42.4, 21.2) yields pi / 4, while its plain angle is
  // 0.46.
  return std::atan2(point.y / ry, point.x / rx);
}

}  // namespace

// ------------------------------------------------ fitting and projecting guides

Vec2 PatternGuide::point_at(float t) const {
  switch (kind) {
    case PatternGuideKind::Line:
      return is_vertical() ? Vec2{p0, p1 + t} : Vec2{p0 + t, p1};
    case PatternGuideKind::Wave: {
      const float w = std::sin(2.0f * kPi * t);
      return is_vertical() ? Vec2{p0 + 0.25f * p2 * w, p1 + t * p3} : Vec2{p0 + t * p2, p1 + 0.25f * p3 * w};
    }
    case PatternGuideKind::GridLine: {
      // The normal need not have unit length. (p0 / |n|^2) n is the foot of the perpendicular from
      // the viewport origin, where t is 0, and t then counts pixels along the line. For n = (0, 1)
      // the direction is (-1, 0), so t grows to the left.
      const Vec2 n{p1, p2};
      return (p0 / sq(n)) * n + t * Vec2{-n.y, n.x} * (1.0f / mathlib::length(n));
    }
    case PatternGuideKind::Ellipse:
      return {p0 + p2 * std::cos(t), p1 + p3 * std::sin(t)};
  }
  return {};
}

float PatternGuide::project(Vec2 p) const {
  switch (kind) {
    case PatternGuideKind::Line:
      return is_vertical() ? p.y - p1 : p.x - p0;
    case PatternGuideKind::Wave:
      // A vertical wave is a horizontal one with x and y swapped.
      if (is_vertical()) return closest_point_on_wave(swap(p), {p1, p0}, {p3, p2}).second;
      return closest_point_on_wave(p, {p0, p1}, {p2, p3}).second;
    case PatternGuideKind::GridLine: {
      const Vec2 n{p1, p2};
      return mathlib::dot(p - (p0 / sq(n)) * n, Vec2{-n.y, n.x} * (1.0f / mathlib::length(n)));
    }
    case PatternGuideKind::Ellipse:
      return project_on_ellipse(p - Vec2{p0, p1}, p2, p3);
  }
  return 0.0f;
}

std::pair<Vec2, float> closest_point_on_wave(Vec2 p, Vec2 origin, Vec2 cell) {
  // The window starts 1.5 periods before p and ends 1.5 after. With origin 0, a cell 120 wide and
  // p.x = 300, s runs from 1 to 4.
  const float m = (p.x - origin.x) / cell.x - 1.5f;
  auto dist = [&](float s) { return sq(p - wave_point(s, origin, cell)); };
  float best = m, best_d = std::numeric_limits<float>::infinity();
  for (int k = 0; k <= 24; ++k) {
    const float s = m + static_cast<float>(k) / 8.0f;
    const float d = dist(s);
    if (d < best_d) best = s, best_d = d;
  }
  const float s = golden_section(dist, std::max(best - 0.125f, m), std::min(best + 0.125f, m + 3.0f));
  return {wave_point(s, origin, cell), s};
}

Vec2 TracingPattern::cell_size() const {
  const float s = scale.get(), a = aspect_ratio.get();
  // The floor of 1 keeps the divisions by the cell size defined when the scale is 0 or the aspect
  // ratio sits at 0 or 1. Scale 120 with aspect 0.25 gives 60 by 180.
  return {std::max(2.0f * s * a, 1.0f), std::max(2.0f * s * (1.0f - a), 1.0f)};
}

PatternGuide TracingPattern::fit(Vec2 p) const {
  const Vec2 cell = cell_size();
  const float cx = cell.x, cy = cell.y;
  const auto dir = static_cast<std::uint8_t>(direction.get());
  switch (shape.get()) {
    case TracingPatternShape::Lines:
      // Lines and waves have no fixed lattice: the guide's origin is p itself, so the fitting
      // point already lies on the figure at t = 0.
      return {PatternGuideKind::Line, dir, p.x, p.y, 0, 0};
    case TracingPatternShape::Waves:
      return {PatternGuideKind::Wave, dir, p.x, p.y, cx, cy};
    case TracingPatternShape::Quads: {
      const float gx = std::round(p.x / cx) * cx, gy = std::round(p.y / cy) * cy;
      // The nearer line wins, and a tie goes to the vertical one. With 120 pixel cells, p = (130,
      // 200) is 10 from x = 120 and 40 from y = 240, so the guide is x = 120.
      if (std::fabs(p.y - gy) >= std::fabs(p.x - gx)) return {PatternGuideKind::GridLine, 0, gx, 1, 0, 0};
      return {PatternGuideKind::GridLine, 0, gy, 0, 1, 0};
    }
    case TracingPatternShape::Triangles: {
      const float h = cy * kHalfSqrt3;
      const float c1 = std::round(p.y / h) * h, d1 = std::fabs(p.y - c1);
      auto family = [&](Vec2 a) {
        const float s = mathlib::dot(a, p);
        const float c = std::round(s / kSqrt3) * kSqrt3;
        return std::pair{c, std::fabs(s - c) / mathlib::length(a)};
      };
      const Vec2 a2{-kSqrt3 / cx, 1.0f / cy}, a3{kSqrt3 / cx, 1.0f / cy};
      const auto [c2, d2] = family(a2);
      const auto [c3, d3] = family(a3);
      if (std::min(d1, d2) > d3) return {PatternGuideKind::GridLine, 0, c3, a3.x, a3.y, 0};
      if (d2 < d1) return {PatternGuideKind::GridLine, 0, c2, a2.x, a2.y, 0};
      return {PatternGuideKind::GridLine, 0, c1, 0, 1, 0};
    }
    case TracingPatternShape::Circles:
      // The ellipse is chosen by the cell containing p, not by distance to the curve: with 120
      // pixel cells, (130, 50) gets centre (180, 60) and radii 60.
      return {PatternGuideKind::Ellipse, 0, (std::floor(p.x / cx) + 0.5f) * cx, (std::floor(p.y / cy) + 0.5f) * cy,
              cx / 2.0f, cy / 2.0f};
  }
  return {PatternGuideKind::Line, dir, p.x, p.y, 0, 0};
}

// ------------------------------------------------ snapping and grid segments

float unwrap_angle(float t, float current) {
  const float two_pi = 2.0f * kPi;
  // fmod keeps the sign of its first argument, so a negative remainder is lifted by a full turn.
  // For t = -3 and current = 3 the result is 3.283, a short step on, instead of a jump back.
  float r = std::fmod(t - current + kPi, two_pi);
  if (r < 0.0f) r += two_pi;
  // Adding a full turn to a tiny negative remainder can round to exactly 2 pi, which would break
  // the half-open range.
  if (r >= two_pi) r = 0.0f;
  return current + r - kPi;
}

Vec2 TracingPattern::snap(Vec2 p, bool refit) const {
  if (!enabled.get()) return p;
  if (refit || !guide) {
    // A fresh fit ignores current and segment, because both are parameters of the kept guide and
    // mean nothing on another figure.
    const PatternGuide g = fit(p);
    return g.point_at(g.project(p));
  }
  float t = guide->project(p);
  if (guide->kind == PatternGuideKind::Ellipse && current) t = unwrap_angle(t, *current);
  // std::clamp needs its bounds in order, which endpoint_segment provides.
  if (segment) t = std::clamp(t, segment->first, segment->second);
  return guide->point_at(t);
}

std::optional<std::pair<float, float>> TracingPattern::endpoint_segment(const PatternGuide& g, float t) const {
  const TracingPatternShape s = shape.get();
  if (!stop_at_endpoints.get() || g.kind != PatternGuideKind::GridLine ||
      (s != TracingPatternShape::Quads && s != TracingPatternShape::Triangles))
    return std::nullopt;
  const Vec2 cell = cell_size();
  const float cx = cell.x, cy = cell.y, c = g.p0;
  const Vec2 n{g.p1, g.p2};
  // o is one crossing on the line and step the vector to the next one, so every crossing is o + k
  // step.
  Vec2 o, step;
  if (s == TracingPatternShape::Quads) {
    if (n == Vec2{1, 0})
      o = {c, 0}, step = {0, cy};
    else
      o = {0, c}, step = {cx, 0};
  } else if (n == Vec2{0, 1}) {
    // Each row of the triangular grid is shifted half a cell from the one below. With 120 pixel
    // cells, row 1 at y = 103.9 has a crossing at x = 60.
    o = {cx / 2.0f * std::round(c / (cy * kHalfSqrt3)), c}, step = {cx, 0};
  } else {
    const float sign = n.x < 0.0f ? -1.0f : 1.0f;
    o = {sign * cx * std::round(c / kSqrt3), 0}, step = {-sign * cx / 2.0f, kHalfSqrt3 * cy};
  }
  const Vec2 p = g.point_at(t);
  const float k = static_cast<float>(support::floor_to_i32(mathlib::dot(p - o, step) / sq(step)));
  // The guide's parameter can run against step, so the ends are sorted. On the square grid line y
  // = 240 with 120 pixel cells, the point x = 130 has t = -130, its crossings 120 and 240 give
  // -120 and -240, and the result is (-240, -120).
  const float a = g.project(o + k * step), b = g.project(o + (k + 1.0f) * step);
  return std::pair{std::min(a, b), std::max(a, b)};
}

// With the guide gone, snap fits anew on every call and draw_pattern_guides returns to the figures
// around the pointer.
void TracingPattern::clear_stroke() {
  current.reset();
  segment.reset();
  guide.reset();
  start.reset();
  last_dab.reset();
}

// ------------------------------------------------ dabs along a guide

bool next_pattern_dab(std::uint32_t& counter, const PatternGuide& guide, float start, float step, float divisor,
                      const ToolBlitSlot& view, const model::MeshSurface& surface,
                      std::optional<mathlib::Vec3>& previous, DabSample& dab) {
  // The first dab lies one step past start: start 10, step 20 and divisor 4 give 15, 20, 25.
  // Computing from start each time keeps rounding errors from adding up.
  const float t = start + static_cast<float>(counter + 1) * step / divisor;
  // Advancing before the lookups lets a miss use up its step, so a later call moves on instead of
  // retrying the same point.
  ++counter;
  const Vec2 q = guide.point_at(t);
  const ToolBlitPixel* pixel = pick_record_at(view, q.x, q.y);
  if (!pixel) return false;
  const std::optional<SurfacePoint> point = surface_point_at(*pixel, surface);
  if (!point) return false;
  dab.previous_position = previous;
  dab.direction.reset();
  if (previous) {
    const mathlib::Vec3 delta = point->position - *previous;
    // Below a length of 0.001 the direction would be mostly rounding noise, or a division by zero,
    // so none is set.
    if (mathlib::dot(delta, delta) > 1e-6f) dab.direction = delta / mathlib::length(delta);
  }
  previous = point->position;
  dab.position = point->position;
  dab.normal = point->normal;
  dab.screen_position = q;
  return true;
}

// ------------------------------------------------ drawing the pattern

namespace {

constexpr std::uint32_t kIdleColor = 0xA6A6A6A6u;
constexpr std::uint32_t kStrokeColor = 0x47474747u;
constexpr float kHalfSquare = 160.0f;
constexpr std::size_t kBatch = 64;

struct Painter {
  draw::ShapeDrawList& list;
  std::uint32_t color;

  void polyline(std::span<const Vec2> points, bool closed = false) const {
    list.push_polyline({.points = points, .width = 1, .outline_width = 0, .color = color, .closed = closed,
                        .pixel_snap = true});
  }
  void segment(Vec2 a, Vec2 b) const {
    const Vec2 points[2] = {a, b};
    polyline(points);
  }
  void lines(const std::vector<Vec2>& points) const {
    // Points come in pairs, one pair per segment, and the even stride of 128 never splits a pair:
    // 300 points go out as 128, 128 and 44.
    for (std::size_t i = 0; i < points.size(); i += 2 * kBatch) {
      const std::size_t n = std::min(2 * kBatch, points.size() - i);
      list.push_lines({.points = std::span(points).subspan(i, n), .width = 1, .outline_width = 0, .color = color});
    }
  }
  void ellipse(Vec2 centre, Vec2 radii) const {
    std::vector<Vec2> points;
    for (int k = 0; k < 32; ++k) {
      const float a = 2.0f * kPi * static_cast<float>(k) / 32.0f;
      points.push_back({centre.x + radii.x * std::cos(a), centre.y + radii.y * std::sin(a)});
    }
    polyline(points, true);
  }
};

mathlib::geometry::Rect square_around(Vec2 q) {
  return {q.x - kHalfSquare, q.y - kHalfSquare, 2 * kHalfSquare, 2 * kHalfSquare};
}

void clipped_segment(const Painter& painter, Vec2 a, Vec2 b, Vec2 q) {
  if (auto s = mathlib::geometry::clip_segment_to_rect(a, b, square_around(q))) painter.segment(s->start, s->end);
}

void draw_waves(const Painter& painter, const PatternGuide& wave, float t0) {
  std::vector<Vec2> points;
  for (int k = 0; k <= 80; ++k) points.push_back(wave.point_at(t0 - 2.5f + 5.0f * static_cast<float>(k) / 80.0f));
  painter.polyline(points);
}

// The three line families of the triangular grid, clipped to the square
// around `p`.
void draw_triangle_grid(const Painter& painter, Vec2 p, Vec2 cell) {
  const Vec2 corners[4] = {p + Vec2{-kHalfSquare, -kHalfSquare}, p + Vec2{kHalfSquare, -kHalfSquare},
                           p + Vec2{-kHalfSquare, kHalfSquare}, p + Vec2{kHalfSquare, kHalfSquare}};
  const struct {
    Vec2 normal;
    float spacing;
  } families[3] = {{{0, 1}, cell.y * kHalfSqrt3},
                   {{-kSqrt3 / cell.x, 1.0f / cell.y}, kSqrt3},
                   {{kSqrt3 / cell.x, 1.0f / cell.y}, kSqrt3}};
  std::vector<Vec2> segments;
  for (const auto& f : families) {
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    // The corners' dot products with the normal bound the line offsets that can cross the square.
    for (Vec2 c : corners) {
      lo = std::min(lo, mathlib::dot(f.normal, c));
      hi = std::max(hi, mathlib::dot(f.normal, c));
    }
    const Vec2 along = Vec2{-f.normal.y, f.normal.x} * (1.0f / mathlib::length(f.normal));
    // The foot is measured from the viewport origin, so the reach must grow with |p| for the line
    // to span a square far from it.
    const float reach = mathlib::length(p) + 4.0f * kHalfSquare;
    const std::int32_t k0 = support::floor_to_i32(lo / f.spacing),
                       k1 = support::saturating_cast<std::int32_t>(std::ceil(hi / f.spacing));
    // The 64-bit counter can step past a k1 at the 32-bit maximum and end the loop. Lines taken in
    // by the floor and ceil but outside the square are dropped by the clip.
    for (std::int64_t k = k0; k <= k1; ++k) {
      const Vec2 foot = (static_cast<float>(k) * f.spacing / sq(f.normal)) * f.normal;
      if (auto s = mathlib::geometry::clip_segment_to_rect(foot - reach * along, foot + reach * along,
                                                           square_around(p))) {
        segments.push_back(s->start);
        segments.push_back(s->end);
      }
    }
  }
  painter.lines(segments);
}

void draw_pattern_around(const Painter& painter, const TracingPattern& pattern, Vec2 p) {
  const Vec2 cell = pattern.cell_size();
  const bool vertical = pattern.direction.get() == TracingPatternDirection::Vertical;
  switch (pattern.shape.get()) {
    case TracingPatternShape::Lines: {
      const Vec2 axis = vertical ? Vec2{0, 1} : Vec2{1, 0};
      painter.segment(p - kHalfSquare * axis, p + kHalfSquare * axis);
      break;
    }
    case TracingPatternShape::Waves:
      draw_waves(painter, pattern.fit(p), 0.0f);
      break;
    case TracingPatternShape::Quads: {
      const float v = std::round(p.x / cell.x), w = std::round(p.y / cell.y);
      for (int m = -2; m <= 2; ++m) {
        const float x = (v + static_cast<float>(m)) * cell.x, y = (w + static_cast<float>(m)) * cell.y;
        painter.segment({x, (w - 2.5f) * cell.y}, {x, (w + 2.5f) * cell.y});
        painter.segment({(v - 2.5f) * cell.x, y}, {(v + 2.5f) * cell.x, y});
      }
      break;
    }
    case TracingPatternShape::Triangles:
      draw_triangle_grid(painter, p, cell);
      break;
    case TracingPatternShape::Circles: {
      const float row0 = std::round(p.y / cell.y - 0.5f), col0 = std::round(p.x / cell.x - 0.5f);
      for (int r = -2; r <= 2; ++r)
        for (int c = -2; c <= 2; ++c)
          painter.ellipse({(col0 + static_cast<float>(c) + 0.5f) * cell.x, (row0 + static_cast<float>(r) + 0.5f) * cell.y},
                          {cell.x / 2.0f, cell.y / 2.0f});
      break;
    }
  }
}

// The grid crossings on `guide` (a grid line) within the square around `q`.
std::vector<Vec2> lattice_points(const TracingPattern& pattern, const PatternGuide& guide, Vec2 q) {
  const Vec2 cell = pattern.cell_size();
  const float c = guide.p0, h = cell.y * kHalfSqrt3;
  const Vec2 n{guide.p1, guide.p2};
  Vec2 o, e;
  if (pattern.shape.get() == TracingPatternShape::Quads) {
    if (n == Vec2{1, 0})
      o = {c, 0}, e = {0, cell.y};
    else
      o = {0, c}, e = {cell.x, 0};
  } else if (n.x == 0.0f) {
    o = {std::round(c / h) * cell.x / 2.0f, c}, e = {cell.x, 0};
  } else {
    const float r = std::round(c / kSqrt3);
    if (n.x >= 0.0f)
      o = {r * cell.x, 0}, e = {-cell.x / 2.0f, h};
    else
      o = {-r * cell.x, 0}, e = {cell.x / 2.0f, h};
  }
  std::vector<Vec2> points;
  const float i0 = std::round(mathlib::dot(q - o, e) / sq(e));
  // 226.27 is half the diagonal of the 320 pixel square, so this many steps either side of the
  // crossing nearest q cover it. Steps of 120 give a reach of 3, and the loop then discards
  // crossings outside the square.
  const float reach = std::ceil(226.27417f / mathlib::length(e)) + 1.0f;
  // An infinite bound would never be passed by the loop below.
  if (!std::isfinite(i0) || !std::isfinite(reach) || reach > 4096.0f) return points;
  for (float i = i0 - reach; i <= i0 + reach; i += 1.0f) {
    const Vec2 v = o + i * e;
    if (std::fabs(v.x - q.x) > kHalfSquare || std::fabs(v.y - q.y) > kHalfSquare) continue;
    points.push_back(v);
  }
  return points;
}

void draw_guide(const Painter& painter, const TracingPattern& pattern, const PatternGuide& guide, Vec2 q) {
  switch (guide.kind) {
    case PatternGuideKind::Line: {
      const Vec2 origin{guide.p0, guide.p1};
      const Vec2 axis = guide.is_vertical() ? Vec2{0, 1} : Vec2{1, 0};
      clipped_segment(painter, origin - 1000.0f * axis, origin + 1000.0f * axis, q);
      break;
    }
    case PatternGuideKind::Wave:
      draw_waves(painter, guide, guide.project(q));
      break;
    case PatternGuideKind::GridLine:
      if (pattern.segment) {
        painter.segment(guide.point_at(pattern.segment->first), guide.point_at(pattern.segment->second));
      } else {
        const Vec2 n{guide.p1, guide.p2};
        const Vec2 foot = (guide.p0 / sq(n)) * n;
        const Vec2 along = Vec2{-n.y, n.x} * (1.0f / mathlib::length(n));
        clipped_segment(painter, foot - 2000.0f * along, foot + 2000.0f * along, q);
      }
      break;
    case PatternGuideKind::Ellipse:
      painter.ellipse({guide.p0, guide.p1}, {guide.p2, guide.p3});
      break;
  }
  const TracingPatternShape shape = pattern.shape.get();
  // The shape is read now but the guide was fitted earlier, so both are checked before crossings
  // are worked out.
  if (guide.kind != PatternGuideKind::GridLine ||
      (shape != TracingPatternShape::Quads && shape != TracingPatternShape::Triangles))
    return;
  std::vector<Vec2> marks;
  if (pattern.segment)
    marks = {guide.point_at(pattern.segment->first), guide.point_at(pattern.segment->second)};
  else
    marks = lattice_points(pattern, guide, q);
  const std::uint32_t mark_color = model::layer::pack_color_rgba8({0.75f, 0.75f, 0.75f, 0.75f});
  for (std::size_t i = 0; i < marks.size(); i += kBatch)
    painter.list.push_points({.points = std::span(marks).subspan(i, std::min(kBatch, marks.size() - i)),
                              .width = 5, .outline_width = 0, .color = mark_color});
}

}  // namespace

void draw_pattern_guides(const TracingPattern& pattern, Vec2 pointer, bool idle, draw::ShapeDrawList* list) {
  if (!pattern.enabled.get() || !list) return;
  const Painter painter{*list, idle ? kIdleColor : kStrokeColor};
  if (idle || !pattern.guide) {
    draw_pattern_around(painter, pattern, pointer);
    return;
  }
  // Snapping without a refit puts the view centre on the kept guide, where the stroke is, even
  // when the pointer has strayed from it.
  draw_guide(painter, pattern, *pattern.guide, pattern.snap(pointer, false));
}

}  // namespace core::state::tool
