/*
 * Projects world points one at a time and widens a running minimum and maximum of their pixel
 * positions. The box starts inverted at infinity, so the first usable point sets both ends;
 * finishing reads it without changing it.
 */
#include "mathlib/camera/screen_bounds.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "support/saturating.hpp"

namespace mathlib::camera {
namespace {

// Clamps to 0..last; a NaN stays NaN so that the bounds skip it.
float clamp_pixel(float v, float last) { return std::isnan(v) ? v : std::clamp(v, 0.0f, last); }

}  // namespace

bool ScreenBounds::project(Vec3 point, Vec2& pixel) const {
  Vec4 clip = matrix_ * Vec4{point.x, point.y, point.z, 1.0f};
  // The negated >= also rejects a NaN w, which a plain < test would let through to the divisions
  // below.
  if (!(std::fabs(clip.w) >= 1e-6f) || viewport_.width < 1 || viewport_.height < 1) return false;
  pixel = {};
  if (viewport_.width >= 2) {
    float last = static_cast<float>(viewport_.width - 1);
    pixel.x = clamp_pixel((clip.x / clip.w + 1.0f) * 0.5f * last, last);
  }
  if (viewport_.height >= 2) {
    float last = static_cast<float>(viewport_.height - 1);
    // Clip y grows upwards but rows count downwards: at height 101, y / w = 0.5 gives 0.25 * 100,
    // row 25.
    pixel.y = clamp_pixel((1.0f - clip.y / clip.w) * 0.5f * last, last);
  }
  return true;
}

void ScreenBounds::add(Vec3 point) {
  Vec2 pixel;
  if (!project(point, pixel)) return;
  any_ = true;
  // fmin / fmax skip a NaN operand.
  min_ = {std::fmin(min_.x, pixel.x), std::fmin(min_.y, pixel.y)};
  max_ = {std::fmax(max_.x, pixel.x), std::fmax(max_.y, pixel.y)};
}

PixelRect ScreenBounds::finish(Vec3 centre) const {
  Vec2 lo = min_;
  Vec2 hi = max_;
  if (!any_) {
    Vec2 pixel;
    if (!project(centre, pixel)) return {};
    lo = pixel - Vec2{1.0f, 1.0f};
    hi = pixel + Vec2{1.0f, 1.0f};
  }
  auto to_pixel = [](float v, std::int32_t cap) {
    return std::min(std::max(support::saturating_cast<std::int32_t>(v), 0), cap);
  };
  // Rounds outwards: samples from 2.3 to 5.6 give x0 = 2 and x1 = 6, a width of 4.
  std::int32_t x0 = to_pixel(std::floor(lo.x), viewport_.width);
  std::int32_t y0 = to_pixel(std::floor(lo.y), viewport_.height);
  std::int32_t x1 = to_pixel(std::ceil(hi.x), viewport_.width);
  std::int32_t y1 = to_pixel(std::ceil(hi.y), viewport_.height);
  return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

}  // namespace mathlib::camera
