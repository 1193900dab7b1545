// The environment built from an equirectangular image: the cube's size from
// the image's smaller side, which pixel each texel reads (spherical
// coordinates of known directions), and the spherical-harmonic projection
// against integrals over the sphere known in closed form.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/render/environment.hpp"
#include "core/render/half_float.hpp"

namespace core::render {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// An image whose pixel (x, y) holds (x, y, 7, 1): a texel tells which pixel it read.
struct CoordinateImage {
  std::uint32_t width, height;
  std::vector<mathlib::Vec4> pixels;
  CoordinateImage(std::uint32_t w, std::uint32_t h) : width(w), height(h) {
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) pixels.push_back({static_cast<float>(x), static_cast<float>(y), 7, 1});
  }
  EquirectImage view() const { return {width, height, pixels}; }
};

mathlib::Vec4 texel(const Environment& env, std::uint32_t face, std::uint32_t row, std::uint32_t col) {
  const float* t = &env.cube_texels[4 * ((face * env.face_width + row) * env.face_width + col)];
  return {t[0], t[1], t[2], t[3]};
}

TEST(Environment, FaceSizeFollowsTheSmallerSide) {
  struct Row {
    std::uint32_t width, height, n;
  };
  for (const Row& r : {Row{3, 100, 0}, Row{100, 3, 0}, Row{4, 7, 1}, Row{64, 32, 8}, Row{33, 40, 8}, Row{0, 0, 0}}) {
    const CoordinateImage image(r.width, r.height);
    const Environment env = Environment::from_equirect(image.view());
    EXPECT_EQ(env.face_width, r.n) << r.width << "x" << r.height;
    EXPECT_EQ(env.face_height, r.n);
    EXPECT_EQ(env.cube_texels.size(), 6u * r.n * r.n * 4);
    EXPECT_FALSE(env.processed);
    EXPECT_EQ(env.settings, IblSettings{});
    if (r.n == 0) {
      for (float c : env.irradiance_coefficients) EXPECT_EQ(c, 0.0f);
    }
  }
}

TEST(Environment, SingleTexelFacesReadTheFirstPixel) {
  // n = 1 puts each face's one texel at 0 / 0; it reads pixel (0, 0).
  const CoordinateImage image(6, 5);
  const Environment env = Environment::from_equirect(image.view());
  ASSERT_EQ(env.face_width, 1u);
  for (std::uint32_t face = 0; face < 6; ++face) {
    const mathlib::Vec4 t = texel(env, face, 0, 0);
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.y, 0.0f);
    EXPECT_EQ(t.z, 7.0f);
  }
}

TEST(Environment, TexelsReadThePixelOfTheirDirection) {
  // 40 x 20 gives n = 5; texel positions include the face edges, so the
  // middle texel of a face looks along its axis and the corner texels along
  // the cube's diagonals. Column = (longitude + pi) / 2 pi x 39 and row =
  // polar angle / pi x 19, truncated.
  const CoordinateImage image(40, 20);
  const Environment env = Environment::from_equirect(image.view());
  ASSERT_EQ(env.face_width, 5u);
  const float diagonal_polar = std::acos(1.0f / std::sqrt(3.0f));  // polar angle of (., 1, .) / sqrt 3
  struct Row {
    const char* name;
    std::uint32_t face, row, col;
    float longitude, polar;
  };
  const Row rows[] = {
      {"+Z middle", 4, 2, 2, 0.0f, kPi / 2},
      {"+X middle", 0, 2, 2, kPi / 2, kPi / 2},
      {"-X middle", 1, 2, 2, -kPi / 2, kPi / 2},
      {"+Y middle (pole)", 2, 2, 2, 0.0f, 0.0f},
      {"-Y top middle (0, -1, 1)", 3, 0, 2, 0.0f, 3 * kPi / 4},
      {"+Z top left (-1, 1, 1)", 4, 0, 0, -kPi / 4, diagonal_polar},
      {"+X top right (1, 1, -1)", 0, 0, 4, 3 * kPi / 4, diagonal_polar},
      {"-Z bottom left (1, -1, -1)", 5, 4, 0, 3 * kPi / 4, kPi - diagonal_polar},
  };
  for (const Row& r : rows) {
    const mathlib::Vec4 t = texel(env, r.face, r.row, r.col);
    EXPECT_EQ(t.x, std::floor((r.longitude + kPi) / (2 * kPi) * 39.0f)) << r.name;
    EXPECT_EQ(t.y, std::floor(r.polar / kPi * 19.0f)) << r.name;
  }
}

