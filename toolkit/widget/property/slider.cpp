/*
 * Maps pointer positions to a float between two bounds and reports it through callbacks. A drag
 * passes through the pointer handler twice over: an uncaptured move beyond the threshold captures
 * the pointer, then captured moves and the release take the second half. A tap runs start and
 * commit in one call. Layout sizes come in 1/256 pixel and are divided before they are compared
 * with pointer coordinates. The record holds the value that callbacks and drawing read, and the
 * state methods carry it from one slider to the next during a drag.
 */
#include "toolkit/widget/property/slider.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"

namespace toolkit::widget {

core::NodeProperties Slider::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  return control_properties();
}

std::shared_ptr<core::WidgetState> Slider::state() const {
  auto s = std::make_shared<State>();
  s->dragging = dragging;
  s->value = record.value;
  return s;
}

void Slider::reuse_state(core::Widget& previous) {
  const auto s = previous.state();
  const auto* mine = dynamic_cast<const State*>(s.get());
  // A predecessor of another widget type gives null here. Without a running drag the builder's
  // value wins, so changes made elsewhere show up.
  if (mine == nullptr || !mine->dragging) return;
  // The flag travels with the value; otherwise the slider built after this one would see no drag
  // and fall back to the builder's value.
  dragging = true;
  record.value = mine->value;
}

core::Lu Slider::measure_min(const core::ToolkitContext& ctx, int axis) const {
  return axis == 1 ? control_height(ctx, style) : 0;
}

void Slider::set_from_point(float x, float y, float width, float height) {
  const auto lo = record.minimum.get(), hi = record.maximum.get();
  if (!lo || !hi) return;
  float t = 0;
  // y grows downwards, hence the subtraction. With bounds 10 and 20, height 100 and y 25, t is
  // 0.75 and the value before the record's own clamp is 17.5.
  if (vertical) t = 1.0f - y / height;
  else if (width > 0) t = x / width;
  t = std::clamp(t, 0.0f, 1.0f);
  const float v = record.clamp(*lo + t * (*hi - *lo));
  if (!(v == record.value)) record.value = v;
}

core::PointerResult Slider::on_pointer(core::EventContext& ctx, const core::PointerEvent& e) {
  if (e.gesture == nullptr || ctx.layout == nullptr) return core::PointerResult::Handled;
  const float w = ctx.layout->size.x / 256.0f, h = ctx.layout->size.y / 256.0f;
  const bool move = e.input.phase == static_cast<std::uint8_t>(core::PointerPhase::Move);
  if (e.target != core::TargetState::Captured) {
    const auto& g = *e.gesture;
    const float travel = vertical ? g.current.position.y - g.start.position.y : g.current.position.x - g.start.position.x;
    // Travel equal to the threshold does not yet start a drag, and movement across the slider's
    // axis does not count.
    if (!move || std::abs(travel) <= g.drag_threshold() || ctx.layout->size.y <= 0) return core::PointerResult::Handled;
    // The value is set before the start is reported, so the start callback already receives the
    // value under the pointer, not the one from before the drag.
    set_from_point(e.x, e.y, w, h);
    dragging = true;
    post_callback(ctx, target, callbacks.on_drag_start, record);
    ctx.changed.repaint = ctx.changed.redraw = true;
    return core::PointerResult::Capture;
  }
  if (move) {
    set_from_point(e.x, e.y, w, h);
    post_callback(ctx, target, callbacks.on_change, record);
    ctx.changed.repaint = ctx.changed.redraw = true;
  } else if (e.input.phase >= static_cast<std::uint8_t>(core::PointerPhase::Up)) {
    // From here on a rebuilt slider takes the builder's value again.
    dragging = false;
    post_callback(ctx, target, callbacks.on_commit, record);
    ctx.changed.repaint = ctx.changed.redraw = true;
  }
  return core::PointerResult::Handled;
}

void Slider::on_gesture(core::EventContext& ctx, const core::GestureEvent& e) {
  if (e.kind != core::GestureKind::TapClick || ctx.layout == nullptr || ctx.layout->size.y <= 0) return;
  set_from_point(e.x, e.y, ctx.layout->size.x / 256.0f, ctx.layout->size.y / 256.0f);
  // Both reports carry the same value. The dragging flag stays unset, so a tapped value is not
  // handed to a successor.
  post_callback(ctx, target, callbacks.on_drag_start, record);
  post_callback(ctx, target, callbacks.on_commit, record);
  ctx.changed.repaint = ctx.changed.redraw = true;
}

std::int32_t Slider::fill_fraction() const {
  const auto lo = record.minimum.get(), hi = record.maximum.get();
  if (!lo || !hi || std::abs(*hi - *lo) < 0.000001f) return 0;
  const float t = std::clamp((record.value - *lo) / (*hi - *lo), 0.0f, 1.0f);
  // Clamping lets NaN through, and converting NaN to an integer is undefined.
  if (std::isnan(t)) return 0;
  // With bounds 0 and 10, a value of 2.5 gives 64, a quarter of 256.
  return static_cast<std::int32_t>(std::round(t * 256.0f));
}

void Slider::draw(draw::Painter& painter, int active) const {
  (void)active;
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  const core::Theme& theme = theme_of(*ctx);
  const draw::NodeBox& node = painter.node();
  draw_control_box(painter, style.face);
  // Held in 64 bits so that the products with the node's width or height below cannot overflow 32
  // bits.
  const std::int64_t f = fill_fraction();
  const core::BoxStyle fill = theme.style(style.second, core::kNormal);
  if (vertical) {
    // The bar is measured up from the bottom edge: at fraction 64 a node 400 high gets a bar of
    // 100 starting at 300.
    const auto h = static_cast<std::int32_t>(f * node.height / 256);
    painter.rect(0, node.height - h, node.width, h, fill);
  } else {
    painter.rect(0, 0, static_cast<std::int32_t>(f * node.width / 256), node.height, fill);
  }
  // Drawn last so that the fill bar does not cover the number.
  draw_control_text(painter, style, fmt::format("{:.2f}", record.value));
}

}  // namespace toolkit::widget
