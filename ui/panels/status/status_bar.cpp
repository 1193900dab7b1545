/*
 * Turns the current state into the status bar's node tree, from left to right: layer marker and
 * summary, radius and flow button, undo and redo, then the navigation summary at the far end. The
 * tree is built anew on each call, and the indices found in the state are checked before they are
 * followed, since they may point past the end. Only the two popover openers are kept between
 * calls. Clicks change nothing here: they return a response that opens a popover or carries a
 * history command.
 */
#include "ui/panels/status/status_bar.hpp"

#include <memory>
#include <utility>

#include "application/command/document_command.hpp"
#include "application/i18n/translation.hpp"
#include "toolkit/core/style.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/status/status_popovers.hpp"
#include "ui/partials/display_names.hpp"
#include "ui/partials/inspector_parts.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::status {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
using application::command::HistoryCommand;

namespace {

constexpr int kPopoverWidth = 300;

// A vertical line across the bar: `colour` (the theme's default when
// absent), `thickness` thick and `length` long.
tk::Node vertical_line(tk::StyleSpec colour, tk::LengthSpec thickness, tk::LengthSpec length) {
  tw::Separator line;
  line.direction = 1;
  line.colour = colour;
  line.thickness = thickness;
  line.length = length;
  return tk::Node::of<tw::Separator>(std::move(line)).with_grow(false, true);
}

tk::Node divider() { return vertical_line(tk::StyleSpec{}, tk::LengthSpec{256, 0}, tk::LengthSpec{0, 256}); }

// The index wraps around the palette, so layer 6 has the colour of layer 0 and layer 7 that of
// layer 1. A colour is packed with red in the top byte: 0x5AC8FAFF unpacks to 90, 200, 250 and
// 255, the narrowing casts dropping the higher bytes left after each shift.
tk::Node layer_marker(std::size_t layer) {
  const std::uint32_t c = kLayerMarkerPalette[layer % kLayerMarkerPalette.size()];
  tk::StyleSpec colour{5, 0, {}};
  colour.payload.fill = tk::rgba(static_cast<std::uint8_t>(c >> 24), static_cast<std::uint8_t>(c >> 16),
                                 static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c));
  return vertical_line(colour, tk::LengthSpec{256, 256}, tk::LengthSpec{0, 0});
}

// The text doubles as the node's id, so the id changes whenever the summary does. Code that looks
// the label up has to know the current text.
tk::Node summary_label(const std::string& text) {
  tw::Label label = tw::Label::create(text);
  label.colour = tk::StyleSpec{3, 1, {}};
  label.font = 1;
  return tk::Node::of<tw::Label>(std::move(label)).with_id(text).with_grow(false, true);
}

// The popover openers: stateless, shared by every bar built.
const partials::PopoverContent& radius_flow_content() {
  static const partials::PopoverContent content =
      std::make_shared<const std::function<tk::Node(const core::state::State&)>>(
          [](const core::state::State& s) { return radius_flow_popover_content(s); });
  return content;
}
const partials::PopoverContent& navigation_content() {
  static const partials::PopoverContent content =
      std::make_shared<const std::function<tk::Node(const core::state::State&)>>(
          [](const core::state::State& s) { return navigation_popover_content(s); });
  return content;
}

// The icon and the label sit in a row inside the button, with the label taking the remaining
// space. Zero padding leaves the spacing to that row.
tk::Node radius_flow_button() {
  tw::Label text = tw::Label::create(i18n::tr("status.radius_flow"));
  text.h_align = 1;
  tk::Node content = partials::row(1.0f)
                         .with_child(partials::icon("app::radius", 0))
                         .with_child(tk::Node::of<tw::Label>(std::move(text)).with_grow(true, true));
  content.layout.align = {1, 1};
  tw::Button button;
  button.style = tk::StyleSpec{0, 0, {}};
  button.padding = tk::LengthSpec{0, 0};
  button.on_click = partials::build_popover(kPopoverWidth, 0, radius_flow_content());
  return tk::Node::of<tw::Button>(std::move(button))
      .with_child(std::move(content))
      .with_id("radius_flow_button")
      .with_grow(false, true);
}

tk::Node navigation_button(const core::state::State& state) {
  // Indexed by the preset's numeric value, so the order matters. It must match the order of the
  // presets in the navigation popover, or the bar and the popover would describe different key
  // schemes.
  static constexpr std::string_view kActivate[] = {
      "settings.navigation.keymap_preset_default_summary_activate",
      "settings.navigation.keymap_preset_maya_summary_activate",
      "settings.navigation.keymap_preset_blender_summary_activate",
  };
  // Reads as 0 when the settings cannot be read, which gives the default preset's text. Values 0
  // and 1 pick their own entry; 2 and anything above it pick the third, so the index stays inside
  // the array.
  const std::uint8_t preset = keymap_preset(state);
  const std::string text =
      i18n::tr("status.camera_controls") + " : " + application::i18n::tr(kActivate[preset <= 1 ? preset : 2]);
  tw::Label label = tw::Label::create(text);
  label.h_align = 1;
  label.colour = tk::StyleSpec{3, 0, {}};
  label.font = 0;
  tw::Button button;
  button.style = tk::StyleSpec{0, 0, {}};
  button.padding = tk::LengthSpec{0, 0};
  button.on_click = partials::build_popover(kPopoverWidth, 0, navigation_content());
  return tk::Node::of<tw::Button>(std::move(button))
      .with_child(tk::Node::of<tw::Label>(std::move(label)).with_grow(false, true))
      .with_id("camera_controls_button")
      .with_grow(false, true);
}

}  // namespace

