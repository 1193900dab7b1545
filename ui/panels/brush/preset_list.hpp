#pragma once

#include <cstdint>
#include <vector>

#include "core/state/state.hpp"
#include "core/state/tool/tool_state.hpp"
#include "toolkit/core/node.hpp"

// The Presets tab of the paint brush and the eraser: one button per preset of
// the tool's kind, in list order, with the preset's name and its brush
// preview; the selected preset is outlined in the accent colour; a click
// posts `SelectToolPreset` with that preset. Main thread.
namespace ui::panels::brush {

/// The preview box of a paint brush or eraser preset whose options are
/// `brush` (read under the preset's lock; null for other tools): its brush
/// preview texture over 256 x 64 logical pixels, or an empty box of that
/// size while it has none.
toolkit::core::Node preset_preview(const core::state::tool::PaintBrushOptions* brush);

/// The entries of the presets whose tool code is `kind` (the paint brush 0,
/// the eraser 1, the smudge brush 3, the gradient 4, ... as the tool codes
/// number them). Each preset's read lock is taken without waiting (a preset
/// held for writing is left out), except `held`'s, which the caller holds.
std::vector<toolkit::core::Node> preset_list(const core::state::State& state, std::uint8_t kind,
                                             const core::state::tool::ToolPreset* held);

}  // namespace ui::panels::brush
