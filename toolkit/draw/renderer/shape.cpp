/*
 * Converts logical lengths in 1/256 px, so 384 at scale 2 becomes 3 device pixels.
 */
#include "toolkit/draw/renderer/shape.hpp"

#include <cmath>

#include "support/saturating.hpp"

namespace toolkit::draw {

std::int16_t to_device(std::int32_t logical, float display_scale) {
  return support::saturating_cast<std::int16_t>(std::round(static_cast<float>(logical) / 256.0f * display_scale));
}

}  // namespace toolkit::draw