// A cube whose texel centres hold f(direction).
template <class F>
std::vector<float> cube_of(std::uint32_t n, F f) {
  std::vector<float> texels;
  for (std::uint32_t face = 0; face < 6; ++face)
    for (std::uint32_t row = 0; row < n; ++row)
      for (std::uint32_t col = 0; col < n; ++col) {
        const float s = (col + 0.5f) / n * 2 - 1, t = (row + 0.5f) / n * 2 - 1;
        const mathlib::Vec3 d = mathlib::normalize_or_zero(cube_face_direction(face, s, t));
        const mathlib::Vec4 v = f(d);
        texels.insert(texels.end(), {v.x, v.y, v.z, v.w});
      }
  return texels;
}

TEST(Environment, IrradianceCoefficientsProjectOntoTheHarmonics) {
  // Closed forms over the unit sphere: the integral of y^2 is 4 pi / 3 and of
  // x^2 y^2 is 4 pi / 15; coefficient = band weight x basis constant x
  // integral (1, 0.75, 0.24999997 for bands 0, 1, 2).
  constexpr std::uint32_t n = 32;
  const auto linear = compute_irradiance_sh(cube_of(n, [](mathlib::Vec3 d) { return mathlib::Vec4{d.y, d.z, d.x, 9}; }), n);
  const float band1 = 0.75f * 0.488603f * 4 * kPi / 3;
  EXPECT_NEAR(linear[3 * 1 + 0], band1, 0.01f * band1);  // L1-1 from y, red
  EXPECT_NEAR(linear[3 * 2 + 1], band1, 0.01f * band1);  // L10 from z, green
  EXPECT_NEAR(linear[3 * 3 + 2], band1, 0.01f * band1);  // L11 from x, blue
  EXPECT_NEAR(linear[3 * 1 + 1], 0.0f, 1e-4f);           // z has no y part
  EXPECT_NEAR(linear[0], 0.0f, 1e-4f);                    // odd functions average 0
  EXPECT_EQ(linear[27], 0.0f);

  const auto product = compute_irradiance_sh(cube_of(n, [](mathlib::Vec3 d) { return mathlib::Vec4{d.x * d.y, 0, 0, 0}; }), n);
  const float band2 = 0.24999997f * 1.092548f * 4 * kPi / 15;
  EXPECT_NEAR(product[3 * 4], band2, 0.01f * band2);  // L2-2
  EXPECT_NEAR(product[3 * 8], 0.0f, 1e-4f);           // L22 sees x^2 - y^2 only
}

TEST(Environment, DefaultIsAUniformGrey) {
  const Environment env = Environment::make_default();
  ASSERT_EQ(env.face_width, 16u);
  ASSERT_EQ(env.cube_texels.size(), 6u * 16 * 16 * 4);
  for (float v : env.cube_texels) ASSERT_EQ(v, 0.25f);
  // L00 = 0.25 x 0.282095 x the texels' solid angles, which sum to about 4 pi.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(env.irradiance_coefficients[c], 0.25f * 0.282095f * 4 * kPi, 0.003f);
  for (int i = 3; i < 28; ++i) EXPECT_NEAR(env.irradiance_coefficients[i], 0.0f, 1e-5f) << i;
  EXPECT_EQ(env.settings.prefiltered_size, 256u);
  EXPECT_EQ(env.settings.sample_count, 512u);
  EXPECT_EQ(env.settings.blur_sigma, 5.0f);
  EXPECT_FALSE(env.settings.prefiltered_mip_count.has_value());
}

TEST(HalfFloat, KnownEncodings) {
  struct Row {
    float value;
    std::uint16_t half;
  };
  const Row rows[] = {
      {1.0f, 0x3C00},       {-2.0f, 0xC000},       {0.0f, 0x0000},       {-0.0f, 0x8000},
      {65504.0f, 0x7BFF},   {1e6f, 0x7BFF},        {-1e6f, 0xFBFF},      {65519.0f, 0x7BFF},
      {6.1035156e-5f, 0x0400},                     // smallest normal
      {5.9604645e-8f, 0x0001},                     // smallest subnormal
      {2.9802322e-8f, 0x0000},                     // half of it: a tie, to even
      {4.4703484e-8f, 0x0001},                     // three quarters of it
      {1.0f + 1.0f / 2048, 0x3C00},                // tie between 0x3C00 and 0x3C01: even
      {1.0f + 3.0f / 2048, 0x3C02},                // tie between 0x3C01 and 0x3C02: even
      {0.333333f, 0x3555},
      {std::numeric_limits<float>::infinity(), 0x7BFF},
      {std::nanf(""), 0x7E00},
  };
  for (const Row& r : rows) EXPECT_EQ(float_to_half(r.value), r.half) << r.value;
  // Every finite half reads back as itself.
  for (std::uint32_t h = 0; h < 0x10000; ++h) {
    if ((h & 0x7C00) == 0x7C00) continue;
    ASSERT_EQ(float_to_half(half_to_float(static_cast<std::uint16_t>(h))), h) << std::hex << h;
  }
  EXPECT_EQ(half_to_float(0x3555), 0.33325195f);
}

}  // namespace
}  // namespace core::render
