/*
 * Scrolls a single child along one axis by dragging, flinging, the wheel or automatic scrolling
 * near the edges. Input handlers and tick change the shared scroll state through scroll_by and
 * request a reposition; place_children then recomputes the limits, clamps the offset and turns it
 * into the child's position. The mode links the handlers: on_pointer starts a drag and turns its
 * release into a fling, which tick slows down and ends. While the container is locked, pointer
 * events feed only automatic scrolling.
 */
#include "toolkit/widget/container/scroll.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "toolkit/core/fatal.hpp"
#include "toolkit/draw/painter.hpp"

namespace toolkit::widget {

using core::kLuPixel;
using core::Lu;
using core::PointerResult;
using Mode = ScrollState::Mode;

namespace {

// Plain pixels, as is the fling limit below, because lu_from_float converts them at the point of
// use. The other constants are already in layout units.
constexpr Lu kWheelStep = 40;                        // pixels a wheel notch scrolls
constexpr float kMaxFling = 3000.0f;                 // px/s
constexpr Lu kFlingStop = 10 * kLuPixel;             // below this speed a fling ends (units/s)
constexpr Lu kFlingDeceleration = 10000 * kLuPixel;  // units/s²
constexpr Lu kAutoZone = 80 * kLuPixel;
constexpr Lu kAutoSpeed = 400 * kLuPixel;            // units/s

Lu clamp_checked(Lu v, Lu lo, Lu hi) {
  // std::clamp has undefined behaviour when the bounds are reversed, so that case stops the
  // program instead.
  if (lo > hi) core::fatal("assertion failed: min <= max");
  return std::clamp(v, lo, hi);
}

// The frame step in 1/256 s.
Lu step_of(core::Duration dt) { return core::lu_from_float(static_cast<float>(dt.as_seconds())); }

float along(trackparser::Point p, int axis) { return axis == 0 ? p.x : p.y; }

}  // namespace

core::NodeProperties ScrollContainer::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  core::NodeProperties p;
  // Flings and automatic scrolling advance only in tick, without further input, so ticks are
  // needed on every frame.
  p.tick = core::TickPolicy::every_frame();
  p.pointer_mode = 1;
  return p;
}

std::shared_ptr<core::WidgetState> ScrollContainer::state() const {
  return std::make_shared<ScrollWidgetState>(scroll);
}

void ScrollContainer::reuse_state(core::Widget& previous) {
  // Takes over the offset, mode and velocity from the replaced widget, so a rebuild interrupts
  // neither the position nor a running drag or fling. A previous widget of another type leaves the
  // state as it is.
  if (auto* old = dynamic_cast<ScrollContainer*>(&previous)) scroll = old->scroll;
}

void ScrollContainer::clamp_offsets() {
  for (int a = 0; a < 2; ++a) {
    const Lu max = scroll.max_offset[a];
    // Offsets run from -max to 0 normally and from 0 to max when reversed; 0 is the resting end in
    // both. A 500 pixel child in a 300 pixel container has max 200.
    scroll.offset[a] = reverse ? clamp_checked(scroll.offset[a], 0, max) : clamp_checked(scroll.offset[a], -max, 0);
  }
}

bool ScrollContainer::scroll_by(Lu delta) {
  const Lu before = scroll.offset[axis];
  // The sum is formed in 64 bits and saturated, so a huge delta cannot wrap round before the
  // clamp. The return value tells callers whether anything moved; it is false at a limit.
  scroll.offset[axis] = static_cast<Lu>(std::clamp<std::int64_t>(std::int64_t{before} + delta, INT32_MIN, INT32_MAX));
  clamp_offsets();
  return scroll.offset[axis] != before;
}

// Positive near the start, negative near the end, zero between. With length 300 pixels the zones
// are 80 deep: position 20 is 60 deep, a share of 192/256, giving 300 pixels per second, and
// position 280 gives -300.
Lu ScrollContainer::auto_scroll_speed(Lu position, Lu length) {
  const Lu zone = std::min(length / 2, kAutoZone);
  // A missing or empty layout has length 0; leaving here avoids dividing by a zero zone.
  if (zone <= 0) return 0;
  // Proportions in 1/256, at most 1.
  auto share = [&](Lu depth) { return std::min<Lu>(kLuPixel, core::lu_div(depth, zone)); };
  if (position < zone) return core::lu_mul(kAutoSpeed, share(zone - position));
  if (position > length - zone) return -core::lu_mul(kAutoSpeed, share(position - (length - zone)));
  return 0;
}

