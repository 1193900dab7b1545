#include "mathlib/color/color.hpp"

#include "mathlib/color/hsv.hpp"
#include "mathlib/color/okhsl.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mathlib::color {
namespace {

constexpr float kTau = 6.2831855f;

// Clamps to 0..1; NaN (from a damaged stored value) becomes 0 so that it
// cannot spread into the colour.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

Vec3 Color::straight_rgb() const {
  if (a > 1e-4f) return unpremultiplied_rgb();
  return {};
}

Vec3 Color::unpremultiplied_rgb() const {
  if (a > 0.0f) return divided_by_alpha({r, g, b}, a);
  return {};
}

Vec3 Color::to_okhsl() const {
  Vec3 c = straight_rgb();
  // In single precision the Oklab rows of a grey do not cancel exactly and
  // leave a residual chroma of about 6e-8 x L, enough to pass the 1e-8 test
  // below with a meaningless hue (and a NaN saturation at white). An exact
  // grey is therefore recognised on the input.
  bool grey = c.x == c.y && c.y == c.z;
  float l = 0.41222146f * c.x + 0.53633255f * c.y + 0.051445995f * c.z;
  float m = 0.2119035f * c.x + 0.6806995f * c.y + 0.10739696f * c.z;
  float s = 0.08830246f * c.x + 0.28171885f * c.y + 0.6299787f * c.z;
  // Out-of-gamut input can make a cone response negative; its cube root would
  // flip the colour to the other side of the grey axis.
  float l_ = std::cbrt(std::max(l, 0.0f));
  float m_ = std::cbrt(std::max(m, 0.0f));
  float s_ = std::cbrt(std::max(s, 0.0f));

  float lab_l = 0.21045426f * l_ + 0.7936178f * m_ - 0.004072047f * s_;
  float lab_a = 1.9779985f * l_ - 2.4285922f * m_ + 0.4505937f * s_;
  float lab_b = 0.025904037f * l_ + 0.78277177f * m_ - 0.80867577f * s_;
  float chroma = std::sqrt(lab_a * lab_a + lab_b * lab_b);
  float lightness = okhsl_toe(lab_l);

  if (grey || chroma < 1e-8f) return {0.0f, 0.0f, lightness};

  float hue = std::atan2(lab_b, lab_a) / kTau;
  if (hue < 0.0f) hue += 1.0f;
  ChromaLimits lim = okhsl_chroma_limits(lab_l, lab_a / chroma, lab_b / chroma);
  float saturation;
  if (chroma < lim.cmid) {
    float k = 0.8f * lim.c0;
    saturation = chroma / ((1.0f - k / lim.cmid) * chroma + k) * 0.8f;
  } else {
    float k = lim.cmid * 0.2f * lim.cmid * 1.25f * 1.25f / lim.c0;
    float over = chroma - lim.cmid;
    saturation = over / ((1.0f - k / (lim.cmax - lim.cmid)) * over + k) * 0.2f + 0.8f;
  }
  // Near the ends of the lightness range the gamut shrinks to a point and the
  // ratio can become 0 / 0; such a colour has no usable saturation (clamp01
  // turns the NaN into 0).
  return {hue, clamp01(saturation), lightness};
}

Color Color::from_okhsl(float hue, float saturation, float lightness, float alpha) {
  alpha = clamp01(alpha);
  float h = std::isfinite(hue) ? std::fmod(hue, 1.0f) : 0.0f;
  if (h < 0.0f) h += 1.0f;
  float s = clamp01(saturation);
  float l = clamp01(lightness);
  if (l <= 0.0f) return {0.0f, 0.0f, 0.0f, alpha};
  if (l >= 1.0f) return {alpha, alpha, alpha, alpha};

  float a_ = std::cos(kTau * h);
  float b_ = std::sin(kTau * h);
  float lab_l = okhsl_toe_inverse(l);
  ChromaLimits lim = okhsl_chroma_limits(lab_l, a_, b_);
  float chroma;
  if (s < 0.8f) {
    float t = 1.25f * s;
    float k = 0.8f * lim.c0;
    chroma = t * k / (1.0f - t * (1.0f - k / lim.cmid));
  } else {
    float t = (s - 0.8f) * 5.0f;
    float k = lim.cmid * 0.2f * lim.cmid * 1.25f * 1.25f / lim.c0;
    chroma = lim.cmid + t * k / (1.0f - t * (1.0f - k / (lim.cmax - lim.cmid)));
  }

  float lab_a = chroma * a_;
  float lab_b = chroma * b_;
  float l_ = lab_l + 0.39633778f * lab_a + 0.21580376f * lab_b;
  float m_ = lab_l - 0.105561346f * lab_a - 0.06385417f * lab_b;
  float s_ = lab_l - 0.08948418f * lab_a - 1.2914855f * lab_b;
  float lc = l_ * l_ * l_;
  float mc = m_ * m_ * m_;
  float sc = s_ * s_ * s_;
  float r = 4.0767417f * lc - 3.3077116f * mc + 0.23096994f * sc;
  float g = -1.268438f * lc + 2.6097574f * mc - 0.34131938f * sc;
  float b = -0.0041960864f * lc - 0.7034186f * mc + 1.7076147f * sc;
  return {clamp01(r) * alpha, clamp01(g) * alpha, clamp01(b) * alpha, alpha};
}

Color Color::contrast_color() const {
  Vec3 base;
  if (a <= 0.0f) {
    base = {1.0f, 1.0f, 1.0f};
  } else if (a <= 1e-4f) {
    base = {0.0f, 0.0f, 0.0f};
  } else {
    base = {(a - r) / a, (a - g) / a, (a - b) / a};
  }
  Vec3 hsv = rgb_to_hsv(base);
  float value = hsv.z;
  float chroma = value - std::fmin(std::fmin(base.x, base.y), base.z);
  float scaled = 0.9f * value;
  float new_value = clamp01(scaled * scaled * scaled * scaled);
  float new_saturation = value == 0.0f ? 0.0f : clamp01(0.65f * chroma / value);
  Vec3 rgb = hsv_to_rgb({hsv.x, new_saturation, new_value});
  return {rgb.x, rgb.y, rgb.z, 1.0f};
}

Vec3 divided_by_alpha(Vec3 rgb, float alpha) {
  const Vec3 divided{rgb.x / alpha, rgb.y / alpha, rgb.z / alpha};
  // All three or none: a colour kept in part would change its hue.
  if (std::isfinite(divided.x) && std::isfinite(divided.y) && std::isfinite(divided.z)) return divided;
  return rgb;
}

Vec3 multiplied_by_alpha(Vec3 rgb, float alpha) {
  static constexpr float kMost = std::numeric_limits<float>::max();
  const auto held = [alpha](float c) { return std::clamp(c * alpha, -kMost, kMost); };
  return {held(rgb.x), held(rgb.y), held(rgb.z)};
}

}  // namespace mathlib::color
