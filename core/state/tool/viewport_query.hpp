#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/model/dirty_region.hpp"
#include "core/model/layout.hpp"
#include "core/state/tool/tool_blit_slot.hpp"
#include "mathlib/vec.hpp"
#include "support/borrow_cell.hpp"

namespace core::model {
struct MeshSurface;
struct TextureSet;
}  // namespace core::model

// What the tools see of a viewport (the viewport's part of the tools'
// surface query; the stroke's dab placement is `SurfaceQuery`): its tool views (one per symmetry copy,
// copy 0 first, filled by the tool blit), its size, the dirty rectangles of
// its picture and the flag that tells the renderer its preview changed.
// Borrowed from the viewport for one tool step. Main thread; the views are
// read by the job pool while a pass runs.
namespace core::state::tool {

struct ViewportQuery {
  /// The tool views, one per symmetry copy.
  std::span<ToolBlitSlot> views;
  /// The viewport's size in pixels.
  mathlib::IVec2 size;
  /// The viewport's dirty rectangles (none between a resize and the next
  /// display); null when the caller keeps none. One borrower at a time.
  support::BorrowCell<std::optional<model::DirtyRegion>>* dirty = nullptr;
  /// Set when a tool drew into the views' preview canvases.
  bool* preview_changed = nullptr;

  /// Adds `rect` to the dirty rectangles when the viewport keeps them. A
  /// second borrow of the cell is a broken invariant.
  void mark_dirty(model::IRect rect) const;
  /// `mark_dirty` with the whole viewport.
  void mark_viewport_dirty() const;
};

/// `pick_triangle` (triangle_pick.hpp) through the query's view of symmetry
/// copy `copy`, as the fill and selection tools pick. Main thread.
std::optional<std::uint32_t> pick_triangle(const ViewportQuery& query, model::ViewportSceneContent content,
                                           const model::TextureSet& texture_set, const model::MeshSurface& surface,
                                           float x, float y, std::size_t copy);

}  // namespace core::state::tool
