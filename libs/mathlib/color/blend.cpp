#include "mathlib/color/blend.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mathlib/utils/finite.hpp"

// Every blend is first computed in float, operation for operation as the run
// forms of the layer compositing compute it lane by lane. Only where that
// result is not finite (a product or sum passed a float's reach on the way,
// or a colour divided by a vanishing alpha did) is it computed again in
// double, where nothing these formulas make of floats overflows (the
// largest, soft light's cube of a float times a float and two alphas, stays
// near 1e233): that is the exact value within rounding, and it is held within
// a float's finite range. Ordinary values keep the bits they always had.
namespace mathlib::color {
namespace {

using blend_detail::is_finite;

constexpr float kLargest = std::numeric_limits<float>::max();

// B(cb, cs) of `mode` in T's arithmetic.
template <typename T>
T blend(BlendMode mode, T cb, T cs) {
  const T zero{0}, half{0.5}, one{1}, two{2};
  switch (mode) {
    case BlendMode::Mix:
    case BlendMode::Interpolate:
      return cs;
    case BlendMode::Multiply:
      return cb * cs;
    case BlendMode::Screen:
      return cb + cs - cb * cs;
    case BlendMode::Overlay:  // hard light with the roles swapped: tests the backdrop
      return cb <= half ? (cb + cb) * cs : one - (one - cs) * ((one - cb) * two);
    case BlendMode::Darken:
      return std::fmin(cb, cs);
    case BlendMode::Lighten:
      return std::fmax(cb, cs);
    case BlendMode::ColorDodge:
      if (cb <= zero) return zero;
      if (cs >= one) return one;
      return std::fmin(one, cb / (one - cs));
    case BlendMode::ColorBurn:
      if (cb >= one) return one;
      if (cs <= zero) return zero;
      return one - std::fmin(one, (one - cb) / cs);
    case BlendMode::HardLight:  // tests the source
      return cs <= half ? (cb + cb) * cs : one - (one - cs) * ((one - cb) * two);
    case BlendMode::SoftLight: {
      if (cs <= half) return cb - (one - cb) * ((one - two * cs) * cb);
      const T d = cb <= T{0.25} ? ((T{16} * cb - T{12}) * cb + T{4}) * cb : std::sqrt(cb);
      return cb + (d - cb) * (two * cs - one);
    }
    case BlendMode::Difference:
      return std::fabs(cb - cs);
    case BlendMode::Exclusion:
      return cb + cs - (cb + cb) * cs;
  }
  return cs;  // unreachable for valid modes
}

// A value computed in double, held within a float's finite range.
float held_float(double value) { return static_cast<float>(held_finite(value, double{kLargest})); }

// `composite` in float arithmetic alone, as the run forms compute it, in
// every mode but `Mix` and `Interpolate` (`blend_detail::over_in_float`):
// the blend of the straight colours where both are present.
Color blended_in_float(BlendMode mode, Color backdrop, Color source) {
  float as = source.a;
  float ab = backdrop.a;
  float ao = as + (1.0f - as) * ab;
  if (ao <= 0.0f) return {};
  // Weights of the three regions of the union: both present, source only,
  // backdrop only.
  float both = as * ab;
  float source_only = (1.0f - ab) * as;
  float backdrop_only = (1.0f - as) * ab;
  auto channel = [&](float pb, float ps) {
    float cb = ab > 0.0f ? pb / ab : 0.0f;
    float cs = as > 0.0f ? ps / as : 0.0f;
    return both * blend(mode, cb, cs) + source_only * cs + backdrop_only * cb;
  };
  return {channel(backdrop.r, source.r), channel(backdrop.g, source.g), channel(backdrop.b, source.b), ao};
}

// The straight colour of a premultiplied one for blending: its colour apart
// from alpha by the one rule (`divided_by_alpha`: as held where a quotient
// is not finite), none without alpha.
Vec3 straight_for_blend(Color c) {
  if (!(c.a > 0.0f)) return {};
  return divided_by_alpha({c.r, c.g, c.b}, c.a);
}

// `composite` where its float result is not finite: the same formulas in
// double, the colours apart from alpha by `divided_by_alpha`, each channel
// held within a float's range. Rare, so kept out of line.
[[gnu::cold, gnu::noinline]] Color composite_held(BlendMode mode, const Color& backdrop, const Color& source) {
  const double as = source.a;
  const double ab = backdrop.a;
  if (mode == BlendMode::Mix || mode == BlendMode::Interpolate) {
    const double keep = 1.0 - as;
    return {held_float(source.r + backdrop.r * keep), held_float(source.g + backdrop.g * keep),
            held_float(source.b + backdrop.b * keep), held_float(std::clamp(as + keep * ab, 0.0, 1.0))};
  }
  const double ao = as + (1.0 - as) * ab;
  if (ao <= 0.0) return {};
  const double both = as * ab;
  const double source_only = (1.0 - ab) * as;
  const double backdrop_only = (1.0 - as) * ab;
  const Vec3 cb = straight_for_blend(backdrop), cs = straight_for_blend(source);
  auto channel = [&](float b, float s) {
    return held_float(both * blend<double>(mode, b, s) + source_only * s + backdrop_only * b);
  };
  return {channel(cb.x, cs.x), channel(cb.y, cs.y), channel(cb.z, cs.z), held_float(ao)};
}

}  // namespace

float mix(BlendMode mode, float cb, float cs) {
  const float m = blend(mode, cb, cs);
  if (std::isfinite(m)) [[likely]]
    return m;
  return held_float(blend<double>(mode, cb, cs));
}

namespace blend_detail {

Color composite_blended_or_held(BlendMode mode, Color backdrop, Color source) {
  // Source-over comes here only where its float result is not finite.
  if (mode == BlendMode::Mix || mode == BlendMode::Interpolate) return composite_held(mode, backdrop, source);
  const Color c = blended_in_float(mode, backdrop, source);
  if (is_finite(c)) [[likely]]
    return c;
  return composite_held(mode, backdrop, source);
}

}  // namespace blend_detail
}  // namespace mathlib::color
