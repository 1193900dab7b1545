#include "mathlib/color/hsv.hpp"

#include <cmath>

namespace mathlib::color {

Vec3 rgb_to_hsv(Vec3 c) {
  // fmax / fmin return the other operand when one is not a number.
  float v = std::fmax(std::fmax(c.x, c.y), c.z);
  float c_min = std::fmin(std::fmin(c.x, c.y), c.z);
  float chroma = v - c_min;
  float hue = 0.0f;
  if (chroma != 0.0f) {
    // Red is tested first, then green, so ties resolve the same way always.
    if (v == c.x) {
      float h = std::fmod((c.y - c.z) / chroma, 6.0f);
      if (h < 0.0f) h += 6.0f;
      hue = h / 6.0f;
    } else if (v == c.y) {
      hue = ((c.z - c.x) / chroma + 2.0f) / 6.0f;
    } else {
      hue = ((c.x - c.y) / chroma + 4.0f) / 6.0f;
    }
  }
  float saturation = v > 0.0f ? chroma / v : 0.0f;
  return {hue, saturation, v};
}

Vec3 hsv_to_rgb(Vec3 hsv) {
  // A non-finite hue (a damaged stored value) counts as red rather than
  // turning every channel into NaN.
  float h = std::isfinite(hsv.x) ? std::fmod(hsv.x, 1.0f) : 0.0f;
  if (h < 0.0f) h += 1.0f;
  float h6 = h * 6.0f;
  float chroma = hsv.y * hsv.z;
  float h2 = std::fmod(h6, 2.0f);
  if (h2 < 0.0f) h2 += 2.0f;
  float x = chroma * (1.0f - std::fabs(h2 - 1.0f));
  float m = hsv.z - chroma;
  Vec3 rgb;
  int sector = h6 < 6.0f ? static_cast<int>(h6) : 5;
  switch (sector) {
    case 0: rgb = {chroma, x, 0}; break;
    case 1: rgb = {x, chroma, 0}; break;
    case 2: rgb = {0, chroma, x}; break;
    case 3: rgb = {0, x, chroma}; break;
    case 4: rgb = {x, 0, chroma}; break;
    default: rgb = {chroma, 0, x}; break;
  }
  return {rgb.x + m, rgb.y + m, rgb.z + m};
}

}  // namespace mathlib::color
