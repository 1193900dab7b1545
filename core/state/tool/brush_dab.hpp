#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mathlib/color/color.hpp"
#include "mathlib/vec.hpp"

namespace core::model {
struct MeshSurface;
}

// A dab of the brush: where a stroke touches the surface (`DabSample`), the
// same dab ready to be painted (`BrushDab`, built once and shared read-only
// by every texel evaluation), and one texel it is evaluated at
// (`TexelSample`). Plain values; any thread.
namespace core::state::tool {

using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::color::Color;

/// One point of a stroke on the surface.
struct DabSample {
  /// World position of the dab before this one; none for a sample that
  /// starts a run.
  std::optional<Vec3> previous_position;
  /// Unit vector from the previous dab to this one; none when the step is
  /// too short.
  std::optional<Vec3> direction;
  /// Pointer position in viewport pixels (x right, y down).
  Vec2 screen_position;
  /// The paint colour of each target of the tool, in target order,
  /// premultiplied.
  std::vector<Color> colors;
  /// World position on the surface.
  Vec3 position;
  /// Surface normal there.
  Vec3 normal;
  /// World units.
  float radius = 0.0f;
  /// Opacity, 0 to 1.
  float flow = 0.0f;
  /// The tool blit slot (symmetry instance) the dab belongs to.
  std::uint32_t view_index = 0;
  /// Differs from dab to dab; every random choice for the dab hashes it.
  std::uint32_t seed = 0;
};

/// A dab's brush-space axes in world space, unit vectors: `b` (x), `t` (y,
/// following the stroke) and `n` (z, the surface normal).
struct DabFrame {
  Vec3 b;
  Vec3 t;
  Vec3 n;

  /// The frame of `sample`: t is the stroke direction projected onto the
  /// surface when it has one of squared length above 1e-6, else n x a with a
  /// the x axis (or the y axis when |n.x| >= 0.9); b = t x n. A tip image or
  /// a square tip thereby turns with the stroke.
  static DabFrame from_sample(const DabSample& sample);
};

/// A dab ready for painting; read-only and shared by every texel job of the
/// dab.
struct BrushDab {
  /// Brush space to world: columns b r, t r, n r and (centre, 1).
  Mat4 transform;
  /// World to brush space: rows b / r, t / r, n / r (translation minus the
  /// centre's projections over r) and (0, 0, 0, 1). The dab's disc is
  /// |q| < 1 in brush space.
  Mat4 inverse_transform;
  /// The paint colour of each target, in target order.
  std::vector<Color> colors;
  /// The surface painted (borrowed; its per-face normals are read by the
  /// texel paint).
  const model::MeshSurface* surface = nullptr;
  Vec3 center;
  float flow = 0.0f;
  float radius = 0.0f;
  std::uint32_t seed = 0;
  std::uint32_t view_index = 0;

  /// The dab of `sample` on `surface` (borrowed: it must outlive the dab);
  /// none when the radius is below 1e-6 (or not a number): such a dab paints
  /// nothing.
  static std::optional<BrushDab> from_sample(const DabSample& sample, const model::MeshSurface& surface);

  /// The first two brush-space coordinates of the world point `p`.
  Vec2 brush_xy(Vec3 p) const;
};

/// One texel handed to the kernel, the influence and the colour sources.
struct TexelSample {
  /// Weights of the first two vertices of the source face at the texel
  /// centre (the third is 1 minus both).
  Vec2 barycentric;
  /// World position of the texel centre.
  Vec3 position;
  /// The source face (triangle of the surface's source mesh).
  std::uint32_t face = 0;
  std::uint32_t column = 0;
  std::uint32_t row = 0;
};

}  // namespace core::state::tool
