#pragma once

#include <cstdint>

// IEEE 754 half-precision numbers, for textures stored as 16-bit floats.
// Any thread.
namespace core::render {

/// The largest finite half, 65504.
inline constexpr float kLargestHalf = 65504.0f;

/// `value` in half precision: clamped to [-65504, 65504] (the largest finite
/// halves, so nothing becomes infinite), then rounded to nearest, ties to
/// even (subnormals included). Not a number stays not a number (0x7E00).
std::uint16_t float_to_half(float value);

/// The float a half stands for (exact).
float half_to_float(std::uint16_t half);

}  // namespace core::render
