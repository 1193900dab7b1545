#pragma once

#include <cstdint>

#include "application/tracked/tracked.hpp"

namespace application::settings {

/// Interface language. Numbers are stable (stored in settings).
enum class Language : std::uint8_t { System = 0, English = 1, Japanese = 2, Chinese = 3 };

/// Which hand the layout is arranged for. Numbers are stable.
enum class LayoutHandedness : std::uint8_t { Right = 0, Left = 1 };

/// Pen-tablet interface. Numbers are stable.
enum class TabletApi : std::uint8_t { WinTab = 0, WindowsInk = 1 };

/// The framework's system settings group ("system" in the settings file).
/// Owned by the settings record; main thread.
struct SystemSettings {
  tracked::Tracked<Language> language;
  /// Spelled so in the settings file and the property key.
  tracked::Tracked<LayoutHandedness> layout_handeness;
  tracked::Tracked<TabletApi> tablet_api;

  /// System, Right, WindowsInk, stamps drawn in field order. Any thread.
  static SystemSettings make_default();

  friend bool operator==(const SystemSettings&, const SystemSettings&) = default;
};

}  // namespace application::settings
