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
struct BoxStyle {
  std::uint32_t fill = 0;    ///< RGBA8
  std::uint32_t border = 0;  ///< RGBA8
  std::int32_t radius = 0;
  std::int32_t border_width = 0;  ///< 256 = 1 px
  std::int32_t shadow_size = 0;
  std::int32_t shadow_offset = 0;

  friend bool operator==(const BoxStyle&, const BoxStyle&) = default;
};

}  // namespace toolkit::core
