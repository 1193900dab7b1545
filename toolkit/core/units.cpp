/*
 * Fixed-point arithmetic on lengths with 8 fractional bits, and durations whose nanoseconds are
 * kept below one second.
 */
#include "toolkit/core/units.hpp"

#include "support/saturating.hpp"
#include "toolkit/core/fatal.hpp"

#include <cmath>
#include <limits>

namespace toolkit::core {

// The shift rounds down, unlike lu_div: −1 times 128 gives −1, not 0.
Lu lu_mul(Lu a, Lu b) {
  return static_cast<Lu>(static_cast<std::uint64_t>((std::int64_t{a} * b) >> 8));
}

Lu lu_div(Lu a, Lu b) {
  if (b == 0) fatal("attempt to divide by zero");
  return static_cast<Lu>(static_cast<std::uint64_t>((std::int64_t{a} * 256) / b));
}

Lu lu_count(std::size_t n) { return static_cast<Lu>(n << 8); }

Lu lu_from_float(float f) {
  return support::saturating_cast<Lu>(std::round(static_cast<double>(f) * 256.0));
}

Duration Duration::from_seconds(double s) {
  // Written as a negation so that NaN also gives zero.
  if (!(s > 0)) return {};
  const double whole = std::floor(s);
  auto nanos = static_cast<std::uint32_t>(std::llround((s - whole) * 1e9));
  auto secs = static_cast<std::uint64_t>(whole);
  // Rounding can reach a full second: 0.9999999999 becomes 1 s and 0 ns.
  if (nanos >= 1'000'000'000u) { ++secs; nanos -= 1'000'000'000u; }
  return {secs, nanos};
}

Duration Duration::checked_add(Duration other) const {
  std::uint64_t secs_sum = 0;
  if (__builtin_add_overflow(secs, other.secs, &secs_sum)) fatal("overflow when adding durations");
  // Two values below 1e9 fit in 32 bits, and one carry is enough.
  std::uint32_t n = nanos + other.nanos;
  if (n >= 1'000'000'000u) {
    n -= 1'000'000'000u;
    if (__builtin_add_overflow(secs_sum, std::uint64_t{1}, &secs_sum)) fatal("overflow when adding durations");
  }
  return {secs_sum, n};
}

}  // namespace toolkit::core
