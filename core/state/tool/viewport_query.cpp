/*
 * Passes a tool's changes and picks on to the viewport's borrowed data: rectangles go to its dirty
 * region, and picks go through its tool views.
 */
#include "core/state/tool/viewport_query.hpp"

#include "core/state/tool/triangle_pick.hpp"

namespace core::state::tool {

void ViewportQuery::mark_dirty(model::IRect rect) const {
  if (!dirty) return;
  // The borrow lasts until the function returns, so the caller must not already hold one.
  auto region = dirty->borrow_mut();
  if (region->has_value()) (*region)->add_rect(rect);
}

void ViewportQuery::mark_viewport_dirty() const { mark_dirty({0, 0, size.x, size.y}); }

std::optional<std::uint32_t> pick_triangle(const ViewportQuery& query, model::ViewportSceneContent content,
                                           const model::TextureSet& texture_set, const model::MeshSurface& surface,
                                           float x, float y, std::size_t copy) {
  return pick_triangle(std::span<const ToolBlitSlot>(query.views), content, texture_set, surface, x, y, copy);
}

}  // namespace core::state::tool
