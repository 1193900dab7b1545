#pragma once

#include <cstdint>

#include "core/state/asset/cache_image.hpp"
#include "mathlib/vec.hpp"

// The images brush code reads: brush alphas, stencils, triplanar masks and
// colour sources all come from the asset cache and are read through its
// `CacheImage` interface, from any thread at once.
namespace core::state::tool {

/// The read interface of every brush image: size, aspect ratio, an 8-bit
/// value (masks) and an RGBA colour (tips read red, colour sources all four)
/// of a texel. Callers keep x < width and y < height.
using ImageSource = asset::CacheImage;

/// What a colour source paints when its image is missing: a 4096 x 4096
/// checkerboard of 256-texel squares, magenta (1, 0, 1, 1) with value 200
/// where ((x >> 8) ^ (y >> 8)) & 1 is 0, blue (0, 0, 1, 1) with value 100
/// where it is 1. Clearly visible, so an unset image is noticed rather than
/// failing. Stateless; any thread.
class CheckerImage final : public ImageSource {
 public:
  mathlib::UVec2 size() const override { return {4096, 4096}; }
  float aspect_ratio() const override { return 1.0f; }
  std::uint8_t sample_byte(std::uint32_t x, std::uint32_t y) const override;
  mathlib::Vec4 sample_rgba(std::uint32_t x, std::uint32_t y) const override;
};

/// The one checker image every colour source shares.
const CheckerImage& checker_image();

}  // namespace core::state::tool
