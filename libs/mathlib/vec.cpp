/*
 * Implements the matrix products, transpose, determinant and inverse for column-major 4x4
 * matrices. Point and direction transforms go through the matrix-vector product, as does the
 * matrix product, one column at a time. The determinant and the inverse share one set of 2x2
 * minors, so both judge singularity by the same value.
 */
#include "mathlib/vec.hpp"

namespace mathlib {

Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c) r.cols[c] = a * b.cols[c];
  return r;
}

// The result is a sum of columns weighted by the components of v, so no row has to be gathered.
Vec4 operator*(const Mat4& m, Vec4 v) {
  return m.cols[0] * v.x + m.cols[1] * v.y + m.cols[2] * v.z + m.cols[3] * v.w;
}

Vec3 transform_point(const Mat4& m, Vec3 p) { return (m * Vec4{p.x, p.y, p.z, 1.0f}).xyz(); }

// With w = 0 the fourth column, which holds the translation, adds nothing.
Vec3 transform_vector(const Mat4& m, Vec3 v) { return (m * Vec4{v.x, v.y, v.z, 0.0f}).xyz(); }

Mat4 transpose(const Mat4& m) {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) r.at(row, c) = m.at(c, row);
  return r;
}

namespace {

// Cofactor expansion; m is read row-major through at().
struct Minors {
  float s0, s1, s2, s3, s4, s5, c5, c4, c3, c2, c1, c0;
};

// The s values come from rows 0 and 1, the c values from rows 2 and 3. Each s pairs with the c of
// the two remaining columns.
Minors compute_minors(const Mat4& m) {
  auto a = [&](int r, int c) { return m.at(r, c); };
  Minors n;
  n.s0 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
  n.s1 = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
  n.s2 = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
  n.s3 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
  n.s4 = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
  n.s5 = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
  n.c5 = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
  n.c4 = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
  n.c3 = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
  n.c2 = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
  n.c1 = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
  n.c0 = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
  return n;
}

// For a scale of (2, 4, 8) with a translation, s0 = 2 * 4 = 8 and c5 = 8 * 1 = 8; the other
// products are 0, giving 64.
float det_from(const Minors& n) {
  return n.s0 * n.c5 - n.s1 * n.c4 + n.s2 * n.c3 + n.s3 * n.c2 - n.s4 * n.c1 + n.s5 * n.c0;
}

}  // namespace

float determinant(const Mat4& m) { return det_from(compute_minors(m)); }

Mat4 inverse(const Mat4& m) {
  auto a = [&](int r, int c) { return m.at(r, c); };
  Minors n = compute_minors(m);
  float det = det_from(n);
  Mat4 r;
  // Only an exact zero counts as singular. A tiny determinant still goes on to the division and
  // can give very large elements.
  if (det == 0.0f) {
    for (auto& c : r.cols) c = {};
    return r;
  }
  float k = 1.0f / det;
  // Each element is a signed 3x3 cofactor, taken at the transposed position and divided by the
  // determinant. Columns 0 and 1 reuse the c minors, columns 2 and 3 the s minors.
  r.at(0, 0) = (a(1, 1) * n.c5 - a(1, 2) * n.c4 + a(1, 3) * n.c3) * k;
  r.at(0, 1) = (-a(0, 1) * n.c5 + a(0, 2) * n.c4 - a(0, 3) * n.c3) * k;
  r.at(0, 2) = (a(3, 1) * n.s5 - a(3, 2) * n.s4 + a(3, 3) * n.s3) * k;
  r.at(0, 3) = (-a(2, 1) * n.s5 + a(2, 2) * n.s4 - a(2, 3) * n.s3) * k;
  r.at(1, 0) = (-a(1, 0) * n.c5 + a(1, 2) * n.c2 - a(1, 3) * n.c1) * k;
  r.at(1, 1) = (a(0, 0) * n.c5 - a(0, 2) * n.c2 + a(0, 3) * n.c1) * k;
  r.at(1, 2) = (-a(3, 0) * n.s5 + a(3, 2) * n.s2 - a(3, 3) * n.s1) * k;
  r.at(1, 3) = (a(2, 0) * n.s5 - a(2, 2) * n.s2 + a(2, 3) * n.s1) * k;
  r.at(2, 0) = (a(1, 0) * n.c4 - a(1, 1) * n.c2 + a(1, 3) * n.c0) * k;
  r.at(2, 1) = (-a(0, 0) * n.c4 + a(0, 1) * n.c2 - a(0, 3) * n.c0) * k;
  r.at(2, 2) = (a(3, 0) * n.s4 - a(3, 1) * n.s2 + a(3, 3) * n.s0) * k;
  r.at(2, 3) = (-a(2, 0) * n.s4 + a(2, 1) * n.s2 - a(2, 3) * n.s0) * k;
  r.at(3, 0) = (-a(1, 0) * n.c3 + a(1, 1) * n.c1 - a(1, 2) * n.c0) * k;
  r.at(3, 1) = (a(0, 0) * n.c3 - a(0, 1) * n.c1 + a(0, 2) * n.c0) * k;
  r.at(3, 2) = (-a(3, 0) * n.s3 + a(3, 1) * n.s1 - a(3, 2) * n.s0) * k;
  r.at(3, 3) = (a(2, 0) * n.s3 - a(2, 1) * n.s1 + a(2, 2) * n.s0) * k;
  return r;
}

}  // namespace mathlib
