#pragma once

#include "core/state/state.hpp"
#include "core/state/tool/tool_options.hpp"
#include "toolkit/core/node.hpp"

// The brush module sections that every brush-like tool shares: tip, falloff
// (with the brush alpha slot), pen pressure dynamics, stroke sampling,
// stabilizer and jitter, and the Settings tabs of the stamp and the smudge
// brush assembled from them. Each is built every frame from the option
// groups of the selected preset (read under its lock, which the caller
// holds) and sends `PropertyChange`s addressed to their stamps. Main thread.
namespace ui::panels::brush {

namespace tool = core::state::tool;

/// "Tip": the radius and flow modes, and the custom values while a mode is
/// not Global.
toolkit::core::Node tip_section(const tool::BrushTip& tip);
/// "Brush Falloff": roundness, hardness, effect, shape and the Brush Alpha
/// slot selector (last, also when the slot is empty; left out when the tool
/// has no slots).
toolkit::core::Node falloff_section(const core::state::State& state, const tool::BrushFalloff& falloff,
                                    const tool::AssetSlots* slots);
/// "Pen Pressure Dynamics": the radius and flow pressure curves.
toolkit::core::Node dynamics_section(const tool::BrushInputDynamics& dynamics);
/// "Stroke Sampling": spacing and the most samples per pointer event.
toolkit::core::Node stroke_sampler_section(const tool::BrushStrokeSamplerOptions& sampler);
/// "Stabilizer": its switch in the header; smoothness and rope length while
/// it is on.
toolkit::core::Node stabilizer_section(const tool::PointerStabilizer& stabilizer);
/// "Jitter": its switch in the header; while on, size and rotation side by
/// side above hue, saturation and value.
toolkit::core::Node jitter_section(const tool::BrushJitter& jitter);

/// The stamp's Settings tab: a scroll area holding the falloff section.
toolkit::core::Node stamp_settings_tab(const core::state::State& state, const tool::StampOptions& stamp);
/// The smudge brush's Settings tab: falloff, pen pressure dynamics, tip,
/// jitter, stabilizer and stroke sampling in a scroll area.
toolkit::core::Node smudge_settings_tab(const core::state::State& state, const tool::SmudgeBrushOptions& smudge);

}  // namespace ui::panels::brush
