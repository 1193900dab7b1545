/*
 * Gives every setting its starting value: each group builds its own tracked fields, and
 * Settings::make_default joins the groups with the default key map.
 */
#include "core/state/settings/settings.hpp"

#include "core/state/settings/default_keymap.hpp"

namespace core::state::settings {

// Braced initialisation evaluates in order, which fixes the stamp order.

TovlinInterfaceSettings TovlinInterfaceSettings::make_default() {
  // Values match fields by position. The last two are both flags, so swapping them would compile
  // unnoticed.
  return TovlinInterfaceSettings{
      Tracked<InspectorBarSide>(InspectorBarSide::Left),
      Tracked<FixedInspector>(FixedInspector::None),
      Tracked<bool>(false),
      Tracked<bool>(false),
  };
}

TovlinPerformanceSettings TovlinPerformanceSettings::make_default() {
  // With these values State::refresh leaves low_memory false and turns fast viewport navigation
  // on.
  return TovlinPerformanceSettings{
      Tracked<OptimizationTarget>(OptimizationTarget::Performance),
      Tracked<ViewportScale>(ViewportScale::Full),
      Tracked<bool>(true),
  };
}

TovlinToolSettings TovlinToolSettings::make_default() {
  return TovlinToolSettings{
      Tracked<ModalControlBehavior>(ModalControlBehavior::OnPoinerDown),
      Tracked<ModalTweakDirection>(ModalTweakDirection::Horizontal),
      Tracked<bool>(true),
  };
}

Settings Settings::make_default(const KeymapEditorActions& actions) {
  // Groups are built in member order, so stamps are drawn from system through to tool. Only the
  // key map needs the editor's actions.
  return Settings{
      application::settings::SystemSettings::make_default(),
      application::settings::ThemeSettings::make_default(),
      application::tracked::CameraControlSettings::make_default(),
      TovlinInterfaceSettings::make_default(),
      TovlinPerformanceSettings::make_default(),
      TovlinToolSettings::make_default(),
      default_keymap(actions),
  };
}

}  // namespace core::state::settings
