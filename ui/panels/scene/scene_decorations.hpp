#pragma once

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The decorations the scene inspector's rows share, in the current theme.
// Main thread.
namespace ui::panels::scene {

/// Adds the selection highlight (the accent's tint filled, the accent as a
/// 2-pixel outline) behind `node`'s content.
void add_selection_highlight(const core::state::State& state, toolkit::core::Node& node);
/// Adds the hidden background (the panel grey moved 20 levels from the
/// middle, no outline).
void add_hidden_background(const core::state::State& state, toolkit::core::Node& node);
/// Adds the outline of the current row (the accent, 2 pixels, no fill).
void add_outline(const core::state::State& state, toolkit::core::Node& node);

}  // namespace ui::panels::scene
