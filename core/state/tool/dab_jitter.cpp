/*
 * Varies one dab in place: first its radius, then its direction, then its colours. Each draw has a
 * fixed index into the seed's hashes, so turning one setting off leaves the results of the others
 * unchanged.
 */
#include "core/state/tool/dab_jitter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/state/tool/brush_kernel.hpp"
#include "mathlib/color/hsv.hpp"

namespace core::state::tool {
namespace {

// Rotates `v` about the unit axis `n` by `angle` with the unit quaternion
// (sin(angle / 2) n, cos(angle / 2)).
Vec3 rotate_about(Vec3 v, Vec3 n, float angle) {
  const Vec3 u = std::sin(angle * 0.5f) * n;
  const float c = std::cos(angle * 0.5f);
  // The quaternion product written out, which holds only for an axis of unit length.
  return v * (c * c - mathlib::dot(u, u)) + 2.0f * mathlib::dot(u, v) * u + 2.0f * c * mathlib::cross(u, v);
}

Color jitter_color(const BrushJitter& jitter, Color color, std::uint32_t seed) {
  const float a = color.a;
  // Written as a negation so that a NaN alpha also ends here, before the colour is
  // un-premultiplied.
  if (!(a > 0.0f)) return Color{};
  Vec3 hsv = mathlib::color::rgb_to_hsv(color.straight_rgb());
  if (jitter.hue.get() > 0.0f) {
    // `fmod` keeps the sign, hence the correction below: hue 0.1, amount 0.4 and draw 0 give -0.1,
    // which wraps to 0.9.
    float h = std::fmod(hsv.x + (jitter_random(seed, 2) - 0.5f) * jitter.hue.get(), 1.0f);
    if (h < 0.0f) h += 1.0f;
    // Adding 1 to a tiny negative hue can round to exactly 1.
    if (h >= 1.0f) h = 0.0f;
    hsv.x = h;
  }
  if (jitter.saturation.get() > 0.0f)
    hsv.y = std::clamp(hsv.y + jitter.saturation.get() * (2.0f * jitter_random(seed, 4) - 1.0f), 0.0f, 1.0f);
  if (jitter.value.get() > 0.0f)
    hsv.z = std::clamp(hsv.z + jitter.value.get() * (2.0f * jitter_random(seed, 3) - 1.0f), 0.0f, 1.0f);
  const Vec3 out = mathlib::color::hsv_to_rgb(hsv);
  const float alpha = std::min(a, 1.0f);
  return {out.x * alpha, out.y * alpha, out.z * alpha, alpha};
}

}  // namespace

float jitter_random(std::uint32_t seed, std::uint32_t k) {
  return static_cast<float>(pcg_hash(seed + k)) * 0x1p-32f;
}

void apply_jitter(const BrushJitter& jitter, DabSample& dab) {
  if (!jitter.enabled.get()) return;
  if (jitter.size.get() > 0.0f)
    dab.radius *= std::max(0.0f, 1.0f + jitter.size.get() * (2.0f * jitter_random(dab.seed, 0) - 1.0f));
  if (jitter.rotation.get() > 0.0f && dab.direction) {
    // Rotation 0.5 with draw 0.75 turns by a quarter of pi.
    const float angle = jitter.rotation.get() * (2.0f * jitter_random(dab.seed, 1) - 1.0f) * std::numbers::pi_v<float>;
    dab.direction = rotate_about(*dab.direction, dab.normal, angle);
  }
  if (jitter.hue.get() > 0.0f || jitter.saturation.get() > 0.0f || jitter.value.get() > 0.0f)
    for (Color& c : dab.colors) c = jitter_color(jitter, c, dab.seed);
}

}  // namespace core::state::tool
