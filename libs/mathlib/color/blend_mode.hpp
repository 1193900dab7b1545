#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The layer and brush blend modes. Kept in a header of its own so that option
// lists, documents and settings can name a mode without pulling in the
// blending code.
namespace mathlib::color {

/// The 13 blend modes. The numbers are stable: documents, settings and
/// selector options store them, so never reorder or insert.
enum class BlendMode : std::uint8_t {
  Mix = 0,
  Interpolate = 1,
  Multiply = 2,
  Screen = 3,
  Overlay = 4,
  Darken = 5,
  Lighten = 6,
  ColorDodge = 7,
  ColorBurn = 8,
  HardLight = 9,
  SoftLight = 10,
  Difference = 11,
  Exclusion = 12,
};

/// Number of blend modes; valid numbers are 0 .. kBlendModeCount - 1.
inline constexpr std::size_t kBlendModeCount = 13;

/// Every mode in number order.
inline constexpr std::array<BlendMode, kBlendModeCount> kAllBlendModes = {
    BlendMode::Mix,       BlendMode::Interpolate, BlendMode::Multiply,   BlendMode::Screen,
    BlendMode::Overlay,   BlendMode::Darken,      BlendMode::Lighten,    BlendMode::ColorDodge,
    BlendMode::ColorBurn, BlendMode::HardLight,   BlendMode::SoftLight,  BlendMode::Difference,
    BlendMode::Exclusion,
};

/// The name a document stores for the mode ("Mix", "ColorDodge", ...).
/// Pure; any thread.
constexpr std::string_view blend_mode_name(BlendMode mode) {
  constexpr std::array<std::string_view, kBlendModeCount> names = {
      "Mix",       "Interpolate", "Multiply",  "Screen",     "Overlay",
      "Darken",    "Lighten",     "ColorDodge", "ColorBurn", "HardLight",
      "SoftLight", "Difference",  "Exclusion",
  };
  auto i = static_cast<std::size_t>(mode);
  return i < kBlendModeCount ? names[i] : std::string_view{};
}

/// The mode stored under `name` (exact, case-sensitive), or none for an
/// unknown name. Pure; any thread.
constexpr std::optional<BlendMode> blend_mode_from_name(std::string_view name) {
  for (BlendMode m : kAllBlendModes)
    if (blend_mode_name(m) == name) return m;
  return std::nullopt;
}

/// The mode numbered `value`, or none when the number is 13 or above (a
/// number read from a file is never trusted). Pure; any thread.
constexpr std::optional<BlendMode> blend_mode_from_u8(std::uint8_t value) {
  if (value >= kBlendModeCount) return std::nullopt;
  return static_cast<BlendMode>(value);
}

}  // namespace mathlib::color
