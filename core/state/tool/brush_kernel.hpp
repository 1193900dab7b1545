#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "application/tracked/tracked.hpp"
#include "core/state/tool/brush_dab.hpp"
#include "core/state/tool/image_source.hpp"
#include "mathlib/utils/finite.hpp"

// How strongly a dab acts at one texel: the tip (a brush-alpha image, or a
// circular or rounded-square outline with a falloff curve) as a weight from
// 0 to 1. Pure arithmetic on one texel: no canvas, no state, no allocation,
// so the parallel job pool and the brush worker call it without locks.
namespace core::state::tool {

using application::tracked::Tracked;

/// The falloff curve of s, the falloff value that is 1 at the centre and 0
/// at the rim. Stable byte values; any other byte gives the curve value 1.
enum class FalloffShape : std::uint8_t {
  Constant = 0,    // 1
  Smooth = 1,      // 3s^2 - 2s^3
  SquareRoot = 2,  // sqrt(s)
  Sphere = 3,      // sqrt(2s - s^2)
  Power = 4,       // s^2
  SharpPower = 5,  // s^4
};

/// What the curve value means. Any byte other than 0 acts as `Dithered`.
enum class FalloffEffect : std::uint8_t {
  /// The curve value is the weight.
  Gradient = 0,
  /// Every texel is fully in or out, in with a probability of the curve
  /// value, decided by a hash of its position and the dab's seed.
  Dithered = 1,
};

/// The translation keys of the falloff choices
/// ("inspector.tool.modules.falloff.constant", ... ".gradient",
/// ".dithered").
std::string_view falloff_shape_label_key(FalloffShape shape);
std::string_view falloff_effect_label_key(FalloffEffect effect);

/// The falloff settings of a brush ("brush_falloff.*" properties).
struct BrushFalloff {
  /// 0.99 or more: a circle of the dab's radius. Below: a square of
  /// half-side r / sqrt(2) (corners on the circle) whose corners are rounded
  /// by `roundness` times the half-side; the falloff runs across a band of
  /// that width inside the outline and the inner square is flat.
  Tracked<float> roundness{1.0f};
  /// Fraction of the normalised distance over which the weight stays 1.
  Tracked<float> hardness{0.0f};
  Tracked<FalloffShape> shape{FalloffShape::Smooth};
  Tracked<FalloffEffect> effect{FalloffEffect::Gradient};
};

/// The curve value of `shape` at s in [0, 1]. Inline: every texel of a dab
/// evaluates it.
inline float falloff_curve(FalloffShape shape, float s) {
  switch (shape) {
    case FalloffShape::Constant:
      return 1.0f;
    case FalloffShape::Smooth:
      return 3.0f * s * s - 2.0f * s * s * s;
    case FalloffShape::SquareRoot:
      return std::sqrt(s);
    case FalloffShape::Sphere:
      return std::sqrt(2.0f * s - s * s);
    case FalloffShape::Power:
      return s * s;
    case FalloffShape::SharpPower:
      return s * s * s * s;
  }
  return 1.0f;
}

/// The falloff value from the normalised distance t: 1 below the hardness,
/// then falling linearly to 0 at the rim. With t at or past the hardness
/// and no band left to fall off in (hardness 1 or more), the texel is at the
/// rim: 0, where the division would give 0 / 0.
inline float falloff_value(float t, float hardness) {
  if (t < hardness) return 1.0f;
  float band = 1.0f - hardness;
  if (!(band > 0.0f)) return 0.0f;
  return 1.0f - (t - hardness) / band;
}

/// The weight of a round tip (roundness 0.99 or more) with the `Gradient`
/// effect and no brush-alpha image at distance `d` from the dab's centre,
/// `d` below `radius`: what `BrushKernel::weight_at` gives there, from the
/// same arithmetic. Pure.
inline float round_gradient_weight(const BrushFalloff& falloff, float d, float radius) {
  return falloff_curve(falloff.shape.get(), falloff_value(mathlib::held_unit(d / radius), falloff.hardness.get()));
}

/// The PCG output hash of `v` (wrapping 32-bit arithmetic): every per-dab
/// random number is this hash of a seed. Pure.
std::uint32_t pcg_hash(std::uint32_t v);

/// The `Dithered` effect's threshold in [0, 1] for world point `p` and
/// `seed`: positions enter quantised to a thousandth of a world unit, so the
/// same point of the same dab always decides alike.
float dither_threshold_at(Vec3 p, std::uint32_t seed);

struct BrushKernel {
  /// The weight of `texel` for `dab`: 0 at or beyond the dab's radius;
  /// with `brush_alpha` (the tool's brush-alpha image, null when the slot
  /// is empty) the red channel of the image texel under the brush-space
  /// point, quantised to a byte, the falloff settings playing no part;
  /// otherwise the tip outline, hardness and curve of `falloff`, with the
  /// dithering effect when asked. Reads only the texel's position. Never
  /// fails: texels outside the disc, outside the image or on an empty image
  /// weigh 0. Any thread.
  static float weight_at(const BrushFalloff& falloff, const ImageSource* brush_alpha, const BrushDab& dab,
                         const TexelSample& texel);
};

}  // namespace core::state::tool