// Worked example: surface "Body" with active layer index 1, named "Rust", at 2048 by 1024 gives
// "Body — Layer 2 (Rust) @ 2048x1024". Without a layer name it is "Body — Layer 2 @ 2048x1024",
// and without an active layer just "Body".
std::string surface_summary(const core::state::State& state) {
  const auto& surfaces = state.model.surfaces;
  // The optional is tested before it is dereferenced. An empty surface list is covered too, as
  // index 0 is then already out of range.
  if (!surfaces.active_surface_idx || *surfaces.active_surface_idx >= surfaces.surfaces.size()) return {};
  const core::model::MeshSurface& surface = surfaces.surfaces[*surfaces.active_surface_idx];
  // The name the scene inspector lists the surface by, on one line: a name
  // with a line break would otherwise cut the layer part off the label.
  const std::string name = partials::surface_display_name(surface, *surfaces.active_surface_idx);
  // Having no texture set is an ordinary case and leaves the name alone, while an index past the
  // end of the sets yields no summary. A missing or outdated layer index falls back to the name as
  // well.
  if (!surface.texture_set_idx) return name;
  if (*surface.texture_set_idx >= state.model.texture_sets.size()) return {};
  const core::model::TextureSet& set = state.model.texture_sets[*surface.texture_set_idx];
  if (!set.active_layer_idx || *set.active_layer_idx >= set.layers.size()) return name;
  const auto& layer = set.layers[*set.active_layer_idx];
  // The layer's place counted from 1, the count the layer notices ("Layer
  // moved to position 1"), the layer list's unnamed rows and new layers'
  // names use: the bottom layer reads "Layer 1" everywhere.
  std::string text = name + " \u2014 Layer " + std::to_string(*set.active_layer_idx + 1);
  // Just the first line of the layer name is used, for the same reason as with the surface name:
  // the size that follows must stay on the label's single line.
  text += layer.name.empty() ? " @ " : " (" + std::string(partials::first_line(layer.name)) + ") @ ";
  text += std::to_string(layer.resolution.x) + "x" + std::to_string(layer.resolution.y);
  return text;
}

tk::Node build_status_bar(const core::state::State& state) {
  tk::Node row = partials::row(1.0f).with_grow(true, true);
  const auto& surfaces = state.model.surfaces;
  // Repeats the range checks of surface_summary, so the cases in which that returns an empty text
  // add no label here. A change to the conditions in one place has to be made in the other.
  if (surfaces.active_surface_idx && *surfaces.active_surface_idx < surfaces.surfaces.size()) {
    const core::model::MeshSurface& surface = surfaces.surfaces[*surfaces.active_surface_idx];
    if (!surface.texture_set_idx) {
      row.children.push_back(summary_label(surface_summary(state)));
    } else if (*surface.texture_set_idx < state.model.texture_sets.size()) {
      const core::model::TextureSet& set = state.model.texture_sets[*surface.texture_set_idx];
      // Without an active layer the marker takes the first colour. The index is not checked
      // against the layer count: the palette wraps, so even an outdated index gives a valid colour
      // beside a summary that shows the name alone.
      row.children.push_back(layer_marker(set.active_layer_idx.value_or(0)));
      row.children.push_back(summary_label(surface_summary(state)));
    }
  }
  row.children.push_back(divider());
  row.children.push_back(radius_flow_button());
  row.children.push_back(divider());
  // The button exists only while there is a step to undo, so the parts after it shift when the
  // history becomes empty. One click asks for one step; redo below works the same way.
  if (!state.history.undo_steps().empty())
    row.children.push_back(
        tw::Button::with_icon("app::history_undo",
                              tk::EventResponse::message(std::make_unique<HistoryCommand>(HistoryCommand::undo(1))))
            .with_id("undo_button"));
  if (!state.history.redo_steps().empty())
    row.children.push_back(tw::Button::with_icon(
        "app::history_redo", tk::EventResponse::message(std::make_unique<HistoryCommand>(HistoryCommand::redo(1)))));
  // Grows to take up the spare width and so pushes the navigation button to the end of the bar.
  row.children.push_back(tk::Node::of<tk::EmptyWidget>().with_grow(true, true));
  row.children.push_back(navigation_button(state));
  // No size of its own: one more gap after the navigation button.
  row.children.push_back(tk::Node::of<tk::EmptyWidget>().with_grow(false, true));
  return tk::Node::of<tw::StyledBox>(tw::StyledBox(tk::StyleSpec{1, 1, {}}, tk::LengthSpec{0, 128}))
      .with_child(std::move(row))
      .with_id("status_bar");
}

}  // namespace ui::panels::status
