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
  /// max of the maxes. Components that are not finite (NaN, or an infinity)
  /// are left out, so one bad vertex cannot wipe out or swallow the box of
  /// the others: the union of a box with the empty box is that box, and a
  /// union never holds a non-finite bound other than the empty box's own.
  constexpr void grow(const Aabb& b) {
    grow_min(min, b.min);
    grow_max(max, b.max);
  }

  /// Grows this box to hold the point `p`, leaving out its non-finite
  /// components.
  constexpr void grow(Vec3 p) {
    grow_min(min, p);
    grow_max(max, p);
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

 private:
  // x - x is 0 exactly for finite x (NaN for NaN and the infinities); the
  // comparison keeps the operand order of mathlib::min and max, so finite
  // input gives the same bits, signed zeros included.
  static constexpr bool is_finite(float x) { return x - x == 0.0f; }
  static constexpr void lower(float& acc, float v) {
    if (is_finite(v) && !(acc < v)) acc = v;
  }
  static constexpr void raise(float& acc, float v) {
    if (is_finite(v) && !(acc > v)) acc = v;
  }
  static constexpr void grow_min(Vec3& acc, Vec3 v) {
    lower(acc.x, v.x);
    lower(acc.y, v.y);
    lower(acc.z, v.z);
  }
  static constexpr void grow_max(Vec3& acc, Vec3 v) {
    raise(acc.x, v.x);
    raise(acc.y, v.y);
    raise(acc.z, v.z);
  }
};

/// The union of two boxes.
constexpr Aabb united(Aabb a, const Aabb& b) {
  a.grow(b);
  return a;
}

static_assert(sizeof(Aabb) == 24);

}  // namespace mathlib::data::bvh
