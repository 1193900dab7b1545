/*
 * Assembles the settings panels of three tools from the current state. Two of them turn the tool's
 * tracked options into choice rows and add button groups when a surface is active; the third takes
 * no tool options and decides what to show from the active surface's symmetry flags. A click or a
 * commit posts a message instead of changing the panel, so its effect shows when the panel is next
 * built from the changed state. Tool options are addressed by their stamp, surface edits by the
 * surface index inside the action.
 */
#include "ui/panels/tool/surface_settings.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "application/tracked/change_stamp.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/property/number_field.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/tool/surface_sections.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/property_rows.hpp"
#include "ui/partials/symmetry_row.hpp"
#include "ui/partials/tool_option_keys.hpp"

namespace ui::panels::tool {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
namespace keys = partials::keys;
using core::state::tool::SelectionOperation;
using core::state::tool::TopologyElement;
using partials::Choice;
using partials::option_choice;
using partials::option_number_field;
using partials::option_row;
using partials::option_section;
using partials::option_slider;
using partials::settings_scroll;
using partials::text_options;

namespace {

// Holds translation keys and not texts, so the table can be constant while the labels follow the
// language in use when the panel is built.
constexpr std::array<Choice<SelectionOperation>, 4> kOperations = {{
    {"inspector.tool.selection.select", SelectionOperation::Select},
    {"inspector.tool.selection.add_to_selection", SelectionOperation::AddToSelection},
    {"inspector.tool.selection.invert", SelectionOperation::Invert},
    {"inspector.tool.selection.deselect", SelectionOperation::Deselect},
}};
constexpr std::array<Choice<TopologyElement>, 3> kSelectionElements = {{
    {"inspector.tool.selection.single_triangle", TopologyElement::SingleTriangle},
    {"inspector.tool.selection.uv_island", TopologyElement::UvIsland},
    {"inspector.tool.selection.connected_component", TopologyElement::Connected},
}};
// Same values in the same order as `kSelectionElements`, with other label keys. The tables are
// independent: an element added to one does not appear in the other tool's panel.
constexpr std::array<Choice<TopologyElement>, 3> kVisibilityElements = {{
    {"inspector.tool.partial_visibility.single_triangle", TopologyElement::SingleTriangle},
    {"inspector.tool.partial_visibility.uv_island", TopologyElement::UvIsland},
    {"inspector.tool.partial_visibility.connected_component", TopologyElement::Connected},
}};

tk::Node action_button(std::string_view label_key, editor::EditorAction action) {
  return tw::Button::with_label(i18n::tr(label_key),
                                tk::EventResponse::message(editor::box_editor_action(std::move(action))));
}

tk::Node selection_buttons(std::size_t surface) {
  // Two columns: Select All and Clear Selection side by side, Invert
  // Selection under the first.
  tk::Node grid = tk::Node::create(2, 2).with_grow(true, false);
  grid.children.push_back(action_button("inspector.tool.selection.select_all", editor::SetSurfaceTriangleSelection{surface, true}));
  grid.children.push_back(
      action_button("inspector.tool.selection.clear_selection", editor::SetSurfaceTriangleSelection{surface, false}));
  grid.children.push_back(action_button("inspector.tool.selection.invert_selection", editor::InvertTriangleSelection{surface}));
  return tw::section(i18n::tr("inspector.tool.selection.section"), std::nullopt, std::move(grid));
}

// The UV Rotation field: it edits the surface, not a tool option, so it
// carries a stamp of its own (new every build) and commits through the
// surface's action, once, when a drag or a keypad entry ends.
tk::Node uv_rotation_row(std::size_t surface, float degrees) {
  tw::NumberField<float> field;
  // Default and value are the same number here, the angle just read from the surface; there is no
  // fixed fallback as a tool option would have.
  field.record.default_value = tw::ValueBound<float>::constant(degrees);
  // These bounds are the range `uv_rotation_degrees` yields, so, apart from rounding, the angle
  // shown lies within them before any edit.
  field.record.minimum = tw::ValueBound<float>::constant(-180.0f);
  field.record.maximum = tw::ValueBound<float>::constant(180.0f);
  field.record.name = keys::single_float;
  field.record.key = application::tracked::ChangeStamp::next();
  field.record.value = degrees;
  field.callbacks.on_commit = set_uv_rotation_message(surface);
  field.axis = 1;
  return option_row("inspector.tool.symmetry.uv_rotation", tk::Node::of<tw::NumberField<float>>(std::move(field)));
}

}  // namespace

float uv_rotation_degrees(const mathlib::Mat3& m) {
  // `atan2` takes the second component first and keeps the quadrant, which a plain quotient would
  // lose: a first column of (0, 1) gives 90, (-1, 0) gives 180 and (0, -1) gives -90. The factor
  // is 180 / pi. A positive scale cancels out, so (2, 2) gives 45 just as (1, 1) does, and the
  // second column has no influence because it is not read.
  return std::atan2(m.cols[0][1], m.cols[0][0]) * 57.29578f;
}

tk::Node selection_settings(const core::state::State& state, const core::state::tool::SelectionOptions& options) {
  std::vector<tk::Node> items;
  // `SelectionOperation{}` is the enum's zero value, so the default depends on how the enum
  // numbers its members and not on the order of `kOperations`.
  items.push_back(option_row(
      "inspector.tool.selection.operation",
      option_choice<SelectionOperation>(options.operation, keys::selection_tool_operation, SelectionOperation{},
                                        text_options<SelectionOperation>(kOperations), true)));
  items.push_back(
      option_row("inspector.tool.selection.element",
                 option_choice<TopologyElement>(options.element, keys::mesh_topology_element, TopologyElement{},
                                                text_options<TopologyElement>(kSelectionElements), true)));
  // The surface's own index, even a stale one: the editor's operations
  // decide what a button does with it.
  if (const auto surface = state.model.surfaces.active_surface_idx) {
    items.push_back(selection_buttons(*surface));
    // The partial visibility panel shows this same group, so a change to `visibility_section`
    // reaches both tools.
    items.push_back(visibility_section(*surface));
  }
  return settings_scroll(std::move(items), "selection_tool_settings");
}

tk::Node partial_visibility_settings(const core::state::State& state,
                                     const core::state::tool::PartialVisibilityOptions& options) {
  std::vector<tk::Node> items;
  items.push_back(
      option_row("inspector.tool.partial_visibility.element",
                 option_choice<TopologyElement>(options.element, keys::mesh_topology_element, TopologyElement{},
                                                text_options<TopologyElement>(kVisibilityElements), true)));
  // Without an active surface the panel is the element row alone, since the visibility buttons
  // need an index to put into their actions.
  if (const auto surface = state.model.surfaces.active_surface_idx) items.push_back(visibility_section(*surface));
  return settings_scroll(std::move(items), "partial_visibility_settings");
}

tk::Node symmetry_settings(const core::state::State& state) {
  const auto active = state.model.surfaces.active_surface_idx;
  if (!active) {
    std::vector<tk::Node> items;
    items.push_back(partials::body_label(i18n::tr("inspector.tool.symmetry.no_surface")));
    // This early panel is given no element id, so a lookup of "symmetry_settings_inspector" does
    // not find it.
    return settings_scroll(std::move(items));
  }
  const std::size_t s = *active;
  const auto& surfaces = state.model.surfaces.surfaces;
  // A stale index turns both symmetries off here; the axis switches still
  // get it.
  bool mirror = false, uv = false;
  // Stays 0 unless the index is inside the list, as the two flags above stay false.
  float degrees = 0.0f;
  // Guards the read of `surfaces[s]`: an active index can outlast its surface, and with 2 surfaces
  // an index of 2 would read past the end.
  if (s < surfaces.size()) {
    const auto& symmetry = surfaces[s].symmetry;
    // One axis is enough: {false, true, false} brings out the origin buttons, three times false
    // hides them.
    mirror = symmetry.axis[0] || symmetry.axis[1] || symmetry.axis[2];
    uv = symmetry.uv_axis[0] || symmetry.uv_axis[1];
    degrees = uv_rotation_degrees(symmetry.uv_local_space);
  }

  // The axis row is added whatever the flags say, because it is where a symmetry is switched on;
  // the origin buttons join it while `mirror` is true.
  tk::Node mirror_column = partials::column(1.0f).with_grow(true, false).with_child(partials::build_symmetry_row(state, s));
  if (mirror) mirror_column = std::move(mirror_column).with_child(symmetry_origin_section(s));

  // For a stale index both switches come back empty and the row holds just the spacer, still under
  // its id.
  tk::Node axis_row = partials::row(0.5f)
                          .with_optional_child(uv_symmetry_axis_button(state, s, 0))
                          .with_optional_child(uv_symmetry_axis_button(state, s, 1))
                          .with_child(partials::spacer())
                          .with_id("uv_symm_row")
                          .with_grow(true, false);
  tk::Node uv_column = partials::column(1.0f).with_grow(true, false).with_child(std::move(axis_row));
  // `uv` can be true only after the bounds check above, so `degrees` here was read from an
  // existing surface and is not the initial 0. The rotation row is built, and its new stamp drawn,
  // in this case alone.
  if (uv) uv_column = std::move(uv_column).with_child(uv_symmetry_origin_section(s, uv_rotation_row(s, degrees)));

  std::vector<tk::Node> items;
  items.push_back(tw::section(i18n::tr("inspector.tool.symmetry.symmetry_panel"), std::nullopt, std::move(mirror_column)));
  items.push_back(tw::section(i18n::tr("inspector.tool.symmetry.uv_symmetry_panel"), std::nullopt, std::move(uv_column)));
  return settings_scroll(std::move(items), "symmetry_settings_inspector");
}

}  // namespace ui::panels::tool
