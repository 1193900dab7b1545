#pragma once

#include <cstddef>
#include <memory>

#include "toolkit/draw/renderer/shape_buffer.hpp"

// The drawing object of a panel's draw lists (tool cursors, modal feedback,
// the stencil image...), the last of the panel's objects, so the lists lie
// over the picture, the overlays and the reference board. Main thread.
namespace core::state::viewport {

/// The draw lists of panel `panel` (a direct draw event: kind 2), for every
/// panel content. It holds nothing but the index.
class DrawListsDraw final : public toolkit::draw::DrawCallback {
 public:
  explicit DrawListsDraw(std::size_t panel) : panel_(panel) {}

  /// Copies every viewport's render size, render camera and `scale` into
  /// its overlay lists when nobody holds them, then runs this panel's
  /// viewport update, which refills its lists.
  void frame_hook(toolkit::core::AppState& state, const toolkit::draw::Shape& placeholder, float scale) override;
  /// Refreshes the panel's custom draw data and uploads its changed lists
  /// (making their GPU resources on first use).
  void prepare(toolkit::draw::DrawPrepareContext& ctx, const toolkit::draw::Shape& placeholder) override;
  std::unique_ptr<toolkit::draw::DrawCallback> clone_box() const override;
  /// Records the 3D list (only over the panel's framebuffer depth), the 2D
  /// list and the image list. Skipped silently for a frame in which the
  /// lists are held for change.
  void draw(toolkit::draw::DrawContext& ctx, std::uint64_t shape_index) override;

  std::size_t panel() const { return panel_; }

 private:
  std::size_t panel_;
};

}  // namespace core::state::viewport
