#pragma once

#include <memory>

#include "toolkit/core/widget.hpp"

namespace toolkit::draw_gpu {
struct TextureResource;
}

namespace toolkit::widget {

/// Shows a GPU texture stretched over the element's box: each paint records
/// one texture draw event whose callback holds its own share of the texture,
/// so the texture lives until the frame that draws it is done. Copies share
/// the texture. It measures to no size of its own (its node's size floors
/// decide) and is transparent to the pointer. Without a texture it draws
/// nothing. Main thread.
class TextureImage : public core::Widget {
 public:
  TextureImage() = default;
  explicit TextureImage(std::shared_ptr<const draw_gpu::TextureResource> texture) : texture(std::move(texture)) {}

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<TextureImage>(*this); }
  /// Paints; transparent to the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  void draw(draw::Painter& painter, int active) const override;

  std::shared_ptr<const draw_gpu::TextureResource> texture;
};

}  // namespace toolkit::widget
