/*
 * Turns pointer drags into edits of a bound number and paints the result. A drag first has to pass
 * the threshold, which captures the pointer and fixes `start_value`; each later event recomputes
 * the value from that start and the whole travel since the press, so steps never accumulate
 * rounding. Because widgets are rebuilt while a drag runs, `state` and `reuse_state` carry the
 * start value to the successor, while the record comes fresh from the builder. Results leave
 * through the record's callbacks, and a double tap hands the same record, target and callbacks to
 * the keypad.
 */
#include "toolkit/widget/property/number_field.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"
#include "toolkit/widget/property/keypad.hpp"

namespace toolkit::widget {

namespace {

/// Integer steps of a drag: one per 10 logical pixels, truncated toward zero,
/// saturating at the signed 32-bit range; NaN gives 0.
std::int64_t integer_step(float travel) {
  // A travel of 25 gives 2 and -25 gives -2, so the 19 pixels around the press point leave the
  // value alone. NaN must be caught before the clamp, which would pass it on to an undefined
  // integer conversion.
  const double step = std::trunc(double{travel * 0.1f});
  if (std::isnan(step)) return 0;
  return static_cast<std::int64_t>(std::clamp(step, double{std::numeric_limits<std::int32_t>::min()},
                                              double{std::numeric_limits<std::int32_t>::max()}));
}

/// Where the gesture is now against where it was pressed, along the drag
/// direction: rightwards, or upwards for a vertical field.
float travel_of(const trackparser::GestureRecord& g, bool vertical) {
  return vertical ? g.start.position.y - g.current.position.y : g.current.position.x - g.start.position.x;
}

// The ruler of float fields, in logical pixels: ticks 10 apart from a 4-pixel
// margin, shifted by the value (10 pixels per unit, towards the direction a drag
// raises it), fading towards the middle where the text stands.
void draw_ruler(draw::Painter& painter, std::uint32_t fill, float value, bool vertical) {
  const draw::NodeBox& node = painter.node();
  const double w = node.width / 256.0, h = node.height / 256.0;
  const double length = vertical ? h : w;
  // A value of 0.25 gives an offset of 2.5 horizontally; vertically `fmod` returns -2.5, which
  // becomes 7.5 so that the first tick stays inside the margin. Infinite and NaN values both end
  // as NaN here and fall back to an unshifted ruler.
  double offset = std::fmod((vertical ? -10.0 : 10.0) * double{value}, 10.0);
  if (offset < 0) offset += 10.0;
  if (std::isnan(offset)) offset = 0;
  auto channel = [&](int i) { return static_cast<double>((fill >> (8 * i)) & 0xFF); };
  double c[4];
  // Ticks take the face's fill with the three low channels raised by 15, capped at 255; the fourth
  // is kept as it is.
  for (int i = 0; i < 3; ++i) c[i] = std::min(channel(i) + 15.0, 255.0);
  c[3] = channel(3);
  const double span = length - 8, half = span / 2, middle = 4 + half;
  const std::int32_t width = 2 * core::kLuPixel;
  for (double p = 4 + offset; p < length - 4; p += 10) {
    // The factor is 0 at the centre and 1 at the ends: with a length of 108, `half` is 50 and
    // `middle` 54, so a tick at 29 gets 0.5. It scales all four channels.
    const double k = span <= 0 ? 1.0 : std::min(std::abs(p - middle) / half, 1.0);
    std::uint32_t colour = 0;
    for (int i = 0; i < 4; ++i)
      colour |= static_cast<std::uint32_t>(std::clamp(c[i] * k, 0.0, 255.0)) << (8 * i);
    const core::Lu at = core::lu_from_float(static_cast<float>(p));
    const core::Lu four = 4 * core::kLuPixel;
    if (vertical) painter.line(four, at, node.width - four, at, colour, width);
    else painter.line(at, four, at, node.height - four, colour, width);
  }
}

}  // namespace

template <class T>
std::unique_ptr<core::Widget> NumberField<T>::clone_box() const {
  return std::make_unique<NumberField>(*this);
}

template <class T>
core::NodeProperties NumberField<T>::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  return control_properties();
}

template <class T>
std::shared_ptr<core::WidgetState> NumberField<T>::state() const {
  auto s = std::make_shared<State>();
  s->component = component;
  s->start_value = start_value;
  return s;
}

// The cast fails for a null state and for the `State` of a field of another `T`; this field then
// keeps its own values. The local `s` keeps the state alive while `mine` points into it.
template <class T>
void NumberField<T>::reuse_state(core::Widget& previous) {
  const auto s = previous.state();
  if (const auto* mine = dynamic_cast<const State*>(s.get())) {
    component = mine->component;
    start_value = mine->start_value;
  }
}

