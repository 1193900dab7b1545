#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/model/domain.hpp"
#include "core/model/layer/canvas.hpp"
#include "core/state/tool/tool_blit_slot.hpp"

// Small routines the tools run around a viewport's tool blit: the current
// paint colours of a tool's targets, and copying the screen-sized domain
// canvases out of a tool blit slot or into it. Main thread.
namespace core::state::viewport {

/// The paint colour of each target, in target order. A target is a domain
/// index: 0 the mask domain, k >= 1 custom domain k - 1; each gives its
/// domain's primary paint colour, and an index past the custom domains
/// transparent black. A paint colour borrowed for writing is a broken
/// invariant ("already mutably borrowed").
std::vector<model::layer::Color> paint_color_list(std::span<const std::size_t> targets,
                                                  const model::DomainContainer& domains);

/// Replaces `destination` by a deep copy of `slot`'s domain canvases; no
/// slot leaves it as it is.
void copy_slot_canvases(std::vector<model::layer::CanvasStorage>& destination, const tool::ToolBlitSlot* slot);

/// When `write` is set, replaces `slot`'s domain canvases by a deep copy of
/// `canvases`; otherwise changes nothing.
void set_slot_canvases(std::span<const model::layer::CanvasStorage> canvases, tool::ToolBlitSlot& slot, bool write);

}  // namespace core::state::viewport
