/*
 * Draws a three-line grip and turns a press on it into a `Begin` message for the list that holds
 * the item. The list's address has to arrive through `reuse_state` before the press, because
 * `on_pointer` finds the receiver in `container` and can only report its absence otherwise.
 * Neither path consumes the press.
 */
#include "toolkit/widget/element/sort_handle.hpp"

#include <algorithm>

#include "toolkit/core/diagnostics.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"

namespace toolkit::widget {

using core::kLuPixel;

namespace {

// Scales the four bytes one by one and drops the fraction, so 255 becomes 76 (76.5 cut). The top
// byte shrinks along with the other three.
std::uint32_t dimmed(std::uint32_t colour) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float c = static_cast<float>((colour >> shift) & 0xFFu) * 0.3f;
    out |= static_cast<std::uint32_t>(std::clamp(c, 0.0f, 255.0f)) << shift;
  }
  return out;
}

}  // namespace

core::NodeProperties SortHandle::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  core::NodeProperties p;
  p.paints = true;
  p.paints_children = true;
  p.raise_when_active = true;
  p.pointer_mode = 1;
  return p;
}

void SortHandle::reuse_state(core::Widget& previous) {
  if (const auto* given = dynamic_cast<const SortContainerAddress*>(&previous)) container = given->address;
}

core::PointerResult SortHandle::on_pointer(core::EventContext& ctx, const core::PointerEvent& e) {
  if (e.input.phase != static_cast<std::uint8_t>(core::PointerPhase::Down)) return core::PointerResult::Ignored;
  if (container) {
    ctx.submit(core::EventResponse::node_message(
        *container, core::box_message(SortMessage{SortMessage::Tag::Begin, ctx.id_hash})));
  } else {
    core::print_line(core::Stream::Err, "Sort handle has no container path set!");
  }
  return core::PointerResult::Ignored;
}

void SortHandle::draw(draw::Painter& painter, int active) const {
  (void)active;
  const core::ToolkitContext* ctx = painter.toolkit();
  // Without a toolkit context there is no theme to resolve `grip_colour` against, so nothing is
  // drawn.
  if (ctx == nullptr) return;
  const std::uint32_t colour = dimmed(theme_of(*ctx).color(grip_colour, core::kNormal));
  const draw::NodeBox& node = painter.node();
  const std::int32_t middle = node.height >> 1;
  for (int k = -1; k <= 1; ++k) {
    const std::int32_t y = middle + k * 6 * kLuPixel;
    painter.line(2 * kLuPixel, y, node.width - 2 * kLuPixel, y, colour, 2 * kLuPixel);
  }
}

}  // namespace toolkit::widget
