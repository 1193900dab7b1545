/*
 * Turns continuous image coordinates into texel indices that are in range before a pixel is read.
 * Both lookups scale by the image size and round down with the saturating conversion. They differ
 * at the edges: the brush lookup rejects points outside the image, the clamped one moves them to
 * the last texel.
 */
#include "core/state/tool/image_mapping.hpp"

#include <algorithm>
#include <cmath>

namespace core::state::tool {

std::uint32_t floor_to_u32(float v) {
  float f = std::floor(v);
  // Written as a negation so that NaN lands here too, since converting it to an integer would be
  // undefined.
  if (!(f > 0.0f)) return 0;
  if (f >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(f);
}

float wrap_unit(float v) {
  float r = v - std::trunc(v);
  return r < 0.0f ? r + 1.0f : r;
}

std::optional<mathlib::UVec2> brush_image_texel(const ImageSource& image, mathlib::Vec2 q) {
  const float s = image.aspect_ratio();
  float u, v;
  if (s >= 1.0f) {
    u = (q.x + 1.0f) / 2.0f;
    // With s = 2, v runs from 0 to 1 while q.y runs from -0.5 to 0.5, so the image covers half the
    // disc's height.
    v = (s * q.y + 1.0f) / 2.0f;
  } else {
    u = (q.x / s + 1.0f) / 2.0f;
    v = (q.y + 1.0f) / 2.0f;
  }
  if (!(u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f)) return std::nullopt;
  const mathlib::UVec2 size = image.size();
  const std::uint32_t x = floor_to_u32(u * static_cast<float>(size.x));
  const std::uint32_t y = floor_to_u32(v * static_cast<float>(size.y));
  // u < 1 can still round to u x W = W.
  if (x >= size.x || y >= size.y) return std::nullopt;
  return mathlib::UVec2{x, y};
}

std::optional<mathlib::UVec2> clamped_image_texel(const ImageSource& image, float u, float v) {
  const mathlib::UVec2 size = image.size();
  if (size.x == 0 || size.y == 0) return std::nullopt;
  return mathlib::UVec2{std::min(size.x - 1, floor_to_u32(u * static_cast<float>(size.x))),
                        std::min(size.y - 1, floor_to_u32(v * static_cast<float>(size.y)))};
}

}  // namespace core::state::tool
