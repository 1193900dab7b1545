/*
 * Turns a fixed table of kinds, ids and icons into the inspector buttons. build_inspector_bar
 * walks the table in order and has inspector_panel_button build each node, which looks its entry
 * up again by kind. Nothing is kept between builds: the open inspector is read from the editor
 * state and a click only posts an action, so the outline moves when the tree is next built from
 * changed state.
 */
#include "ui/panels/inspector/inspector_bar.hpp"

#include <array>
#include <memory>
#include <string_view>

#include "toolkit/core/layout.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::inspector {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
using editor::InspectorKind;

namespace {

constexpr int kButtonWidth = 65;
constexpr int kButtonHeight = 30;
constexpr int kOutlineRadius = 2;

struct Face {
  InspectorKind kind;
  std::string_view id;
  std::string_view icon;
};
// Table order is the order of the buttons along the bar.
constexpr std::array<Face, 5> kFaces = {{{InspectorKind::Tool, "Tool", "inspector::tool"},
                                         {InspectorKind::Layer, "Layer", "inspector::layer"},
                                         {InspectorKind::Scene, "Scene", "inspector::scene"},
                                         {InspectorKind::Viewport, "View", "inspector::viewport"},
                                         {InspectorKind::Document, "Doc", "inspector::document"}}};

}  // namespace

// A kind without an entry, such as None, gets the first entry's face, while the posted action
// still carries the kind passed in.
tk::Node inspector_panel_button(const core::state::State& state, InspectorKind kind) {
  const Face* face = &kFaces.front();
  for (const Face& f : kFaces)
    if (f.kind == kind) face = &f;
  tw::Button button;
  button.padding = tk::LengthSpec{0, 0};
  button.on_click = tk::EventResponse::message(editor::box_editor_action(editor::ToggleInspector{kind}));
  tk::Node glyph = partials::icon(face->icon, 1);
  glyph.layout.align = {1, 1};
  tk::Node node = tk::Node::of<tw::Button>(std::move(button)).with_child(std::move(glyph)).with_id(face->id);
  // Equal minimum and maximum: the button neither grows nor shrinks.
  node = partials::fixed_size(std::move(node), kButtonWidth, kButtonHeight);
  if (state.editor.open_inspector == kind) {
    // The theme's accent outline, in its line width, with small corners of
    // its own: the theme's box radius would round the slim button's ends.
    tk::BoxStyle outline = state.theme()->style(tk::StyleSpec{4, 1, {}}, tk::kNormal);
    outline.radius = kOutlineRadius * tk::kLuPixel;
    // The outline is a paint callback rather than a child, so the icon stays the button's one
    // child.
    node.paint_callbacks.push_back(std::make_unique<tw::NodeBackground>(outline));
  }
  return node;
}

tk::Node build_inspector_bar(const core::state::State& state, std::uint8_t axis) {
  // An axis value other than 0 gives a column.
  auto box = std::make_unique<tk::Flexbox>(axis == 0 ? std::uint8_t{0} : std::uint8_t{1});
  box->spacing = tk::LengthSpec{0, 0};
  tk::Node bar(std::move(box));
  for (const Face& face : kFaces) bar.children.push_back(inspector_panel_button(state, face.kind));
  return bar;
}

}  // namespace ui::panels::inspector
