#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

// Arithmetic that stops at the ends of its type. Sums and products of sizes
// read from files stop at the largest value instead of wrapping round, so a
// limit compared with the result refuses what would have overflowed; floats
// turned into 32-bit integers stop at the integer's range, where a plain
// cast of a value outside it (or of NaN) is undefined.
namespace support {

/// a + b, or the largest value when that does not fit. Pure.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

/// a x b, or the largest value when that does not fit. Pure.
constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b ? std::numeric_limits<std::uint64_t>::max()
                                                                      : a * b;
}

/// `v` truncated toward zero as an `I`: values at or beyond the ends of its
/// range give those ends, NaN gives 0. Pure.
template <std::integral I, std::floating_point F>
I saturating_cast(F v) {
  if (std::isnan(v)) return 0;
  // The ends as F round to the nearest value, which for the integer types
  // here is the end itself or one past it: comparing with them never lets
  // an out-of-range value reach the cast.
  if (v <= static_cast<F>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (v >= static_cast<F>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}

/// floor(v) as a 32-bit integer, saturating as `saturating_cast`. Pure.
inline std::int32_t floor_to_i32(float v) { return saturating_cast<std::int32_t>(std::floor(v)); }

}  // namespace support
