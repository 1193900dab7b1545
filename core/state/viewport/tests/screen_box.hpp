#pragma once

// Where a box of the world lies on a viewport's screen, as its render
// camera shows it: the tests of framing read it.

#include <algorithm>
#include <cstdint>

#include "camera/projection.hpp"
#include "core/state/viewport/viewport.hpp"
#include "mathlib/vec.hpp"

namespace core::state::viewport::testing {

/// The bounds of a box's eight corners in normalised device coordinates
/// (-1 .. 1 across the viewport), and whether every corner lies in front of
/// the camera.
struct ScreenBox {
  mathlib::Vec2 min{1e9f, 1e9f};
  mathlib::Vec2 max{-1e9f, -1e9f};
  bool in_front = true;

  /// Whether the box lies wholly inside the viewport.
  bool inside() const { return in_front && min.x >= -1 && min.y >= -1 && max.x <= 1 && max.y <= 1; }
  /// The share of the viewport's width and height the box covers.
  mathlib::Vec2 share() const { return {(max.x - min.x) / 2, (max.y - min.y) / 2}; }
};

/// The box from `lo` to `hi` through `v`'s render camera at its logical size.
inline ScreenBox screen_box(const Viewport& v, mathlib::Vec3 lo, mathlib::Vec3 hi) {
  const mathlib::Mat4 m = camera::reversed_depth_view_projection(
      v.render_camera, static_cast<std::uint32_t>(v.logical_size.x), static_cast<std::uint32_t>(v.logical_size.y));
  ScreenBox out;
  for (int i = 0; i < 8; ++i) {
    const mathlib::Vec3 p{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
    const mathlib::Vec4 c = m * mathlib::Vec4{p.x, p.y, p.z, 1.0f};
    if (c.w <= 0) out.in_front = false;
    out.min = {std::min(out.min.x, c.x / c.w), std::min(out.min.y, c.y / c.w)};
    out.max = {std::max(out.max.x, c.x / c.w), std::max(out.max.y, c.y / c.w)};
  }
  return out;
}

}  // namespace core::state::viewport::testing
