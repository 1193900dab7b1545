/*
 * Keeps a selected and an active tool, plus one slot per tool kind that remembers the preset last
 * picked for it. Choosing a tool sets both references, while an override replaces only the active
 * one, so restoring needs nothing but a copy of the selected one. The radius functions write one
 * radius per kind of panel content and take their scale from the panel last hovered.
 */
#include "core/state/editor/tool_op.hpp"

#include <cmath>
#include <variant>

#include "core/state/editor/panel_op.hpp"

namespace core::state::editor {

using core::model::ViewportSceneContent;
using ToolRef = ToolChoice::ToolRef;

namespace {

std::optional<ToolKind> kind_of(const EditorContext& ctx, const ToolRef& tool) {
  if (!tool) return std::nullopt;
  return ctx.host.tool_kind_of(*tool);
}

// List order decides between presets of one kind. A preset whose kind can't be read yields
// nullopt, which equals no kind, so it is passed over.
ToolRef first_preset_of(const EditorContext& ctx, ToolKind kind) {
  for (const auto& tool : ctx.editor.tools.presets)
    if (kind_of(ctx, tool) == kind) return tool;
  return nullptr;
}

std::size_t slot_of(ToolKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

std::optional<ToolKind> override_tool_kind(ToolOverride tool_override) {
  switch (tool_override) {
    case ToolOverride::Sampler:
      return ToolKind::Sampler;
    case ToolOverride::Smooth:
      return ToolKind::SmoothBrush;
    case ToolOverride::Selection:
      return ToolKind::TriangleSelection;
    case ToolOverride::Fill:
      return ToolKind::Fill;
    case ToolOverride::PartialVisibility:
      return ToolKind::PartialVisibility;
  }
  return std::nullopt;
}

void select_tool(EditorContext& ctx, ToolKind kind) {
  auto& tools = ctx.editor.tools;
  // The enum value is the slot index, so a kind beyond the slots must be turned away before the
  // lookup.
  if (slot_of(kind) >= tools.slots.size()) return;
  ToolRef taken = tools.slots[slot_of(kind)];
  // The fallback is not stored in the slot: until a preset is picked explicitly, each call
  // searches the list again.
  if (!taken) taken = first_preset_of(ctx, kind);
  if (!taken) return;
  tools.selected = taken;
  tools.active = std::move(taken);
}

void select_tool_preset(EditorContext& ctx, const ToolRef& tool) {
  const auto kind = kind_of(ctx, tool);
  auto& tools = ctx.editor.tools;
  if (!kind || slot_of(*kind) >= tools.slots.size()) return;
  tools.slots[slot_of(*kind)] = tool;
  tools.selected = tool;
  tools.active = tool;
}

void override_tool(EditorContext& ctx, ToolOverride tool_override) {
  auto& tools = ctx.editor.tools;
  const auto selected = kind_of(ctx, tools.selected);
  // Tests the selected tool, not the active one, so one override can replace another without a
  // restore between them.
  if (selected == ToolKind::TriangleSelection || selected == ToolKind::PartialVisibility) return;
  const auto kind = override_tool_kind(tool_override);
  if (!kind) return;
  if (ToolRef tool = first_preset_of(ctx, *kind)) tools.active = std::move(tool);
}

void restore_previous_tool(EditorContext& ctx) { ctx.editor.tools.active = ctx.editor.tools.selected; }

void reset_tool_radius(EditorContext& ctx) {
  auto& radius = ctx.editor.global_tool_state.radius;
  float scene = 0.1f;
  if (const auto& hover = ctx.editor.last_hover_pointer) {
    // A box of 3 x 4 x 0 has a diagonal of 5 and gives a radius of 0.5.
    if (const auto box = content_bounds(ctx.model, hover->panel)) scene = 0.1f * mathlib::length(box->max - box->min);
  }
  radius[0].overwrite(scene);
  radius[1].overwrite(0.1f);
  radius[2].overwrite(0.1f);
}

void step_tool_radius(EditorContext& ctx, float pixels) {
  const auto& hover = ctx.editor.last_hover_pointer;
  const auto& panels = ctx.model.layout.panels;
  if (!hover || hover->panel >= panels.size()) return;
  const auto size = ctx.host.viewport_render_size(hover->panel);
  if (!size) return;
  auto& radius = ctx.editor.global_tool_state.radius[static_cast<std::size_t>(ctx.editor.interaction_content) % 3];
  // Leaving here also keeps the 2D branch below from dividing by a zero width.
  if (size->x <= 0) {
    radius.overwrite(0.0f);
    return;
  }
  const float width = static_cast<float>(size->x);
  const auto& panel = panels[hover->panel];

  // World units per pixel of the panel: across an orthographic view of
  // size S, or across a perspective view at the orbit origin's depth.
  float units_per_pixel = 0.0f;
  if (panel.content == ViewportSceneContent::Scene3d) {
    units_per_pixel = mathlib::camera::world_units_per_pixel(panel.camera_3d.camera, panel.camera_3d.origin,
                                                             {size->x, size->y});
  } else {
    const auto& camera = panel.content == ViewportSceneContent::Uv2d ? panel.camera_2d : panel.camera_reference_board;
    units_per_pixel = camera.camera.size / width;
  }
  if (units_per_pixel == 0.0f) {
    radius.overwrite(0.0f);
    return;
  }
  // The step is added in pixels, then converted back. A 2D view of size 2 across 800 pixels has
  // 0.0025 units per pixel: radius 0.1 is 40 pixels, and a step of 10 makes it 50, or 0.125. A
  // negative step shrinks it.
  const float current = radius.get() / units_per_pixel;
  radius.overwrite((pixels + current) * units_per_pixel);
}

}  // namespace core::state::editor
