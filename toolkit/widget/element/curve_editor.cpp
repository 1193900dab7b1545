/*
 * Turns pointer drags on four handles into edits of a cubic curve and paints the result. A press
 * finds a handle and captures the pointer, later captured events write the pointer's position into
 * the curve, and the release commits it. Pointer handling and painting both go through the same
 * pair of mappings between the unit square and the node, so a handle is picked where it is drawn.
 * The drag state is held in the widget, so it has to be carried over to a successor for a drag to
 * outlive a rebuild. Each edit changes the editor's own curve first and is then reported with the
 * whole record.
 */
#include "toolkit/widget/element/curve_editor.hpp"

#include <algorithm>
#include <array>

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"

namespace toolkit::widget {

using core::kLuPixel;
using core::Lu;

namespace {

constexpr Lu kInset = 8 * kLuPixel;
constexpr Lu kReachSquared = 144 * kLuPixel;  // 12 px, squared, in logical units
constexpr std::array<CurveHandle, 4> kHandles = {CurveHandle::Start, CurveHandle::First, CurveHandle::Second,
                                                 CurveHandle::End};

// The highlight of a dragged handle: the colour of a switch that is on.
constexpr core::StyleSpec kHighlight{1, 0, {}};

bool is_end(CurveHandle h) { return h == CurveHandle::Start || h == CurveHandle::End; }

// A point of the unit square in the node (logical units).
core::LuPair to_node(float x, float y, Lu w, Lu h) {
  // The division by `kLuPixel` gives pixels, which `lu_from_float` turns back into logical units.
  // y is flipped because node coordinates grow downwards: in a node 216 pixels wide and high,
  // (0.25, 1) lands at 58 pixels across (8 + 0.25 × 200) and 8 pixels down.
  return {kInset + core::lu_from_float(x * static_cast<float>(w - 2 * kInset) / kLuPixel),
          kInset + core::lu_from_float((1.0f - y) * static_cast<float>(h - 2 * kInset) / kLuPixel)};
}

// A node position (logical pixels) in the unit square, clamped.
std::pair<float, float> to_unit(float px, float py, Lu w, Lu h) {
  // Inverse of `to_node`; the 8.0f below is `kInset` in pixels and must change with it. In a node
  // 216 pixels wide, px = 58 gives (58 - 8) / 200 = 0.25. A node of 16 pixels or less has no plot
  // room, so the guards return 0 instead of dividing by zero or by a negative size.
  const float iw = static_cast<float>(w - 2 * kInset) / kLuPixel, ih = static_cast<float>(h - 2 * kInset) / kLuPixel;
  const float x = iw > 0 ? (px - 8.0f) / iw : 0.0f;
  const float y = ih > 0 ? 1.0f - (py - 8.0f) / ih : 0.0f;
  return {std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f)};
}

std::uint32_t lighter(std::uint32_t colour) {
  std::uint32_t out = colour & 0xFF000000u;
  // Each of the three low bytes is raised by 30 and capped on its own, so a bright channel cannot
  // carry into the next one: 240 becomes 255, not 270. The top byte is kept as it is.
  for (int shift = 0; shift < 24; shift += 8) out |= std::min<std::uint32_t>(((colour >> shift) & 0xFFu) + 30, 255) << shift;
  return out;
}

}  // namespace

float CubicCurve::value_at(float t) const {
  const float u = 1.0f - t;
  return u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
}

CubicCurve CurveEditor::straightened(const CubicCurve& c) {
  CubicCurve s = c;
  s.x1 = 1.0f / 3;
  // The controls sit on the straight line between the end values: y0 = 0.2 and y3 = 0.8 give y1 =
  // 0.4 and y2 = 0.6.
  s.y1 = c.y0 + (c.y3 - c.y0) / 3;
  s.x2 = 2.0f / 3;
  s.y2 = c.y0 + 2 * (c.y3 - c.y0) / 3;
  return s;
}

std::pair<float, float> CurveEditor::handle_point(CurveHandle h) const {
  const CubicCurve& c = value.value;
  switch (h) {
    case CurveHandle::Start: return {0.0f, c.y0};
    case CurveHandle::First: return {c.x1, c.y1};
    case CurveHandle::Second: return {c.x2, c.y2};
    case CurveHandle::End: break;
  }
  return {1.0f, c.y3};
}

core::NodeProperties CurveEditor::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  return control_properties();
}

void CurveEditor::reuse_state(core::Widget& previous) {
  // Only the drag is taken over; the curve stays the one this editor was built with. Without this,
  // a rebuild in the middle of a drag would leave `dragging` false and `on_pointer` would ignore
  // the rest of the captured events.
  if (const auto* old = dynamic_cast<const CurveEditor*>(&previous)) {
    dragging = old->dragging;
    handle = old->handle;
  }
}

Lu CurveEditor::measure_min(const core::ToolkitContext& ctx, int axis) const {
  (void)axis;
  ControlStyle s;
  s.padding = padding;
  s.font = font;
  return std::max(80 * kLuPixel, control_height(ctx, s));
}

void CurveEditor::report(core::EventContext& ctx, const ValueCallback<CurveEdit>& callback,
                         std::optional<CurveHandle> moved, float x, float y) const {
  // The record is sent as it stands now, so callers must write the new curve into `value` before
  // reporting.
  post_callback(ctx, target, callback, CurveEdit{value, moved, x, y});
}

