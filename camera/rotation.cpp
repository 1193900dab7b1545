/*
 * Converts between axis and angle, unit quaternions, rotation matrices and full transforms.
 * Matrices are stored by column, and a vector is multiplied from the right. Taking a transform
 * apart goes from its columns to a signed scale and a proper rotation, then to a quaternion;
 * putting it together runs the same path backwards. The functions share no state.
 */
#include "camera/rotation.hpp"

#include <cmath>

namespace camera {

using mathlib::Mat3;
using mathlib::Mat4;
using mathlib::Vec3;

namespace {

float qdot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Quat normalized(Quat q) {
  const float n = std::sqrt(qdot(q, q));
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

}  // namespace

// A quaternion turns by twice the angle it holds, hence the halves. A zero axis leaves only w =
// cos(angle / 2), which is a scaled identity and not of unit length.
Quat quat_from_axis_angle(Vec3 axis, float angle) {
  const float s = std::sin(angle * 0.5f);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

// Relies on unit length. A quarter turn about z has z = w = sqrt(1/2), so zz = wz = 1 and the
// first column becomes (0, 1, 0): x turns to y.
Mat3 rotation_matrix(Quat q) {
  const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
  const float xx = q.x * x2, xy = q.x * y2, xz = q.x * z2;
  const float yy = q.y * y2, yz = q.y * z2, zz = q.z * z2;
  const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
  Mat3 m;
  m.cols[0] = {1.0f - (yy + zz), xy + wz, xz - wy};
  m.cols[1] = {xy - wz, 1.0f - (xx + zz), yz + wx};
  m.cols[2] = {xz + wy, yz - wx, 1.0f - (xx + yy)};
  return m;
}

Quat quat_from_rotation(const Mat3& m) {
  // The largest of the four candidates keeps the division well away from 0.
  const float m00 = m.at(0, 0), m11 = m.at(1, 1), m22 = m.at(2, 2);
  // The trace is 4 w w - 1, so a positive one means w is large enough to divide by. A half turn
  // about x has diagonal (1, -1, -1) and trace -1; the next branch then gives s = 4 and x = 1.
  const float trace = m00 + m11 + m22;
  Quat q;
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m.at(2, 1) - m.at(1, 2)) / s, (m.at(0, 2) - m.at(2, 0)) / s, (m.at(1, 0) - m.at(0, 1)) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m.at(0, 1) + m.at(1, 0)) / s, (m.at(0, 2) + m.at(2, 0)) / s, (m.at(2, 1) - m.at(1, 2)) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m.at(0, 1) + m.at(1, 0)) / s, 0.25f * s, (m.at(1, 2) + m.at(2, 1)) / s, (m.at(0, 2) - m.at(2, 0)) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m.at(0, 2) + m.at(2, 0)) / s, (m.at(1, 2) + m.at(2, 1)) / s, 0.25f * s, (m.at(1, 0) - m.at(0, 1)) / s};
  }
  return normalized(q);
}

Quat slerp(Quat a, Quat b, float t) {
  float d = qdot(a, b);
  // q and -q are the same rotation; flipping one end keeps the path on the shorter arc.
  if (d < 0.0f) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // Near d = 1 the sine below approaches 0, so the division is avoided; the straight blend needs
  // normalising afterwards.
  if (d > 0.9999999f) {
    return normalized({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
  }
  const float theta = std::acos(d);
  const float s = std::sin(theta);
  const float wa = std::sin((1.0f - t) * theta) / s;
  const float wb = std::sin(t * theta) / s;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

// Each column of `b` is turned by `a`, so the product applies `b` first.
Mat3 operator*(const Mat3& a, const Mat3& b) {
  Mat3 r;
  for (int c = 0; c < 3; ++c) r.cols[c] = a * b.cols[c];
  return r;
}

Vec3 operator*(const Mat3& m, Vec3 v) { return m.cols[0] * v.x + m.cols[1] * v.y + m.cols[2] * v.z; }

Mat3 axis_rotation(Vec3 axis, float angle) { return rotation_matrix(quat_from_axis_angle(axis, angle)); }

Mat4 transform_from(Vec3 x, Vec3 y, Vec3 z, Vec3 translation) {
  Mat4 m;
  m.cols[0] = {x.x, x.y, x.z, 0.0f};
  m.cols[1] = {y.x, y.y, y.z, 0.0f};
  m.cols[2] = {z.x, z.y, z.z, 0.0f};
  m.cols[3] = {translation.x, translation.y, translation.z, 1.0f};
  return m;
}

Decomposed decompose(const Mat4& m) {
  Vec3 x = column(m, 0), y = column(m, 1), z = column(m, 2);
  Decomposed d;
  d.scale = {mathlib::length(x), mathlib::length(y), mathlib::length(z)};
  // A mirrored frame is no rotation, so the flip goes into the x scale. For axes (-2, 0, 0), y and
  // z, the scale is -2 and the divided column (1, 0, 0), leaving the identity rotation.
  if (mathlib::dot(mathlib::cross(x, y), z) < 0.0f) d.scale.x = -d.scale.x;
  Mat3 r;
  r.cols[0] = x / d.scale.x;
  r.cols[1] = y / d.scale.y;
  r.cols[2] = z / d.scale.z;
  d.rotation = quat_from_rotation(r);
  d.translation = column(m, 3);
  return d;
}

Mat4 compose(const Decomposed& d) {
  const Mat3 r = rotation_matrix(d.rotation);
  return transform_from(r.cols[0] * d.scale.x, r.cols[1] * d.scale.y, r.cols[2] * d.scale.z, d.translation);
}

}  // namespace camera
