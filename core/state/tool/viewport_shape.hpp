#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "mathlib/vec.hpp"

namespace draw {
class ShapeDrawList;
}

// The shape a region tool (the shape clip tool above all) lets the user draw
// over a viewport with the pointer, and the closed outline it makes in
// viewport pixels: what the tool tests texels and triangles against and what
// the viewport's overlay shows while drawing. Plain values; main thread.
namespace core::state::tool {

using application::tracked::Tracked;

/// The kinds of shape ("viewport_shape.shape"). Stable byte values.
enum class ViewportShapeKind : std::uint8_t { Lasso = 0, Rectangle = 1, Circle = 2, Star = 3, Polygon = 4 };

/// The pointer positions of a drag: where it began and where it is now.
struct ShapeDrag {
  mathlib::Vec2 start;
  mathlib::Vec2 end;
};

/// A tool's shape settings ("viewport_shape.*" properties) and the shape
/// being drawn.
struct ViewportShapeState {
  Tracked<ViewportShapeKind> shape{ViewportShapeKind::Lasso};
  /// Corners of a star or polygon.
  Tracked<std::uint32_t> point_count{5};
  /// A star's inner radius as a fraction of its outer radius.
  Tracked<float> star_inner_radius{0.5f};
  /// The pointer positions collected while drawing a lasso.
  std::vector<mathlib::Vec2> lasso_points;
  /// The drag of the other shapes, while one runs.
  std::optional<ShapeDrag> drag;
};

/// Starts a new shape at pointer position `p`: a lasso with `p` as its only
/// point, any other shape a drag from `p` to `p`.
void begin_viewport_shape(ViewportShapeState& state, mathlib::Vec2 p);

/// Adds pointer position `p` to the shape being drawn: any shape but the
/// lasso moves its drag's end there (nothing without a drag); the lasso
/// takes `p` as its first point, then only points more than 6 pixels from
/// the last one.
void add_viewport_shape_point(ViewportShapeState& state, mathlib::Vec2 p);

/// The closed outline of the shape in viewport pixels (implicitly closed;
/// possibly empty), with R = |end - start| and a0 the angle from start to
/// end:
/// - Lasso: its points when there are at least 3;
/// - Rectangle: the four corners of the drag's box, (min x, min y) first,
///   going to (max x, min y);
/// - Circle (R >= 1): 32 points around the drag's start at radius R, the
///   first at angle 0;
/// - Star (R >= 1, point_count > 0): 2 point_count points at angles a0 +
///   k pi / point_count, at R for even k and star_inner_radius R for odd k,
///   around the start: the first corner points at the pointer;
/// - Polygon (R >= 1, point_count > 0): point_count points at R, the first
///   at a0.
/// Every shape but the lasso needs a drag.
std::vector<mathlib::Vec2> viewport_shape_outline(const ViewportShapeState& state);

/// Appends the outline (when it has at least 3 points) to `viewport_list`
/// as a closed polyline of width 1 with an outline of 2, opaque white,
/// snapped to pixels. Reports whether it drew.
bool draw_viewport_shape_outline(const ViewportShapeState& state, draw::ShapeDrawList& viewport_list);

}  // namespace core::state::tool
