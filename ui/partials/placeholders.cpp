#include "ui/partials/placeholders.hpp"

#include <string>

#include "toolkit/core/widget.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace editor = core::state::editor;

namespace {

std::string_view inspector_name(editor::InspectorKind kind) {
  switch (kind) {
    case editor::InspectorKind::Tool: return "Tool Inspector";
    case editor::InspectorKind::Layer: return "Layer Inspector";
    case editor::InspectorKind::Scene: return "Scene Inspector";
    case editor::InspectorKind::Viewport: return "Viewport Inspector";
    case editor::InspectorKind::Document: return "Document Inspector";
    case editor::InspectorKind::None: break;
  }
  return "Inspector";
}

std::string_view tool_name(editor::ToolKind kind) {
  switch (kind) {
    case editor::ToolKind::PaintBrush: return "Paint Brush";
    case editor::ToolKind::Eraser: return "Eraser";
    case editor::ToolKind::SmoothBrush: return "Smooth Brush";
    case editor::ToolKind::SmudgeBrush: return "Smudge Brush";
    case editor::ToolKind::Gradient: return "Gradient";
    case editor::ToolKind::ShapeClip: return "Shape Clip";
    case editor::ToolKind::PixelPencil: return "Pixel Pencil";
    case editor::ToolKind::Sampler: return "Sampler";
    case editor::ToolKind::Filter: return "Filter";
    case editor::ToolKind::Stamp: return "Stamp";
    case editor::ToolKind::Decal: return "Decal";
    case editor::ToolKind::TriangleSelection: return "Triangle Selection";
    case editor::ToolKind::SymmetryOrigin: return "Symmetry Origin";
    case editor::ToolKind::PartialVisibility: return "Partial Visibility";
    case editor::ToolKind::Fill: return "Fill";
  }
  return "Tool";
}

}  // namespace

tk::Node placeholder_panel(std::string_view name) {
  tk::Node caption = secondary_label(name);
  caption.layout.align = {1, 1};
  return panel(tk::StyleSpec{3, 0, {}}, 0.5f).with_child(std::move(caption));
}

tk::Node build_inspector_panel(const core::state::State& state, editor::InspectorKind kind) {
  (void)state;
  return placeholder_panel(inspector_name(kind)).with_grow(true, true);
}

tk::Node build_tool_gallery_entry(const core::state::State& state, editor::ToolKind kind) {
  (void)state;
  return placeholder_panel(tool_name(kind)).with_grow(true, false);
}

std::vector<application::views::WarningBanner> build_paint_warnings(const core::state::State& state) {
  (void)state;
  return {};
}

tk::Node build_radius_property_control(const core::state::State& state, bool vertical) {
  (void)state, (void)vertical;
  return placeholder_panel("Radius").with_grow(true, true);
}

tk::Node build_flow_property_control(float flow, bool vertical) {
  (void)flow, (void)vertical;
  return placeholder_panel("Flow").with_grow(true, true);
}

tk::Node build_status_bar(const core::state::State& state) {
  (void)state;
  return placeholder_panel("Status Bar");
}

tk::Node build_asset_browser(const core::state::State& state) {
  (void)state;
  return placeholder_panel("Asset Browser").with_grow(true, true);
}

tk::Node build_notifications(const std::vector<application::notification::Notification>& list) {
  tk::Node out = column(0.5f).with_grow(true, false);
  for (const auto& n : list) out.children.push_back(placeholder_panel(n.message).with_grow(true, false));
  return out;
}

tk::Node build_camera_menu(const core::state::State& state, std::size_t panel) {
  (void)state, (void)panel;
  return placeholder_panel("Camera Menu");
}

}  // namespace ui::partials