core::PointerResult CurveEditor::on_pointer(core::EventContext& ctx, const core::PointerEvent& e) {
  if (e.taken || ctx.layout == nullptr) return core::PointerResult::Ignored;
  const Lu w = ctx.layout->size.x, h = ctx.layout->size.y;
  // A capture counts only together with a running drag. Captured events without one, for instance
  // after a double tap has ended it, are ignored.
  const bool own_capture = e.target == core::TargetState::Captured && dragging;
  if (!own_capture) {
    if (e.target == core::TargetState::Captured) return core::PointerResult::Ignored;
    // An event that arrives without the capture means that an earlier drag is over, even if its
    // release was not seen here.
    dragging = false;
    if (e.input.phase != static_cast<std::uint8_t>(core::PointerPhase::Down)) return core::PointerResult::Handled;
    const Lu px = core::lu_from_float(e.x), py = core::lu_from_float(e.y);
    for (CurveHandle candidate : kHandles) {
      // The report carries the handle's own point, not the pointer's: a press alone does not alter
      // the curve.
      const auto [ux, uy] = handle_point(candidate);
      const core::LuPair at = to_node(ux, uy, w, h);
      const Lu dx = px - at.x, dy = py - at.y;
      // The first handle within reach wins, not the nearest, so the order of `kHandles` decides
      // between overlapping handles.
      if (core::lu_mul(dx, dx) + core::lu_mul(dy, dy) > kReachSquared) continue;
      dragging = true;
      handle = candidate;
      report(ctx, callbacks.on_drag_start, candidate, ux, uy);
      ctx.changed.redraw = true;
      return core::PointerResult::Capture;
    }
    return core::PointerResult::Handled;
  }
  // The clamping keeps a handle on the edge of the square while the pointer is dragged outside the
  // plot.
  auto [x, y] = to_unit(e.x, e.y, w, h);
  CubicCurve& c = value.value;
  // The start and end handles stay at x = 0 and x = 1.
  switch (handle) {
    case CurveHandle::Start:
      c.y0 = y;
      x = 0.0f;
      break;
    case CurveHandle::First:
      c.x1 = x;
      c.y1 = y;
      break;
    case CurveHandle::Second:
      c.x2 = x;
      c.y2 = y;
      break;
    case CurveHandle::End:
      c.y3 = y;
      x = 1.0f;
      break;
  }
  // `Up` and the phases numbered above it end the drag. The last position is already in the curve
  // at this point, so it goes out with `on_commit` and gets no `on_change` of its own.
  if (e.input.phase >= static_cast<std::uint8_t>(core::PointerPhase::Up)) {
    dragging = false;
    report(ctx, callbacks.on_commit, handle, x, y);
  } else {
    report(ctx, callbacks.on_change, handle, x, y);
  }
  ctx.changed.redraw = true;
  return core::PointerResult::Handled;
}

void CurveEditor::on_gesture(core::EventContext& ctx, const core::GestureEvent& e) {
  if (e.kind != core::GestureKind::DoubleTapClick) return;
  // The presses of the double tap may have started a drag on a handle; ending it keeps later
  // captured moves from bending the straightened curve again.
  dragging = false;
  value.value = straightened(value.value);
  // No single handle moved, so the handle is empty and the zero point carries no meaning.
  report(ctx, callbacks.on_change, std::nullopt, 0, 0);
  report(ctx, callbacks.on_commit, std::nullopt, 0, 0);
  ctx.changed.redraw = true;
}

void CurveEditor::draw(draw::Painter& painter, int active) const {
  (void)active;
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  const core::Theme& theme = theme_of(*ctx);
  const Lu w = painter.node().width, h = painter.node().height;
  const core::BoxStyle plot = theme.style(background, core::kNormal);
  painter.rect(0, 0, w, h, plot);

  const CubicCurve& c = value.value;
  const std::uint32_t curve = theme.color(curve_colour, core::kNormal);
  core::LuPair last = to_node(0.0f, c.value_at(0.0f), w, h);
  // The curve is plotted with x = t, which is why moving a control sideways shifts its handle but
  // not the line. The last step has t = 15 / 15 = 1 and so ends on the End handle.
  for (int i = 1; i <= 15; ++i) {
    const float t = static_cast<float>(i) / 15.0f;
    const core::LuPair next = to_node(t, c.value_at(t), w, h);
    painter.line(last.x, last.y, next.x, next.y, curve, 2 * kLuPixel);
    last = next;
  }

  // Derived from the plot's own fill, so the tangent lines stay a shade above the background in
  // whatever theme is active.
  const std::uint32_t tangent = lighter(plot.fill);
  const core::LuPair start = to_node(0.0f, c.y0, w, h), first = to_node(c.x1, c.y1, w, h);
  const core::LuPair second = to_node(c.x2, c.y2, w, h), end = to_node(1.0f, c.y3, w, h);
  painter.line(start.x, start.y, first.x, first.y, tangent, kLuPixel);
  painter.line(second.x, second.y, end.x, end.y, tangent, kLuPixel);

  const std::uint32_t normal = theme.style(line_style, core::kNormal).fill;
  const std::uint32_t highlight = theme.color(kHighlight, core::kNormal);
  for (CurveHandle hd : kHandles) {
    const bool dragged = dragging && hd == handle;
    // Radii in pixels: the ends are larger than the controls, and a dragged handle grows by one.
    const float radius = is_end(hd) ? (dragged ? 7.0f : 6.0f) : (dragged ? 5.5f : 4.5f);
    const auto [ux, uy] = handle_point(hd);
    const core::LuPair at = to_node(ux, uy, w, h);
    draw::CircleStyle style;
    style.fill = dragged ? highlight : normal;
    painter.circle(at.x, at.y, core::lu_from_float(radius), style);
  }
}

}  // namespace toolkit::widget
