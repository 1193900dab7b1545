/*
 * Defers showing a texture: `draw` only records an event of the node's size, and the callback
 * stored in it sets the bind group on the draw context when it is run. The callback owns a share
 * of the texture and needs nothing from the widget by then.
 */
#include "toolkit/widget/element/texture_image.hpp"

#include "toolkit/draw/painter.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"
#include "toolkit/draw_gpu/texture_resource.hpp"

namespace toolkit::widget {

namespace {

// Hands the texture's bind group to the renderer, which composites it over
// the event's placeholder box.
class TextureDraw final : public draw::DrawCallback {
 public:
  explicit TextureDraw(std::shared_ptr<const draw_gpu::TextureResource> texture) : texture_(std::move(texture)) {}
  std::unique_ptr<draw::DrawCallback> clone_box() const override { return std::make_unique<TextureDraw>(texture_); }
  void draw(draw::DrawContext& ctx, std::uint64_t shape_index) override {
    (void)shape_index;
    ctx.texture = texture_->bind_group;
  }

 private:
  std::shared_ptr<const draw_gpu::TextureResource> texture_;
};

}  // namespace

core::NodeProperties TextureImage::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  core::NodeProperties p;
  p.paints = true;
  return p;
}

void TextureImage::draw(draw::Painter& painter, int active) const {
  (void)active;
  // `TextureDraw` dereferences its texture without a test, so this check keeps a null one from
  // reaching it.
  if (!texture) return;
  const draw::NodeBox& node = painter.node();
  painter.draw_event(node.width, node.height, std::make_unique<TextureDraw>(texture));
}

}  // namespace toolkit::widget
