#pragma once

#include <cstddef>
#include <memory>

#include "toolkit/draw/renderer/shape_buffer.hpp"

// The drawing object of a panel's mesh overlays, recorded right after the
// panel's picture so that they lie over it and under the reference board
// and the draw lists: in a 3D panel the active surface's selection and
// symmetry fill and its wireframe, both hidden behind the scene's depth; in
// a UV panel the symmetry lines over the UV plane, the active surface's
// triangles in UV space, the texel and tile grid, the UV wireframe and the
// padding outline; nothing over a reference board. Main thread.
namespace core::state::viewport {

/// The overlays of panel `panel` (a direct draw event: kind 2). It holds
/// nothing but the index; the pipelines and the grid it makes live in the
/// render state and are shared by every panel.
class OverlaysDraw final : public toolkit::draw::DrawCallback {
 public:
  explicit OverlaysDraw(std::size_t panel) : panel_(panel) {}

  /// Makes the panel pipelines once the renderer exists, keeps the UV
  /// grid's uniform equal to the active surface's grid values (written only
  /// when they change) and refreshes the panel's custom draw data from the
  /// box.
  void prepare(toolkit::draw::DrawPrepareContext& ctx, const toolkit::draw::Shape& placeholder) override;
  std::unique_ptr<toolkit::draw::DrawCallback> clone_box() const override;
  /// Records the overlays of the panel's content with its frame data at
  /// group 0. Nothing before the panel's uniforms and the pipelines exist,
  /// without an active surface with GPU buffers, or (3D) without the
  /// framebuffer's depth. The 3D wireframe is drawn when the frame's
  /// wireframe opacity is at least 0.001.
  void draw(toolkit::draw::DrawContext& ctx, std::uint64_t shape_index) override;

  std::size_t panel() const { return panel_; }

 private:
  std::size_t panel_;
};

}  // namespace core::state::viewport
