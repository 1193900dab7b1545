/*
 * Turns pointer positions into the closed outline of a region shape and draws it. Starting a shape
 * empties both stores, the lasso points and the drag, then fills the one the current kind uses;
 * later positions go to that store. The outline is worked out afresh from the state on each
 * request, so a setting changed in mid-drag shows at the next one. Drawing asks for that same
 * outline and keeps no copy in the state.
 */
#include "core/state/tool/viewport_shape.hpp"

#include <algorithm>
#include <algorithm>
#include <cmath>

#include "draw/shape_canvas_shapes.hpp"
#include "draw/shape_draw_list.hpp"

namespace core::state::tool {

using mathlib::Vec2;

namespace {

constexpr float kTau = 6.2831855f;

// `count` points around `centre` starting at angle `a0`; odd points at
// `inner` when `alternate`, every other at `radius`.
std::vector<Vec2> ring_points(Vec2 centre, float radius, float inner, float a0, std::size_t count, bool alternate) {
  std::vector<Vec2> out;
  out.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    // Worked out from k each time, so rounding does not build up around the ring. The last point
    // stops one step short of the first, as the outline closes itself: 10 points lie 36 degrees
    // apart and end at a0 + 324.
    const float a = a0 + kTau * static_cast<float>(k) / static_cast<float>(count);
    const float r = alternate && k % 2 == 1 ? inner : radius;
    out.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  return out;
}

}  // namespace

std::vector<Vec2> viewport_shape_outline(const ViewportShapeState& state) {
  const ViewportShapeKind shape = state.shape.get();
  if (shape == ViewportShapeKind::Lasso) {
    return state.lasso_points.size() >= 3 ? state.lasso_points : std::vector<Vec2>{};
  }
  if (!state.drag) return {};
  const Vec2 start = state.drag->start;
  const Vec2 end = state.drag->end;
  if (shape == ViewportShapeKind::Rectangle) {
    // Sorting each axis makes the result independent of the drag's direction: from (10, 3) to (2,
    // 8) gives lo (2, 3) and hi (10, 8).
    const Vec2 lo{std::min(start.x, end.x), std::min(start.y, end.y)};
    const Vec2 hi{std::max(start.x, end.x), std::max(start.y, end.y)};
    return {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
  }
  // The test below is written as a negation so that a NaN length, which fails the comparison, is
  // turned away too.
  const float radius = mathlib::length(end - start);
  // A drag shorter than a pixel has no size to give the shape yet.
  if (!(radius >= 1.0f)) return {};
  const float a0 = std::atan2(end.y - start.y, end.x - start.x);
  // The inspector offers 3 to 32 corners; a count from elsewhere is held to
  // what an outline can show rather than allocated whole.
  const std::uint32_t corners = std::min<std::uint32_t>(state.point_count.get(), 4096);
  switch (shape) {
    case ViewportShapeKind::Circle:
      return ring_points(start, radius, radius, 0.0f, 32, false);
    case ViewportShapeKind::Star:
      if (corners == 0) return {};
      return ring_points(start, radius, state.star_inner_radius.get() * radius, a0,
                         2 * static_cast<std::size_t>(corners), true);
    case ViewportShapeKind::Polygon:
      if (corners == 0) return {};
      return ring_points(start, radius, radius, a0, static_cast<std::size_t>(corners), false);
    case ViewportShapeKind::Lasso:
    case ViewportShapeKind::Rectangle:
      break;
  }
  return {};
}

void begin_viewport_shape(ViewportShapeState& state, Vec2 p) {
  state.lasso_points.clear();
  state.drag = std::nullopt;
  if (state.shape.get() == ViewportShapeKind::Lasso)
    state.lasso_points.push_back(p);
  else
    state.drag = ShapeDrag{p, p};
}

void add_viewport_shape_point(ViewportShapeState& state, Vec2 p) {
  if (state.shape.get() != ViewportShapeKind::Lasso) {
    if (state.drag) state.drag->end = p;
    return;
  }
  if (state.lasso_points.empty()) {
    state.lasso_points.push_back(p);
    return;
  }
  const Vec2 d = p - state.lasso_points.back();
  // Compares squares to save the root: a step of (3, 5) gives 34 and is dropped, (4, 5) gives 41
  // and is kept. Dropped positions leave the last point in place, so slow movement still adds up
  // to a new one.
  if (mathlib::dot(d, d) > 36.0f) state.lasso_points.push_back(p);
}

bool draw_viewport_shape_outline(const ViewportShapeState& state, draw::ShapeDrawList& viewport_list) {
  const std::vector<Vec2> outline = viewport_shape_outline(state);
  if (outline.size() < 3) return false;
  viewport_list.push_polyline({
      .points = outline,
      .width = 1,
      .outline_width = 2,
      .color = 0xFFFFFFFFu,
      .closed = true,
      .pixel_snap = true,
  });
  return true;
}

}  // namespace core::state::tool
