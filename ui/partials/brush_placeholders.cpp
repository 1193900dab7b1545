/*
 * Fills the brush inspector and its sections with labelled placeholder panels, so the settings
 * panels that call them already have nodes to lay out. The whole inspector stacks a live tab row
 * over one such panel, while the section builders return a single panel and nothing else. All of
 * them pass the same growth flags, first on and second off. They hold no data between calls and
 * post no messages themselves.
 */
#include "ui/partials/brush_placeholders.hpp"

#include "toolkit/widget/builders.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/placeholders.hpp"
#include "ui/partials/tool_tabs.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace tool = core::state::tool;

// Only the tab row depends on `state`; the panel under it is the same whichever tab is current. A
// `preset_kind` of 1 picks the eraser title, and other values, 0 or 2 alike, fall to the brush
// title.
tk::Node paint_brush_inspector(const core::state::State& state, const tool::PaintBrushOptions& options,
                               std::uint8_t preset_kind) {
  (void)options;
  return column(1.0f)
      .with_child(tool_inspector_tabs(state.editor.tool_inspector_tab))
      .with_child(placeholder_panel(preset_kind == 1 ? "Eraser Inspector" : "Brush Inspector").with_grow(true, false))
      .with_grow(true, false);
}

tk::Node influence_tab(const core::state::State& state, const tool::SurfaceInfluenceProvider& options) {
  (void)state, (void)options;
  return placeholder_panel("Influence").with_grow(true, false);
}

tk::Node paint_tab(const core::state::State& state, const tool::SurfacePaintKernel& options) {
  (void)state, (void)options;
  return placeholder_panel("Paint").with_grow(true, false);
}

tk::Node falloff_section(const core::state::State& state, const tool::BrushFalloff& options) {
  (void)state, (void)options;
  return placeholder_panel("Brush Falloff").with_grow(true, false);
}

// Takes no state, unlike the falloff section, so a body put here can draw on its options alone.
tk::Node dynamics_section(const tool::BrushInputDynamics& options) {
  (void)options;
  return placeholder_panel("Pen Pressure Dynamics").with_grow(true, false);
}

tk::Node stabilizer_section(const tool::PointerStabilizer& options) {
  (void)options;
  return placeholder_panel("Stabilizer").with_grow(true, false);
}

tk::Node tip_section(const tool::BrushTip& options) {
  (void)options;
  return placeholder_panel("Tip").with_grow(true, false);
}

tk::Node stroke_sampling_section(const tool::BrushStrokeSamplerOptions& options) {
  (void)options;
  return placeholder_panel("Stroke Sampling").with_grow(true, false);
}

tk::Node stamp_settings_panel(const core::state::State& state, const tool::StampOptions& options) {
  (void)state, (void)options;
  return placeholder_panel("Stamp Settings").with_grow(true, false);
}

tk::Node smudge_settings_panel(const core::state::State& state, const tool::SmudgeBrushOptions& options) {
  (void)state, (void)options;
  return placeholder_panel("Smudge Settings").with_grow(true, false);
}

}  // namespace ui::partials
