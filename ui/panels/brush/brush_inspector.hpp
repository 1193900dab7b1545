#pragma once

#include <cstdint>

#include "core/state/state.hpp"
#include "core/state/tool/tool_options.hpp"
#include "toolkit/core/node.hpp"

// The tool inspector of the paint brush and the eraser: the tab row over the
// selected tab's content (the preset list; the preset card over the Settings
// sections; the Paint tab; the Influence tab); the tab row is the tool
// inspector's (ui/partials/tool_tabs). Built every frame from the selected preset's
// options, read under its read lock, which the caller holds. Main thread.
namespace ui::panels::brush {

/// The tab values, as `SetToolInspectorTab` stores them.
enum class ToolInspectorTab : std::uint8_t { Presets = 0, Settings = 1, Influence = 2, Paint = 3 };

/// The whole inspector of the selected preset, a paint brush (`preset_kind`
/// 0) or an eraser (1) whose options are `options`.
toolkit::core::Node paint_brush_inspector(const core::state::State& state, const core::state::tool::PaintBrushOptions& options,
                                          std::uint8_t preset_kind);

/// The smooth brush's blur radius field: its default and its maximum, in
/// whole pixels (its minimum is 1).
constexpr std::uint32_t smooth_radius_default() { return 5; }
constexpr std::uint32_t smooth_radius_max() { return 32; }

/// The Settings tab's sections of a paint brush or eraser, in display order:
/// with the Paint operation Brush Falloff, Wet Paint, Pen Pressure Dynamics,
/// Jitter, Stroke Sampling, Stabilizer, Tracing Pattern, Tip; with Erase
/// the same without Wet Paint and Jitter.
std::vector<toolkit::core::Node> paint_brush_sections(const core::state::State& state,
                                                      const core::state::tool::PaintBrushOptions& options);

}  // namespace ui::panels::brush
