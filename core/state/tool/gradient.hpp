#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "application/tracked/tracked.hpp"
#include "mathlib/vec.hpp"

// The gradient tool's ramp: a linear, radial or angular value between a
// start and an end point taken under the pointer, measured in viewport
// pixels or on the surface in 3D, optionally cut into repetitions. The ramp
// is the coverage of the paint kernel: the tool paints its colour source at
// full strength at the start, fading to nothing at the end. Points are set
// on the main thread between passes; the passes read them on the job pool.
namespace core::state::tool {

using application::tracked::Tracked;

struct GradientTool;
struct SurfaceView;
struct ToolBlitSlot;
struct ToolContext;

/// Stable byte values.
enum class GradientShape : std::uint8_t { Linear = 0, Radial = 1, Angular = 2 };
enum class GradientSpace : std::uint8_t { Viewport = 0, Scene = 1 };
enum class GradientRepeatMode : std::uint8_t { Loop = 0, PingPong = 1 };

/// The gradient options ("gradient_module.*"), in stored order.
struct GradientModule {
  Tracked<GradientShape> shape{GradientShape::Linear};
  Tracked<GradientSpace> space{GradientSpace::Viewport};
  /// Repetitions of the ramp; 0 keeps the plain ramp (and ignores the
  /// hardness and the mode).
  Tracked<std::uint32_t> repeat{0};
  /// 0 keeps each repetition smooth, 1 makes it a step at its middle.
  Tracked<float> hardness{0.0f};
  Tracked<GradientRepeatMode> mode{GradientRepeatMode::Loop};
};

/// The start or end of a ramp: the surface point under the pointer (when
/// one was hit) and the pointer position, which is kept either way.
struct GradientPoint {
  bool hit = false;
  mathlib::Vec3 position;
  bool has_normal = false;
  mathlib::Vec3 normal;
  mathlib::Vec2 pointer;
};

/// A view's projection x view matrix and its size in pixels.
struct ViewProjection {
  mathlib::Mat4 matrix;
  mathlib::IVec2 size;
};

/// View 0's view-projection of `views`; none without a view.
std::optional<ViewProjection> first_view_projection(std::span<const ToolBlitSlot> views);

/// The viewport pixel of world point `p` through `view`: the clip position's
/// x and y mapped to [0, size - 1] (clamped; 0 on a side under 2 pixels);
/// none when |w| < 1e-6 or the view has no pixels.
std::optional<mathlib::Vec2> project_to_viewport(const ViewProjection& view, mathlib::Vec3 p);

/// Takes the point under viewport position (`x`, `y`) from view 0's pick
/// records (the shared bounds-checked pick): its position and the normal
/// interpolated over `surface`'s corner normals when a triangle is there,
/// no hit otherwise (or without views). The first point set is the start,
/// every later one replaces the end. Main thread.
void set_gradient_point(GradientTool& tool, std::span<const ToolBlitSlot> views, const SurfaceView& surface, float x,
                        float y);

/// `point` for the symmetry copy of mirror `mirror`: a hit position as a
/// point, a normal through the 3 x 3 part (not renormalised); the pointer
/// stays.
GradientPoint mirror_gradient_point(const GradientPoint& point, const mathlib::Mat4& mirror);

/// The ramp value in [0, 1] of surface position `p` between `start` and
/// `end`: 1 at the start falling to 0 at the end (linear, radial), or the
/// angle around the start measured from the end's direction (angular). A
/// degenerate ramp (points closer than 1e-2, or in scene space a point
/// without hit) is 0 for linear and radial and 1 for angular. A viewport
/// ramp at a point that does not project is 0.
float gradient_value(GradientShape shape, GradientSpace space, mathlib::Vec3 p, const ViewProjection& view,
                     const GradientPoint& start, const GradientPoint& end);

/// `value` cut into the module's repetitions (loop or ping-pong), sharpened
/// by its hardness; `value` itself when `repeat` is 0.
float gradient_factor(const GradientModule& module, float value);

/// Draws the ramps of the symmetry copies (`mirrors`, copy 0 first) into
/// view 0's preview canvases: each pixel shows the copy whose ramp covers it
/// most there (`strongest_copy`), one share however many copies do.
/// Nothing while either point is absent. Marks the viewport dirty and
/// its preview changed. Main thread.
void gradient_preview(const GradientTool& tool, const ToolContext& context, std::span<const mathlib::Mat4> mirrors);

/// Paints the ramps of the symmetry copies (`mirrors`, copy 0 first) into
/// the target layer canvases over `triangles` (paint triangles the target
/// filter accepted): a texel takes, at the first triangle over it where a
/// copy's ramp covers it, the copy whose ramp covers it most there
/// (`for_each_triangle_texel` over the copies), as the preview shows that
/// point. The caller has recorded their tiles. Nothing without both points
/// or without a view. Returns whether a texel changed. Main thread; the
/// texels run on the job pool.
bool gradient_commit(const GradientTool& tool, const ToolContext& context, std::span<const mathlib::Mat4> mirrors,
                     std::span<const std::uint32_t> triangles);

}  // namespace core::state::tool
