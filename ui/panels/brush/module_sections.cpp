/*
 * Builds the settings sections that several tools share, and joins them into whole tabs for the
 * stamp and smudge tools. Each section function takes one options record and returns a titled
 * node, so a tool's tab is simply a list of calls in display order. Sections with an on/off switch
 * put it in the header and build their rows only while the stored value is on; the others pass no
 * header control. The options are read and never written: each control is given the tracked value,
 * its property key and its default.
 */
#include "ui/panels/brush/module_sections.hpp"

#include "toolkit/widget/builders.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/brush/asset_slot_selector.hpp"
#include "ui/panels/brush/pressure_curve.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/property_rows.hpp"
#include "ui/partials/tool_option_keys.hpp"

namespace ui::panels::brush {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace keys = partials::keys;
using partials::keyed_options;
using partials::text_options;

namespace {

// Returns a fresh column on each call, because the sections append to it and then move it away. It
// grows in width only, so a section stays as tall as its rows.
tk::Node rows_column() { return partials::column(1.0f).with_grow(true, false); }

// Shared by the radius and flow rows, so both offer the same two modes in the same order.
std::vector<tw::SelectorOption<tool::TipMode>> tip_modes() {
  return text_options<tool::TipMode>({{"inspector.tool.modules.tip.global", tool::TipMode::Global},
                                      {"inspector.tool.modules.tip.custom", tool::TipMode::Custom}});
}

}  // namespace

// The two modes are independent, so the section has between two and four rows: both Global gives
// just the dropdowns, a custom radius with global flow gives three, both Custom gives four.
tk::Node tip_section(const tool::BrushTip& tip) {
  tk::Node rows = rows_column();
  rows.children.push_back(partials::option_row(
      "inspector.tool.modules.tip.radius",
      partials::option_dropdown(tip.radius_mode, keys::brush_tip_radius_mode, tool::TipMode::Global, tip_modes())));
  // Any mode but Global shows the tool's own value; the record keeps it
  // either way.
  if (*tip.radius_mode != tool::TipMode::Global)
    rows.children.push_back(partials::option_row(
        "inspector.tool.modules.tip.custom_radius",
        partials::option_number_field(tip.custom_radius, keys::brush_tip_custom_radius, 0.1f, 0.001f, 10.0f)));
  // The flow dropdown comes after the optional custom radius row, which keeps each custom value
  // directly below the mode that reveals it.
  rows.children.push_back(partials::option_row(
      "inspector.tool.modules.tip.flow",
      partials::option_dropdown(tip.flow_mode, keys::brush_tip_flow_mode, tool::TipMode::Global, tip_modes())));
  if (*tip.flow_mode != tool::TipMode::Global)
    rows.children.push_back(
        partials::option_row("inspector.tool.modules.tip.custom_flow",
                             partials::option_slider(tip.custom_flow, keys::brush_tip_custom_flow, 1.0f, 0.0f, 1.0f)));
  return tw::section(i18n::tr("inspector.tool.modules.tip.section"), std::nullopt, std::move(rows));
}

// `state` is needed only for the slot selector. The other rows depend on `falloff` alone and are
// shown for every effect and shape.
tk::Node falloff_section(const core::state::State& state, const tool::BrushFalloff& falloff, const tool::AssetSlots* slots) {
  using tool::FalloffEffect;
  using tool::FalloffShape;
  tk::Node rows = rows_column();
  rows.children.push_back(partials::option_row(
      "inspector.tool.modules.falloff.roundness",
      partials::option_slider(falloff.roundness, keys::brush_falloff_roundness, 1.0f, 0.0f, 1.0f)));
  rows.children.push_back(
      partials::option_row("inspector.tool.modules.falloff.hardness",
                           partials::option_slider(falloff.hardness, keys::brush_falloff_hardness, 0.8f, 0.0f, 1.0f)));
  // The list fixes which effects are offered and in what order, and the label function supplies a
  // translation key for each. A new effect has to be added here to become selectable.
  rows.children.push_back(partials::option_row(
      "inspector.tool.modules.falloff.effect",
      partials::option_dropdown(
          falloff.effect, keys::brush_falloff_effect, FalloffEffect::Gradient,
          keyed_options<FalloffEffect>({FalloffEffect::Gradient, FalloffEffect::Dithered},
                                       tool::falloff_effect_label_key))));
  rows.children.push_back(partials::option_row(
      "inspector.tool.modules.falloff.shape",
      partials::option_dropdown(
          falloff.shape, keys::brush_falloff_shape, FalloffShape::Smooth,
          keyed_options<FalloffShape>({FalloffShape::Constant, FalloffShape::Smooth, FalloffShape::SquareRoot,
                                       FalloffShape::Sphere, FalloffShape::Power, FalloffShape::SharpPower},
                                      tool::falloff_shape_label_key))));
  // Null `slots` drops the row entirely, unlike in the influence tab, where the selector is still
  // shown empty. Slot byte 1 is the brush alpha.
  if (slots) rows.children.push_back(asset_slot_selector(state, slots, 1));
  return tw::section(i18n::tr("inspector.tool.modules.falloff.section"), std::nullopt, std::move(rows));
}

// Radius and flow each have their own curve, key and default curve. The default must match the
// curve it is passed with, since both calls have the same shape and a mix-up would compile.
tk::Node dynamics_section(const tool::BrushInputDynamics& dynamics) {
  tk::Node rows = rows_column();
  rows.children.push_back(partials::option_row(
      "inspector.tool.modules.dynamics.radius",
      pressure_curve_control(dynamics.radius, keys::brush_input_dynamics_radius, default_radius_curve())));
  rows.children.push_back(partials::option_row(
      "inspector.tool.modules.dynamics.flow",
      pressure_curve_control(dynamics.flow, keys::brush_input_dynamics_flow, default_flow_curve())));
  return tw::section(i18n::tr("inspector.tool.modules.dynamics.section"), std::nullopt, std::move(rows));
}

tk::Node stroke_sampler_section(const tool::BrushStrokeSamplerOptions& sampler) {
  tk::Node rows = rows_column();
  // The spacing factor has a minimum of 0.1, so this field cannot bring the distance between
  // samples down to zero; the default is 0.2 and the maximum 4.
  rows.children.push_back(
      partials::option_row("inspector.tool.modules.sampler_module.spacing",
                           partials::option_number_field(sampler.spacing_factor,
                                                         keys::brush_stroke_sampler_spacing_factor, 0.2f, 0.1f, 4.0f)));
  // Integer literals here, unlike the spacing above, because this is a count: 20 by default, from
  // 1 to 100. The minimum of 1 keeps at least one sample per event.
  rows.children.push_back(partials::option_row(
      "inspector.tool.modules.sampler_module.max_samples",
      partials::option_number_field(sampler.max_samples_per_event, keys::brush_stroke_sampler_max_samples_per_event, 20,
                                    1, 100)));
  return tw::section(i18n::tr("inspector.tool.modules.sampler_module.section"), std::nullopt, std::move(rows));
}

tk::Node stabilizer_section(const tool::PointerStabilizer& stabilizer) {
  std::optional<tk::Node> rows;
  // The rows follow the stored switch, not the header switch's own state.
  if (*stabilizer.enabled) {
    rows = rows_column();
    // Zero is both the default and the minimum for the smoothness and for the rope length below,
    // so switching the stabilizer on shows both at zero unless values were stored before.
    rows->children.push_back(partials::option_row(
        "inspector.tool.modules.stabilizer.smoothness",
        partials::option_number_field(stabilizer.average_samples, keys::pointer_stabilizer_average_samples, 0, 0, 20)));
    rows->children.push_back(
        partials::option_row("inspector.tool.modules.stabilizer.rope_length",
                             partials::option_number_field(stabilizer.rope_length, keys::pointer_stabilizer_rope_length,
                                                           0.0f, 0.0f, 100.0f)));
  }
  // Built whether or not there are rows: this toggle is the way back on while the section is
  // collapsed.
  return tw::section(i18n::tr("inspector.tool.modules.stabilizer.section"),
                     partials::option_toggle(stabilizer.enabled, keys::pointer_stabilizer_enabled, false), std::move(rows));
}

// Uses labelled columns side by side in place of the usual one option per row, which fits five
// sliders into two lines. With the switch off the section keeps just its header.
tk::Node jitter_section(const tool::BrushJitter& jitter) {
  std::optional<tk::Node> content;
  if (*jitter.enabled) {
    // Fixes the range to 0 to 1 for all five amounts and leaves only the default open. Each column
    // grows in width, so the sliders of a line share its space.
    const auto amount = [](std::string_view label_key, const tool::Tracked<float>& option, tw::PropertyName key,
                           float default_value) {
      return tw::labelled_column(i18n::tr(label_key), partials::option_slider(option, key, default_value, 0.0f, 1.0f))
          .with_grow(true, false);
    };
    // The first line holds the changes to the dab's shape, the second those to its colour. Size
    // starts at 0.5 and value at 0.1, while the other three default to 0.
    tk::Node first = partials::row(1.0f)
                         .with_child(amount("inspector.tool.modules.jitter.size", jitter.size, keys::brush_jitter_size, 0.5f))
                         .with_child(amount("inspector.tool.modules.jitter.rotation", jitter.rotation,
                                            keys::brush_jitter_rotation, 0.0f))
                         .with_grow(true, false);
    tk::Node second =
        partials::row(1.0f)
            .with_child(amount("inspector.tool.modules.jitter.hue", jitter.hue, keys::brush_jitter_hue, 0.0f))
            .with_child(amount("inspector.tool.modules.jitter.saturation", jitter.saturation, keys::brush_jitter_saturation, 0.0f))
            .with_child(amount("inspector.tool.modules.jitter.value", jitter.value, keys::brush_jitter_value, 0.1f))
            .with_grow(true, false);
    // The order of the two calls is the order on screen; the lines are moved in, so `first` and
    // `second` must not be used afterwards.
    content = rows_column().with_child(std::move(first)).with_child(std::move(second));
  }
  return tw::section(i18n::tr("inspector.tool.modules.jitter.section"),
                     partials::option_toggle(jitter.enabled, keys::brush_jitter_enabled, false), std::move(content));
}

// The stamp tab consists of the falloff section alone. It still goes through a vector and the
// scroll helper, so further sections can be added by pushing them here.
tk::Node stamp_settings_tab(const core::state::State& state, const tool::StampOptions& stamp) {
  std::vector<tk::Node> sections;
  sections.push_back(falloff_section(state, stamp.brush_falloff, &stamp.asset_slots));
  return partials::settings_scroll(std::move(sections));
}

// Reuses the paint brush's section builders in an order of its own: the tip follows the dynamics
// instead of closing the list, and the stabilizer comes before the stroke sampling. There is no
// wet paint or tracing pattern section.
tk::Node smudge_settings_tab(const core::state::State& state, const tool::SmudgeBrushOptions& smudge) {
  std::vector<tk::Node> sections;
  sections.push_back(falloff_section(state, smudge.brush_falloff, &smudge.asset_slots));
  sections.push_back(dynamics_section(smudge.brush_input_dynamics));
  sections.push_back(tip_section(smudge.brush_tip));
  // Added without a condition, as this function has no surface operation to test, unlike the paint
  // brush list, which leaves jitter out when not painting.
  sections.push_back(jitter_section(smudge.brush_jitter));
  sections.push_back(stabilizer_section(smudge.pointer_stabilizer));
  sections.push_back(stroke_sampler_section(smudge.brush_stroke_sampler));
  return partials::settings_scroll(std::move(sections));
}

}  // namespace ui::panels::brush
