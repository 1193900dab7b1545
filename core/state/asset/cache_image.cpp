/*
 * Reads pixels of the cached image kinds as one byte or as four floats. The 8-bit kinds scale
 * their bytes by 1/255, while the HDR kind returns its stored floats unscaled and clamps only when
 * a byte is asked for. The conversion to RGBA bytes goes through the float reading alone, so it
 * treats every kind alike.
 */
#include "core/state/asset/cache_image.hpp"

#include <algorithm>

namespace core::state::asset {
namespace {

// Divisions by 255 are multiplications by the float nearest 1/255.
constexpr float kInv255 = 1.0f / 255.0f;

// Clamped to 0..1, times 255, clamped again and truncated (NaN gives 0).
std::uint8_t truncate_to_u8(float value) {
  // The negated test also catches NaN, whose conversion to an integer would be undefined.
  if (!(value > 0.0f)) return 0;
  // Truncates, so 0.5 becomes 127.5 and then 127.
  return static_cast<std::uint8_t>(std::min(std::min(value, 1.0f) * 255.0f, 255.0f));
}

}  // namespace

std::uint8_t GrayscaleImage::sample_byte(std::uint32_t x, std::uint32_t y) const { return at(x, y); }

mathlib::Vec4 GrayscaleImage::sample_rgba(std::uint32_t x, std::uint32_t y) const {
  const float v = at(x, y) * kInv255;
  return {v, v, v, 1.0f};
}

std::uint8_t ColorImage::sample_byte(std::uint32_t x, std::uint32_t y) const { return at(x, y)[0]; }

mathlib::Vec4 ColorImage::sample_rgba(std::uint32_t x, std::uint32_t y) const {
  const auto& p = at(x, y);
  return {p[0] * kInv255, p[1] * kInv255, p[2] * kInv255, p[3] * kInv255};
}

std::uint8_t HdrImage::sample_byte(std::uint32_t x, std::uint32_t y) const { return truncate_to_u8(at(x, y).x); }

mathlib::Vec4 HdrImage::sample_rgba(std::uint32_t x, std::uint32_t y) const { return at(x, y); }

std::vector<std::uint8_t> cache_image_rgba8(const CacheImage& image) {
  const mathlib::UVec2 size = image.size();
  // Widened before multiplying, so large sizes do not wrap at 32 bits.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size.x) * size.y * 4);
  std::uint8_t* px = out.data();
  for (std::uint32_t y = 0; y < size.y; ++y) {
    for (std::uint32_t x = 0; x < size.x; ++x, px += 4) {
      const mathlib::Vec4 c = image.sample_rgba(x, y);
      px[0] = truncate_to_u8(c.x);
      px[1] = truncate_to_u8(c.y);
      px[2] = truncate_to_u8(c.z);
      px[3] = truncate_to_u8(c.w);
    }
  }
  return out;
}

}  // namespace core::state::asset
