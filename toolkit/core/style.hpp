#pragma once

#include <cstdint>

namespace toolkit::core {

/// Packs an RGBA colour with red in the lowest byte, the byte order of every colour
/// field in the GPU records.
constexpr std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) |
         (std::uint32_t{a} << 24);
}

/// How a rectangle is drawn; lengths in logical units (1/256 px). A style whose
/// fill and border are transparent draws nothing.
class Theme;

struct BoxStyle {
  std::uint32_t fill = 0;    ///< RGBA8
  std::uint32_t border = 0;  ///< RGBA8
  std::int32_t radius = 0;
  std::int32_t border_width = 0;  ///< 256 = 1 px
  std::int32_t shadow_size = 0;
  std::int32_t shadow_offset = 0;

  /// A colour swatch: `color` at half intensity (red, green and blue halved and
  /// truncated) and alpha 127 inside a 2-pixel border of the full colour, corner
  /// radius `radius`. Pure.
  static BoxStyle swatch(std::int32_t radius, std::uint32_t color);
  /// A frame only: transparent fill, a 2-pixel `border`, corner radius `radius`. Pure.
  static BoxStyle outline_only(std::uint32_t border, std::int32_t radius);
  /// A shade slightly stronger than the theme's base panel: its first panel grey
  /// moved 20 levels away from the middle (clamped), opaque, no border, the theme's
  /// corner radius. Pure.
  static BoxStyle shade(const Theme& theme);

  friend bool operator==(const BoxStyle&, const BoxStyle&) = default;
};

}  // namespace toolkit::core
