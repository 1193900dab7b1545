#pragma once

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The column of touch shortcuts beside the main panel: the camera/tool
// toggle, a held sampler, the brush radius and flow, moving and rotating the
// stencil while a tool's asset slot is filled, undo and redo. Main thread.
namespace ui::partials {

/// The shortcut panel "shortcut_panel" (60 logical pixels wide, in a surface
/// panel), from the interface settings read by the caller:
/// `show_touch_to_paint_toggle` adds the camera/tool toggle;
/// `asset_slot_filled` adds the stencil's move and rotate buttons.
toolkit::core::Node build_shortcut_panel(const core::state::State& state, bool show_touch_to_paint_toggle,
                                         bool asset_slot_filled);

}  // namespace ui::partials
