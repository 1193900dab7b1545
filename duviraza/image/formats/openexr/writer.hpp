#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "mathlib/vec.hpp"

namespace duviraza::image::openexr {

/// Encodes RGBA f32 pixels (top row first) as a single-part tiled OpenEXR
/// file: channels R, G, B, A of 32-bit float (pLinear set for A only), 64x64
/// tiles, one level, RLE, random line order, data and display windows the
/// whole image. The caller has checked that pixels.size() == width * height
/// and both are non-zero. Errors: the OpenEXR library's message.
std::expected<std::vector<std::uint8_t>, std::string> encode_exr(
    const std::vector<mathlib::Vec4>& pixels, std::uint32_t width, std::uint32_t height);

}  // namespace duviraza::image::openexr
