/*
 * Draws the six ends of the world axes as a camera sees them and turns pointer input into begin,
 * drag, end and snap events. axis_ends projects the axes, and both draw and hit_end work from its
 * result, so handles are hit where they are painted. refresh reads the camera from the source, in
 * tick and again while input is handled; draw uses the view stored last. Events leave through
 * send, which has the factory wrap them as messages. Toolkit lengths are in units of 1/256 pixel.
 */
#include "camera/widget/navigation_widget.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "toolkit/core/platform.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/draw/painter.hpp"

namespace camera::widget {

using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;
using toolkit::core::PointerResult;

namespace {

// Negative handles are drawn as large as positive ones but hit only within
// this share of the radius, so that a positive handle behind one stays easy
// to reach.
constexpr float kNegativeHitShare = 0.71428573f;
constexpr float kHitMargin = 4.0f;

// Rust's `total_cmp` key: orders every float bit pattern, NaNs included.
std::int32_t total_order_key(float f) {
  // For a negative float the shifts yield 0x7FFFFFFF, which flips all bits but the sign, so larger
  // magnitudes sort lower: -2.0 becomes 0xBFFFFFFF, below -1.0 at 0xC07FFFFF. Other floats keep
  // their bits, and -0.0 lands just below +0.0.
  const auto bits = std::bit_cast<std::int32_t>(f);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

std::int32_t to_lu(float pixels) { return static_cast<std::int32_t>(std::lround(pixels * 256.0f)); }

// The widget's size in pixels.
Vec2 size_of(const toolkit::core::NodeLayout* layout) {
  if (layout == nullptr) return {};
  return {static_cast<float>(layout->size.x) / 256.0f, static_cast<float>(layout->size.y) / 256.0f};
}

}  // namespace

// ---------------------------------------------------------------- events

NavigationWidgetEvent NavigationWidgetEvent::begin(std::uint8_t track) {
  NavigationWidgetEvent e;
  e.kind = Kind::Begin;
  e.track = track;
  return e;
}

NavigationWidgetEvent NavigationWidgetEvent::drag(Vec2 delta) {
  NavigationWidgetEvent e;
  e.kind = Kind::Drag;
  e.delta = delta;
  return e;
}

NavigationWidgetEvent NavigationWidgetEvent::end(std::uint8_t track) {
  NavigationWidgetEvent e;
  e.kind = Kind::End;
  e.track = track;
  return e;
}

NavigationWidgetEvent NavigationWidgetEvent::snap(std::uint8_t axis, bool look_along_negative, bool orthographic) {
  NavigationWidgetEvent e;
  e.kind = Kind::Snap;
  e.axis = axis;
  e.look_along_negative = look_along_negative;
  e.orthographic = orthographic;
  return e;
}

// ---------------------------------------------------------------- geometry

std::array<AxisEnd, 6> axis_ends(const Mat4& view, float width, float height) {
  // The axes in view space: the inverse of the camera's rotation, which for
  // an orthonormal frame is its transpose (the axis's components along the
  // camera's right, up and back).
  const Vec3 x = view.cols[0].xyz(), y = view.cols[1].xyz(), z = view.cols[2].xyz();
  const Vec2 centre{width / 2.0f, height / 2.0f};
  // The shorter side is taken so that the ends fit in both directions; 100 x 100 gives 32 pixels
  // from the centre.
  const float length = 0.32f * std::min(width, height);
  std::array<AxisEnd, 6> ends;
  for (std::uint8_t a = 0; a < 3; ++a) {
    const Vec3 v{x[a], y[a], z[a]};
    // Pixel y grows downwards, so the up component is subtracted. A larger depth is nearer the
    // viewer, and even indices hold the positive ends.
    ends[a * 2] = {a, true, {centre.x + v.x * length, centre.y - v.y * length}, v.z};
    ends[a * 2 + 1] = {a, false, {centre.x - v.x * length, centre.y + v.y * length}, -v.z};
  }
  return ends;
}

std::optional<AxisEnd> hit_end(const std::array<AxisEnd, 6>& ends, Vec2 p, float radius) {
  std::optional<AxisEnd> best;
  for (const AxisEnd& e : ends) {
    // The margin is added after the share is taken, so it is the same for both signs: radius 8
    // gives 12 and about 9.7.
    const float reach = e.positive ? radius + kHitMargin : radius * kNegativeHitShare + kHitMargin;
    if (mathlib::length(p - e.position) > reach) continue;
    // Strictly greater, so of two ends at equal depth the earlier one in the array stays.
    if (!best || e.depth > best->depth) best = e;
  }
  return best;
}

// ---------------------------------------------------------------- widget

NavigationWidget::NavigationWidget(CameraSource source, MessageFactory factory, NavigationWidgetStyle style,
                                   const Mat4& view)
    : view_(view), source_(std::move(source)), factory_(std::move(factory)), style_(style) {
  for (std::uint32_t& c : style_.axis_colors) c = (c & 0x00FFFFFFu) | 0xFF000000u;
}

std::unique_ptr<toolkit::core::Widget> NavigationWidget::clone_box() const {
  return std::make_unique<NavigationWidget>(*this);
}

toolkit::core::NodeProperties NavigationWidget::properties(const toolkit::core::ToolkitContext&) {
  toolkit::core::NodeProperties p;
  // The camera can turn without any event reaching this widget, so it is polled; a redraw is asked
  // for only when the matrix differs.
  p.tick = toolkit::core::TickPolicy::every_frame();
  p.paints = true;
  p.pointer_mode = 1;
  return p;
}

void NavigationWidget::reuse_state(toolkit::core::Widget& previous) {
  auto* old = dynamic_cast<NavigationWidget*>(&previous);
  if (old == nullptr) return;
  // Carried over so that a widget replaced in the middle of a drag still knows its track, sends no
  // second Begin and does send the End. The view is not taken: the new widget has its own and
  // refreshes it.
  dragging_ = old->dragging_;
  drag_track_ = old->drag_track_;
  hovered_end_ = old->hovered_end_;
  hovered_axis_ = old->hovered_axis_;
}

std::optional<std::pair<bool, std::uint8_t>> NavigationWidget::hovered() const {
  // hovered_end_ is 0 for a negative end, 1 for a positive one and 2 for none; with 2 the axis is
  // left over from an earlier hover and means nothing.
  if (hovered_end_ == 2) return std::nullopt;
  return std::pair{hovered_end_ == 1, hovered_axis_};
}

bool NavigationWidget::refresh(toolkit::core::EventContext& ctx) {
  if (!source_ || !*source_) return false;
  const std::optional<Mat4> view = (*source_)(ctx.state);
  // An empty result keeps the last view, and the comparison is exact, so the smallest turn counts
  // as a change.
  if (!view || *view == view_) return false;
  view_ = *view;
  return true;
}

std::optional<AxisEnd> NavigationWidget::hit(const toolkit::core::EventContext& ctx, Vec2 p) const {
  const Vec2 size = size_of(ctx.layout);
  return hit_end(axis_ends(view_, size.x, size.y), p, static_cast<float>(style_.handle_radius) / 256.0f);
}

void NavigationWidget::send(toolkit::core::EventContext& ctx, const NavigationWidgetEvent& event) const {
  // A missing factory or a null message drops the event; the drag state in on_pointer changes all
  // the same.
  if (!factory_ || !*factory_) return;
  if (auto message = (*factory_)(event)) ctx.submit(toolkit::core::EventResponse::message(std::move(message)));
}

void NavigationWidget::tick(toolkit::core::EventContext& ctx, toolkit::core::Duration) {
  if (refresh(ctx)) ctx.changed.redraw = true;
}

PointerResult NavigationWidget::on_pointer(toolkit::core::EventContext& ctx, const toolkit::core::PointerEvent& e) {
  const std::uint8_t track = e.track;
  // Phases 3 and above (up, and the back end's cancellations) end a contact.
  if (e.input.phase >= 3) {
    if (dragging_ && drag_track_ == track) {
      dragging_ = false;
      send(ctx, NavigationWidgetEvent::end(track));
    }
    return PointerResult::Handled;
  }
  // Checked after the release above, so that a drag ends even when its release is marked as taken.
  if (e.taken) return PointerResult::Ignored;
  if (dragging_ && drag_track_ != track) return PointerResult::Handled;
  const auto phase = static_cast<toolkit::core::PointerPhase>(e.input.phase);
  // The press itself sends nothing, as it may still become a click on a handle; Begin waits for a
  // move past the threshold.
  if (phase == toolkit::core::PointerPhase::Down) return PointerResult::Capture;
  if (phase != toolkit::core::PointerPhase::Move) return PointerResult::Handled;
  refresh(ctx);
  const trackparser::GestureRecord* g = e.gesture;
  if (g == nullptr || !g->is_active() || !g->previous) return PointerResult::Handled;
  const trackparser::Point now = g->current.position, start = g->start.position, before = g->previous->position;
  // Measured as a straight line from the press, not along the path; a distance equal to the
  // threshold does not count yet.
  if (std::hypot(now.x - start.x, now.y - start.y) <= g->drag_threshold()) return PointerResult::Handled;
  const Vec2 delta{now.x - before.x, now.y - before.y};
  // Tested before the drag is marked as begun, so a motion that is zero or not finite sends
  // neither Begin nor Drag.
  if (!std::isfinite(delta.x) || !std::isfinite(delta.y) || (delta.x == 0.0f && delta.y == 0.0f))
    return PointerResult::Handled;
  if (!dragging_) {
    dragging_ = true;
    drag_track_ = track;
    send(ctx, NavigationWidgetEvent::begin(track));
  }
  send(ctx, NavigationWidgetEvent::drag(delta));
  return PointerResult::Handled;
}

void NavigationWidget::on_gesture(toolkit::core::EventContext& ctx, const toolkit::core::GestureEvent& e) {
  if (e.kind != toolkit::core::GestureKind::TapClick) return;
  refresh(ctx);
  const std::optional<AxisEnd> end = hit(ctx, {e.x, e.y});
  if (!end) return;
  // An axis that points at the viewer (no screen extent) asks for the other
  // side; an axis across the screen asks to look along its negative
  // direction when its positive end is clicked (from the positive side).
  const Vec3 v{view_.cols[0][end->axis], view_.cols[1][end->axis], view_.cols[2][end->axis]};
  const bool facing = v.x * v.x + v.y * v.y <= 1e-6f;
  // Across the screen, the positive end gives true and the negative one false; facing the viewer,
  // it is the reverse. Clicking a near +X thus leads from looking along -X to looking along +X.
  send(ctx, NavigationWidgetEvent::snap(end->axis, facing != end->positive, style_.orthographic_on_snap));
}

void NavigationWidget::on_hover(toolkit::core::EventContext& ctx, float x, float y) {
  refresh(ctx);
  const std::optional<AxisEnd> end = hit(ctx, {x, y});
  if (ctx.platform != nullptr) {
    ctx.platform->set_cursor(static_cast<std::uint32_t>(end ? toolkit::core::CursorKind::PointingHand
                                                            : toolkit::core::CursorKind::Crosshair));
  }
  const std::uint8_t hovered_end = end ? (end->positive ? 1 : 0) : 2;
  // Keeps the old axis when nothing is hit, so that moving over empty space does not look like a
  // change.
  const std::uint8_t hovered_axis = end ? end->axis : hovered_axis_;
  if (hovered_end != hovered_end_ || hovered_axis != hovered_axis_) {
    hovered_end_ = hovered_end;
    hovered_axis_ = hovered_axis;
    ctx.changed.redraw = true;
  }
}

std::uint32_t NavigationWidget::cursor() const {
  return static_cast<std::uint32_t>(hovered_end_ != 2 ? toolkit::core::CursorKind::PointingHand
                                                      : toolkit::core::CursorKind::Crosshair);
}

void NavigationWidget::draw(toolkit::draw::Painter& painter, int) const {
  const toolkit::draw::NodeBox& box = painter.node();
  // Logical pixels; the painter takes them to device pixels.
  const float width = static_cast<float>(box.width) / 256.0f;
  const float height = static_cast<float>(box.height) / 256.0f;
  std::array<AxisEnd, 6> ends = axis_ends(view_, width, height);
  // Far to near, so nearer handles paint over farther ones. The integer keys keep the ordering
  // valid for the sort even if a depth is NaN.
  std::stable_sort(ends.begin(), ends.end(), [](const AxisEnd& a, const AxisEnd& b) {
    return total_order_key(a.depth) < total_order_key(b.depth);
  });
  // Has to live to the end of the function because theme may refer to it.
  const toolkit::core::Theme fallback = toolkit::core::Theme::dark();
  const toolkit::core::Theme& theme =
      painter.toolkit() != nullptr && painter.toolkit()->theme != nullptr ? *painter.toolkit()->theme : fallback;
  const std::uint32_t base = theme.style(toolkit::core::StyleSpec{2, 0, {}}, toolkit::core::kNormal).fill;
  // Inverts the colour and keeps the alpha: 0xFF202020 gives 0xFFDFDFDF.
  const std::uint32_t negative_fill = (base & 0xFF000000u) | (~base & 0x00FFFFFFu);
  const std::int32_t cx = to_lu(width / 2.0f), cy = to_lu(height / 2.0f);
  for (const AxisEnd& e : ends) {
    const std::uint32_t color = style_.axis_colors[e.axis];
    const std::int32_t x = to_lu(e.position.x), y = to_lu(e.position.y);
    if (e.positive) {
      // The line goes first so that the disc covers its end.
      painter.line(cx, cy, x, y, color, style_.line_width);
      painter.circle(x, y, style_.handle_radius, {color, 0, 0});
    } else {
      painter.circle(x, y, style_.handle_radius, {negative_fill, color, 2 * 256});
    }
  }
}

}  // namespace camera::widget
