#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>

namespace toolkit::core {

/// A logical length or coordinate: signed 32-bit fixed point with 8 fractional
/// bits; 256 is one logical pixel.
using Lu = std::int32_t;

inline constexpr Lu kLuPixel = 256;

/// (a × b) >> 8 computed in 64 bits, truncated to 32 bits. Pure.
Lu lu_mul(Lu a, Lu b);
/// (a << 8) / b computed in 64 bits, truncating toward zero. A zero divisor is a
/// programming error and ends the program. Pure.
Lu lu_div(Lu a, Lu b);
/// A count used as a logical value: n << 8.
Lu lu_count(std::size_t n);
/// round(f × 256) for a float measure in logical pixels, halves away from zero,
/// saturating at the 32-bit range; NaN gives 0. Pure.
Lu lu_from_float(float f);

/// A pair of logical values indexed by axis (0 x, 1 y).
struct LuPair {
  Lu x = 0;
  Lu y = 0;
  Lu& operator[](int axis) { return axis == 0 ? x : y; }
  Lu operator[](int axis) const { return axis == 0 ? x : y; }
  friend bool operator==(const LuPair&, const LuPair&) = default;
};

/// A time span as seconds and nanoseconds, the unit of tick schedules and timers.
struct Duration {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;  ///< below 1'000'000'000

  static Duration from_seconds(double s);
  double as_seconds() const { return static_cast<double>(secs) + nanos * 1e-9; }
  /// Sum of two durations; ends the program with "overflow when adding durations"
  /// when the seconds overflow.
  Duration checked_add(Duration other) const;
  friend auto operator<=>(const Duration&, const Duration&) = default;
};

}  // namespace toolkit::core
