#include "mathlib/color/blend.hpp"

#include <gtest/gtest.h>

#include <cmath>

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
