#include "toolkit/draw/renderer/shape.hpp"

#include <cmath>

namespace toolkit::draw {

std::int16_t to_device(std::int32_t logical, float display_scale) {
  const float d = std::round(static_cast<float>(logical) / 256.0f * display_scale);
  if (std::isnan(d)) return 0;
  if (d <= -32768.0f) return -32768;
  if (d >= 32767.0f) return 32767;
  return static_cast<std::int16_t>(d);
}

}  // namespace toolkit::draw
