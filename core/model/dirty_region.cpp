#include "core/model/dirty_region.hpp"

#include <algorithm>

namespace core::model {

namespace {

// Wrapping 32-bit arithmetic without undefined overflow.
std::int32_t add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace

void DirtyRegion::add_rect(IRect r) {
  if (r.w <= 0 || r.h <= 0) return;
  std::int32_t area = mul(r.w, r.h);
  if (rects.empty() || area == 0) {
    rects.push_back(r);
    return;
  }
  float a = static_cast<float>(area);
  std::int32_t right = add(r.x, r.w);
  std::int32_t bottom = add(r.y, r.h);
  for (IRect& l : rects) {
    std::int32_t l_right = add(l.x, l.w);
    std::int32_t l_bottom = add(l.y, l.h);
    std::int32_t ix0 = std::max(r.x, l.x);
    std::int32_t ix1 = std::min(right, l_right);
    if (sub(ix1, ix0) <= 0) continue;
    std::int32_t iy0 = std::max(r.y, l.y);
    std::int32_t iy1 = std::min(bottom, l_bottom);
    if (sub(iy1, iy0) <= 0) continue;
    std::int32_t overlap = mul(sub(ix1, ix0), sub(iy1, iy0));
    if (overlap == 0) continue;
    float b = l.w > 0 && l.h > 0 ? static_cast<float>(mul(l.w, l.h)) : 0.0f;
    if (b == 0.0f) continue;
    if (static_cast<float>(overlap) / std::min(b, a) > 0.5f) {
      std::int32_t x0 = std::min(r.x, l.x);
      std::int32_t y0 = std::min(r.y, l.y);
      l = IRect{x0, y0, sub(std::max(right, l_right), x0), sub(std::max(bottom, l_bottom), y0)};
      return;
    }
  }
  rects.push_back(r);
}

}  // namespace core::model
