/*
 * Builds the tool buttons from one constant table, which fixes their order, names and icons for
 * both the inspector's grid and the compact strip. Each builder reads the selected tool's kind
 * once, under a lock it does not wait for, and passes it to every button, so a single frame cannot
 * mark two kinds. A click changes nothing here: it posts an action, and the highlight follows when
 * a later build reads the new selection.
 */
#include "ui/panels/tool/gallery.hpp"

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "core/state/tool/tool_state.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/partials/inspector_parts.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::tool {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
using editor::ToolKind;

namespace {

constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 40;
// Three rows of 40: fifteen buttons in five columns. Another row in the table would have to be
// reached by scrolling unless this grows too.
constexpr int kGridHeight = 120;
constexpr std::uint32_t kGridColumns = 5;

// The order here is the order on screen. The icon doubles as the button's element id, so it must
// stay unique, and the first entry is also the fallback of `tool_kind_face`.
constexpr std::array<ToolKindFace, 15> kGallery = {{
    {ToolKind::PaintBrush, "inspector.tool.gallery.brush", "tool::paint"},
    {ToolKind::Eraser, "inspector.tool.gallery.erase", "tool::eraser"},
    {ToolKind::SmoothBrush, "inspector.tool.gallery.blur", "tool::smooth"},
    {ToolKind::SmudgeBrush, "inspector.tool.gallery.smudge", "tool::smudge"},
    {ToolKind::Gradient, "inspector.tool.gallery.grad", "tool::gradient"},
    {ToolKind::ShapeClip, "inspector.tool.gallery.clip", "tool::shape_clip"},
    {ToolKind::PixelPencil, "inspector.tool.gallery.pixel", "tool::pixel"},
    {ToolKind::Sampler, "inspector.tool.gallery.sample", "tool::sample"},
    {ToolKind::Fill, "inspector.tool.gallery.fill", "tool::fill"},
    {ToolKind::Filter, "inspector.tool.gallery.filter", "tool::filter"},
    {ToolKind::Stamp, "inspector.tool.gallery.stamp", "tool::stamp"},
    {ToolKind::Decal, "inspector.tool.gallery.decal", "tool::decal"},
    {ToolKind::SymmetryOrigin, "inspector.tool.gallery.symm", "tool::symmetry"},
    {ToolKind::TriangleSelection, "inspector.tool.gallery.select", "tool::select"},
    {ToolKind::PartialVisibility, "inspector.tool.gallery.partial", "tool::partial_visibility"},
}};

// The kind of the selected tool; a temporary override changes the active
// tool, not this one. Read without waiting: while the tool is held for
// writing, no button is marked for that frame.
std::optional<ToolKind> selected_kind(const core::state::State& state) {
  const auto& selected = state.editor.tools.selected;
  if (!selected) return std::nullopt;
  // The lock is held until the kind has been read. Waiting for it would stall the main thread
  // behind whoever is writing the tool.
  std::shared_lock lock(selected->lock, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return static_cast<ToolKind>(selected->kind());
}

tk::Node gallery_button(const core::state::State& state, ToolKind kind, std::optional<ToolKind> selected) {
  const ToolKindFace& face = tool_kind_face(kind);
  tw::Button button;
  button.on_click = tk::EventResponse::message(editor::box_editor_action(editor::SelectTool{kind}));
  tk::Node node = partials::fixed_size(tk::Node::of<tw::Button>(std::move(button))
                                           .with_child(partials::build_icon_over_label(i18n::tr(face.name_key), face.icon, 1)),
                                       kButtonWidth, kButtonHeight)
                      .with_id(face.icon);
  // An empty `selected` equals no kind, so with no tool selected, or one held for writing, the
  // button stays plain.
  if (selected == kind) {
    // The theme's selection signal: the accent at 15 % inside an accent
    // border.
    tk::BoxStyle highlight = state.theme()->style(tk::StyleSpec{4, 2, {}}, tk::kNormal);
    highlight.radius = 2 * tk::kLuPixel;
    node.paint_callbacks.push_back(std::make_unique<tw::NodeBackground>(highlight));
  }
  return node;
}

}  // namespace

const std::array<ToolKindFace, 15>& gallery_order() { return kGallery; }

// The reference points into the constant table and stays valid for the whole run. A kind that is
// not in the table gets the paint brush's face.
const ToolKindFace& tool_kind_face(ToolKind kind) {
  for (const ToolKindFace& face : kGallery)
    if (face.kind == kind) return face;
  return kGallery.front();
}

// Reads the selection for itself, for a caller that needs one button; the galleries pass in a kind
// they have already read, which saves a lock per button.
tk::Node tool_gallery_button(const core::state::State& state, ToolKind kind) {
  return gallery_button(state, kind, selected_kind(state));
}

tk::Node build_tool_gallery(const core::state::State& state) {
  const std::optional<ToolKind> selected = selected_kind(state);
  tk::Node grid = tk::Node::create(2, kGridColumns).with_grow(true, false);
  for (const ToolKindFace& face : kGallery) grid.children.push_back(gallery_button(state, face.kind, selected));
  // Only the height is fixed; the width is given as 0 and comes from growing horizontally.
  return partials::fixed_size(tk::Node::of<tw::ScrollContainer>(std::uint8_t{1}).with_child(std::move(grid)), 0, kGridHeight)
      .with_id("tool_resource_gallery_scroll_container")
      .with_grow(true, false);
}

tk::Node build_strip_gallery(const core::state::State& state) {
  const std::optional<ToolKind> selected = selected_kind(state);
  tk::Node column = partials::column(0.5f).with_grow(true, false);
  for (const ToolKindFace& face : kGallery) column.children.push_back(gallery_button(state, face.kind, selected));
  // Unlike the grid, this has no fixed height: it grows both ways, and buttons that do not fit are
  // reached by scrolling.
  return tk::Node::of<tw::ScrollContainer>(std::uint8_t{1})
      .with_child(std::move(column))
      .with_id("tool_gallery")
      .with_grow(true, true);
}

}  // namespace ui::panels::tool
