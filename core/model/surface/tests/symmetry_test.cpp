/*
 * Checks the list of matrices that repeat a point across the enabled mirror axes of a local frame.
 * The list starts with the identity and holds one entry per combination of enabled axes, so n axes
 * give 2^n entries. The tests cover the order of the entries, mirroring about a frame away from
 * the origin, and the orientation each entry gives.
 */
#include "core/model/surface/symmetry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core::model::surface {
namespace {

using mathlib::Mat4;
using mathlib::Vec3;

// Sets three entries only; the rest, with the 1 in the last corner, come from the default Mat4,
// which must be the identity.
Mat4 diag(float x, float y, float z) {
  Mat4 m;
  m.at(0, 0) = x;
  m.at(1, 1) = y;
  m.at(2, 2) = z;
  return m;
}

SymmetryConfig symmetry(bool x, bool y, bool z, Mat4 frame = Mat4::identity()) {
  SymmetryConfig s;
  s.local_space = frame;
  s.axis = {x, y, z};
  return s;
}

void expect_near(const Mat4& a, const Mat4& b, const std::string& what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.at(r, c), b.at(r, c), 1e-5f) << what << " at " << r << "," << c;
}

TEST(MirrorTransforms, OneEntryPerCombinationOfTheEnabledAxesInBitOrder) {
  struct Row {
    std::string name;
    SymmetryConfig config;
    std::vector<Mat4> expected;
  };
  // Scaled and moved, so a frame that leaked into the result without any axis would show.
  Mat4 skewed = diag(2, 3, 4);
  skewed.cols[3] = {1, 2, 3, 1};
  const Row rows[] = {
      {"no axis, any frame", symmetry(false, false, false, skewed), {Mat4::identity()}},
      {"x", symmetry(true, false, false), {Mat4::identity(), diag(-1, 1, 1)}},
      {"y", symmetry(false, true, false), {Mat4::identity(), diag(1, -1, 1)}},
      {"z", symmetry(false, false, true), {Mat4::identity(), diag(1, 1, -1)}},
      {"x and z", symmetry(true, false, true),
       {Mat4::identity(), diag(-1, 1, 1), diag(1, 1, -1), diag(-1, 1, -1)}},
      {"all three", symmetry(true, true, true),
       {Mat4::identity(), diag(-1, 1, 1), diag(1, -1, 1), diag(-1, -1, 1), diag(1, 1, -1), diag(-1, 1, -1),
        diag(1, -1, -1), diag(-1, -1, -1)}},
  };
  for (const Row& r : rows) {
    const std::vector<Mat4> got = mirror_transforms(r.config);
    ASSERT_EQ(got.size(), r.expected.size()) << r.name;
    // Bits count enabled axes only: with x and z on, entry 2 flips z, not y.
    for (std::size_t i = 0; i < got.size(); ++i) expect_near(got[i], r.expected[i], r.name + " entry " + std::to_string(i));
  }
  // Without an axis the single entry is the exact identity.
  EXPECT_EQ(mirror_transforms(symmetry(false, false, false, skewed))[0], Mat4::identity());
}

TEST(MirrorTransforms, ATranslatedFrameMirrorsAboutItsOrigin) {
  Mat4 frame;
  frame.cols[3] = {2, -1, 5, 1};
  const auto m = mirror_transforms(symmetry(true, false, false, frame));
  ASSERT_EQ(m.size(), 2u);
  // The mirror plane is x = 2, so x = 7 lands on 4 - 7 = -3 while y and z stay.
  const Vec3 p = mathlib::transform_point(m[1], {7, 3, -2});
  EXPECT_NEAR(p.x, 2 * 2 - 7, 1e-5f);
  EXPECT_NEAR(p.y, 3, 1e-5f);
  EXPECT_NEAR(p.z, -2, 1e-5f);
}

TEST(MirrorTransforms, OddFlipsReverseOrientation) {
  // A rotated, scaled and moved frame: the sign of each entry's determinant
  // follows the number of flipped axes.
  const float c = 0.8f, s = 0.6f;
  Mat4 frame;
  frame.cols[0] = {c * 2, s * 2, 0, 0};
  frame.cols[1] = {-s, c, 0, 0};
  frame.cols[2] = {0, 0, 0.5f, 0};
  frame.cols[3] = {3, 4, 5, 1};
  const auto m = mirror_transforms(symmetry(true, true, true, frame));
  ASSERT_EQ(m.size(), 8u);
  for (std::size_t i = 0; i < m.size(); ++i) {
    // With all three axes on, the set bits of the index are the flipped axes: entry 5 (binary 101)
    // flips x and z, so its determinant is +1.
    const int flips = __builtin_popcount(static_cast<unsigned>(i));
    EXPECT_NEAR(mathlib::determinant(m[i]), flips % 2 ? -1.0f : 1.0f, 1e-4f) << i;
  }
  expect_near(m[0], Mat4::identity(), "entry 0");
}

}  // namespace
}  // namespace core::model::surface
