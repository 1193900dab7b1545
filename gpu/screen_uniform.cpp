/*
 * Converts the size to float once and repeats the four values, so 4 x 8 gives 4, 8, 0.25, 0.125
 * twice.
 */
#include "gpu/screen_uniform.hpp"

namespace gpu {

std::array<float, 12> make_screen_uniform(std::uint32_t width, std::uint32_t height) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float rw = 1.0f / w;
  const float rh = 1.0f / h;
  return {w, h, rw, rh, w, h, rw, rh, 0.0f, 0.0f, 0.0f, 0.0f};
}

}  // namespace gpu
