#pragma once

#include "mathlib/vec.hpp"

#include <limits>

// Axis-aligned box of the bounding-volume hierarchy. A plain value, usable
// from any thread.
namespace mathlib::data::bvh {

/// Six f32 in this order: min x, y, z, max x, y, z. The empty box has every
/// min at +infinity and every max at -infinity, so growing it by any box
/// gives that box.
struct Aabb {
  Vec3 min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
           std::numeric_limits<float>::infinity()};
  Vec3 max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
           -std::numeric_limits<float>::infinity()};

  /// The empty box (the default value).
  static constexpr Aabb empty() { return {}; }

  /// Grows this box to the union with `b`: component-wise min of the mins and
  /// max of the maxes.
  constexpr void grow(const Aabb& b) {
    min = mathlib::min(min, b.min);
    max = mathlib::max(max, b.max);
  }

  /// Grows this box to hold the point `p`.
  constexpr void grow(Vec3 p) {
    min = mathlib::min(min, p);
    max = mathlib::max(max, p);
  }

  /// 2 (dx dy + dy dz + dz dx) with dx = max x - min x and so on, added in
  /// that order (the build compares these areas exactly).
  constexpr float surface_area() const {
    const float dx = max.x - min.x;
    const float dy = max.y - min.y;
    const float dz = max.z - min.z;
    return 2.0f * (dx * dy + dy * dz + dz * dx);
  }

  friend constexpr bool operator==(const Aabb&, const Aabb&) = default;
};

/// The union of two boxes.
constexpr Aabb united(Aabb a, const Aabb& b) {
  a.grow(b);
  return a;
}

static_assert(sizeof(Aabb) == 24);

}  // namespace mathlib::data::bvh
