/*
 * Checks how a dab's seed, and nothing else about its origin, decides the random changes made to
 * its radius, direction and colours. The hash is pinned first, because the later expectations are
 * numbers derived from its draws. Each test then builds a fresh dab and a set of jitter amounts,
 * lets apply_jitter change the dab in place and compares the fields.
 */
#include "core/state/tool/dab_jitter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state/tool/brush_kernel.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec3;
using mathlib::color::Color;

BrushJitter jitter(float size, float rotation, float hue, float saturation, float value) {
  BrushJitter j;
  j.enabled = Tracked<bool>(true);
  j.size = Tracked<float>(size);
  j.rotation = Tracked<float>(rotation);
  j.hue = Tracked<float>(hue);
  j.saturation = Tracked<float>(saturation);
  j.value = Tracked<float>(value);
  return j;
}

// The colour is premultiplied: at alpha 0.5 it stands for straight (0.8, 0.4, 0.2). The direction
// is perpendicular to the normal, so a turn about the normal keeps it in the plane z = 0.
DabSample dab(std::uint32_t seed) {
  DabSample d;
  d.seed = seed;
  d.radius = 2.0f;
  d.normal = {0, 0, 1};
  d.direction = Vec3{1, 0, 0};
  d.colors = {Color{0.4f, 0.2f, 0.1f, 0.5f}};
  return d;
}

TEST(PcgHash, KnownAnswers) {
  // Worked out by hand from the hash's definition (wrapping 32-bit).
  EXPECT_EQ(pcg_hash(0), 129708002u);
  EXPECT_EQ(pcg_hash(1), 2831084092u);
  EXPECT_EQ(pcg_hash(7), 2120684060u);
  EXPECT_EQ(pcg_hash(12345), 4099845390u);
  EXPECT_EQ(jitter_random(7, 1), 460041413u * 0x1p-32f);
}

TEST(DabJitter, SizeRotationAndColourFollowTheSeed) {
  // Seed 7: r1 = 0.10711174, r2 = 0.30309349, r3 = 0.43750891,
  // r4 = 0.27259168.
  DabSample d = dab(7);
  apply_jitter(jitter(0, 1, 0.5f, 0.3f, 0.2f), d);
  // Angle (2 r1 - 1) pi = -2.4685898 about +z.
  ASSERT_TRUE(d.direction);
  EXPECT_NEAR(d.direction->x, -0.78195338f, 1e-5f);
  EXPECT_NEAR(d.direction->y, -0.62333692f, 1e-5f);
  EXPECT_NEAR(d.direction->z, 0.0f, 1e-6f);
  EXPECT_EQ(d.radius, 2.0f) << "no size jitter";
  // Straight (0.8, 0.4, 0.2) is HSV (1/18, 0.75, 0.8); shifted and
  // premultiplied by 0.5 (independent HSV conversion).
  ASSERT_EQ(d.colors.size(), 1u);
  // The hue moves by (r2 - 0.5) x 0.5 = -0.09845 and wraps from -0.0429 to 0.9571. The value takes
  // r3: 0.8 + (2 r3 - 1) x 0.2 = 0.7750. The saturation takes r4: 0.75 + (2 r4 - 1) x 0.3 =
  // 0.6136. Red is the largest channel, so it is 0.7750 x 0.5 = 0.3875. Swapping the two draws
  // would break these numbers.
  EXPECT_NEAR(d.colors[0].r, 0.38750178f, 1e-5f);
  EXPECT_NEAR(d.colors[0].g, 0.14974812f, 1e-5f);
  EXPECT_NEAR(d.colors[0].b, 0.21094263f, 1e-5f);
  EXPECT_EQ(d.colors[0].a, 0.5f);
}

TEST(DabJitter, SizeShrinksToNearZeroAndAtMostDoubles) {
  struct Row {
    std::string name;
    std::uint32_t seed;
    float expected;  // 2 x max(0, 1 + (2 r0 - 1))
  };
  const std::vector<Row> rows = {
      {"r0 = 0.0302", 0, 2.0f * 0.060399994f},
      {"r0 = 0.00006995", 1255, 2.0f * 0.0001399f},
      {"r0 = 0.99954799", 635, 2.0f * 1.9990960f},
  };
  for (const Row& r : rows) {
    DabSample d = dab(r.seed);
    apply_jitter(jitter(1, 0, 0, 0, 0), d);
    EXPECT_NEAR(d.radius, r.expected, 1e-5f) << r.name;
    EXPECT_LE(d.radius, 4.0f) << r.name;
    EXPECT_EQ(d.direction, (Vec3{1, 0, 0})) << r.name;
    // Exact equality matters here: amounts of zero must not leave rounding from a trip through
    // HSV.
    EXPECT_EQ(d.colors[0], (Color{0.4f, 0.2f, 0.1f, 0.5f})) << r.name;
  }
}

TEST(DabJitter, EdgeCases) {
  DabSample off = dab(7);
  BrushJitter disabled = jitter(1, 1, 1, 1, 1);
  disabled.enabled = Tracked<bool>(false);
  apply_jitter(disabled, off);
  EXPECT_EQ(off.radius, 2.0f);
  EXPECT_EQ(off.direction, (Vec3{1, 0, 0}));

  DabSample no_direction = dab(7);
  no_direction.direction.reset();
  apply_jitter(jitter(0, 1, 0, 0, 0), no_direction);
  EXPECT_FALSE(no_direction.direction);

  // Equal seeds vary alike: a mirrored copy keeps the seed.
  DabSample a = dab(100), b = dab(100);
  b.view_index = 1;
  apply_jitter(jitter(0.5f, 1, 0.3f, 0.3f, 0.3f), a);
  apply_jitter(jitter(0.5f, 1, 0.3f, 0.3f, 0.3f), b);
  EXPECT_EQ(a.radius, b.radius);
  EXPECT_EQ(a.direction, b.direction);
  EXPECT_EQ(a.colors, b.colors);

  DabSample colours = dab(7);
  colours.colors = {Color{0.3f, 0.2f, 0.1f, 0.0f}, Color{1.5f, 0.0f, 0.0f, 1.5f}, Color{1e-5f, 0, 0, 1e-5f}};
  // The tiny value amount is not zero, so the colours are really converted, yet it moves them by
  // far less than the 1e-3 tolerance below.
  apply_jitter(jitter(0, 0, 0, 0, 0.0001f), colours);
  EXPECT_EQ(colours.colors[0], (Color{})) << "transparent stays transparent black";
  EXPECT_EQ(colours.colors[1].a, 1.0f) << "alpha above 1 comes back as 1";
  EXPECT_NEAR(colours.colors[1].r, 1.0f, 1e-3f);
  EXPECT_EQ(colours.colors[2].r, 0.0f) << "too thin to un-premultiply: black";
}

}  // namespace
}  // namespace core::state::tool
