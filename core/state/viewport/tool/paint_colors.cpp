/*
 * Copies the list of domain canvases between a tool blit slot and a caller's own list, one
 * function per direction, with a null slot or a cleared flag meaning no copy.
 */
#include "core/state/viewport/tool/paint_colors.hpp"

namespace core::state::viewport {

void copy_slot_canvases(std::vector<model::layer::CanvasStorage>& destination, const tool::ToolBlitSlot* slot) {
  if (!slot) return;
  destination.assign(slot->domain_canvases.canvases.begin(), slot->domain_canvases.canvases.end());
}

void set_slot_canvases(std::span<const model::layer::CanvasStorage> canvases, tool::ToolBlitSlot& slot, bool write) {
  if (!write) return;
  slot.domain_canvases.canvases.assign(canvases.begin(), canvases.end());
}

}  // namespace core::state::viewport
