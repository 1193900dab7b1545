#pragma once

#include <cstdint>
#include <limits>

// Sums and products of sizes read from files, which stop at the largest
// value instead of wrapping round: a limit compared with the result then
// refuses what would have overflowed.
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

}  // namespace support
