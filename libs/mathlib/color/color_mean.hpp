#pragma once

#include <cmath>
#include <limits>
#include <optional>

#include "mathlib/color/color.hpp"
#include "mathlib/utils/finite.hpp"

// Weighted means of colours (blurs, averages of texels), header-only so the
// loops that gather the colours inline into it. Pure; any thread.
namespace mathlib::color {

/// The weighted mean of the colours `visit` gives: `visit(add)` calls
/// `add(colour, weight)` once for each colour, and the mean is the sum of
/// colour x weight over the sum of the weights; none when the weights sum to
/// 0 or less (or to NaN). Summed in float, the weights in `Total`: float
/// for a blur's few weights, double where they may be more than 2^24 ones
/// (a float sum of ones stops there). Where a channel of that mean is not
/// finite (colours near the largest float summed past its reach, or the
/// largest of both signs summed into NaN), `visit` is called a second time,
/// and must give the same colours: they are summed in double, where no sum
/// of floats overflows, and the mean is held within a float's range
/// (`held_finite`), so the mean of finite colours is finite.
template <typename Total = float, typename Visit>
std::optional<Color> weighted_mean(const Visit& visit) {
  Color sum{};
  Total total{};
  visit([&](const Color& c, float w) {
    sum = {sum.r + c.r * w, sum.g + c.g * w, sum.b + c.b * w, sum.a + c.a * w};
    total += w;
  });
  if (!(total > Total{})) return std::nullopt;
  const auto k = static_cast<float>(Total{1} / total);
  const Color mean{sum.r * k, sum.g * k, sum.b * k, sum.a * k};
  if (std::isfinite(mean.r) && std::isfinite(mean.g) && std::isfinite(mean.b) && std::isfinite(mean.a)) [[likely]]
    return mean;
  double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
  visit([&](const Color& c, float w) {
    r += double{c.r} * w;
    g += double{c.g} * w;
    b += double{c.b} * w;
    a += double{c.a} * w;
  });
  constexpr double kLargest = std::numeric_limits<float>::max();
  auto held = [&](double s) { return static_cast<float>(held_finite(s / double{total}, kLargest)); };
  return Color{held(r), held(g), held(b), held(a)};
}

}  // namespace mathlib::color
