#pragma once

#include <cstdint>

#include "core/state/state.hpp"
#include "core/state/tool/tool_options.hpp"
#include "toolkit/core/node.hpp"

// The brush inspector and the brush module sections, still to come: the
// paint brush's and the eraser's whole inspector, and the sections the
// settings panels of the other brush-like tools are assembled from. Until
// then each is a panel labelled with its name (the brush inspector keeps
// the real tab row above its placeholder). A module that brings a real one
// replaces the function here with its own of the same name and removes it
// from this file. Main thread.
namespace ui::partials {

/// The whole inspector of a paint brush (`preset_kind` 0) or an eraser (1)
/// with `options`: the tab row over the current tab's content.
toolkit::core::Node paint_brush_inspector(const core::state::State& state,
                                          const core::state::tool::PaintBrushOptions& options,
                                          std::uint8_t preset_kind);

/// The Influence tab of a tool with the influence limits `options`.
toolkit::core::Node influence_tab(const core::state::State& state,
                                  const core::state::tool::SurfaceInfluenceProvider& options);
/// The Paint tab of a tool with the paint kernel `options`.
toolkit::core::Node paint_tab(const core::state::State& state, const core::state::tool::SurfacePaintKernel& options);

/// The sections of the brush modules ("Brush Falloff", "Pen Pressure
/// Dynamics", "Stabilizer", "Tip", "Stroke Sampling").
toolkit::core::Node falloff_section(const core::state::State& state, const core::state::tool::BrushFalloff& options);
toolkit::core::Node dynamics_section(const core::state::tool::BrushInputDynamics& options);
toolkit::core::Node stabilizer_section(const core::state::tool::PointerStabilizer& options);
toolkit::core::Node tip_section(const core::state::tool::BrushTip& options);
toolkit::core::Node stroke_sampling_section(const core::state::tool::BrushStrokeSamplerOptions& options);

/// The Settings tab of the stamp and of the smudge brush.
toolkit::core::Node stamp_settings_panel(const core::state::State& state, const core::state::tool::StampOptions& options);
toolkit::core::Node smudge_settings_panel(const core::state::State& state,
                                          const core::state::tool::SmudgeBrushOptions& options);

}  // namespace ui::partials
