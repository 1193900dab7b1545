/*
 * Works out how strongly a dab covers one texel, from 0 to 1. A texel at or past the radius leaves
 * early; inside it, either the brush-alpha image alone decides the weight, or the distance is
 * normalised against a circle or rounded square and run through hardness and curve. The dithered
 * effect then compares that value with a hash of position and seed, so evaluating the same texel
 * again gives the same answer.
 */
#include "core/state/tool/brush_kernel.hpp"

#include <algorithm>
#include <cmath>

#include "core/state/tool/image_mapping.hpp"

namespace core::state::tool {
namespace {

// |v| x 1000 truncated to u32: negative or NaN v gives 0 through the
// absolute value and the comparison, values past the range the largest u32.
std::uint32_t quantized(float v) {
  // The sign is dropped, so -0.25 and 0.25 both give 250.
  float f = std::fabs(v) * 1000.0f;
  if (!(f > 0.0f)) return 0;
  // Converting a float beyond the u32 range is undefined behaviour, hence the cap before the cast.
  if (f >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(f);
}

}  // namespace

std::string_view falloff_shape_label_key(FalloffShape shape) {
  switch (shape) {
    case FalloffShape::Constant:
      return "inspector.tool.modules.falloff.constant";
    case FalloffShape::Smooth:
      return "inspector.tool.modules.falloff.smooth";
    case FalloffShape::SquareRoot:
      return "inspector.tool.modules.falloff.square_root";
    case FalloffShape::Sphere:
      return "inspector.tool.modules.falloff.sphere";
    case FalloffShape::Power:
      return "inspector.tool.modules.falloff.power";
    case FalloffShape::SharpPower:
      return "inspector.tool.modules.falloff.sharp_power";
  }
  return {};
}

std::string_view falloff_effect_label_key(FalloffEffect effect) {
  return effect == FalloffEffect::Gradient ? "inspector.tool.modules.falloff.gradient"
                                           : "inspector.tool.modules.falloff.dithered";
}

float dither_threshold_at(Vec3 p, std::uint32_t seed) {
  std::uint32_t h = quantized(p.x) * 0x9E3779B9u + quantized(p.y) * 0x85EBCA6Bu + quantized(p.z) * 0xC2B2AE35u + seed;
  // The largest hashes round up to 2^32 as floats, so the threshold can be exactly 1; a weight of
  // 1 still passes the `>=` test in `weight_at`.
  return static_cast<float>(pcg_hash(h)) * 0x1p-32f;
}

std::uint32_t pcg_hash(std::uint32_t v) {
  const std::uint32_t s = v * 747796405u + 2891336453u;
  const std::uint32_t w = ((s >> ((s >> 28) + 4)) ^ s) * 277803737u;
  return (w >> 22) ^ w;
}

float BrushKernel::weight_at(const BrushFalloff& falloff, const ImageSource* brush_alpha, const BrushDab& dab,
                             const TexelSample& texel) {
  const Vec3 p = texel.position;
  const float d = mathlib::length(dab.center - p);
  // Also refuses a distance that is not a number.
  if (!(d < dab.radius)) return 0.0f;

  if (brush_alpha) {
    std::optional<mathlib::UVec2> at = brush_image_texel(*brush_alpha, dab.brush_xy(p));
    if (!at) return 0.0f;
    float red = brush_alpha->sample_rgba(at->x, at->y).x * 255.0f;
    // Truncates instead of rounding: a red of 0.5 becomes 127.5, byte 127 and weight 0.498. NaN
    // ends up as 0.
    float byte = red > 0.0f ? (red < 255.0f ? std::trunc(red) : 255.0f) : 0.0f;
    return byte / 255.0f;
  }

  const float roundness = falloff.roundness.get();
  float t;
  if (roundness >= 0.99f) {
    t = mathlib::held_unit(d / dab.radius);
  } else {
    // Scaling by sqrt(2) puts the square's sides at 1. With roundness 0.2, h is 0.8: ax 0.9 and ay
    // 0.3 give t = 0.1 / 0.2 = 0.5, while 0.9 on both axes is measured from the inner corner and
    // gives about 0.71.
    const float h = 1.0f - roundness;
    const Vec2 q = dab.brush_xy(p);
    const float ax = std::fabs(q.x) * 1.4142135f;
    const float ay = std::fabs(q.y) * 1.4142135f;
    if (ax < h && ay < h) return 1.0f;  // the flat inner square
    if (ax > h && ay > h) {
      t = std::sqrt((ax - h) * (ax - h) + (ay - h) * (ay - h)) / (1.0f - h);
    } else {
      t = (std::max(ax, ay) - h) / (1.0f - h);
    }
    t = mathlib::held_unit(t);
  }

  const float w = falloff_curve(falloff.shape.get(), falloff_value(t, falloff.hardness.get()));
  if (falloff.effect.get() != FalloffEffect::Gradient) {
    // A curve value of 0 stays out even where the threshold hashes to 0.
    return w > 0.0f && w >= dither_threshold_at(p, dab.seed) ? 1.0f : 0.0f;
  }
  return w;
}

}  // namespace core::state::tool
