#include "mathlib/color/picked_color.hpp"

#include "mathlib/color/hsv.hpp"

#include <algorithm>

namespace mathlib::color {

PickedColor::PickedColor(Color color)
    : rgba(color), hsv(rgb_to_hsv(color.straight_rgb())), hsl(color.to_okhsl()) {}

void PickedColor::set_rgba(Color color) {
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
    Vec3 rgb = hsv_to_rgb({hue, std::clamp(saturation, 0.0f, 1.0f), std::clamp(value, 0.0f, 1.0f)});
    out.rgba = {rgb.x * cap, rgb.y * cap, rgb.z * cap, cap};
  }
  out.hsv = {hue, saturation, value};
  out.hsl = {hue, saturation, out.rgba.to_okhsl().z};
  return out;
}

}  // namespace mathlib::color
