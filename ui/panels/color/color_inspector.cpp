/*
 * Builds the colour section from the current state by counting the editable domains: none gives a
 * note, a single colour domain the full picker, anything else compact rows. `primary_edit` is the
 * common source of the controls: it copies a domain's primary colour together with its stamp, and
 * the changes they post carry that stamp back. The functions write nothing to the model; they
 * return nodes whose callbacks make the messages. The pointers to domains are held just for the
 * length of one build.
 */
#include "ui/panels/color/color_inspector.hpp"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "application/tracked/change_stamp.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/state.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/contextual_popover.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/popover_layer.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "toolkit/widget/property/slider.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/color/chart.hpp"
#include "ui/panels/color/chart_selector.hpp"
#include "ui/panels/color/color_field.hpp"
#include "ui/panels/color/color_model.hpp"
#include "ui/panels/color/hex_color_input.hpp"
#include "ui/panels/color/layout.hpp"
#include "ui/panels/color/paint_color_swatch.hpp"

namespace ui::panels::color {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
using core::model::Domain;

namespace {

// The slider of a channel domain names no setting of its own.
std::string_view grey_slider_key() { return "paint_color.grey"; }

// The edit state of a domain's primary colour, read under a shared borrow. A
// colour held for writing elsewhere reads as the default under a fresh stamp,
// which matches nothing: the controls show it and their changes go nowhere.
ColorEdit<PickedColor> primary_edit(const Domain& domain) {
  ColorEdit<PickedColor> edit;
  // The default is produced by a function when asked for, not copied from the current colour.
  edit.default_value = tw::ValueBound<PickedColor>::dynamic([] { return PickedColor{}; });
  edit.name = paint_color_primary_key;
  // Colour and stamp are read under the same borrow, so they belong together; the stamp decides
  // which stored value a later change lands in.
  if (const auto colours = domain.paint_color.try_borrow()) {
    edit.value = (*colours)->primary.get();
    edit.key = (*colours)->primary.stamp();
  } else {
    edit.key = application::tracked::ChangeStamp::next();
  }
  return edit;
}

// The editable domains in container order, with their container indices.
std::vector<std::pair<std::size_t, const Domain*>> editable_domains(const core::model::DomainContainer& domains) {
  std::vector<std::pair<std::size_t, const Domain*>> out;
  // The index is the place in the container, not among the editable domains: the mask is 0 and
  // `custom[i]` is i + 1, so with the mask locked and only `custom[2]` editable the single entry
  // carries 3.
  if (domains.mask.edit_enabled) out.emplace_back(0, &domains.mask);
  for (std::size_t i = 0; i < domains.custom.size(); ++i)
    if (domains.custom[i].edit_enabled) out.emplace_back(i + 1, &domains.custom[i]);
  return out;
}

// The chart menu's button: its popover copies the settings of the toolkit's
// contextual menus.
tk::Node chart_menu_button() {
  // The response owns the layer, and the layer a new selector, so each build makes its own pair
  // and shares nothing with an earlier one.
  return tw::contextual_button(tk::EventResponse::open_layer(std::make_unique<tk::Layer>(
                                   tw::popover_layer("color_contextual", std::make_unique<ColorChartSelector>()))))
      .with_id("color_contextual_button");
}

// Borrows the primary colour once and gives the chart, the sliders and the hex field copies of
// that one edit state, so that they agree on colour and stamp within a frame. Needs a domain of a
// colour format; `color_inspector` checks that before the call.
tk::Node full_picker(const core::state::State& state, std::size_t index, const Domain& domain) {
  const editor::EditorState& settings = state.editor;
  const ColorEdit<PickedColor> edit = primary_edit(domain);

  ColorChart<PickedColor> chart;
  chart.callbacks = picked_color_callbacks();
  chart.edit = edit;
  chart.kind = settings.color_chart;
  tk::Node chart_node = sized(tk::Node::of<ColorChart<PickedColor>>(std::move(chart)), 200, 200).with_id("main_color_picker");
  chart_node.layout.align = {1, 0};

  // The swatch takes the whole container plus the index, and a press swaps the paint colours of
  // all domains, not just of this one.
  tk::Node preview = paint_color_swatch(state.model.domains, tk::EventResponse::message(editor::box_editor_action(editor::SwapAllPaintColors{})),
                                        40, index)
                         .with_id("color_preview_button");
  preview.layout.grow = {false, false};
  tk::Node side = flex_column()
                      .with_child(flex_row().with_child(spacer().with_grow(true, false)).with_child(chart_menu_button()).with_grow(true, false))
                      .with_child(spacer().with_grow(true, true))
                      .with_child(flex_row().with_child(spacer().with_grow(true, false)).with_child(std::move(preview)).with_grow(true, false))
                      .with_grow(true, true);
  // The id ends in the name of the chart kind, so another chart setting also gives the row another
  // id.
  const std::string row_id = "main_color_chart_container" + std::string(color_chart_kind_name(settings.color_chart));
  tk::Node picker = flex_column()
                        .with_child(flex_row()
                                        .with_child(spacer().with_grow(true, false))
                                        .with_child(std::move(chart_node))
                                        .with_child(std::move(side))
                                        .with_grow(true, false)
                                        .with_id(row_id))
                        .with_grow(true, false);

  // The setting is stored as a plain byte. None, and equally a byte outside the enumeration,
  // matches neither set and adds no rows.
  const auto sliders = static_cast<ColorSliderSet>(settings.color_sliders);
  if (sliders == ColorSliderSet::Rgb || sliders == ColorSliderSet::Hsv) {
    const bool rgb = sliders == ColorSliderSet::Rgb;
    // Both sets share the alpha row; the first three rows pair a letter with the channel of the
    // chosen model. The letters are fixed and not translated.
    const std::pair<std::string_view, ColorChannel> rows[] = {
        {rgb ? "R" : "H", rgb ? ColorChannel::Red : ColorChannel::Hue},
        {rgb ? "G" : "S", rgb ? ColorChannel::Green : ColorChannel::Saturation},
        {rgb ? "B" : "V", rgb ? ColorChannel::Blue : ColorChannel::Value},
        {"A", ColorChannel::Alpha}};
    tk::Node column = flex_column().with_grow(true, false).with_id(rgb ? "rgb_slider" : "hsv_slider");
    for (const auto& [letter, channel] : rows) column.children.push_back(color_slider_row(edit, letter, channel));
    picker.children.push_back(std::move(column));
  }
  if (settings.show_hex_color) {
    HexColorInput<PickedColor> hex;
    // Typing sends nothing until the field loses the focus: only the final.
    hex.callbacks.on_commit = picked_color_message(2);
    hex.edit = edit;
    picker.children.push_back(tk::Node::of<HexColorInput<PickedColor>>(std::move(hex)).with_grow(true, false).with_id("hex_color_input"));
  }
  return picker;
}

}  // namespace

std::string_view paint_color_primary_key() { return "paint_color.primary"; }

// Leaves the slider's target at its default, unlike the colour modal, which directs its own
// sliders to itself.
tk::Node color_slider_row(const ColorEdit<PickedColor>& edit, std::string_view letter, ColorChannel channel) {
  ColorChannelSlider<PickedColor> slider;
  slider.callbacks = picked_color_callbacks();
  slider.edit = edit;
  slider.channel = channel;
  return channel_row(letter, tk::Node::of<ColorChannelSlider<PickedColor>>(std::move(slider)));
}

tk::Node domain_color_row(std::string_view name, const Domain& domain) {
  ColorEdit<PickedColor> edit = primary_edit(domain);
  if (core::model::is_color_format(domain.format)) {
    const Color& c = edit.value.rgba;
    // Divides out the alpha before setting it to 1: (0.2, 0.1, 0, 0.5) becomes (0.4, 0.2, 0, 1).
    // Raising the alpha alone would darken the colour shown.
    const Color opaque = c.a > 0.0f ? Color{c.r / c.a, c.g / c.a, c.b / c.a, 1.0f} : Color{0.0f, 0.0f, 0.0f, 1.0f};
    // Replaces the copied colour but keeps the stamp, so a drag still reaches the domain's primary
    // colour. The stored colour keeps its alpha until a change is posted.
    edit.value = PickedColor(opaque);
    ColorSwatchField<PickedColor> field;
    field.callbacks = picked_color_callbacks();
    field.edit = std::move(edit);
    return tw::labelled_row(name, tk::Node::of<ColorSwatchField<PickedColor>>(std::move(field)));
  }
  tw::Slider slider;
  // Has to be read before `edit` is moved into the callback below.
  const float grey = edit.value.rgba.r;
  slider.record.default_value = tw::ValueBound<float>::constant(grey);
  slider.record.minimum = tw::ValueBound<float>::constant(0.0f);
  slider.record.maximum = tw::ValueBound<float>::constant(1.0f);
  slider.record.name = grey_slider_key;
  // The record's own stamp names no stored value; the one that counts is `colour.key`, captured by
  // the callback.
  slider.record.key = application::tracked::ChangeStamp::next();
  slider.record.value = grey;
  // The slider edits a float; the domain stores a colour: its release becomes
  // the grey of that value under the colour's own stamp.
  slider.callbacks.on_commit = tw::value_callback<tw::PropertyBinding<float>>(
      [colour = std::move(edit)](const tw::PropertyBinding<float>& b) -> std::unique_ptr<tk::Message> {
        // A release at 0.25 stores (0.25, 0.25, 0.25, 1). The value is boxed as a `PickedColor`
        // because a change is stored only when its type is that of the value under the stamp.
        const PickedColor grey_colour(Color{b.value, b.value, b.value, 1.0f});
        // Phase 2 marks the change as final; with no begin or update callback set, it is the one
        // message of a whole drag.
        return std::make_unique<tw::PropertyChange>(tk::box_message(grey_colour), colour.key, 2);
      });
  return tw::labelled_row(name, tk::Node::of<tw::Slider>(std::move(slider)));
}

tk::Node color_inspector(const core::state::State& state) {
  const auto domains = editable_domains(state.model.domains);
  if (domains.empty()) {
    return tk::Node::of<tw::Label>(tw::Label::create(i18n::tr("inspector.tool.color.chart.no_editable_domains")))
        .with_grow(true, false);
  }
  // The full picker needs exactly one editable domain. With two or more, a colour domain also gets
  // the compact row, whose field can open the modal for finer work.
  if (domains.size() == 1) {
    const auto [index, domain] = domains.front();
    if (core::model::is_color_format(domain->format)) return full_picker(state, index, *domain);
    return domain_color_row(domain->name.view(), *domain);
  }
  tk::Node column = flex_column().with_grow(true, false);
  for (const auto& [index, domain] : domains) column.children.push_back(domain_color_row(domain->name.view(), *domain));
  return column;
}

}  // namespace ui::panels::color
