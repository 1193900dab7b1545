#include "core/render/environment.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/render/half_float.hpp"
#include "support/fatal.hpp"

namespace core::render {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Hann window over the three bands. The last weight is the single-precision
// number two steps below 0.25, which is what the window's cosine gives in
// floats; 0.25 would light the second band a little more.
constexpr float kBandWeight[3] = {1.0f, 0.75f, 0.24999997f};

// A pixel index from a float position: truncated, limited to [0, last]. Not a
// number (the n = 1 cube, whose only texel sits at 0 / 0) reads as 0.
std::uint32_t pixel_index(float position, std::uint32_t last) {
  if (!(position > 0.0f)) return 0;
  if (position >= static_cast<float>(last)) return last;
  return static_cast<std::uint32_t>(position);
}

mathlib::Vec3 normalized(mathlib::Vec3 v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / len, v.y / len, v.z / len};
}

}  // namespace

mathlib::Vec3 cube_face_direction(std::uint32_t face, float s, float t) {
  switch (face) {
    case 0: return {1.0f, -t, -s};
    case 1: return {-1.0f, -t, s};
    case 2: return {s, 1.0f, t};
    case 3: return {s, -1.0f, -t};
    case 4: return {s, -t, 1.0f};
    default: return {-s, -t, -1.0f};
  }
}

IrradianceCoefficients compute_irradiance_sh(std::span<const float> cube_texels, std::uint32_t n) {
  IrradianceCoefficients out{};
  if (n == 0) return out;
  const std::uint64_t texels = 6ull * n * n;
  if (cube_texels.size() < texels * 4) support::fatal("compute_irradiance_sh: cube smaller than its face size");

  // Sums in double: a 512-texel cube adds 1.5 million terms per coefficient,
  // and float sums would lose the small higher bands.
  double sum[9][3] = {};
  const float inv_n = 1.0f / static_cast<float>(n);
  const float texel_area = 4.0f / (static_cast<float>(n) * static_cast<float>(n));
  for (std::uint32_t face = 0; face < 6; ++face) {
    for (std::uint32_t row = 0; row < n; ++row) {
      const float t = (static_cast<float>(row) + 0.5f) * inv_n * 2.0f - 1.0f;
      for (std::uint32_t col = 0; col < n; ++col) {
        const float s = (static_cast<float>(col) + 0.5f) * inv_n * 2.0f - 1.0f;
        mathlib::Vec3 d = cube_face_direction(face, s, t);
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = len > 0.0f ? mathlib::Vec3{d.x / len, d.y / len, d.z / len} : mathlib::Vec3{0.0f, 0.0f, 1.0f};
        const float w = texel_area / std::pow(s * s + t * t + 1.0f, 1.5f);
        const float x = d.x, y = d.y, z = d.z;
        const float basis[9] = {0.282095f,
                                0.488603f * y,
                                0.488603f * z,
                                0.488603f * x,
                                1.092548f * x * y,
                                1.092548f * y * z,
                                0.315392f * (3.0f * z * z - 1.0f),
                                1.092548f * x * z,
                                0.546274f * (x * x - y * y)};
        const float* texel = &cube_texels[4 * ((static_cast<std::uint64_t>(face) * n + row) * n + col)];
        for (int i = 0; i < 9; ++i) {
          const int band = i == 0 ? 0 : (i < 4 ? 1 : 2);
          const float k = basis[i] * w * kBandWeight[band];
          for (int c = 0; c < 3; ++c) sum[i][c] += static_cast<double>(texel[c] * k);
        }
      }
    }
  }
  for (int i = 0; i < 9; ++i) {
    for (int c = 0; c < 3; ++c) out[3 * i + c] = static_cast<float>(sum[i][c]);
  }
  return out;
}

Environment Environment::from_equirect(const EquirectImage& image, const IblSettings& settings) {
  Environment env;
  env.settings = settings;
  const std::uint32_t n = std::min(image.width, image.height) / 4;
  env.face_width = n;
  env.face_height = n;
  if (n == 0) return env;
  if (image.pixels.size() < static_cast<std::uint64_t>(image.width) * image.height)
    support::fatal("Environment::from_equirect: fewer pixels than the image's size");

  env.cube_texels.resize(6ull * n * n * 4);
  const float span = static_cast<float>(n - 1);  // 0 for n = 1: s and t are then 0 / 0
  const float max_column = static_cast<float>(image.width - 1);
  const float max_row = static_cast<float>(image.height - 1);
  float* out = env.cube_texels.data();
  for (std::uint32_t face = 0; face < 6; ++face) {
    for (std::uint32_t row = 0; row < n; ++row) {
      const float t = static_cast<float>(row) / span * 2.0f - 1.0f;
      for (std::uint32_t col = 0; col < n; ++col) {
        // Edge-inclusive positions: the first and last texel of a row lie on
        // the cube's edges.
        const float s = static_cast<float>(col) / span * 2.0f - 1.0f;
        const mathlib::Vec3 d = normalized(cube_face_direction(face, s, t));
        const float phi = std::atan2(d.x, d.z);
        const float theta = std::acos(std::clamp(d.y, -1.0f, 1.0f));
        const std::uint32_t x = pixel_index((phi + kPi) / (2.0f * kPi) * max_column, image.width - 1);
        const std::uint32_t y = pixel_index(theta / kPi * max_row, image.height - 1);
        const mathlib::Vec4& p = image.pixels[static_cast<std::uint64_t>(y) * image.width + x];
        for (int c = 0; c < 4; ++c) out[c] = std::clamp(p[c], -kLargestHalf, kLargestHalf);
        out += 4;
      }
    }
  }
  env.irradiance_coefficients = compute_irradiance_sh(env.cube_texels, n);
  return env;
}

Environment Environment::make_default() {
  Environment env;
  constexpr std::uint32_t n = 16;
  env.face_width = n;
  env.face_height = n;
  env.cube_texels.assign(6ull * n * n * 4, 0.25f);
  env.irradiance_coefficients = compute_irradiance_sh(env.cube_texels, n);
  return env;
}

}  // namespace core::render
