// Property changes: a control posts the change stamp of the tracked value it
// edits and the new value; the value with that stamp (stamps are unique, so
// at most one) takes the new value when its type matches and it differs. The
// values are offered the change in a fixed order: the settings (written back
// to "settings.toml"), the editor's tool values, the options of every tool
// preset, the split ratio, every panel's settings, the domains' paint
// colours, the initial document set-up; then the post-action pass runs.

#include "core/state/settings/paint_color_change.hpp"
#include "core/state/settings/property_change.hpp"
#include "core/state/state.hpp"
#include "core/state/tool/tool_state.hpp"
#include "toolkit/widget/property/property_change.hpp"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace core::state {

namespace {

using toolkit::widget::PropertyChange;

template <class T>
void offer(const PropertyChange& change, application::tracked::Tracked<T>& value) {
  (void)toolkit::widget::receive_property(change, value.stamp(), value.value_mut());
}

// Every preset, not only the active one: during an override the inspector
// shows the selected preset, and a control built from any preset's option
// must reach it. Each preset is write-locked in turn without waiting: one
// held elsewhere (a press building its tool reads it) skips the change
// rather than stall the frame.
void offer_presets(const PropertyChange& change, const std::vector<std::shared_ptr<tool::ToolPreset>>& presets) {
  for (const auto& preset : presets) {
    if (!preset) continue;
    std::unique_lock lock(preset->lock, std::try_to_lock);
    if (!lock.owns_lock()) continue;
    if (preset->options.apply_property_change(change)) return;
  }
}

void offer_panel(const PropertyChange& change, core::model::Panel& panel) {
  core::model::Scene3dPanelSettings& s3 = panel.settings_3d;
  offer(change, s3.shading_mode);
  offer(change, s3.use_normal_mapping);
  offer(change, s3.light_anchor);
  offer(change, s3.shaded_light_intensity);
  offer(change, s3.shaded_ambient_intensity);
  offer(change, s3.shaded_specular);
  offer(change, s3.shaded_roughness);
  offer(change, s3.background);
  offer(change, s3.background_color);
  offer(change, s3.hdri_intensity);
  offer(change, s3.wireframe_value);
  offer(change, s3.wireframe_opacity);
  core::model::Scene2dPanelSettings& s2 = panel.settings_2d;
  offer(change, s2.use_pixel_grid);
  offer(change, s2.uv_wire_value);
  offer(change, s2.uv_wire_opacity);
  offer(change, s2.uv_padding_opacity);
  offer(change, s2.background);
  offer(change, s2.background_color);
  offer(change, panel.settings_reference_board.background);
  offer(change, panel.settings_reference_board.background_color);
}

void offer_domain(const PropertyChange& change, core::model::Domain& domain) {
  // A colour being edited elsewhere (the picker holds it) keeps its value.
  auto colours = domain.paint_color.try_borrow_mut();
  if (!colours) return;
  (void)settings::apply_paint_color_change((*colours)->primary, (*colours)->secondary, change);
}

void offer_setup(const PropertyChange& change, editor::InitialDocumentSetup& setup) {
  offer(change, setup.name);
  offer(change, setup.domain_setup);
  offer(change, setup.resolution_policy);
  offer(change, setup.texture_set_display_policy);
  // The resolution field carries its size as the toolkit's pair.
  if (change.key == setup.resolution.stamp() && change.value) {
    if (const auto* size = toolkit::core::message_value<toolkit::widget::U32Pair>(*change.value)) {
      const mathlib::UVec2 value{size->width, size->height};
      if (!(value == setup.resolution.get())) setup.resolution.overwrite(value);
    }
  }
}

}  // namespace

void State::handle_property_change(const toolkit::core::Message& m) {
  const auto& change = *toolkit::core::message_cast<PropertyChange>(m);
  (void)settings::handle_settings_property_change(settings, change, environment_.preferred_languages,
                                                 notifications.get());
  for (auto& radius : editor.global_tool_state.radius) offer(change, radius);
  offer(change, editor.global_tool_state.flow);
  offer(change, editor.global_tool_state.stencil_opacity);
  offer_presets(change, editor.tools.presets);
  offer(change, model.layout.split_ratio);
  for (core::model::Panel& panel : model.layout.panels) offer_panel(change, panel);
  for (core::model::Domain& domain : model.domains.custom) offer_domain(change, domain);
  offer_domain(change, model.domains.mask);
  if (editor.initial_setup) offer_setup(change, *editor.initial_setup);
  refresh();
}

}  // namespace core::state
