/*
 * Builds a round join by rotating the start offset through equal fractions of the signed angle to
 * the end offset, after deriving the step count from that angle.
 */
#include "ruzazi-accel/expand/round_join.hpp"

#include <cmath>
#include <cstdint>

namespace ruzazi_accel::expand {
namespace {

constexpr float kStep = 0.2617994f;  // pi / 12: 15 degrees

// ceil(v) as an unsigned count: NaN and negatives give 0, huge values
// saturate.
std::uint32_t ceil_count(float v) {
  float c = std::ceil(v);
  if (!(c > 0.0f)) return 0;
  // Casting a float beyond the integer's range is undefined, so both bounds are tested before the
  // cast.
  if (c >= 4294967296.0f) return UINT32_MAX;
  return static_cast<std::uint32_t>(c);
}

}  // namespace

std::vector<ArcSample> round_join_arc(mathlib::Vec2 anchor, mathlib::Vec2 start, mathlib::Vec2 end) {
  float theta = std::atan2(start.x * end.y - start.y * end.x, start.x * end.x + start.y * end.y);
  std::uint32_t n = ceil_count(std::fabs(theta) / kStep);
  // Besides setting the minimum, this keeps n from being 0, which would make k / n below 0 / 0.
  if (n < 3) n = 2;
  std::vector<ArcSample> samples;
  samples.reserve(n + 1);
  for (std::uint32_t k = 0; k <= n; ++k) {
    float t = (static_cast<float>(k) / static_cast<float>(n)) * theta;
    float c = std::cos(t);
    float s = std::sin(t);
    samples.push_back({anchor, {start.x * c - start.y * s, start.x * s + start.y * c}});
  }
  return samples;
}

}  // namespace ruzazi_accel::expand