void ScrollContainer::layout_axis(core::LayoutCtx& ctx, int ax, bool final) {
  if (ctx.children.empty()) return;
  core::Node& child = ctx.children[0];
  const Lu min = core::child_min(ctx.toolkit, child, ax);
  if (!final) {
    if (ax == axis) {
      // Reporting zero along the scroll axis keeps long content from forcing the container to its
      // own length; the final pass works with whatever length was granted.
      ctx.layout.size[ax] = 0;
      ctx.layout.measured_min[ax] = 0;
    } else {
      ctx.layout.size[ax] = std::max(min, core::child_preferred(ctx.toolkit, child, ax));
      ctx.layout.measured_min[ax] = min;
    }
    return;
  }
  const Lu length = ctx.layout.size[ax];
  Lu& size = child.layout.size[ax];
  if (ax == axis) {
    // A growing child fills the container but may stay longer, which is what makes it scrollable.
    // Across the axis it gets exactly the container's length, even below its minimum.
    size = child.layout.grow[ax] ? std::max(min, length) : std::max(min, size);
  } else {
    size = child.layout.grow[ax] ? length : std::max(min, size);
  }
}

void ScrollContainer::place_children(core::LayoutCtx& ctx) {
  if (ctx.children.empty()) return;
  core::NodeLayout& child = ctx.children[0].layout;
  // Limits come first, then the clamp, then the position: when the content shrinks or the
  // container grows, the old offset is pulled back into range before it is used.
  for (int a = 0; a < 2; ++a) scroll.max_offset[a] = std::max(0, child.size[a] - ctx.layout.size[a]);
  clamp_offsets();
  const Lu length = ctx.layout.size[axis];
  // Reversed content rests with its end at the container's end: length 300, child 500 and offset 0
  // place it at -200, and offset 200 brings its start to 0.
  child.relative[axis] = reverse ? length - child.size[axis] + scroll.offset[axis] : scroll.offset[axis];
  child.relative[1 - axis] = 0;
}

void ScrollContainer::tick(core::EventContext& ctx, core::Duration dt) {
  const Lu step = step_of(dt);
  if (scroll.mode == Mode::Flinging) {
    if (std::abs(scroll.velocity) < kFlingStop) {
      scroll.mode = Mode::Idle;
      return;
    }
    // With a step of 4/256 s, 1000 pixels per second moves 15.625 pixels and then drops by 156.25
    // to 843.75. Reaching a limit does not end the fling; the velocity still runs down.
    if (scroll_by(core::lu_mul(scroll.velocity, step))) ctx.changed.reposition = true;
    const Lu slow = core::lu_mul(kFlingDeceleration, step);
    // Stopping at 0 keeps the deceleration from reversing the direction.
    scroll.velocity = scroll.velocity > 0 ? std::max(0, scroll.velocity - slow) : std::min(0, scroll.velocity + slow);
    // The next frame goes on slowing down (or ends the fling).
    ctx.changed.redraw = true;
  } else if (scroll.mode == Mode::AutoScrolling) {
    const Lu length = ctx.layout ? ctx.layout->size[axis] : 0;
    // Uses the pointer position stored by auto_scroll_check, so scrolling continues while the
    // pointer rests near an edge. It ends once the offset no longer moves.
    const Lu speed = auto_scroll_speed(scroll.pointer[axis], length);
    if (scroll_by(core::lu_mul(speed, step))) {
      ctx.changed.reposition = true;
    } else {
      scroll.mode = Mode::Idle;
    }
  }
}

void ScrollContainer::auto_scroll_check(core::EventContext& ctx, const core::PointerEvent& e) {
  const bool release = e.input.phase >= static_cast<std::uint8_t>(core::PointerPhase::Up);
  if (release) {
    scroll.mode = Mode::Idle;
    return;
  }
  // An event already handled elsewhere leaves the current mode untouched, but a release above ends
  // automatic scrolling even if handled.
  if (e.handled) return;
  const core::LuPair at{core::lu_from_float(e.x), core::lu_from_float(e.y)};
  const Lu length = ctx.layout ? ctx.layout->size[axis] : 0;
  const Lu speed = auto_scroll_speed(at[axis], length);
  // Whether the offset can still move that way: towards the start raises it.
  const Lu lo = reverse ? 0 : -scroll.max_offset[axis];
  const Lu hi = reverse ? scroll.max_offset[axis] : 0;
  // At the limit in the wanted direction the mode is not entered, so no frames are requested for a
  // scroll that cannot move.
  const bool can_move = (speed > 0 && scroll.offset[axis] < hi) || (speed < 0 && scroll.offset[axis] > lo);
  if (can_move) {
    scroll.mode = Mode::AutoScrolling;
    scroll.pointer = at;
    ctx.changed.redraw = true;
  } else {
    scroll.mode = Mode::Idle;
  }
}

