/*
 * Checks conversions between premultiplied RGBA, HSV and Okhsl, and the PickedColor that holds a
 * colour in all three forms at once. Most tests walk a table of named rows, pass each input
 * through one conversion and compare the result with hand-worked numbers, using the row name as
 * the failure message. Hue is a fraction of a full turn, so 1/3 is green. The tests share the two
 * comparison helpers below but no mutable state, so they can run in any order.
 */
#include "mathlib/color/color.hpp"
#include "mathlib/color/hsv.hpp"
#include "mathlib/color/okhsl.hpp"
#include "mathlib/color/picked_color.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace mathlib::color {
namespace {

// Vec3 stands for RGB, HSV or HSL alike here. A tolerance of 0 demands equal values, and a NaN in
// `got` fails at any tolerance, because no comparison with NaN holds.
void expect_vec_near(Vec3 got, Vec3 want, float tol, const char* name) {
  EXPECT_NEAR(got.x, want.x, tol) << name;
  EXPECT_NEAR(got.y, want.y, tol) << name;
  EXPECT_NEAR(got.z, want.z, tol) << name;
}

// Compares the channels as stored, that is already multiplied by alpha, so an expected
// half-covered red is written {0.5, 0, 0, 0.5}.
void expect_color_near(Color got, Color want, float tol, const char* name) {
  expect_vec_near({got.r, got.g, got.b}, {want.r, want.g, want.b}, tol, name);
  EXPECT_NEAR(got.a, want.a, tol) << name;
}

TEST(ColorHsv, KnownConversions) {
  struct Row {
    const char* name;
    Vec3 rgb, hsv;
  };
  // Hue is the sector offset divided by 6. For {1, 0, 0.5} red is largest and (g - b) / (max -
  // min) = -0.5, giving -1/12, which has to wrap to 11/12. Greys have no hue and are pinned to hue
  // 0.
  const Row rows[] = {
      {"red", {1, 0, 0}, {0, 1, 1}},
      {"yellow ties resolve to red first", {1, 1, 0}, {1.0f / 6, 1, 1}},
      {"green", {0, 1, 0}, {1.0f / 3, 1, 1}},
      {"cyan", {0, 0.5f, 0.5f}, {0.5f, 1, 0.5f}},
      {"blue", {0, 0, 1}, {2.0f / 3, 1, 1}},
      {"magenta side wraps", {1, 0, 0.5f}, {11.0f / 12, 1, 1}},
      {"grey", {0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
      {"black", {0, 0, 0}, {0, 0, 0}},
      {"pastel", {1.0f, 0.5f, 0.5f}, {0, 0.5f, 1}},
  };
  for (const Row& r : rows) {
    // Each row is used in both directions, so its HSV must be the form rgb_to_hsv picks, not just
    // one that maps back to the same RGB.
    expect_vec_near(rgb_to_hsv(r.rgb), r.hsv, 1e-6f, r.name);
    expect_vec_near(hsv_to_rgb(r.hsv), r.rgb, 1e-6f, r.name);
  }
}

TEST(ColorHsv, HueWrapsModuloOne) {
  // Hue 0.25 * 6 = 1.5, halfway through the sector where red falls from 1 to 0 and green stays at
  // 1.
  const Vec3 quarter{0.5f, 1.0f, 0.0f};  // hue 0.25: between yellow and green
  for (float hue : {0.25f, 1.25f, -0.75f}) expect_vec_near(hsv_to_rgb({hue, 1, 1}), quarter, 1e-6f, "wrap");
}

TEST(ColorOkhsl, KnownColors) {
  struct Row {
    const char* name;
    Color color;
    Vec3 hsl;
    float tol;
  };
  // sRGB red is Oklab (0.627955, 0.224863, 0.125846): hue atan2(b, a) / tau,
  // lightness the toe of L, saturation the gamut border.
  const Row rows[] = {
      {"black", {0, 0, 0, 1}, {0, 0, 0}, 0.0f},
      {"transparent", {0, 0, 0, 0}, {0, 0, 0}, 0.0f},
      {"almost transparent counts as black", {5e-5f, 0, 0, 5e-5f}, {0, 0, 0}, 0.0f},
      {"red", {1, 0, 0, 1}, {0.081205f, 1.0f, 0.568085f}, 2e-4f},
      {"half-covered red", {0.5f, 0, 0, 0.5f}, {0.081205f, 1.0f, 0.568085f}, 2e-4f},
      // Oklab (0.866440, -0.233888, 0.179498) and (0.452014, -0.032457, -0.311528).
      {"green", {0, 1, 0, 1}, {0.395840f, 1.0f, 0.844527f}, 2e-4f},
      {"blue", {0, 0, 1, 1}, {0.733476f, 1.0f, 0.366565f}, 2e-4f},
      {"white", {1, 1, 1, 1}, {0, 0, 1}, 1e-5f},
      // A grey g has Oklab L = cbrt(g); its lightness is the toe of that.
      {"light grey", {0.9f, 0.9f, 0.9f, 1}, {0, 0, 0.959801f}, 1e-3f},
      {"dark grey", {0.01f, 0.01f, 0.01f, 1}, {0, 0, 0.113143f}, 1e-3f},
      // Linear 0.18406 is Oklab L 0.568838, whose toe is 0.5.
      {"mid grey", {0.18406f, 0.18406f, 0.18406f, 1}, {0, 0, 0.5f}, 1e-4f},
  };
  // Alpha is divided out before converting, so red and half-covered red expect the same HSL. The
  // almost transparent row would also divide to pure red, yet must give exact zeros.
  for (const Row& r : rows) expect_vec_near(r.color.to_okhsl(), r.hsl, r.tol, r.name);
}

TEST(ColorOkhsl, FromOkhslKnownAndEdges) {
  struct Row {
    const char* name;
    float h, s, l, a;
    Color expected;
    float tol;
  };
  // Expected colours are premultiplied: white at alpha 0.5 is 0.5 in all four channels. The rows
  // with tolerance 0 require the lightness ends to be exact, whatever the hue and saturation.
  const Row rows[] = {
      {"lightness 1 is white at alpha", 0.3f, 0.9f, 1.0f, 0.5f, {0.5f, 0.5f, 0.5f, 0.5f}, 0.0f},
      {"lightness above 1 clamps", 0.7f, 0.2f, 3.0f, 1.0f, {1, 1, 1, 1}, 0.0f},
      {"lightness 0 is black", 0.3f, 0.9f, 0.0f, 0.8f, {0, 0, 0, 0.8f}, 0.0f},
      {"alpha clamps", 0.0f, 0.0f, 0.0f, 2.0f, {0, 0, 0, 1}, 0.0f},
      {"grey from zero saturation", 0.6f, 0.0f, 0.5f, 1.0f, {0.18406f, 0.18406f, 0.18406f, 1}, 1e-4f},
      {"red", 0.081205f, 1.0f, 0.568085f, 1.0f, {1, 0, 0, 1}, 2e-3f},
  };
  for (const Row& r : rows) expect_color_near(Color::from_okhsl(r.h, r.s, r.l, r.a), r.expected, r.tol, r.name);

  // 0.25, 1.25 and -0.75 are exact in binary, so wrapping loses no bits and the results can be
  // compared with == instead of a tolerance.
  Color quarter = Color::from_okhsl(0.25f, 0.7f, 0.6f, 1.0f);
  EXPECT_EQ(Color::from_okhsl(1.25f, 0.7f, 0.6f, 1.0f), quarter);
  EXPECT_EQ(Color::from_okhsl(-0.75f, 0.7f, 0.6f, 1.0f), quarter);

  // Damaged stored values never turn into NaN channels.
  for (Color c : {Color::from_okhsl(NAN, 0.5f, 0.5f, 1.0f), Color::from_okhsl(0.5f, NAN, 0.5f, NAN),
                  Color::from_okhsl(INFINITY, 0.5f, NAN, 1.0f)})
    for (float v : {c.r, c.g, c.b, c.a}) EXPECT_FALSE(std::isnan(v));
}

TEST(ColorOkhsl, RoundTripsThroughOkhsl) {
  const Color colors[] = {
      {0.8f, 0.3f, 0.1f, 1.0f}, {0.05f, 0.6f, 0.2f, 1.0f}, {0.1f, 0.2f, 0.9f, 1.0f},
      {0.5f, 0.5f, 0.1f, 1.0f}, {0.3f, 0.05f, 0.4f, 0.5f}, {0.02f, 0.01f, 0.015f, 1.0f},
  };
  for (const Color& c : colors) {
    // HSL carries no alpha, so c.a has to be handed back separately. {0.3, 0.05, 0.4, 0.5} is
    // converted as straight {0.6, 0.1, 0.8} and multiplied by 0.5 again on return.
    Vec3 hsl = c.to_okhsl();
    expect_color_near(Color::from_okhsl(hsl.x, hsl.y, hsl.z, c.a), c, 2e-3f, "round trip");
  }
}

TEST(ColorOkhsl, ChromaLimitsStayFiniteAtTheEnds) {
  // At lightness 0 and 1 the gamut shrinks to a single point, where ratios can become 0 / 0. Only
  // finiteness is asked for there; the interior lightness below must also give limits above 0.
  for (float lightness : {0.0f, 1.0f, 0.5f}) {
    ChromaLimits lim = okhsl_chroma_limits(lightness, 1.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(lim.c0) && std::isfinite(lim.cmid) && std::isfinite(lim.cmax)) << lightness;
  }
  ChromaLimits mid = okhsl_chroma_limits(0.6f, 0.0f, 1.0f);
  EXPECT_GT(mid.c0, 0.0f);
  EXPECT_GT(mid.cmid, 0.0f);
  EXPECT_GT(mid.cmax, 0.0f);
}

// Colour apart from alpha: divided for every alpha above 0, as the viewport
// shows it; the picker's straight colour alone turns tiny alphas black.
// Where a quotient would pass a float's reach the colour stays as stored,
// as the image reader keeps it: never infinite.
TEST(ColorStraight, DividedForEveryAlphaAboveZero) {
  struct Row {
    const char* name;
    Color color;
    Vec3 unpremultiplied;
    Vec3 straight;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float most = std::numeric_limits<float>::max();
  // The two result columns part at small alphas: 5e-6 / 1e-5 is 0.5 unpremultiplied but black when
  // straight, while 1/255 is still divided in both. An overflow holds back the whole colour: in
  // the last row 0.25 stays 0.25 rather than becoming 0.5, so the channels keep their proportions.
  const Row rows[] = {
      {"opaque", {0.2f, 0.4f, 0.6f, 1}, {0.2f, 0.4f, 0.6f}, {0.2f, 0.4f, 0.6f}},
      {"half", {0.25f, 0.125f, 0, 0.5f}, {0.5f, 0.25f, 0}, {0.5f, 0.25f, 0}},
      {"one byte of alpha", {0.5f / 255, 0, 1.0f / 255, 1.0f / 255}, {0.5f, 0, 1}, {0.5f, 0, 1}},
      {"tiny alpha", {5e-6f, 1e-5f, 0, 1e-5f}, {0.5f, 1, 0}, {0, 0, 0}},
      {"transparent", {0.3f, 0.3f, 0.3f, 0}, {0, 0, 0}, {0, 0, 0}},
      {"negative alpha", {0.3f, 0.3f, 0.3f, -0.5f}, {0, 0, 0}, {0, 0, 0}},
      {"NaN alpha", {0.3f, 0.3f, 0.3f, nan}, {0, 0, 0}, {0, 0, 0}},
      {"vanishing alpha", {0.5f, 0.5f, 0.5f, 1e-40f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}},
      {"one quotient too large", {most, 0.25f, 0, 0.5f}, {most, 0.25f, 0}, {most, 0.25f, 0}},
  };
  for (const Row& r : rows) {
    expect_vec_near(r.color.unpremultiplied_rgb(), r.unpremultiplied, 1e-6f, r.name);
    expect_vec_near(r.color.straight_rgb(), r.straight, 1e-6f, r.name);
  }
}

TEST(ColorMultipliedByAlpha, ProductsPastAFloatsReachAreHeld) {
  struct Row {
    const char* name;
    Vec3 rgb;
    float alpha;
    Vec3 multiplied;
  };
  const float most = std::numeric_limits<float>::max();
  // Unlike the division above, overflow is held per component: under alpha 4 the two extreme
  // values stay at the float limits with their signs, while 2 still becomes 8.
  const Row rows[] = {
      {"opaque", {0.2f, 0.4f, 0.6f}, 1, {0.2f, 0.4f, 0.6f}},
      {"half", {0.5f, 0.25f, 0}, 0.5f, {0.25f, 0.125f, 0}},
      {"transparent", {0.3f, 0.3f, 0.3f}, 0, {0, 0, 0}},
      {"light under an alpha above 1", {most, -most, 2}, 4, {most, -most, 8}},
  };
  for (const Row& r : rows) expect_vec_near(multiplied_by_alpha(r.rgb, r.alpha), r.multiplied, 1e-6f, r.name);
}

TEST(ColorContrast, KnownResults) {
  struct Row {
    const char* name;
    Color color;
    Color expected;
  };
  // For red, the low channel of the cyan is 0.6561 * (1 - 0.65) = 0.229635. The expected alpha is
  // 1 in every row, even for a transparent input.
  const float g = 0.6561f;  // 0.9^4
  const Row rows[] = {
      {"transparent starts from white", {0, 0, 0, 0}, {g, g, g, 1}},
      {"opaque white gives black", {1, 1, 1, 1}, {0, 0, 0, 1}},
      {"opaque black starts from white", {0, 0, 0, 1}, {g, g, g, 1}},
      {"nearly transparent starts from black", {5e-5f, 5e-5f, 5e-5f, 5e-5f}, {0, 0, 0, 1}},
      // Inverse of red is cyan; chroma 0.65 * 0.6561 over value 0.6561.
      {"red gives a muted cyan", {1, 0, 0, 1}, {0.229635f, g, g, 1}},
      {"premultiplied red likewise", {0.5f, 0, 0, 0.5f}, {0.229635f, g, g, 1}},
  };
  for (const Row& r : rows) expect_color_near(r.color.contrast_color(), r.expected, 1e-5f, r.name);
}

TEST(PickedColor, ConstructionAndUpdates) {
  PickedColor red(Color{1, 0, 0, 1});
  expect_vec_near(red.hsv, {0, 1, 1}, 1e-6f, "red hsv");
  expect_vec_near(red.hsl, {0.081205f, 1.0f, 0.568085f}, 2e-4f, "red hsl");

  PickedColor faded = red;
  // An empty colour has no hue or saturation of its own, so the update must replace rgba but leave
  // the earlier hsv and hsl untouched.
  faded.set_rgba(Color{});
  EXPECT_EQ(faded.rgba, Color{});
  EXPECT_EQ(faded.hsv, red.hsv);
  EXPECT_EQ(faded.hsl, red.hsl);

  // A visible colour does refresh hsv. Blue 0.5 at alpha 0.5 is straight blue 1, hence value 1 and
  // not 0.5.
  faded.set_rgba(Color{0, 0, 0.5f, 0.5f});
  expect_vec_near(faded.hsv, {2.0f / 3, 1, 1}, 1e-6f, "blue hsv");

  EXPECT_EQ(PickedColor(Color{}), PickedColor());
}

TEST(PickedColor, FromHsv) {
  struct Row {
    const char* name;
    float h, s, v, a;
    Color rgba;
  };
  // Clamping applies to the colour only. In the first row saturation 1.5 counts as 1, so hue 0.25
  // at value 0.8 gives {0.4, 0.8, 0}, and alpha 2 becomes 1.
  const Row rows[] = {
      {"alpha capped at 1, saturation clamped for the colour", 0.25f, 1.5f, 0.8f, 2.0f, {0.4f, 0.8f, 0, 1}},
      {"premultiplied", 0.0f, 1.0f, 1.0f, 0.5f, {0.5f, 0, 0, 0.5f}},
      {"value clamped", 0.0f, 0.0f, 4.0f, 1.0f, {1, 1, 1, 1}},
      {"alpha 0 is transparent black", 0.6f, 0.4f, 0.9f, 0.0f, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    PickedColor p = PickedColor::from_hsv(r.h, r.s, r.v, r.a);
    expect_color_near(p.rgba, r.rgba, 1e-6f, r.name);
    // The inputs are kept exactly as given, even out of range, and hsl takes over the same hue and
    // saturation. Its lightness is checked separately below.
    EXPECT_EQ(p.hsv, (Vec3{r.h, r.s, r.v})) << r.name;
    EXPECT_EQ(p.hsl.x, r.h) << r.name;
    EXPECT_EQ(p.hsl.y, r.s) << r.name;
  }
  // Lightness follows the resulting colour, not the value passed in: alpha 0 makes the colour
  // black, so 0.9 still yields 0.
  EXPECT_EQ(PickedColor::from_hsv(0.6f, 0.4f, 0.9f, 0.0f).hsl.z, 0.0f);
  // NaN input stays out of the table because NaN != NaN would fail the hsv equality there; only
  // the colour is checked, and it must be opaque black.
  Color damaged = PickedColor::from_hsv(NAN, NAN, NAN, 1.0f).rgba;
  EXPECT_EQ(damaged, (Color{0, 0, 0, 1}));
  EXPECT_NEAR(PickedColor::from_hsv(0.0f, 0.0f, 1.0f, 1.0f).hsl.z, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace mathlib::color
