/*
 * Checks how a dab sample becomes a brush frame and how that frame weighs a texel. A sample gives
 * a centre, normal, radius and seed; the dab built from it maps world points to brush coordinates
 * in which the rim is at distance 1, and the kernel turns those into a weight through a falloff
 * curve, a dither or an alpha image. Most rows use a dab of radius 2, so brush coordinates are
 * world coordinates halved.
 */
#include "core/state/tool/brush_kernel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "paint_fixtures.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;

// The label goes into the failure message, since the table tests call this from a loop.
void expect_vec(Vec3 got, Vec3 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-6f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-6f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-6f) << what;
}

// The direction stays unset, so a dab built from this takes its frame from the fallback axis
// unless a test sets one.
DabSample sample_at(Vec3 centre, float radius, std::uint32_t seed = 7) {
  DabSample s;
  s.position = centre;
  s.normal = {0, 0, 1};
  s.radius = radius;
  s.flow = 1.0f;
  s.seed = seed;
  return s;
}

// The dab keeps the surface's address, so the surface has to outlive it; a static also gives the
// same address at each call, which a test below compares.
const model::MeshSurface& no_surface() {
  static const model::MeshSurface s;
  return s;
}

// A dab of radius 2 at the origin facing +z without a direction: brush x is
// world x, brush y world y.
BrushDab flat_dab(std::uint32_t seed = 7) { return *BrushDab::from_sample(sample_at({0, 0, 0}, 2.0f, seed), no_surface()); }

TexelSample texel_at(Vec3 p) {
  TexelSample t;
  t.position = p;
  return t;
}

BrushFalloff falloff(float roundness, float hardness, FalloffShape shape,
                     FalloffEffect effect = FalloffEffect::Gradient) {
  BrushFalloff f;
  f.roundness.set(roundness);
  f.hardness.set(hardness);
  f.shape.set(shape);
  f.effect.set(effect);
  return f;
}

