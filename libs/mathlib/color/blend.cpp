#include "mathlib/color/blend.hpp"

#include <algorithm>
#include <cmath>

namespace mathlib::color {

float mix(BlendMode mode, float cb, float cs) {
  switch (mode) {
    case BlendMode::Mix:
    case BlendMode::Interpolate:
      return cs;
    case BlendMode::Multiply:
      return cb * cs;
    case BlendMode::Screen:
      return cb + cs - cb * cs;
    case BlendMode::Overlay:  // hard light with the roles swapped: tests the backdrop
      return cb <= 0.5f ? (cb + cb) * cs : 1.0f - (1.0f - cs) * ((1.0f - cb) * 2.0f);
    case BlendMode::Darken:
      return std::fmin(cb, cs);
    case BlendMode::Lighten:
      return std::fmax(cb, cs);
    case BlendMode::ColorDodge:
      if (cb <= 0.0f) return 0.0f;
      if (cs >= 1.0f) return 1.0f;
      return std::fmin(1.0f, cb / (1.0f - cs));
    case BlendMode::ColorBurn:
      if (cb >= 1.0f) return 1.0f;
      if (cs <= 0.0f) return 0.0f;
      return 1.0f - std::fmin(1.0f, (1.0f - cb) / cs);
    case BlendMode::HardLight:  // tests the source
      return cs <= 0.5f ? (cb + cb) * cs : 1.0f - (1.0f - cs) * ((1.0f - cb) * 2.0f);
    case BlendMode::SoftLight: {
      if (cs <= 0.5f) return cb - (1.0f - cb) * ((1.0f - 2.0f * cs) * cb);
      float d = cb <= 0.25f ? ((16.0f * cb - 12.0f) * cb + 4.0f) * cb : std::sqrt(cb);
      return cb + (d - cb) * (2.0f * cs - 1.0f);
    }
    case BlendMode::Difference:
      return std::fabs(cb - cs);
    case BlendMode::Exclusion:
      return cb + cs - (cb + cb) * cs;
  }
  return cs;  // unreachable for valid modes
}

Color composite(BlendMode mode, Color backdrop, Color source) {
  float as = source.a;
  float ab = backdrop.a;
  if (mode == BlendMode::Mix || mode == BlendMode::Interpolate) {
    float keep = 1.0f - as;
    return {source.r + backdrop.r * keep, source.g + backdrop.g * keep, source.b + backdrop.b * keep,
            std::clamp(as + keep * ab, 0.0f, 1.0f)};
  }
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
    return both * mix(mode, cb, cs) + source_only * cs + backdrop_only * cb;
  };
  return {channel(backdrop.r, source.r), channel(backdrop.g, source.g), channel(backdrop.b, source.b), ao};
}

}  // namespace mathlib::color
