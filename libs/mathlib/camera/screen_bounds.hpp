#pragma once

#include "mathlib/camera/viewport.hpp"
#include "mathlib/vec.hpp"

#include <limits>

// Accumulates the pixel bounds of projected world points; the shared core of
// the sphere rectangles. Plain value; one thread at a time.
namespace mathlib::camera {

class ScreenBounds {
 public:
  /// Bounds of points projected by `view_projection` into `viewport`.
  ScreenBounds(const Mat4& view_projection, Viewport viewport)
      : matrix_(view_projection), viewport_(viewport) {}

  /// Adds `point` when it projects (|clip w| >= 1e-6 and a non-empty
  /// viewport); its pixel position is clamped into the viewport, so points
  /// behind the camera still count, at the border they project to.
  void add(Vec3 point);

  /// The whole-pixel rectangle of the points added. When none projected, a
  /// 2 x 2 pixel rectangle around the projected `centre`, or (0, 0, 0, 0) when
  /// the centre does not project either.
  PixelRect finish(Vec3 centre) const;

 private:
  // The clamped pixel position of `point`, or false when it does not count.
  bool project(Vec3 point, Vec2& pixel) const;

  Mat4 matrix_;
  Viewport viewport_;
  Vec2 min_{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  Vec2 max_{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  bool any_ = false;
};

}  // namespace mathlib::camera
