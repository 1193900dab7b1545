#pragma once

#include "mathlib/vec.hpp"

// Rotations of the camera navigation: unit quaternions, 3 x 3 rotation
// matrices, and camera-to-world transforms taken apart into scale, rotation
// and translation and put together again. Pure; any thread.
namespace camera {

/// A quaternion x i + y j + z k + w; a rotation when of unit length.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  friend constexpr bool operator==(Quat, Quat) = default;
};

/// The rotation by `angle` radians about `axis` (unit length, or zero for no
/// rotation).
Quat quat_from_axis_angle(mathlib::Vec3 axis, float angle);
/// The rotation matrix of a unit quaternion.
mathlib::Mat3 rotation_matrix(Quat q);
/// The unit quaternion of a rotation matrix.
Quat quat_from_rotation(const mathlib::Mat3& m);
/// Spherical interpolation from `a` to `b` by `t` along the shorter arc (`b`
/// negated when the two point apart); normalised linear interpolation when
/// they are closer than 0.9999999 in absolute dot product.
Quat slerp(Quat a, Quat b, float t);

mathlib::Mat3 operator*(const mathlib::Mat3& a, const mathlib::Mat3& b);
mathlib::Vec3 operator*(const mathlib::Mat3& m, mathlib::Vec3 v);

/// The rotation matrix of `angle` radians about a unit `axis`.
mathlib::Mat3 axis_rotation(mathlib::Vec3 axis, float angle);

/// Column `i` (0 x, 1 y, 2 z, 3 translation) of a transform as a vector.
inline mathlib::Vec3 column(const mathlib::Mat4& m, int i) { return m.cols[i].xyz(); }

/// A transform from its three axes and its translation.
mathlib::Mat4 transform_from(mathlib::Vec3 x, mathlib::Vec3 y, mathlib::Vec3 z, mathlib::Vec3 translation);

/// A transform taken apart: the lengths of its axes (the first negated when
/// the axes form a left-handed frame), the rotation of its normalised axes and
/// its translation.
struct Decomposed {
  mathlib::Vec3 scale{1, 1, 1};
  Quat rotation;
  mathlib::Vec3 translation;
};
Decomposed decompose(const mathlib::Mat4& m);
mathlib::Mat4 compose(const Decomposed& d);

}  // namespace camera
