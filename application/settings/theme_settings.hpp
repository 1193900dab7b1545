#pragma once

#include <cstdint>

#include "application/tracked/tracked.hpp"

namespace application::settings {

/// Colour theme; `System` follows the operating system's dark or light
/// choice. Numbers are stable (stored in settings).
enum class ThemeVariant : std::uint8_t { Dark = 0, Light = 1, System = 2 };

/// Spacing of the interface. Numbers are stable.
enum class ThemeSpacing : std::uint8_t { Compact = 0, Default = 1, Spacious = 2 };

/// The framework's theme settings group ("theme" in the settings file).
/// Owned by the settings record; main thread.
struct ThemeSettings {
  tracked::Tracked<ThemeVariant> theme_variant;
  tracked::Tracked<ThemeSpacing> theme_spacing;

  /// Dark, Default, stamps drawn in field order. Any thread.
  static ThemeSettings make_default();

  friend bool operator==(const ThemeSettings&, const ThemeSettings&) = default;
};

}  // namespace application::settings
