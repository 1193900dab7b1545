#include "mathlib/color/blend.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace mathlib::color {
namespace {

TEST(BlendMix, ChannelFormulasMatchKnownValues) {
  struct Row {
    const char* name;
    BlendMode mode;
    float cb, cs, expected;
  };
  const float nan = NAN;
  const Row rows[] = {
      {"mix takes the source", BlendMode::Mix, 0.3f, 0.8f, 0.8f},
      {"interpolate takes the source", BlendMode::Interpolate, 0.3f, 0.8f, 0.8f},
      {"multiply", BlendMode::Multiply, 0.5f, 0.4f, 0.2f},
      {"screen", BlendMode::Screen, 0.5f, 0.4f, 0.7f},
      {"overlay tests the backdrop", BlendMode::Overlay, 0.4f, 0.9f, 0.72f},
      {"overlay upper half", BlendMode::Overlay, 0.75f, 0.5f, 0.75f},
      {"hard light tests the source", BlendMode::HardLight, 0.4f, 0.9f, 0.88f},
      {"hard light lower half", BlendMode::HardLight, 0.4f, 0.25f, 0.2f},
      {"darken", BlendMode::Darken, 0.3f, 0.6f, 0.3f},
      {"darken skips NaN", BlendMode::Darken, nan, 0.3f, 0.3f},
      {"lighten", BlendMode::Lighten, 0.3f, 0.6f, 0.6f},
      {"lighten skips NaN", BlendMode::Lighten, 0.2f, nan, 0.2f},
      {"dodge of black stays black", BlendMode::ColorDodge, 0.0f, 1.0f, 0.0f},
      {"dodge with white source", BlendMode::ColorDodge, 0.3f, 1.0f, 1.0f},
      {"dodge divides", BlendMode::ColorDodge, 0.25f, 0.5f, 0.5f},
      {"dodge caps at 1", BlendMode::ColorDodge, 0.75f, 0.5f, 1.0f},
      {"burn of white stays white", BlendMode::ColorBurn, 1.0f, 0.0f, 1.0f},
      {"burn with black source", BlendMode::ColorBurn, 0.3f, 0.0f, 0.0f},
      {"burn divides", BlendMode::ColorBurn, 0.75f, 0.5f, 0.5f},
      {"burn floors at 0", BlendMode::ColorBurn, 0.25f, 0.5f, 0.0f},
      {"soft light darkening", BlendMode::SoftLight, 0.5f, 0.25f, 0.375f},
      {"soft light polynomial", BlendMode::SoftLight, 0.25f, 0.75f, 0.375f},
      {"soft light square root", BlendMode::SoftLight, 0.36f, 0.75f, 0.48f},
      {"difference", BlendMode::Difference, 0.2f, 0.7f, 0.5f},
      {"exclusion", BlendMode::Exclusion, 0.5f, 0.5f, 0.5f},
      {"exclusion of white inverts", BlendMode::Exclusion, 0.25f, 1.0f, 0.75f},
  };
  for (const Row& r : rows) EXPECT_NEAR(mix(r.mode, r.cb, r.cs), r.expected, 1e-6f) << r.name;
}

void expect_color_near(Color got, Color want, const char* name) {
  EXPECT_NEAR(got.r, want.r, 1e-6f) << name;
  EXPECT_NEAR(got.g, want.g, 1e-6f) << name;
  EXPECT_NEAR(got.b, want.b, 1e-6f) << name;
  EXPECT_NEAR(got.a, want.a, 1e-6f) << name;
}

TEST(BlendComposite, TransparentSourceLeavesBackdropInEveryMode) {
  const Color backdrop{0.2f, 0.3f, 0.1f, 0.5f};
  for (BlendMode mode : kAllBlendModes)
    expect_color_near(composite(mode, backdrop, Color{}), backdrop, blend_mode_name(mode).data());
}

TEST(BlendComposite, BothTransparent) {
  const Color backdrop{0.1f, 0.2f, 0.3f, 0.0f};
  const Color source{0.4f, 0.1f, 0.0f, 0.0f};
  for (BlendMode mode : kAllBlendModes) {
    bool plain = mode == BlendMode::Mix || mode == BlendMode::Interpolate;
    // Source-over adds the premultiplied values; a blend mode has no
    // coverage and gives transparent black.
    Color want = plain ? Color{0.5f, 0.3f, 0.3f, 0.0f} : Color{};
    expect_color_near(composite(mode, backdrop, source), want, blend_mode_name(mode).data());
  }
}

TEST(BlendComposite, KnownResults) {
  struct Row {
    const char* name;
    BlendMode mode;
    Color backdrop, source, expected;
  };
  const Color grey{0.5f, 0.5f, 0.5f, 1.0f};
  // Straight (0.4, 0.2, 1.0) at half coverage.
  const Color half{0.2f, 0.1f, 0.5f, 0.5f};
  const Row rows[] = {
      {"mix is source-over", BlendMode::Mix, grey, half, {0.45f, 0.35f, 0.75f, 1.0f}},
      {"interpolate is source-over", BlendMode::Interpolate, grey, half, {0.45f, 0.35f, 0.75f, 1.0f}},
      {"multiply opaque", BlendMode::Multiply, grey, {0.4f, 0.2f, 1.0f, 1.0f}, {0.2f, 0.1f, 0.5f, 1.0f}},
      // 0.5 * B(0.5, Cs) + 0.5 * 0.5 over an opaque backdrop.
      {"multiply half coverage", BlendMode::Multiply, grey, half, {0.35f, 0.3f, 0.5f, 1.0f}},
      {"screen half coverage", BlendMode::Screen, grey, half, {0.6f, 0.55f, 0.75f, 1.0f}},
      // Source over an empty backdrop keeps the source whatever the mode.
      {"difference over nothing", BlendMode::Difference, Color{}, half, half},
      {"mix clamps alpha", BlendMode::Mix, {0.0f, 0.0f, 0.0f, 1.5f}, {0.0f, 0.0f, 0.0f, 0.5f},
       {0.0f, 0.0f, 0.0f, 1.0f}},
      {"blend modes keep alpha above 1", BlendMode::Multiply, {0.0f, 0.0f, 0.0f, 1.5f},
       {0.0f, 0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f, 1.25f}},
  };
  for (const Row& r : rows) expect_color_near(composite(r.mode, r.backdrop, r.source), r.expected, r.name);
}

// ---------------------------------------------------------------------------
// Finite values stay finite
//
// The expected value of each blend is computed here from the blend modes'
// published formulas in long double, where nothing these inputs make
// overflows: where that exact value is within a float's range the result
// must be it within float rounding (the rounding bound of the float formula,
// taken with every term's magnitude), and where it passes the range the
// result is the largest float of its sign.

constexpr float kMax = std::numeric_limits<float>::max();
using Wide = long double;

// B(cb, cs) and the sum of its terms' magnitudes (the scale of its
// rounding).
struct Blended {
  Wide value, scale;
};

Blended reference_blend(BlendMode mode, Wide cb, Wide cs) {
  const Wide acb = std::fabs(cb), acs = std::fabs(cs);
  switch (mode) {
    case BlendMode::Mix:
    case BlendMode::Interpolate:
      return {cs, acs};
    case BlendMode::Multiply:
      return {cb * cs, acb * acs};
    case BlendMode::Screen:
      return {cb + cs - cb * cs, acb + acs + acb * acs};
    case BlendMode::Overlay:
    case BlendMode::HardLight: {
      const Wide test = mode == BlendMode::Overlay ? cb : cs;
      if (test <= 0.5L) return {2 * cb * cs, 2 * acb * acs};
      return {1 - 2 * (1 - cs) * (1 - cb), 1 + 2 * std::fabs(1 - cs) * std::fabs(1 - cb)};
    }
    case BlendMode::Darken:
      return {std::min(cb, cs), std::fabs(std::min(cb, cs))};
    case BlendMode::Lighten:
      return {std::max(cb, cs), std::fabs(std::max(cb, cs))};
    case BlendMode::ColorDodge:
      if (cb <= 0) return {0, 0};
      if (cs >= 1) return {1, 1};
      return {std::min<Wide>(1, cb / (1 - cs)), 1};
    case BlendMode::ColorBurn:
      if (cb >= 1) return {1, 1};
      if (cs <= 0) return {0, 0};
      return {1 - std::min<Wide>(1, (1 - cb) / cs), 1};
    case BlendMode::SoftLight: {
      if (cs <= 0.5L) return {cb - (1 - 2 * cs) * cb * (1 - cb), acb + std::fabs(1 - 2 * cs) * acb * std::fabs(1 - cb)};
      const Wide d = cb <= 0.25L ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
      const Wide ad = cb <= 0.25L ? ((16 * acb + 12) * acb + 4) * acb : std::fabs(d);
      return {cb + (2 * cs - 1) * (d - cb), acb + std::fabs(2 * cs - 1) * (ad + acb)};
    }
    case BlendMode::Difference:
      return {std::fabs(cb - cs), acb + acs};
    case BlendMode::Exclusion:
      return {cb + cs - 2 * cb * cs, acb + acs + 2 * acb * acs};
  }
  return {cs, acs};
}

// The colour apart from alpha a blend takes: colour over alpha where all
// three quotients are finite floats, else the colour as held.
void straight(Color c, Wide out[3]) {
  const float q[3] = {c.r / c.a, c.g / c.a, c.b / c.a};
  const bool finite = std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]);
  const float held[3] = {c.r, c.g, c.b};
  for (int k = 0; k < 3; ++k) out[k] = c.a > 0 ? (finite ? q[k] : held[k]) : 0;
}

