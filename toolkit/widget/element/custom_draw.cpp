/*
 * Places externally supplied drawing into the widget tree. On each paint the element fills an
 * optional background and then records one draw event, whose callback is a thin forwarder holding
 * a share of the drawing object. The forwarder passes each rendering step on to that object, so
 * state the object keeps between steps or frames is common to all its shares.
 */
#include "toolkit/widget/element/custom_draw.hpp"

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"

namespace toolkit::widget {

void SharedDrawCallback::frame_hook(core::AppState& state, const draw::Shape& placeholder, float scale) {
  if (target_) target_->frame_hook(state, placeholder, scale);
}

void SharedDrawCallback::prepare(draw::DrawPrepareContext& ctx, const draw::Shape& placeholder) {
  if (target_) target_->prepare(ctx, placeholder);
}

std::unique_ptr<draw::DrawCallback> SharedDrawCallback::clone_box() const {
  return std::make_unique<SharedDrawCallback>(target_);
}

void SharedDrawCallback::draw(draw::DrawContext& ctx, std::uint64_t shape_index) {
  if (target_) target_->draw(ctx, shape_index);
}

core::NodeProperties CustomDrawElement::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  core::NodeProperties p;
  p.paints = true;
  return p;
}

void CustomDrawElement::draw(draw::Painter& painter, int active) const {
  (void)active;
  const draw::NodeBox& node = painter.node();
  if (background && painter.toolkit() != nullptr) {
    core::BoxStyle fill;
    fill.fill = theme_of(*painter.toolkit()).color(*background, core::kNormal);
    painter.rect(0, 0, node.width, node.height, fill);
  }
  if (!drawer) return;
  // The draw event takes sole ownership of its callback, so it gets a new forwarder while `drawer`
  // stays with the element.
  auto share = std::make_unique<SharedDrawCallback>(drawer);
  if (kind == draw::DrawEventKind::Texture) painter.draw_event(node.width, node.height, std::move(share));
  else painter.draw_event_styled(node.width, node.height, core::BoxStyle{}, std::move(share));
}

}  // namespace toolkit::widget
