#pragma once

#include <cstdint>
#include <memory>

#include "application/settings/keymap/keymap.hpp"
#include "application/settings/system_settings.hpp"
#include "application/settings/theme_settings.hpp"
#include "application/tracked/camera_control_settings.hpp"
#include "application/tracked/tracked.hpp"
#include "support/borrow_cell.hpp"

namespace core::state::settings {

using application::tracked::Tracked;

/// Which side the inspector bar sits on. Numbers are stable (stored in
/// settings).
enum class InspectorBarSide : std::uint8_t { Left = 0, Right = 1 };

/// The inspector that stays open beside the others.
enum class FixedInspector : std::uint8_t { None = 0, Layer = 1, Scene = 2 };

/// What the painting engine favours: speed, or memory (then strokes do not
/// cache triangle texel lists).
enum class OptimizationTarget : std::uint8_t { Performance = 0, MemoryUsage = 1 };

/// Render resolution divisor of the viewport: 1, 2 or 4.
enum class ViewportScale : std::uint8_t { Full = 0, Half = 1, Quarter = 2 };

/// How a modal tweak (brush radius, flow) starts. `OnPoinerDown` is spelled
/// so in the settings file.
enum class ModalControlBehavior : std::uint8_t { OnPoinerDown = 0, OnShortcutPress = 1 };

/// The drag direction of a modal tweak.
enum class ModalTweakDirection : std::uint8_t { Horizontal = 0, Vertical = 1 };

/// The interface group ("interface" in the settings file).
struct TovlinInterfaceSettings {
  Tracked<InspectorBarSide> inspector_bar_side;
  Tracked<FixedInspector> fixed_inspector;
  Tracked<bool> show_touch_shortcuts;
  Tracked<bool> show_touch_to_paint_toggle;

  /// Left, None, off, off; stamps in field order.
  static TovlinInterfaceSettings make_default();
  friend bool operator==(const TovlinInterfaceSettings&, const TovlinInterfaceSettings&) = default;
};

/// The performance group ("performance").
struct TovlinPerformanceSettings {
  Tracked<OptimizationTarget> optimization_target;
  Tracked<ViewportScale> viewport_scale;
  Tracked<bool> use_fast_viewport_navigation;

  /// Performance, Full, on; stamps in field order.
  static TovlinPerformanceSettings make_default();
  friend bool operator==(const TovlinPerformanceSettings&, const TovlinPerformanceSettings&) = default;
};

/// The tool group ("tool").
struct TovlinToolSettings {
  Tracked<ModalControlBehavior> modal_control_behavior;
  Tracked<ModalTweakDirection> modal_tweak_direction;
  /// Lets a double tap on a viewport panel pick a surface.
  Tracked<bool> touch_gestures_object_selection;

  /// OnPoinerDown, Horizontal, on; stamps in field order.
  static TovlinToolSettings make_default();
  friend bool operator==(const TovlinToolSettings&, const TovlinToolSettings&) = default;
};

class KeymapEditorActions;

/// Every user setting: six groups of tracked fields and the key map, in the
/// order of the tables of "settings.toml". Each field's stamp is its
/// identity for property changes. Copies are deep (and draw new stamps).
/// Main thread.
struct Settings {
  application::settings::SystemSettings system;
  application::settings::ThemeSettings theme;
  application::tracked::CameraControlSettings camera_control;
  TovlinInterfaceSettings interface;
  TovlinPerformanceSettings performance;
  TovlinToolSettings tool;
  application::settings::Keymap keymap;

  /// Every field at its default with fresh stamps drawn in field order, and
  /// the default key map (its editor requests made by `actions`).
  static Settings make_default(const KeymapEditorActions& actions);
};

/// The settings record as the core state shares it: one record on the main
/// thread, reached by several holders, borrowed for reading or writing.
using SharedSettings = std::shared_ptr<support::BorrowCell<Settings>>;

}  // namespace core::state::settings
