#pragma once

#include <cstddef>
#include <memory>

#include "toolkit/draw/renderer/shape_buffer.hpp"

// The drawing object of the reference board: over a panel that shows the
// board, its dotted background across the panel and then every visible
// reference image of the document as a textured rectangle placed by its
// position and scale, seen through the panel's board camera (later images
// over earlier ones). Recorded after the panel's overlays and before its
// draw lists. Main thread.
namespace core::state::viewport {

/// The reference board of panel `panel` (a direct draw event: kind 2). It
/// holds nothing but the index.
class ReferenceViewDraw final : public toolkit::draw::DrawCallback {
 public:
  explicit ReferenceViewDraw(std::size_t panel) : panel_(panel) {}

  /// Sizes the panel's viewport from the box (`size_viewport_from_box`),
  /// then runs the panel's viewport update. Nothing for a panel without a
  /// viewport or a box without a rectangle.
  void frame_hook(toolkit::core::AppState& state, const toolkit::draw::Shape& placeholder, float scale) override;
  /// Makes the panel pipelines once the renderer exists and each reference
  /// image's texture bind group once its GPU data exists (hidden images
  /// too, so showing one draws it at once); for a board panel, refreshes
  /// its custom draw data and frame uniforms.
  void prepare(toolkit::draw::DrawPrepareContext& ctx, const toolkit::draw::Shape& placeholder) override;
  std::unique_ptr<toolkit::draw::DrawCallback> clone_box() const override;
  /// For a board panel: its frame data at group 0, the background, then
  /// each visible image that has its bind group. Nothing for other panels.
  void draw(toolkit::draw::DrawContext& ctx, std::uint64_t shape_index) override;

  std::size_t panel() const { return panel_; }

 private:
  std::size_t panel_;
};

}  // namespace core::state::viewport
