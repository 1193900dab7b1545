/*
 * Converts between 32-bit floats and 16-bit halves by rebiasing exponents and shifting mantissas;
 * encoding rounds and decoding is exact, so every finite half survives a trip through float and
 * back.
 */
#include "core/render/half_float.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace core::render {

std::uint16_t float_to_half(float value) {
  // Tested first because clamp passes NaN through, and the bit path below would take it for a
  // number.
  if (std::isnan(value)) return 0x7E00;
  value = std::clamp(value, -kLargestHalf, kLargestHalf);
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
  // Swaps the float bias for the half bias: 1.0f has exponent field 127, which gives 15 and so
  // 0x3C00.
  const std::int32_t exponent = static_cast<std::int32_t>((bits >> 23) & 0xFFu) - 127 + 15;
  std::uint32_t mantissa = bits & 0x7FFFFFu;
  if (exponent <= 0) {
    // Subnormal or zero: shift the mantissa (with its hidden bit) into place.
    if (exponent < -10) return sign;
    mantissa |= 0x800000u;
    // The shift runs from 14 at exponent 0 to 24 at -10, where only rounding can yield 1; exactly
    // 2^-25 is a tie and goes to 0.
    const std::uint32_t shift = static_cast<std::uint32_t>(14 - exponent);
    std::uint32_t half = mantissa >> shift;
    const std::uint32_t rest = mantissa & ((1u << shift) - 1);
    const std::uint32_t midpoint = 1u << (shift - 1);
    // A carry from 0x3FF gives 0x400, the smallest normal half.
    if (rest > midpoint || (rest == midpoint && (half & 1u))) ++half;
    return static_cast<std::uint16_t>(sign | half);
  }
  std::uint32_t half = (static_cast<std::uint32_t>(exponent) << 10) | (mantissa >> 13);
  const std::uint32_t rest = mantissa & 0x1FFFu;
  // A carry out of the mantissa moves into the exponent, which is right; the
  // clamp above keeps it below infinity.
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;
  return static_cast<std::uint16_t>(sign | half);
}

float half_to_float(std::uint16_t half) {
  const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
  const std::uint32_t exponent = (half >> 10) & 0x1Fu;
  const std::uint32_t mantissa = half & 0x3FFu;
  if (exponent == 0) {
    // Subnormals count in steps of 2^-24; 0x8000 comes back as -0.
    const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    return sign ? -magnitude : magnitude;
  }
  if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
  return std::bit_cast<float>(sign | ((exponent - 15 + 127) << 23) | (mantissa << 13));
}

}  // namespace core::render
