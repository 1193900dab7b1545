/*
 * Computes a checkerboard from texel coordinates alone, so no pixels are stored and the mask and
 * colour reads agree on the squares.
 */
#include "core/state/tool/image_source.hpp"

namespace core::state::tool {
namespace {

// Bit 8 flips every 256 texels: (300, 10) gives 1 ^ 0 = 1, and (300, 300) gives 1 ^ 1 = 0.
bool is_blue_square(std::uint32_t x, std::uint32_t y) { return (((x >> 8) ^ (y >> 8)) & 1u) != 0; }

}  // namespace

std::uint8_t CheckerImage::sample_byte(std::uint32_t x, std::uint32_t y) const {
  return is_blue_square(x, y) ? 100 : 200;
}

mathlib::Vec4 CheckerImage::sample_rgba(std::uint32_t x, std::uint32_t y) const {
  return is_blue_square(x, y) ? mathlib::Vec4{0, 0, 1, 1} : mathlib::Vec4{1, 0, 1, 1};
}

const CheckerImage& checker_image() {
  static const CheckerImage image;
  return image;
}

}  // namespace core::state::tool
