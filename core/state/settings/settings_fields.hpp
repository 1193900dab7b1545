#pragma once

// The layout of "settings.toml" in one place: the six settings tables in file
// order, each field's key and, for enumerations, the spelling of each
// variant by its number. The reader, the writer and the property change all
// walk these lists, so a field is named once. Included by this module's
// sources only.

#include <span>
#include <string_view>
#include <type_traits>

#include "core/state/settings/settings.hpp"

namespace core::state::settings::fields {

inline constexpr std::string_view kLanguage[] = {"System", "English", "Japanese", "Chinese"};
inline constexpr std::string_view kLayoutHandedness[] = {"Right", "Left"};
inline constexpr std::string_view kTabletApi[] = {"WinTab", "WindowsInk"};
inline constexpr std::string_view kThemeVariant[] = {"Dark", "Light", "System"};
inline constexpr std::string_view kThemeSpacing[] = {"Compact", "Default", "Spacious"};
inline constexpr std::string_view kKeymapPreset[] = {"Default", "Maya", "Blender"};
inline constexpr std::string_view kCameraMovement[] = {"Trackball", "Turntable"};
inline constexpr std::string_view kInspectorBarSide[] = {"Left", "Right"};
inline constexpr std::string_view kFixedInspector[] = {"None", "Layer", "Scene"};
inline constexpr std::string_view kOptimizationTarget[] = {"Performance", "MemoryUsage"};
inline constexpr std::string_view kViewportScale[] = {"Full", "Half", "Quarter"};
inline constexpr std::string_view kModalControlBehavior[] = {"OnPoinerDown", "OnShortcutPress"};
inline constexpr std::string_view kModalTweakDirection[] = {"Horizontal", "Vertical"};

/// Variant spellings, empty for flags and numbers.
using Names = std::span<const std::string_view>;

// Each group visitor calls `visit(key, field, names)` for every field in
// declaration order; `Group` may be const.
template <class Group, class Visit>
  requires std::is_same_v<std::remove_const_t<Group>, application::settings::SystemSettings>
void for_each_field(Group& g, Visit&& visit) {
  visit("language", g.language, Names(kLanguage));
  visit("layout_handeness", g.layout_handeness, Names(kLayoutHandedness));
  visit("tablet_api", g.tablet_api, Names(kTabletApi));
}

template <class Group, class Visit>
  requires std::is_same_v<std::remove_const_t<Group>, application::settings::ThemeSettings>
void for_each_field(Group& g, Visit&& visit) {
  visit("theme_variant", g.theme_variant, Names(kThemeVariant));
  visit("theme_spacing", g.theme_spacing, Names(kThemeSpacing));
}

template <class Group, class Visit>
  requires std::is_same_v<std::remove_const_t<Group>, application::tracked::CameraControlSettings>
void for_each_field(Group& g, Visit&& visit) {
  visit("keymap_preset", g.keymap_preset, Names(kKeymapPreset));
  visit("movement", g.movement, Names(kCameraMovement));
  visit("rotation_speed", g.rotation_speed, Names());
  visit("pointer_inertia", g.pointer_inertia, Names());
  visit("touch_inertia", g.touch_inertia, Names());
  visit("use_touch_input", g.use_touch_input, Names());
}

template <class Group, class Visit>
  requires std::is_same_v<std::remove_const_t<Group>, TovlinInterfaceSettings>
void for_each_field(Group& g, Visit&& visit) {
  visit("inspector_bar_side", g.inspector_bar_side, Names(kInspectorBarSide));
  visit("fixed_inspector", g.fixed_inspector, Names(kFixedInspector));
  visit("show_touch_shortcuts", g.show_touch_shortcuts, Names());
  visit("show_touch_to_paint_toggle", g.show_touch_to_paint_toggle, Names());
}

template <class Group, class Visit>
  requires std::is_same_v<std::remove_const_t<Group>, TovlinPerformanceSettings>
void for_each_field(Group& g, Visit&& visit) {
  visit("optimization_target", g.optimization_target, Names(kOptimizationTarget));
  visit("viewport_scale", g.viewport_scale, Names(kViewportScale));
  visit("use_fast_viewport_navigation", g.use_fast_viewport_navigation, Names());
}

template <class Group, class Visit>
  requires std::is_same_v<std::remove_const_t<Group>, TovlinToolSettings>
void for_each_field(Group& g, Visit&& visit) {
  visit("modal_control_behavior", g.modal_control_behavior, Names(kModalControlBehavior));
  visit("modal_tweak_direction", g.modal_tweak_direction, Names(kModalTweakDirection));
  visit("touch_gestures_object_selection", g.touch_gestures_object_selection, Names());
}

/// Calls `visit(table_key, group)` for the six settings groups in file
/// order ("keymap", the seventh table, is not a group of fields).
template <class S, class Visit>
  requires std::is_same_v<std::remove_const_t<S>, Settings>
void for_each_group(S& s, Visit&& visit) {
  visit("system", s.system);
  visit("theme", s.theme);
  visit("camera_control", s.camera_control);
  visit("interface", s.interface);
  visit("performance", s.performance);
  visit("tool", s.tool);
}

/// The table keys of the file in order, "keymap" last.
inline constexpr std::string_view kTables[] = {"system",      "theme", "camera_control", "interface",
                                               "performance", "tool",  "keymap"};

}  // namespace core::state::settings::fields
