#pragma once

#include <memory>
#include <optional>

#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"

// Which tool the user chose and which is in use, and the brush radius
// steps. None of these records history or posts a notification. A tool's
// kind is read through the host under the instance's read lock, released at
// once. Main thread, inside the dispatcher.
namespace core::state::editor {

/// The kind a tool override stands for: Sampler, SmoothBrush,
/// TriangleSelection, Fill, PartialVisibility; none outside the enumeration.
std::optional<ToolKind> override_tool_kind(ToolOverride tool_override);

/// Selects and activates the instance of `kind` last chosen from the
/// presets, else the first preset of that kind; nothing without one.
void select_tool(EditorContext& ctx, ToolKind kind);

/// Selects and activates `tool` and makes it its kind's choice. An instance
/// whose kind cannot be read, or none: nothing.
void select_tool_preset(EditorContext& ctx, const std::shared_ptr<core::state::tool::ToolPreset>& tool);

/// Activates the first preset of the override's kind while the selected
/// tool stays; nothing while triangle selection or partial visibility is
/// selected (those are never overridden) or without such a preset.
void override_tool(EditorContext& ctx, ToolOverride tool_override);

/// The active tool becomes the selected one (none when none is selected).
void restore_previous_tool(EditorContext& ctx);

/// The 3D radius becomes a tenth of the diagonal of what the last hovered
/// panel shows (0.1 when no panel was hovered or it shows nothing); the UV
/// and reference-board radii become 0.1.
void reset_tool_radius(EditorContext& ctx);

/// Grows the radius in use (the slot of the last pressed panel's content)
/// by `pixels` screen pixels as measured in the last hovered panel at its
/// orbit origin (3D) or across its view (2D). Nothing without a hovered
/// panel that has a runtime viewport; a panel of no render width, or a 3D
/// camera that looks away from its origin, sets the radius to 0. The new
/// radius is not clamped.
void step_tool_radius(EditorContext& ctx, float pixels);

}  // namespace core::state::editor
