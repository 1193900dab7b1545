#pragma once

#include <cstdint>

#include "application/tracked/tracked.hpp"

namespace application::tracked {

/// Navigation key map preset. Numbers are stable (stored in settings).
enum class KeymapPreset : std::uint8_t { Default = 0, Maya = 1, Blender = 2 };

/// Camera movement model. Numbers are stable (stored in settings).
enum class CameraMovement : std::uint8_t { Trackball = 0, Turntable = 1 };

/// The framework's navigation settings group ("camera_control" in the
/// settings file). Every field is tracked so that the settings page can tell
/// what changed. Owned by the settings record; main thread.
struct CameraControlSettings {
  Tracked<KeymapPreset> keymap_preset;
  Tracked<CameraMovement> movement;
  Tracked<float> rotation_speed;
  Tracked<bool> pointer_inertia;
  Tracked<bool> touch_inertia;
  Tracked<bool> use_touch_input;

  /// The defaults: Default preset, Trackball, 0.5, pointer inertia off, touch
  /// inertia on, touch input on. Stamps are drawn in field order, so
  /// `keymap_preset` holds the smallest. Any thread.
  static CameraControlSettings make_default();

  friend bool operator==(const CameraControlSettings&, const CameraControlSettings&) = default;
};

}  // namespace application::tracked
