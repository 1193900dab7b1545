#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "application/tracked/tracked.hpp"
#include "core/state/tool/brush_dab.hpp"
#include "core/state/tool/tool_blit_slot.hpp"
#include "mathlib/vec.hpp"

namespace core::model {
struct MeshSurface;
}
namespace draw {
class ShapeDrawList;
}

// The tracing pattern: a stroke follows a regular screen-space figure
// (lines, sine waves, a square grid, a triangular grid, a grid of ellipses)
// instead of the raw pointer. At a stroke's first sample the figure nearest
// the pointer is fitted as a `PatternGuide` and kept; the pointer is then
// snapped onto it, and dabs are laid at even steps of the guide's
// parameter, each projected onto the surface through the view's pick
// records. All coordinates are viewport pixels. Main thread.
namespace core::state::tool {

using application::tracked::Tracked;
using mathlib::Vec2;

/// Stable byte values.
enum class TracingPatternShape : std::uint8_t { Lines = 0, Waves = 1, Quads = 2, Triangles = 3, Circles = 4 };
/// Orientation of lines and waves. Stable byte values.
enum class TracingPatternDirection : std::uint8_t { Horizontal = 0, Vertical = 1 };

/// Stable byte values.
enum class PatternGuideKind : std::uint8_t { Line = 0, Wave = 1, GridLine = 2, Ellipse = 3 };

/// One fitted figure of a pattern. The four parameters by kind:
/// - `Line`: origin (x, y); point at t: origin + (t, 0), or (0, t) when
///   vertical;
/// - `Wave`: origin (x, y), cell (cx, cy); point at t: origin + (t cx,
///   0.25 cy sin 2 pi t), or (0.25 cx sin 2 pi t, t cy) when vertical;
/// - `GridLine`: offset c, normal n (x, y): the line n . q = c; point at t:
///   (c / |n|^2) n + t (-n.y, n.x) / |n|;
/// - `Ellipse`: centre (x, y), radii (rx, ry); point at t: centre +
///   (rx cos t, ry sin t).
struct PatternGuide {
  PatternGuideKind kind = PatternGuideKind::Line;
  /// `TracingPatternDirection` for lines and waves; ignored by the others.
  std::uint8_t direction = 0;
  float p0 = 0, p1 = 0, p2 = 0, p3 = 0;

  bool is_vertical() const { return direction == static_cast<std::uint8_t>(TracingPatternDirection::Vertical); }

  /// The point at parameter `t` (table above).
  Vec2 point_at(float t) const;
  /// The parameter of the guide point nearest `p`: searched numerically for
  /// waves (`closest_point_on_wave`) and ellipses (the angle in (-pi, pi]).
  float project(Vec2 p) const;

  friend bool operator==(const PatternGuide&, const PatternGuide&) = default;
};

/// The point of the horizontal wave (origin, cell) nearest `p`, and its
/// parameter: 25 samples over three periods around p, refined by 12
/// golden-section steps. `PatternGuide::project` passes a vertical wave
/// with x and y swapped.
std::pair<Vec2, float> closest_point_on_wave(Vec2 p, Vec2 origin, Vec2 cell);

/// The tracing pattern settings ("tracing_pattern.*" properties) and the
/// current stroke's guide.
struct TracingPattern {
  Tracked<bool> enabled{false};
  Tracked<TracingPatternDirection> direction{TracingPatternDirection::Horizontal};
  /// "Stop at Endpoints": on the grid shapes, a stroke stays between the two
  /// grid crossings around its first point.
  Tracked<bool> stop_at_endpoints{false};
  Tracked<TracingPatternShape> shape{TracingPatternShape::Lines};
  /// Pixels.
  Tracked<float> scale{120.0f};
  /// "Aspect Ratio", 0 to 1.
  Tracked<float> aspect_ratio{0.5f};

  // The stroke's state, kept by the stroke step.
  /// The snapped parameter (keeps an ellipse's angle continuous).
  std::optional<float> current;
  /// The segment the parameter is clamped to (min <= max).
  std::optional<std::pair<float, float>> segment;
  /// The figure fitted at the stroke's first sample.
  std::optional<PatternGuide> guide;
  /// The parameter from which the next dabs are laid.
  std::optional<float> start;
  /// The position of the last dab laid along the guide.
  std::optional<mathlib::Vec3> last_dab;

  /// Cell size (cx, cy) = (max(2 scale aspect, 1), max(2 scale (1 - aspect),
  /// 1)): aspect 0.5 gives square cells of side `scale`.
  Vec2 cell_size() const;

  /// The guide of the pattern figure nearest `p`.
  PatternGuide fit(Vec2 p) const;

  /// `p` snapped onto the pattern: unchanged when the pattern is off; onto a
  /// figure fitted at `p` when `refit` is set or no guide is kept (nothing
  /// stored); otherwise onto the kept guide, an ellipse's angle unwrapped
  /// to within pi of `current` and the parameter clamped to `segment`.
  Vec2 snap(Vec2 p, bool refit) const;

  /// The grid segment, as a parameter range of `guide`, between the two
  /// grid crossings on either side of the guide point at parameter `t`;
  /// none unless "Stop at Endpoints" is on, the shape is `Quads` or
  /// `Triangles` and the guide is a grid line.
  std::optional<std::pair<float, float>> endpoint_segment(const PatternGuide& guide, float t) const;

  /// Forgets the stroke's guide, parameters, segment and last dab.
  void clear_stroke();
};

/// `t` moved by a multiple of 2 pi into [current - pi, current + pi).
float unwrap_angle(float t, float current);

/// The dab of pattern step `counter` (which then advances): the guide point
/// q at start + (counter + 1) x step / divisor, looked up in `view`'s pick
/// records. False, with `dab` untouched, when q falls outside the records or
/// on background. Otherwise `dab` gets the surface position and normal
/// there, screen position q, `previous` as its previous position and the
/// unit direction from it (none for a step of squared length 1e-6 or less);
/// `previous` becomes the new position.
bool next_pattern_dab(std::uint32_t& counter, const PatternGuide& guide, float start, float step, float divisor,
                      const ToolBlitSlot& view, const model::MeshSurface& surface,
                      std::optional<mathlib::Vec3>& previous, DabSample& dab);

/// Draws the pattern into the viewport's shape list (nothing when the
/// pattern is off or `list` is null, i.e. borrowed elsewhere): while idle,
/// or in a stroke without a guide, the pattern figures around `pointer`;
/// in a stroke, the guide around the snapped pointer, with the grid
/// crossings (or the segment's ends) marked on the grid shapes.
void draw_pattern_guides(const TracingPattern& pattern, Vec2 pointer, bool idle, draw::ShapeDrawList* list);

}  // namespace core::state::tool
