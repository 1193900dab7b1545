/*
 * Keeps its whole state in the bool in `record`: a release flips it, reports the record and asks
 * for a new layout and drawing, and `draw` picks both the track's fill and the knob's side from
 * that same bool.
 */
#include "toolkit/widget/property/switch.hpp"

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"

namespace toolkit::widget {

core::NodeProperties Switch::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  return control_properties();
}

core::Lu Switch::measure_min(const core::ToolkitContext& ctx, int axis) const {
  const core::Lu s = theme_of(ctx).size(3);
  return axis == 0 ? 2 * s : s;
}

core::PointerResult Switch::on_pointer(core::EventContext& ctx, const core::PointerEvent& e) {
  if (e.input.phase >= static_cast<std::uint8_t>(core::PointerPhase::Up)) {
    // Flipped before the post, so the reported record carries the new state.
    record.value = !record.value;
    post_callback(ctx, target, callbacks.on_commit, record);
    ctx.changed.relayout = ctx.changed.redraw = true;
  }
  return core::PointerResult::Handled;
}

void Switch::draw(draw::Painter& painter, int active) const {
  (void)active;
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  const core::Theme& theme = theme_of(*ctx);
  const draw::NodeBox& node = painter.node();
  // In a node 40 wide and 20 high r is 10, so the knob's centre lies at 40 - 10 = 30 when on and
  // at 10 when off.
  const std::int32_t r = node.height >> 1;
  core::BoxStyle track;
  track.radius = r;
  track.fill = record.value ? theme.color(core::StyleSpec{1, 0, {}}, core::kNormal)
                            : theme.style(core::StyleSpec{3, 2, {}}, core::kNormal).fill;
  painter.rect(0, 0, node.width, node.height, track);
  draw::CircleStyle knob;
  knob.fill = theme.color(core::StyleSpec{2, 1, {}}, core::kNormal);
  painter.circle(record.value ? node.width - r : r, r, r - 2 * core::kLuPixel, knob);
}

}  // namespace toolkit::widget