struct Expected {
  Wide value[4], scale[4];
};

Expected reference_composite(BlendMode mode, Color backdrop, Color source) {
  Expected e{};
  const Wide as = source.a, ab = backdrop.a;
  const Wide pb[3] = {backdrop.r, backdrop.g, backdrop.b}, ps[3] = {source.r, source.g, source.b};
  if (mode == BlendMode::Mix || mode == BlendMode::Interpolate) {
    for (int k = 0; k < 3; ++k) {
      e.value[k] = ps[k] + pb[k] * (1 - as);
      e.scale[k] = std::fabs(ps[k]) + std::fabs(pb[k] * (1 - as));
    }
    e.value[3] = std::clamp<Wide>(as + (1 - as) * ab, 0, 1);
    e.scale[3] = 1;
    return e;
  }
  const Wide ao = as + (1 - as) * ab;
  if (ao <= 0) return e;
  Wide cb[3], cs[3];
  straight(backdrop, cb);
  straight(source, cs);
  for (int k = 0; k < 3; ++k) {
    const Blended b = reference_blend(mode, cb[k], cs[k]);
    e.value[k] = as * ab * b.value + (1 - ab) * as * cs[k] + (1 - as) * ab * cb[k];
    e.scale[k] = std::fabs(as * ab) * b.scale + std::fabs((1 - ab) * as * cs[k]) + std::fabs((1 - as) * ab * cb[k]);
  }
  e.value[3] = ao;
  e.scale[3] = std::fabs(as) + std::fabs((1 - as) * ab);
  return e;
}