template <class T>
core::Lu NumberField<T>::measure_min(const core::ToolkitContext& ctx, int along) const {
  const core::Lu h = along == 1 ? control_height(ctx, style) : 0;
  if (along != axis) return h;
  // Adding half a pixel and masking the low bits rounds to the nearest pixel, which relies on
  // `kLuPixel` being a power of two.
  return static_cast<core::Lu>((std::int64_t{h} + core::kLuPixel / 2) & ~std::int64_t{core::kLuPixel - 1});
}

template <class T>
T NumberField<T>::dragged_value(float travel) const {
  if constexpr (std::is_same_v<T, float>) {
    return record.clamp(start_value + 0.01f * travel);
  } else {
    // 64-bit arithmetic: a 32-bit signed sum would wrap for unsigned values of
    // 2^31 and above.
    const std::int64_t v = std::int64_t{start_value} + integer_step(travel);
    // Clamping to the range of `T` has to come before the cast: an unsigned start of 5 dragged by
    // -100 pixels gives -5, which becomes 0 here and not 4294967291. The record's own bounds apply
    // afterwards.
    return record.clamp(static_cast<T>(
        std::clamp<std::int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max())));
  }
}

template <class T>
core::PointerResult NumberField<T>::on_pointer(core::EventContext& ctx, const core::PointerEvent& e) {
  if (e.gesture == nullptr || ctx.layout == nullptr) return core::PointerResult::Handled;
  const float travel = travel_of(*e.gesture, vertical);
  // Any phase numbered `Up` or higher ends the drag and commits.
  const bool up = e.input.phase >= static_cast<std::uint8_t>(core::PointerPhase::Up);
  const bool move = e.input.phase == static_cast<std::uint8_t>(core::PointerPhase::Move);
  if (e.target != core::TargetState::Captured) {
    if (!move || std::abs(travel) <= e.gesture->drag_threshold()) return core::PointerResult::Handled;
    if (ctx.layout->size[axis] <= 0) return core::PointerResult::Handled;
    component = 0;
    // The drag-start callback sees the value before any change. The event that captures changes
    // nothing itself, but the distance already covered counts from the next event on, since travel
    // is measured from the press point.
    post_callback(ctx, target, callbacks.on_drag_start, record);
    start_value = record.value;
    return core::PointerResult::Capture;
  }
  if (move) {
    const T v = dragged_value(travel);
    if (!(v == record.value)) record.value = v;
    // Posted for every captured move, even when the value stayed the same.
    post_callback(ctx, target, callbacks.on_change, record);
    ctx.changed.repaint = ctx.changed.redraw = true;
  } else if (up) {
    // The release point ends the drag where the pointer is, whatever the tree
    // was rebuilt with since the last step.
    record.value = dragged_value(travel);
    post_callback(ctx, target, callbacks.on_commit, record);
    ctx.changed.relayout = ctx.changed.redraw = true;
  }
  return core::PointerResult::Handled;
}

template <class T>
void NumberField<T>::on_gesture(core::EventContext& ctx, const core::GestureEvent& e) {
  if (e.kind != core::GestureKind::DoubleTapClick || !keypad_enabled) return;
  if (ctx.layout == nullptr || ctx.layout->size[axis] <= 0) return;
  ctx.submit(open_keypad<T>(record, target, callbacks, std::is_same_v<T, float>));
}

template <class T>
std::string NumberField<T>::value_text() const {
  if constexpr (std::is_same_v<T, float>) {
    // Only the text is rounded: 0.0126 shows as 0.013 while the record keeps its full precision.
    return fmt::format("{:.3f}", record.value);
  } else {
    return fmt::format("{}", record.value);
  }
}

// Painting order matters: the box goes first, then the ruler tinted from its fill, and the text
// last so that it stands on top.
template <class T>
void NumberField<T>::draw(draw::Painter& painter, int active) const {
  (void)active;
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  const core::BoxStyle face = theme_of(*ctx).style(style.face, core::kNormal);
  painter.rect(0, 0, painter.node().width, painter.node().height, face);
  if constexpr (std::is_same_v<T, float>) draw_ruler(painter, face.fill, record.value, vertical);
  draw_control_text(painter, style, value_text());
}

// The member definitions live in this source file, so a field of any other type would fail to
// link.
template class NumberField<std::uint32_t>;
template class NumberField<std::int32_t>;
template class NumberField<float>;

}  // namespace toolkit::widget
