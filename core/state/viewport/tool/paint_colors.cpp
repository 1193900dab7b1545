#include "core/state/viewport/tool/paint_colors.hpp"

#include <bit>

namespace core::state::viewport {

std::vector<model::layer::Color> paint_color_list(std::span<const std::size_t> targets,
                                                  const model::DomainContainer& domains) {
  std::vector<model::layer::Color> colors;
  colors.reserve(std::bit_ceil(targets.size()));
  for (const std::size_t target : targets) {
    const model::Domain* domain = target == 0 ? &domains.mask
                                  : target - 1 < domains.custom.size() ? &domains.custom[target - 1]
                                                                       : nullptr;
    colors.push_back(domain ? domain->paint_color.borrow()->primary.get().rgba : model::layer::Color{});
  }
  return colors;
}

void copy_slot_canvases(std::vector<model::layer::CanvasStorage>& destination, const tool::ToolBlitSlot* slot) {
  if (!slot) return;
  destination.assign(slot->domain_canvases.canvases.begin(), slot->domain_canvases.canvases.end());
}

void set_slot_canvases(std::span<const model::layer::CanvasStorage> canvases, tool::ToolBlitSlot& slot, bool write) {
  if (!write) return;
  slot.domain_canvases.canvases.assign(canvases.begin(), canvases.end());
}

}  // namespace core::state::viewport