// Whether `got` is `exact` held within a float's range, within the rounding
// of a float formula whose terms sum to `scale` in magnitude.
::testing::AssertionResult held_near(float got, Wide exact, Wide scale) {
  if (!std::isfinite(got)) return ::testing::AssertionFailure() << got << " is not finite";
  const Wide tolerance = 16 * std::numeric_limits<float>::epsilon() * scale + 1e-44L;
  // Past the range by more than rounding: exactly the largest float.
  if (std::fabs(exact) - tolerance > kMax) {
    if (got == (exact > 0 ? kMax : -kMax)) return ::testing::AssertionSuccess();
  } else if (std::fabs(got - std::clamp<Wide>(exact, -kMax, kMax)) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got " << got << ", want " << static_cast<double>(exact)
                                       << " held within the float range";
}

// Premultiplied colours: former infinities (the largest float of either
// sign, as a float file's infinities are read) opaque and at half alpha,
// values from 1e19 to 1e30, colour 0.5 over the vanishing alphas 1e-40 and
// 1e-30, and ordinary colours.
struct Input {
  const char* name;
  Color color;
};
const Input kInputs[] = {
    {"+max opaque", {kMax, kMax, kMax, 1.0f}},
    {"-max opaque", {-kMax, -kMax, -kMax, 1.0f}},
    {"+max at half alpha", {kMax, kMax, kMax, 0.5f}},
    {"-max at half alpha", {-kMax, 0.5f * kMax, -kMax, 0.5f}},
    {"+max, -max and 0", {kMax, -kMax, 0.0f, 1.0f}},
    {"1e19", {1e19f, 3e19f, 1e19f, 1.0f}},
    {"1e25 at 0.7", {7e24f, -7e24f, 0.7f, 0.7f}},
    {"1e30", {1e30f, 1e30f, -1e30f, 1.0f}},
    {"-1e30 at 0.25", {-2.5e29f, 2.5e29f, 0.1f, 0.25f}},
    {"0.5 at alpha 1e-40", {0.5f, 0.5f, 0.5f, 1e-40f}},
    {"0.5 at alpha 1e-30", {0.5f, 0.5f, 0.5f, 1e-30f}},
    {"0.5 and 0 at alpha 1e-40", {0.5f, 0.0f, 0.25f, 1e-40f}},
    {"grey", {0.5f, 0.5f, 0.5f, 1.0f}},
    {"colour at 0.6", {0.12f, 0.3f, 0.54f, 0.6f}},
    {"transparent", {0.0f, 0.0f, 0.0f, 0.0f}},
};

TEST(BlendComposite, FiniteColoursGiveTheExactValueHeldWithinRange) {
  for (BlendMode mode : kAllBlendModes)
    for (const Input& b : kInputs)
      for (const Input& s : kInputs) {
        const Color got = composite(mode, b.color, s.color);
        const Expected e = reference_composite(mode, b.color, s.color);
        const std::string what = std::string(blend_mode_name(mode)) + ": " + s.name + " over " + b.name;
        EXPECT_TRUE(held_near(got.r, e.value[0], e.scale[0])) << what << ", red";
        EXPECT_TRUE(held_near(got.g, e.value[1], e.scale[1])) << what << ", green";
        EXPECT_TRUE(held_near(got.b, e.value[2], e.scale[2])) << what << ", blue";
        EXPECT_TRUE(held_near(got.a, e.value[3], e.scale[3])) << what << ", alpha";
      }
}

TEST(BlendComposite, KnownResultsPastTheFloatRange) {
  struct Row {
    const char* name;
    BlendMode mode;
    Color backdrop, source, expected;
  };
  const Color grey{0.5f, 0.5f, 0.5f, 1.0f};
  const Color white_max{kMax, kMax, kMax, 1.0f};
  const Row rows[] = {
      // 1.5 x the largest float: held.
      {"former infinity at half alpha over another", BlendMode::Mix, white_max, {kMax, kMax, kMax, 0.5f},
       {kMax, kMax, kMax, 1.0f}},
      {"multiply of the largest floats", BlendMode::Multiply, white_max, white_max, {kMax, kMax, kMax, 1.0f}},
      // max + max - max^2: far below the range.
      {"screen of the largest floats", BlendMode::Screen, white_max, white_max, {-kMax, -kMax, -kMax, 1.0f}},
      {"exclusion of the largest floats", BlendMode::Exclusion, white_max, white_max, {-kMax, -kMax, -kMax, 1.0f}},
      // The colour apart from alpha is 0.5 as held; its weight 1e-40 leaves
      // the backdrop.
      {"0.5 at alpha 1e-40 multiplied over grey", BlendMode::Multiply, grey, {0.5f, 0.5f, 0.5f, 1e-40f}, grey},
      {"grey over 0.5 at alpha 1e-40", BlendMode::SoftLight, {0.5f, 0.5f, 0.5f, 1e-40f}, grey, grey},
  };
  for (const Row& r : rows) {
    const Color got = composite(r.mode, r.backdrop, r.source);
    EXPECT_EQ(got, r.expected) << r.name << ": (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a << ")";
  }
}

