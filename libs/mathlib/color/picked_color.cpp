/*
 * Pairs a premultiplied colour with HSV and Okhsl coordinates, deriving them from the colour or,
 * for slider input, the colour from HSV.
 */
#include "mathlib/color/picked_color.hpp"

#include "mathlib/color/hsv.hpp"

#include <algorithm>
#include <cmath>

namespace mathlib::color {

PickedColor::PickedColor(Color color)
    : rgba(color), hsv(rgb_to_hsv(color.straight_rgb())), hsl(color.to_okhsl()) {}

void PickedColor::set_rgba(Color color) {
  // An alpha of 5e-5 passes this test yet reads as black, resetting hue and saturation to 0.
  if (color.a > 0.0f) {
    *this = PickedColor(color);
  } else {
    rgba = color;
  }
}

PickedColor PickedColor::from_hsv(float hue, float saturation, float value, float alpha) {
  PickedColor out;
  if (alpha > 0.0f) {
    float cap = std::min(alpha, 1.0f);
    // NaN (a damaged stored value) clamps to 0 rather than spreading.
    auto clamp01 = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    Vec3 rgb = hsv_to_rgb({hue, clamp01(saturation), clamp01(value)});
    out.rgba = {rgb.x * cap, rgb.y * cap, rgb.z * cap, cap};
  }
  out.hsv = {hue, saturation, value};
  // Lightness comes from the finished colour, so it is 0 at alpha 1e-4 or below.
  out.hsl = {hue, saturation, out.rgba.to_okhsl().z};
  return out;
}

}  // namespace mathlib::color
