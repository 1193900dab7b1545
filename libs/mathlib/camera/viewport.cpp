/*
 * Maps pixels to normalised device coordinates by dividing by the last pixel's index, so the
 * border pixels land on -1 and 1.
 */
#include "mathlib/camera/viewport.hpp"

#include <algorithm>

namespace mathlib::camera {

float Viewport::aspect() const {
  if (height == 0) return 1.0f;
  return static_cast<float>(width) / static_cast<float>(height);
}

Vec2 pixel_to_ndc(Vec2 pixel, Viewport viewport) {
  if (viewport.is_empty()) return {};
  // Raise to 0 first, then cap: a NaN coordinate thus ends up at 0.
  auto clamp_axis = [](float v, float last) { return std::min(std::max(0.0f, v), last); };
  Vec2 ndc;
  // With a single pixel `last` would be 0 and the division undefined, so the axis is skipped.
  if (viewport.width >= 2) {
    float last = static_cast<float>(viewport.width - 1);
    ndc.x = (clamp_axis(pixel.x, last) * 2.0f) / last - 1.0f;
  }
  if (viewport.height >= 2) {
    float last = static_cast<float>(viewport.height - 1);
    // At height 101, y = 25 gives 1 - 50 / 100 = 0.5.
    ndc.y = 1.0f - (clamp_axis(pixel.y, last) * 2.0f) / last;
  }
  return ndc;
}

}  // namespace mathlib::camera