TEST(BlendMix, FiniteChannelsGiveTheExactValueHeldWithinRange) {
  const float channels[] = {kMax, -kMax, 1e19f, -3e19f, 1e30f, -1e30f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 2.0f};
  for (BlendMode mode : kAllBlendModes)
    for (float cb : channels)
      for (float cs : channels) {
        const Blended e = reference_blend(mode, cb, cs);
        EXPECT_TRUE(held_near(mix(mode, cb, cs), e.value, e.scale))
            << blend_mode_name(mode) << " cb " << cb << " cs " << cs;
      }
}

TEST(BlendModeNames, RoundTripAndRejectUnknown) {
  for (BlendMode mode : kAllBlendModes) {
    EXPECT_EQ(blend_mode_from_name(blend_mode_name(mode)), mode);
    EXPECT_EQ(blend_mode_from_u8(static_cast<std::uint8_t>(mode)), mode);
  }
  EXPECT_EQ(blend_mode_name(BlendMode::ColorDodge), "ColorDodge");
  EXPECT_EQ(static_cast<int>(BlendMode::Exclusion), 12);
  EXPECT_EQ(blend_mode_from_name("softlight"), std::nullopt);
  EXPECT_EQ(blend_mode_from_u8(13), std::nullopt);
}

}  // namespace
}  // namespace mathlib::color