PointerResult ScrollContainer::on_pointer(core::EventContext& ctx, const core::PointerEvent& e) {
  if (is_locked()) {
    auto_scroll_check(ctx, e);
    return PointerResult::Ignored;
  }
  if (e.taken || e.gesture == nullptr) return PointerResult::Ignored;
  const auto phase = e.input.phase >= 3 ? core::PointerPhase::Up : static_cast<core::PointerPhase>(e.input.phase);
  // The capture is this container's only while it drags; a captured event of a
  // deeper node that took the pointer passes by.
  const bool own_capture = e.target == core::TargetState::Captured && scroll.mode == Mode::Dragging;
  if (!own_capture) {
    // A new press while still dragging means the earlier drag got no release here; its state is
    // dropped.
    if (phase == core::PointerPhase::Down && scroll.mode == Mode::Dragging) scroll.mode = Mode::Idle;
    if (e.target == core::TargetState::Captured || phase != core::PointerPhase::Move) return PointerResult::Ignored;
    const float moved = along(e.gesture->current.position, axis) - along(e.gesture->start.position, axis);
    // Until the movement along the axis exceeds the threshold, events are reported as ignored, so
    // small movements do not start a scroll.
    if (std::fabs(moved) <= e.gesture->drag_threshold()) return PointerResult::Ignored;
    // The mode must be set together with the capture, since own_capture recognises the following
    // events by it. The distance moved so far is not applied; scrolling starts with the next move.
    scroll.mode = Mode::Dragging;
    scroll.drag_source = e.gesture->source;
    ctx.changed.redraw = true;
    return PointerResult::Capture;
  }
  if (phase == core::PointerPhase::Up) {
    const auto& g = *e.gesture;
    // Without a time for the last sample the velocity is zero, and the next tick ends the fling at
    // once.
    const trackparser::Point v =
        g.current.instant ? trackparser::PointerTrack::velocity(g, *g.current.instant) : trackparser::Point{};
    scroll.mode = Mode::Flinging;
    scroll.velocity = core::lu_from_float(std::clamp(along(v, axis), -kMaxFling, kMaxFling));
  } else if (phase == core::PointerPhase::Move && e.gesture->previous) {
    const float delta = along(e.gesture->current.position, axis) - along(e.gesture->previous->position, axis);
    if (scroll_by(core::lu_from_float(delta))) ctx.changed.reposition = true;
  }
  ctx.changed.redraw = true;
  return PointerResult::Handled;
}

bool ScrollContainer::on_wheel(core::EventContext& ctx, const core::WheelEvent& e) {
  const float amount = axis == 0 ? e.dx : e.dy;
  // Both a wheel movement on the other axis and one at the limit return false, reporting the event
  // as not handled.
  if (amount == 0.0f) return false;
  // The content moves the same way whichever end it is anchored at: towards its
  // start for a positive amount.
  if (!scroll_by(core::lu_from_float(amount * kWheelStep))) return false;
  ctx.changed.reposition = true;
  return true;
}

std::optional<core::ClipSpec> ScrollContainer::clip_rect(const draw::Painter& painter) const {
  if (painter.child_count() == 0 || painter.children() == nullptr) return std::nullopt;
  const core::NodeLayout& child = painter.children()[0].layout;
  const core::LuPair size{painter.node().width, painter.node().height};
  // Overflow on either axis calls for the clip, though only the scroll axis gets fades.
  bool overflows = false;
  for (int a = 0; a < 2; ++a)
    overflows |= child.relative[a] < 0 || std::int64_t{child.relative[a]} + child.size[a] > size[a];
  if (!overflows) return std::nullopt;
  core::ClipSpec clip{0, 0, size.x, size.y};
  const Lu before = std::max(0, -child.relative[axis]);
  const Lu after = static_cast<Lu>(
      std::max<std::int64_t>(0, std::int64_t{child.relative[axis]} + child.size[axis] - size[axis]));
  // A fade is never wider than the content hidden on that side: with fade 24 and 10 pixels
  // scrolled away it is 10, and at the very start there is none.
  const Lu leading = std::min(fade, before);
  const Lu trailing = std::min(fade, after);
  if (axis == 0) {
    clip.fade_x_leading = leading;
    clip.fade_x_trailing = trailing;
  } else {
    clip.fade_y_leading = leading;
    clip.fade_y_trailing = trailing;
  }
  return clip;
}

}  // namespace toolkit::widget