// The frame is right-handed, with t along the stroke and b x t = n. In the second row the
// direction (h, 0, h) loses its z part on the surface and is normalised to t = (1, 0, 0), which
// makes b = (0, -1, 0). When the projection vanishes or no direction is given, b comes from the x
// axis, or from the y axis where x is parallel to the normal.
TEST(DabFrame, FollowsTheStrokeOrFallsBackToAnAuxiliaryAxis) {
  struct Row {
    std::string name;
    Vec3 normal;
    std::optional<Vec3> direction;
    Vec3 b, t;
  };
  // The square root of one half gives the slanted direction unit length.
  const float h = std::sqrt(0.5f);
  const Row rows[] = {
      {"no direction on +z uses the x axis", {0, 0, 1}, std::nullopt, {1, 0, 0}, {0, 1, 0}},
      {"direction projected onto the surface", {0, 0, 1}, Vec3{h, 0, h}, {0, -1, 0}, {1, 0, 0}},
      {"direction along the normal is too short", {0, 0, 1}, Vec3{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"normal along x uses the y axis", {1, 0, 0}, std::nullopt, {0, 1, 0}, {0, 0, 1}},
  };
  for (const Row& r : rows) {
    DabSample s = sample_at({}, 1.0f);
    s.normal = r.normal;
    s.direction = r.direction;
    const DabFrame f = DabFrame::from_sample(s);
    expect_vec(f.b, r.b, r.name + " b");
    expect_vec(f.t, r.t, r.name + " t");
    expect_vec(mathlib::cross(f.b, f.t), f.n, r.name + " right-handed");
  }
}

TEST(BrushDab, MapsTheDiscOntoTheUnitDiscAndBack) {
  DabSample s = sample_at({1, 2, 3}, 0.5f);
  s.colors = {{1, 0, 0, 1}};
  s.view_index = 2;
  const auto dab = BrushDab::from_sample(s, no_surface());
  ASSERT_TRUE(dab.has_value());
  // The product must be the identity, so the inverse really belongs to this transform, translation
  // included.
  const mathlib::Mat4 round_trip = dab->inverse_transform * dab->transform;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(round_trip.at(r, c), r == c ? 1.0f : 0.0f, 1e-6f);
  // Half a radius along brush x from the centre.
  const Vec2 q = dab->brush_xy({1.25f, 2, 3});
  // The point is 0.25 from the centre and the radius is 0.5, hence 0.5.
  EXPECT_NEAR(q.x, 0.5f, 1e-6f);
  EXPECT_NEAR(q.y, 0.0f, 1e-6f);
  EXPECT_EQ(dab->colors, s.colors);
  EXPECT_EQ(dab->view_index, 2u);
  EXPECT_EQ(dab->surface, &no_surface());

  // NaN has to be refused as well, which a plain "radius below the limit" test would let through.
  for (float tiny : {0.0f, 9e-7f, -1.0f, NAN}) EXPECT_FALSE(BrushDab::from_sample(sample_at({}, tiny), no_surface()));
}

TEST(BrushKernel, FalloffWeights) {
  using S = FalloffShape;
  struct Row {
    std::string name;
    BrushFalloff falloff;
    Vec3 point;  // on the radius-2 dab at the origin
    float expected;
  };
  const std::vector<Row> rows = [] {
    std::vector<Row> r;
    // The last value is none of the six shapes listed before it; it too must give full weight at
    // the centre.
    for (S shape : {S::Constant, S::Smooth, S::SquareRoot, S::Sphere, S::Power, S::SharpPower, S{9}})
      r.push_back({"centre of a circle, shape " + std::to_string(int(shape)), falloff(1, 0, shape), {0, 0, 0}, 1.0f});
    // The rim itself is outside: even the constant shape, 1 up to there, gives 0 at distance 1.
    r.push_back({"exactly at the radius", falloff(1, 0, S::Constant), {2, 0, 0}, 0.0f});
    r.push_back({"past the radius", falloff(1, 0, S::Constant), {0, 2.5f, 0}, 0.0f});
    // World x = 1 is brush distance 0.5, and the sphere's height there is sqrt(1 - 0.5 * 0.5).
    r.push_back({"sphere at s = 0.5", falloff(1, 0, S::Sphere), {1, 0, 0}, std::sqrt(0.75f)});
    r.push_back({"smooth at s = 0.5", falloff(1, 0, S::Smooth), {1, 0, 0}, 0.5f});
    // The sharp power is the fourth power: 0.5^4 = 0.0625.
    r.push_back({"sharp power at s = 0.5", falloff(1, 0, S::SharpPower), {1, 0, 0}, 0.0625f});
    // World y = 1.5 is distance 0.75, which leaves s = 0.25 with root 0.5.
    r.push_back({"square root at s = 0.25", falloff(1, 0, S::SquareRoot), {0, 1.5f, 0}, 0.5f});
    r.push_back({"hardness keeps 1 up to its fraction", falloff(1, 0.5f, S::Power), {0, 0.9f, 0}, 1.0f});
    // Distance 0.75 is halfway between the hardness 0.5 and the rim, so s = 0.5, and the power
    // shape squares it to 0.25.
    r.push_back({"past the hardness", falloff(1, 0.5f, S::Power), {1.5f, 0, 0}, 0.25f});
    r.push_back({"hardness 1 on a circle: 1 up to the rim", falloff(1, 1, S::Smooth), {1.99f, 0, 0}, 1.0f});
    // Square tips: half-side r / sqrt 2, so brush x = 1 lies outside the
    // square and inside the circle.
    r.push_back({"square tip, flat inner square", falloff(0.5f, 0, S::SharpPower), {0.3f, 0.3f, 0}, 1.0f});
    r.push_back({"square tip, constant fills the circle", falloff(0.5f, 0, S::Constant), {1.9f, 0, 0}, 1.0f});
    r.push_back({"square tip outside the square reaches t = 1", falloff(0.5f, 0, S::Smooth), {1.9f, 0, 0}, 0.0f});
    // On a square tip, unlike on a circle, hardness 1 does not carry full weight to the rim: where
    // the band has ended the weight is 0.
    r.push_back({"square tip, hardness 1 at t = 1 is 0", falloff(0.5f, 1, S::Smooth), {1.9f, 0, 0}, 0.0f});
    r.push_back({"square tip, hardness 1 inside the band", falloff(0.5f, 1, S::Smooth), {1.0f, 0, 0}, 1.0f});
    return r;
  }();
  const BrushDab dab = flat_dab();
  for (const Row& r : rows) {
    const float w = BrushKernel::weight_at(r.falloff, nullptr, dab, texel_at(r.point));
    EXPECT_FALSE(std::isnan(w)) << r.name;
    EXPECT_NEAR(w, r.expected, 1e-6f) << r.name;
  }
  // The edge band falls off linearly from the square's inner outline:
  // brush (0.5, 0.1) lies t = (0.5 sqrt 2 - 0.5) / 0.5 into the band, so s =
  // 1 - t = 0.5858.
  const float s = 1.0f - (0.5f * 1.4142135f - 0.5f) / 0.5f;
  // The smooth curve gives 3s^2 - 2s^3 = 0.627 here. The y coordinate 0.1 has no part in it, as
  // the larger coordinate decides how deep the point lies in the band.
  EXPECT_NEAR(BrushKernel::weight_at(falloff(0.5f, 0, S::Smooth), nullptr, dab, texel_at({1.0f, 0.2f, 0})),
              3 * s * s - 2 * s * s * s, 1e-5f);
}

TEST(BrushKernel, DitheringIsAllOrNothingRepeatableAndUnbiased) {
  using S = FalloffShape;
  const BrushFalloff constant = falloff(1, 0, S::Constant, FalloffEffect::Dithered);
  // The points tested with this falloff lie beyond the square, where the curve is 0, so no random
  // draw may let one through.
  const BrushFalloff zero = falloff(0.5f, 0, S::Power, FalloffEffect{7});  // any non-zero effect dithers
  const BrushFalloff half = falloff(1, 0, S::Smooth, FalloffEffect::Dithered);
  int half_in = 0, total = 0, differs = 0;
  for (std::uint32_t seed : {1u, 2u, 1234567u}) {
    const BrushDab dab = flat_dab(seed);
    const BrushDab other = flat_dab(seed + 100);
    for (int i = 0; i < 400; ++i) {
      // 400 steps of 0.0157 make about one full turn, so the samples go round the circle of world
      // radius 1, at brush distance 0.5.
      const float a = static_cast<float>(i) * 0.0157f;
      // Curve value 1 anywhere inside; 0 outside the square; 0.5 at half
      // the radius.
      EXPECT_EQ(BrushKernel::weight_at(constant, nullptr, dab, texel_at({std::cos(a), std::sin(a), 0})), 1.0f);
      EXPECT_EQ(BrushKernel::weight_at(zero, nullptr, dab, texel_at({i % 2 ? 1.9f : -1.9f, 0.001f * (i % 50), 0})),
                0.0f);
      const TexelSample t = texel_at({std::cos(a), std::sin(a), 0});
      const float w = BrushKernel::weight_at(half, nullptr, dab, t);
      ASSERT_TRUE(w == 0.0f || w == 1.0f);
      // The same dab and texel must give the same answer again, so the draw depends on its inputs
      // and not on a running generator.
      EXPECT_EQ(BrushKernel::weight_at(half, nullptr, dab, t), w);
      // Two independent draws at one half differ about half the time; the bound of a quarter below
      // leaves ample room.
      differs += BrushKernel::weight_at(half, nullptr, other, t) != w;
      half_in += w == 1.0f;
      ++total;
    }
  }
  // With 1200 samples the standard deviation of the share is about 0.014, so 0.06 allows roughly
  // four of them.
  EXPECT_NEAR(static_cast<double>(half_in) / total, 0.5, 0.06);
  EXPECT_GT(differs, total / 4);
}

TEST(BrushKernel, BrushAlphaImageKeepsItsAspectAndReplacesTheFalloff) {
  // 4 x 2 (aspect 2): the image covers the disc's whole width and half its
  // height; red values 0.5 (127.5 -> 127) and 1.
  const mathlib::Vec4 mid{0.5f, 0, 0, 1}, full{1, 0, 0, 1};
  // Pixels are listed row by row, and row 0 lies at negative brush y. World (-0.9, -0.9) is brush
  // (-0.45, -0.45): across, (-0.45 + 1) / 2 * 4 = 1.1 gives column 1; down, the band from -0.5 to
  // 0.5 gives 0.1, so row 0.
  const fixture::TestImage image(4, 2, {mid, full, mid, full, full, mid, full, mid});
  const BrushDab dab = flat_dab();  // radius 2: brush q = world / 2
  // Were this falloff applied, dithering would allow just 0 or 1, so a result of 127/255 shows
  // that the image replaces it.
  const BrushFalloff any = falloff(0.3f, 0.7f, FalloffShape::SharpPower, FalloffEffect::Dithered);
  struct Row {
    std::string name;
    Vec3 point;
    float expected;
  };
  const Row rows[] = {
      {"texel (0, 0)", {-1.7f, -0.9f, 0}, 127.0f / 255.0f},
      {"texel (1, 0)", {-0.9f, -0.9f, 0}, 1.0f},
      {"texel (3, 1)", {1.7f, 0.9f, 0}, 127.0f / 255.0f},
      {"above the image band", {0, 1.1f, 0}, 0.0f},
      {"below the image band", {0, -1.1f, 0}, 0.0f},
      {"outside the disc", {2.0f, 0, 0}, 0.0f},
  };
  for (const Row& r : rows)
    EXPECT_EQ(BrushKernel::weight_at(any, &image, dab, texel_at(r.point)), r.expected) << r.name;
  // A tall image (aspect 1/2) covers the full height and half the width.
  const fixture::TestImage tall(1, 2, {full, full});
  EXPECT_EQ(BrushKernel::weight_at(any, &tall, dab, texel_at({0, 1.9f, 0})), 1.0f);
  // World x = 1.1 is brush 0.55, just past the image's half-width of 0.5.
  EXPECT_EQ(BrushKernel::weight_at(any, &tall, dab, texel_at({1.1f, 0, 0})), 0.0f);
}

}  // namespace
}  // namespace core::state::tool
