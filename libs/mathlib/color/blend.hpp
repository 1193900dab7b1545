#pragma once

#include <algorithm>
#include <cmath>

#include "mathlib/color/blend_mode.hpp"
#include "mathlib/color/color.hpp"

// Per-channel blend functions and premultiplied compositing. Layer
// compositing and the brush kernels call these for every pixel, so they are
// pure functions without state; any thread.
namespace mathlib::color {

/// B(cb, cs) of `mode` for a backdrop channel `cb` and a source channel `cs`
/// (straight values, normally 0..1). `Mix` and `Interpolate` give `cs`.
/// Darken and Lighten return the other operand when one is not a number.
/// From finite channels the result is finite: where its exact value passes
/// a float's range it is the largest float of its sign (`held_finite`).
float mix(BlendMode mode, float cb, float cs);

namespace blend_detail {

/// Source-over in float arithmetic, as the run forms compute it lane by
/// lane: the source plus the backdrop times one less the source's alpha,
/// the alpha clamped to 0..1 (`std::clamp`: a NaN stays).
inline Color over_in_float(Color backdrop, Color source) {
  const float keep = 1.0f - source.a;
  return {source.r + backdrop.r * keep, source.g + backdrop.g * keep, source.b + backdrop.b * keep,
          std::clamp(source.a + keep * backdrop.a, 0.0f, 1.0f)};
}

/// Whether every channel of `c` is finite. The sum of the channels less
/// itself is 0 where they are: one test for the usual case; only where it
/// fails (a channel is not finite, or only their sum passes the range) is
/// each channel tested.
inline bool is_finite(Color c) {
  const float sum = c.r + c.g + c.b + c.a;
  return sum - sum == 0.0f ||
         (std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a));
}

/// `composite` apart from its inline part: every mode but source-over, and
/// source-over whose float result is not finite. Pure; any thread.
Color composite_blended_or_held(BlendMode mode, Color backdrop, Color source);

}  // namespace blend_detail

/// `source` laid over `backdrop` (both premultiplied) with `mode`; the result
/// is premultiplied. `Mix` and `Interpolate` are plain source-over with the
/// result alpha clamped to 0..1; every other mode blends the straight
/// colours where both are present, returns transparent black when the union
/// alpha is <= 0, and leaves the result alpha unclamped. A colour is made
/// straight by `divided_by_alpha`: under an alpha so small that a quotient
/// is not finite it blends as it is held. From finite colours every channel
/// of the result is finite: where its exact value passes a float's range it
/// is the largest float of its sign, and a NaN given in becomes 0
/// (`held_finite`); ordinary values give the float arithmetic's own bits.
/// Source-over of finite results, the usual case of every paint and
/// composite, is inline. Pure; any thread.
inline Color composite(BlendMode mode, Color backdrop, Color source) {
  if (mode == BlendMode::Mix || mode == BlendMode::Interpolate) {
    const Color c = blend_detail::over_in_float(backdrop, source);
    if (blend_detail::is_finite(c)) [[likely]]
      return c;
  }
  return blend_detail::composite_blended_or_held(mode, backdrop, source);
}

}  // namespace mathlib::color
