/*
 * Builds what the status bar's two popovers show and reads the keymap preset that the bar and the
 * navigation popover share. The builders take the state as it is at the call and write nothing
 * back: sliders post property changes under their field's stamp, buttons post editor actions, and
 * the navigation buttons open the settings modal. Whatever the user does is therefore seen only
 * once a message has been handled and the content is built again.
 */
#include "ui/panels/status/status_popovers.hpp"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "application/i18n/translation.hpp"
#include "application/tracked/change_stamp.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/viewport/stencil_overlay.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/property/keypad.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "toolkit/widget/property/slider.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/settings/settings_modal.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/radius_flow.hpp"
#include "ui/partials/tool_option_keys.hpp"

namespace ui::panels::status {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;

namespace {

// Boxes the action into a message when the button is built; it is sent as the response to the
// click.
tk::EventResponse post(editor::EditorAction action) {
  return tk::EventResponse::message(editor::box_editor_action(std::move(action)));
}

// The Exact keypad: it confirms a radius of at least the smallest radius
// (its upper bound clamps); below it, or not a number, it posts nothing and
// the radius stays.
tk::EventResponse exact_keypad(float radius) {
  // The record stands for no stored field: it is put together for this keypad, with the current
  // radius as both its default and its starting value. That is why it takes a fresh stamp as key
  // instead of one read from the state.
  tw::PropertyBinding<float> record;
  record.default_value = tw::ValueBound<float>::constant(radius);
  record.maximum = tw::ValueBound<float>::constant(500.0f);
  record.name = partials::keys::single_float;
  record.key = application::tracked::ChangeStamp::next();
  record.value = radius;
  tw::ValueCallbacks<tw::PropertyBinding<float>> callbacks;
  // Only the commit callback is set, so the radius is sent on confirming and not while digits are
  // being typed. It goes out as a SetToolRadius action rather than as a change of the record.
  callbacks.on_commit = tw::value_callback<tw::PropertyBinding<float>>(
      [](const tw::PropertyBinding<float>& b) -> std::unique_ptr<tk::Message> {
        // The finite test is needed beside the comparison: NaN compares false with everything, so
        // "below the minimum" alone would let it through. A value equal to the minimum is
        // accepted, and a null message means nothing is posted.
        if (!std::isfinite(b.value) || b.value < kMinimumExactRadius) return nullptr;
        return editor::box_editor_action(editor::SetToolRadius{b.value});
      });
  return tw::open_keypad<float>(record, std::nullopt, callbacks, true);
}

tk::Node radius_row(const core::state::State& state) {
  // Read once for this build. The keypad's response is made along with the button, so it opens
  // with the radius shown at that time.
  const float radius = partials::shown_radius(state);
  tk::Node buttons = partials::row(0.5f)
                         .with_child(tw::Button::with_label(i18n::tr("status.exact"), exact_keypad(radius))
                                         .with_id("status_exact_button"))
                         .with_child(tw::Button::with_label(i18n::tr("status.reset"), post(editor::ResetToolRadius{}))
                                         .with_id("status_reset_radius_button"))
                         .with_grow(true, false);
  tk::Node column = partials::column(0.5f)
                        .with_child(partials::build_radius_property_control(state, false).with_grow(true, false))
                        .with_child(std::move(buttons))
                        .with_grow(true, false);
  return tw::labelled_row(i18n::tr("status.radius"), std::move(column));
}


tk::Node stencil_section(const core::state::State& state) {
  // Bound by reference so that the stamp and the value below come from the same tracked field. The
  // stamp is the key that ties the slider's change to the opacity.
  const auto& opacity = state.editor.global_tool_state.stencil_opacity;
  tw::Slider slider;
  // The opacity runs from 0 to 1, with 0.5 as the value the slider treats as its default.
  slider.record.default_value = tw::ValueBound<float>::constant(0.5f);
  slider.record.minimum = tw::ValueBound<float>::constant(0.0f);
  slider.record.maximum = tw::ValueBound<float>::constant(1.0f);
  slider.record.name = partials::keys::global_tool_state_stencil_opacity;
  slider.record.key = opacity.stamp();
  slider.record.value = opacity.get();
  slider.callbacks = tw::standard_property_callbacks<float>();
  tk::Node opacity_row = tw::labelled_row(
      i18n::tr("status.stencil.opacity"),
      tk::Node::of<tw::Slider>(std::move(slider)).with_id("stencil_opacity_slider").with_grow(true, false));
  // Position, rotation and scale are reset by separate actions, so one can be put back without
  // losing the other two.
  tk::Node resets =
      partials::row(1.0f)
          .with_child(tw::Button::with_icon_and_label(i18n::tr("status.stencil.reset_position"),
                                                      "app::transform_position", post(editor::ResetStencilPosition{})))
          .with_child(tw::Button::with_icon_and_label(i18n::tr("status.stencil.reset_rotation"),
                                                      "app::transform_rotation", post(editor::ResetStencilRotation{})))
          .with_child(tw::Button::with_icon_and_label(i18n::tr("status.stencil.reset_scale"), "app::transform_scale",
                                                      post(editor::ResetStencilScale{})))
          .with_grow(true, false);
  tk::Node content = partials::column(2.0f).with_child(std::move(opacity_row)).with_child(std::move(resets)).with_grow(true, false);
  return tw::section(i18n::tr("status.stencil.section"), std::nullopt, std::move(content)).with_id("status_stencil_section");
}

// Takes a translation key, not finished text, and looks it up in application::i18n. Inside this
// namespace a plain i18n::tr means ui::i18n instead, so the qualifier has to stay.
tk::Node summary_line(std::string_view key) {
  tw::Label label = tw::Label::create(application::i18n::tr(key));
  label.colour = tk::StyleSpec{3, 1, {}};
  label.font = 1;
  return tk::Node::of<tw::Label>(std::move(label)).with_grow(true, false);
}

// Opens the settings at `page` and closes the popover the click came from.
tk::EventResponse open_settings_page(const core::state::State& state, std::uint64_t page) {
  // The modal's own response is kept and the close request is added behind its layer requests, so
  // a single click carries both.
  tk::EventResponse r = settings::open_settings_modal(state, page);
  r.layer_requests.push_back(tk::LayerRequest::close(0));
  return r;
}

}  // namespace

// Gives 0, the default preset, when there are no settings or when the record cannot be borrowed at
// the moment. Trying instead of waiting means that building the bar never blocks on the record, at
// the price of showing the default's keys for that build. The number is copied out before the
// borrow ends, so callers hold nothing.
std::uint8_t keymap_preset(const core::state::State& state) {
  if (!state.settings.settings) return 0;
  auto s = state.settings.settings->try_borrow();
  if (!s) return 0;
  return static_cast<std::uint8_t>((*s)->camera_control.keymap_preset.get());
}

// Radius and flow are present in each build; the stencil section is added last, and only while the
// active tool has a stencil overlay, so the popover's height varies with the tool.
tk::Node radius_flow_popover_content(const core::state::State& state) {
  tk::Node out = partials::column(2.0f).with_grow(true, false);
  out.children.push_back(radius_row(state));
  out.children.push_back(tw::labelled_row(
      i18n::tr("status.flow"),
      partials::build_flow_property_control(state.editor.global_tool_state.flow.get(), false).with_grow(true, false)));
  // A tool held for writing hides the section this frame rather than wait.
  if (core::state::viewport::stencil_overlay_active(state.editor.tools.active))
    out.children.push_back(stencil_section(state));
  return out;
}

tk::Node navigation_popover_content(const core::state::State& state) {
  struct Lines {
    std::string_view rotate, pan, zoom;
  };
  // One entry per preset, in the order of the preset's numeric value: default, Maya, Blender. The
  // status bar keeps a list in the same order, and the two have to change together.
  static constexpr Lines kPresets[] = {
      {"settings.navigation.keymap_preset_default_summary_rotate", "settings.navigation.keymap_preset_default_summary_pan",
       "settings.navigation.keymap_preset_default_summary_zoom"},
      {"settings.navigation.keymap_preset_maya_summary_rotate", "settings.navigation.keymap_preset_maya_summary_pan",
       "settings.navigation.keymap_preset_maya_summary_zoom"},
      {"settings.navigation.keymap_preset_blender_summary_rotate", "settings.navigation.keymap_preset_blender_summary_pan",
       "settings.navigation.keymap_preset_blender_summary_zoom"},
  };
  const std::uint8_t preset = keymap_preset(state);
  // Presets 0 and 1 select the first two entries; 2 and any higher value select the third, which
  // keeps the index in range if a further preset appears. The preset is read once, so the three
  // lines belong to the same scheme.
  const Lines& lines = kPresets[preset <= 1 ? preset : 2];
  tk::Node summary = partials::column(0.25f)
                         .with_child(tk::Node::of<tw::Label>(tw::Label::create(i18n::tr("status.camera_controls"))))
                         .with_child(summary_line(lines.rotate))
                         .with_child(summary_line(lines.pan))
                         .with_child(summary_line(lines.zoom))
                         .with_grow(true, false);
  // The page numbers given to the two buttons are places in the modal's page list counted from 0:
  // 2 is Navigation and 6 is Keymap. Reordering the pages means changing them here.
  return partials::column(1.0f)
      .with_child(std::move(summary))
      .with_child(tk::Node::of<tk::EmptyWidget>().with_grow(true, false))
      .with_child(tw::Button::with_label(i18n::tr("status.navigation_settings"), open_settings_page(state, 2))
                      .with_id("status_navigation_settings_button"))
      .with_child(tw::Button::with_label(i18n::tr("status.show_keymap"), open_settings_page(state, 6))
                      .with_id("status_show_keymap_button"))
      .with_grow(true, true);
}

}  // namespace ui::panels::status
