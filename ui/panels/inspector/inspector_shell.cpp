/*
 * Picks the builder for an inspector kind and tags the result with that inspector's id. Layer,
 * scene and document content comes whole from other panels' builders, while the tool and viewport
 * tabs are put together here from several. They all read the same core state, and the one action
 * wired up here is the split posted by the empty slot's button.
 */
#include "ui/panels/inspector/inspector_shell.hpp"

#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/color/color_inspector.hpp"
#include "ui/panels/document/document_panel.hpp"
#include "ui/panels/layer/layer_inspector.hpp"
#include "ui/panels/scene/scene_inspector.hpp"
#include "ui/panels/tool/gallery.hpp"
#include "ui/panels/tool/tool_settings.hpp"
#include "ui/panels/viewport/viewport_inspector.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::inspector {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
using editor::InspectorKind;

namespace {

constexpr int kEmptySlotHeight = 150;

// The settings are the one optional part: without them the column ends in the second separator and
// has four children, otherwise five.
tk::Node tool_inspector(const core::state::State& state) {
  // The colour inspector heads the tab; it is also the content of the
  // compact tool strip's colour popover.
  return tw::node::flex()
      .with_child(color::color_inspector(state))
      .with_child(tw::node::separator())
      .with_child(tool::build_tool_gallery(state))
      .with_child(tw::node::separator())
      .with_optional_child(tool::build_tool_settings_inspector(state))
      .with_grow(true, true);
}

tk::Node empty_panel_slot() {
  tk::Node add = tw::Button::with_icon_and_label(i18n::tr("inspector.viewport.add_panel"), "app::document_new",
                                                 tk::EventResponse::message(editor::box_editor_action(
                                                     editor::SetPanelDistribution{core::model::PanelDistribution::Split})));
  // The button must not grow, so that it keeps its own size inside a slot that stretches in width.
  add.layout.grow = {false, false};
  add.layout.align = {1, 1};
  return partials::fixed_size(partials::panel(tk::StyleSpec{0, 0, {}}).with_child(std::move(add)), 0, kEmptySlotHeight)
      .with_id("empty_panel_slot_section")
      .with_grow(true, false);
}

// A viewport builder that returns nothing adds no child, so a single layout without panels shows
// the slot alone. The builder's second argument is the panel index, its third whether the layout
// is split.
tk::Node viewport_inspector(const core::state::State& state) {
  tk::Node column = partials::column(2.0f).with_grow(true, true);
  if (state.model.layout.distribution == core::model::PanelDistribution::Split) {
    column = std::move(column)
                 .with_optional_child(viewport::build_viewport_inspector(state, 0, true))
                 .with_optional_child(viewport::build_viewport_inspector(state, 1, true));
  } else {
    column = std::move(column)
                 .with_optional_child(viewport::build_viewport_inspector(state, 0, false))
                 .with_child(empty_panel_slot());
  }
  return column;
}

}  // namespace

tk::Node build_inspector(const core::state::State& state, InspectorKind kind) {
  switch (kind) {
    case InspectorKind::Tool: return tool_inspector(state).with_id("tool_inspector");
    case InspectorKind::Layer: return layer::build_layer_inspector(state).with_id("layer_inspector");
    case InspectorKind::Scene: return scene::build_scene_inspector(state).with_id("scene_inspector");
    case InspectorKind::Viewport: return viewport_inspector(state).with_id("viewport_inspector");
    // None shares the document branch: both leave the switch and reach the return below, so a node
    // comes back for every listed kind.
    case InspectorKind::Document:
    case InspectorKind::None: break;
  }
  return document::build_document_panel(state).with_id("document_inspector");
}

}  // namespace ui::panels::inspector
