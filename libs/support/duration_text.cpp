/*
 * Splits the duration into seconds and leftover nanoseconds, picks the largest unit with a
 * non-zero whole part, then writes the fraction digit by digit.
 */
#include "support/duration_text.hpp"

#include <cstdint>

namespace support {

std::string duration_text(std::chrono::nanoseconds duration) {
  const std::int64_t total = duration.count() > 0 ? duration.count() : 0;
  const std::int64_t seconds = total / 1'000'000'000, nanos = total % 1'000'000'000;
  std::int64_t whole, fraction, divisor;
  const char* unit;
  if (seconds > 0) {
    whole = seconds, fraction = nanos, divisor = 100'000'000, unit = "s";
  } else if (nanos >= 1'000'000) {
    whole = nanos / 1'000'000, fraction = nanos % 1'000'000, divisor = 100'000, unit = "ms";
  } else if (nanos >= 1'000) {
    whole = nanos / 1'000, fraction = nanos % 1'000, divisor = 100, unit = "µs";
  } else {
    whole = nanos, fraction = 0, divisor = 1, unit = "ns";
  }
  std::string text = std::to_string(whole);
  if (fraction > 0) {
    text += '.';
    // The digits up to the last non-zero one.
    while (fraction > 0) {
      // The divisor starts at the tenths place, so leading zeros are kept: 1'000'001'000 leaves
      // the fraction 1'000 and writes 000001.
      text += static_cast<char>('0' + fraction / divisor);
      fraction %= divisor;
      divisor /= 10;
    }
  }
  return text + unit;
}

}  // namespace support
