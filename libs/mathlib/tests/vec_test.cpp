/*
 * Checks the vector and matrix helpers against hand-computed results, with emphasis on degenerate
 * input: vectors that have no usable direction and a matrix that has no inverse.
 */
#include "mathlib/vec.hpp"

#include <gtest/gtest.h>

namespace mathlib {
namespace {

TEST(Vec, NormalizeOrZeroGivesZeroForDegenerateInput) {
  struct Row { const char* name; Vec3 in; Vec3 out; };
  // For 1e-30 the squared length underflows to 0 and the reciprocal is infinite; for the infinite
  // row the reciprocal is 0. Both fail the check on the reciprocal.
  const Row rows[] = {
      {"unit axis", {0, 3, 0}, {0, 1, 0}},
      {"zero", {0, 0, 0}, {0, 0, 0}},
      {"infinite", {INFINITY, 0, 0}, {0, 0, 0}},
      {"tiny underflows", {1e-30f, 0, 0}, {0, 0, 0}},
  };
  for (const auto& r : rows) EXPECT_EQ(normalize_or_zero(r.in), r.out) << r.name;
}

TEST(Mat4, InverseOfAffineTransformRoundTrips) {
  // Translation (1,2,3) after a non-uniform scale (2,4,8).
  const float m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1};
  Mat4 a = Mat4::from_cols_array(m);
  EXPECT_FLOAT_EQ(determinant(a), 64.0f);
  Mat4 id = a * inverse(a);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(id.at(r, c), r == c ? 1.0f : 0.0f, 1e-6f);
  EXPECT_EQ(transform_point(a, {1, 1, 1}), (Vec3{3, 6, 11}));
  EXPECT_EQ(transform_vector(a, {1, 1, 1}), (Vec3{2, 4, 8}));
}

TEST(Mat4, SingularInverseIsAllZeros) {
  Mat4 z;
  // A default Mat4 is the identity, so the columns must be cleared to make it singular.
  for (auto& c : z.cols) c = {};
  Mat4 inv = inverse(z);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(inv.at(r, c), 0.0f);
}

}  // namespace
}  // namespace mathlib
