#pragma once

#include "mathlib/camera/viewport.hpp"
#include "mathlib/vec.hpp"

// The 2D viewport camera of the UV and reference-board views. Plain value and
// pure functions; any thread.
namespace mathlib::camera {

struct Camera2D {
  /// The world point at the viewport centre.
  Vec2 position;
  /// Width of the view in world units.
  float size = 1.0f;
  /// The view's up direction; normalised when used.
  Vec2 up{0, 1};

  friend constexpr bool operator==(Camera2D, Camera2D) = default;

  /// A centred orthographic projection `size` wide and size / aspect high
  /// whose depth is view z + 1.
  Mat4 projection_matrix(Viewport viewport) const;

  /// The world point under `pixel`, at z = 0. Screen right is `up` turned a
  /// quarter clockwise; a zero `up` collapses the view onto `position`.
  Vec3 ray_origin(Vec2 pixel, Viewport viewport) const;
};

}  // namespace mathlib::camera
