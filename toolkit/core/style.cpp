/*
 * Builds whole BoxStyle values from a packed colour or from one grey of the theme, and keeps no
 * state.
 */
#include "toolkit/core/style.hpp"

#include <algorithm>

#include "toolkit/core/theme.hpp"

namespace toolkit::core {

namespace {

std::uint8_t half(std::uint32_t color, int byte) {
  const auto c = static_cast<float>((color >> (8 * byte)) & 0xFFu);
  // The cast truncates: 255 gives 127.5 and so 127.
  return static_cast<std::uint8_t>(std::clamp(c * 0.5f, 0.0f, 255.0f));
}

}  // namespace

BoxStyle BoxStyle::swatch(std::int32_t radius, std::uint32_t color) {
  return BoxStyle{rgba(half(color, 0), half(color, 1), half(color, 2), 127), color, radius, 512, 0, 0};
}

BoxStyle BoxStyle::outline_only(std::uint32_t border, std::int32_t radius) {
  return BoxStyle{0, border, radius, 512, 0, 0};
}

BoxStyle BoxStyle::shade(const Theme& theme) {
  const int g = theme.panel_greys[0];
  // Grey 100 gives 80 and 200 gives 220; 10 is held at 0 and 250 at 255, so the cast cannot wrap.
  const auto v = static_cast<std::uint8_t>(g < 128 ? std::max(0, g - 20) : std::min(255, g + 20));
  return BoxStyle{rgba(v, v, v, 255), 0, theme.radius, 0, 0, 0};
}

}  // namespace toolkit::core
