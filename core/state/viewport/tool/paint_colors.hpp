#pragma once

#include <span>
#include <vector>

#include "core/model/layer/canvas.hpp"
#include "core/state/tool/tool_blit_slot.hpp"

// Small routines the tools run around a viewport's tool blit: copying the
// screen-sized domain canvases out of a tool blit slot or into it (the paint
// colours of a tool's targets are core/state/tool/paint_color_list.hpp).
// Main thread.
namespace core::state::viewport {

/// Replaces `destination` by a deep copy of `slot`'s domain canvases; no
/// slot leaves it as it is.
void copy_slot_canvases(std::vector<model::layer::CanvasStorage>& destination, const tool::ToolBlitSlot* slot);

/// When `write` is set, replaces `slot`'s domain canvases by a deep copy of
/// `canvases`; otherwise changes nothing.
void set_slot_canvases(std::span<const model::layer::CanvasStorage> canvases, tool::ToolBlitSlot& slot, bool write);

}  // namespace core::state::viewport
