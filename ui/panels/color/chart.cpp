/*
 * Picks a colour from a point in a two-dimensional area or on a ring or bar for the third
 * coordinate, and paints both with their markers. ChartGeometry::of works out the layout afresh
 * from the kind and the size for hit testing, picking and drawing alike, so the three agree
 * without stored state. The handlers choose the region with on_third, write the colour with
 * set_from_position and post the edit state; draw applies the inverse mapping to place the
 * markers. A change to one direction of the mapping needs the same change in the other.
 */
#include "ui/panels/color/chart.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "mathlib/color/hsv.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/property/property_binding.hpp"
#include "ui/panels/color/color_model.hpp"

namespace ui::panels::color {

namespace tk = toolkit::core;
namespace draw = toolkit::draw;

namespace {

constexpr float kPi = 3.14159274f;
constexpr float kTau = 6.28318548f;

// Hue of a point on the ring or the HSV disc: 0 at the left, growing
// clockwise with screen y pointing down.
float left_based_hue(float dy, float dx) { return clamp01((std::atan2(dy, dx) + kPi) / kTau); }

// Hue of a point on the Okhsl disc: 0 at the right, growing clockwise.
float right_based_hue(float dy, float dx) {
  // atan2 is negative in the upper half, where dy < 0: straight up gives -0.25, which becomes
  // 0.75, while straight down gives 0.25.
  float h = std::atan2(dy, dx) / kTau;
  if (h < 0.0f) h += 1.0f;
  return h;
}

// (round(f × 256) × length) >> 8 in 64 bits: a fraction of a logical length.
tk::Lu fraction_of(float f, tk::Lu length) {
  // Half of 25600 units is (128 × 25600) >> 8 = 12800. The fraction is not clamped, so a
  // coordinate outside 0..1 lands outside the length.
  return static_cast<tk::Lu>((std::int64_t{tk::lu_from_float(f)} * length) >> 8);
}

}  // namespace

std::string_view color_chart_kind_name(std::uint8_t kind) {
  switch (kind) {
    case 0: return "HRingSVSquare";
    case 1: return "HBarSVSquare";
    case 2: return "VBarHSSquare";
    case 3: return "VBarHSDisc";
    case 4: return "LBarHSDisc";
    default: return "Unknown";
  }
}

ChartGeometry ChartGeometry::of(std::uint8_t kind, tk::Lu width, tk::Lu height) {
  ChartGeometry g;
  if (kind == static_cast<std::uint8_t>(ColorChartKind::HRingSVSquare)) {
    g.ring = true;
    const float wp = width / 256.0f, hp = height / 256.0f;
    g.radius_px = std::min(wp, hp) / 2.0f;
    // 1.41421354 is the square root of 2, which turns the inner circle's radius into the side of
    // its inscribed square. At 200 × 200 pixels the radius is 100 and the side 85 × 1.4142 - 10,
    // about 110.2. Below roughly 16.6 pixels across the side turns negative, which
    // set_from_position rejects.
    g.side_px = g.radius_px * 0.85f * 1.41421354f - 10.0f;
    g.left_px = (wp - g.side_px) / 2.0f;
    g.top_px = (hp - g.side_px) / 2.0f;
    g.x = tk::lu_from_float(g.left_px);
    g.y = tk::lu_from_float(g.top_px);
    g.side = tk::lu_from_float(g.side_px);
    return g;
  }
  // At 51200 × 51200 units the gap is 1600, the bar 6200 wide and the side 43400, so y is 3900 and
  // bar_x 45000, and the bar ends exactly at 51200. If the height limits the side instead, the
  // parts stay at the left and the spare width is left over on the right.
  const std::int64_t gap = width >> 5;
  g.bar_width = static_cast<tk::Lu>((std::int64_t{width} * 31) >> 8);
  g.side = static_cast<tk::Lu>(std::min<std::int64_t>(height, width - gap - g.bar_width));
  g.y = static_cast<tk::Lu>((std::int64_t{height} - g.side) / 2);
  g.bar_x = static_cast<tk::Lu>(g.side + gap);
  return g;
}

bool ChartGeometry::on_third(float px, float py) const {
  const std::int64_t x_ = tk::lu_from_float(px), y_ = tk::lu_from_float(py);
  // Left and top edges belong to the box, right and bottom ones do not. The sums are widened to 64
  // bits so that an origin plus a side cannot overflow.
  if (ring) return !(x <= x_ && x_ < std::int64_t{x} + side && y <= y_ && y_ < std::int64_t{y} + side);
  return bar_x <= x_ && x_ < std::int64_t{bar_x} + bar_width && y <= y_ && y_ < std::int64_t{y} + side;
}

template <class C>
tk::NodeProperties ColorChart<C>::properties(const tk::ToolkitContext& ctx) {
  (void)ctx;
  return toolkit::widget::control_properties();
}

template <class C>
void ColorChart<C>::set_from_position(bool on_third, tk::Lu width, tk::Lu height, float x, float y) {
  const ChartGeometry g = ChartGeometry::of(kind, width, height);
  // The side divides the coordinates below, so an empty area has to leave before that.
  if (g.side <= 0) return;
  C& c = edit.value;
  const float alpha = rgba_of(c).a;
  const float side = g.side / 256.0f, top = g.y / 256.0f;
  // Starting from the current coordinates keeps those that the picked region does not set.
  Vec3 hsv = hsv_of(c);
  if (g.ring) {
    if (on_third) {
      // Only the angle about the element's centre counts, not the distance: a point straight above
      // it gives 0.25, one to the right 0.5. Dividing by 512 converts units to pixels and halves
      // them at once.
      hsv.x = left_based_hue(y - height / 512.0f, x - width / 512.0f);
    } else {
      hsv.y = clamp01((x - g.x / 256.0f) / side);
      hsv.z = 1.0f - clamp01((y - top) / side);
    }
    write_hsv(c, hsv, alpha);
    return;
  }
  const float t = clamp01((y - top) / side);
  const float a = clamp01(x / side), b = clamp01((y - top) / side);
  // Offsets from the disc's centre in units of its side put the rim at r = 0.5, hence saturation 2
  // × r, held at 1 beyond the rim. A point three quarters across and halfway down has dx = 0.25
  // and dy = 0: saturation 0.5, with hue 0.5 on the HSV disc and 0 on the Okhsl disc.
  const float dx = x / side - 0.5f, dy = (y - top) / side - 0.5f;
  const float r = std::hypot(dx, dy);
  switch (static_cast<ColorChartKind>(kind)) {
    case ColorChartKind::VBarHSSquare:
      if (on_third) hsv.z = 1.0f - t;
      else hsv.x = a, hsv.y = 1.0f - b;
      break;
    case ColorChartKind::VBarHSDisc:
      if (on_third) hsv.z = 1.0f - t;
      else hsv.x = left_based_hue(dy, dx), hsv.y = std::min(1.0f, 2.0f * r);
      break;
    case ColorChartKind::LBarHSDisc: {
      Vec3 hsl = okhsl_of(c);
      if (on_third) hsl.z = 1.0f - t;
      else hsl.x = right_based_hue(dy, dx), hsl.y = std::min(1.0f, 2.0f * r);
      write_okhsl(c, hsl, alpha);
      return;
    }
    default:  // HBarSVSquare
      if (on_third) hsv.x = t;
      else hsv.y = a, hsv.z = 1.0f - b;
      break;
  }
  write_hsv(c, hsv, alpha);
}

template <class C>
tk::PointerResult ColorChart<C>::on_pointer(tk::EventContext& ctx, const tk::PointerEvent& e) {
  if (e.gesture == nullptr || ctx.layout == nullptr) return tk::PointerResult::Handled;
  const auto& g = *e.gesture;
  // Taking the travel off the event's position gives back the press point. An event at (90, 40)
  // after a travel of (30, 0) is tested at (60, 40), so a drag begun in the square keeps picking
  // there while over the ring.
  const float travel_x = g.current.position.x - g.start.position.x;
  const float travel_y = g.current.position.y - g.start.position.y;
  const tk::LuPair size = ctx.layout->size;
  // The region of a drag is its press's, worked out again at every event.
  const bool on_third = ChartGeometry::of(kind, size.x, size.y).on_third(e.x - travel_x, e.y - travel_y);
  const bool move = e.input.phase == static_cast<std::uint8_t>(tk::PointerPhase::Move);
  if (e.target != tk::TargetState::Captured) {
    if (e.input.phase == static_cast<std::uint8_t>(tk::PointerPhase::Down)) drag_ended = false;
    if (!move || std::hypot(travel_x, travel_y) <= g.drag_threshold()) return tk::PointerResult::Handled;
    // The first pick uses the pointer's present position, not the press point; the press decides
    // only the region.
    set_from_position(on_third, size.x, size.y, e.x, e.y);
    toolkit::widget::post_callback(ctx, target, callbacks.on_drag_start, edit);
    ctx.changed.repaint = ctx.changed.redraw = true;
    return tk::PointerResult::Capture;
  }
  if (move) {
    set_from_position(on_third, size.x, size.y, e.x, e.y);
    toolkit::widget::post_callback(ctx, target, callbacks.on_change, edit);
    ctx.changed.repaint = ctx.changed.redraw = true;
  } else if (e.input.phase >= static_cast<std::uint8_t>(tk::PointerPhase::Up)) {
    drag_ended = true;
    toolkit::widget::post_callback(ctx, target, callbacks.on_commit, edit);
    ctx.changed.repaint = ctx.changed.redraw = true;
  }
  return tk::PointerResult::Handled;
}

template <class C>
void ColorChart<C>::on_gesture(tk::EventContext& ctx, const tk::GestureEvent& e) {
  // The flag is tested after the gesture kind, so only a TapClick can use it up.
  if (e.kind != tk::GestureKind::TapClick || std::exchange(drag_ended, false) || ctx.layout == nullptr) return;
  const tk::LuPair size = ctx.layout->size;
  set_from_position(ChartGeometry::of(kind, size.x, size.y).on_third(e.x, e.y), size.x, size.y, e.x, e.y);
  toolkit::widget::post_callback(ctx, target, callbacks.on_drag_start, edit);
  toolkit::widget::post_callback(ctx, target, callbacks.on_commit, edit);
  ctx.changed.repaint = ctx.changed.redraw = true;
}

template <class C>
void ColorChart<C>::draw(draw::Painter& painter, int active) const {
  if (active == 1) return;
  const draw::NodeBox& node = painter.node();
  const ChartGeometry g = ChartGeometry::of(kind, node.width, node.height);
  const C& c = edit.value;
  const Vec3 hsv = hsv_of(c), hsl = okhsl_of(c);
  const Color& rgba = rgba_of(c);
  const std::uint32_t current = opaque_rgba8(rgba);
  // Dividing by alpha undoes premultiplication: (0.2, 0.1, 0) at alpha 0.5 becomes (0.4, 0.2, 0).
  // Zero alpha takes black instead of dividing by zero.
  const Vec3 straight = rgba.a > 0.0f ? Vec3{rgba.r / rgba.a, rgba.g / rgba.a, rgba.b / rgba.a} : Vec3{};
  const std::uint32_t grey = outline_grey(Vec3{clamp01(straight.x), clamp01(straight.y), clamp01(straight.z)});
  const draw::ChartStyle style{current, 1024, 0, {hsv.x, hsv.y, hsv.z, hsl.z}, 0};
  const draw::CircleStyle marker{current, grey, 2 * tk::kLuPixel};
  // The main marker grows and rises under the pressing pointer, so a finger
  // does not hide it.
  const tk::Lu marker_radius = (active == 2 ? 30 : 10) * tk::kLuPixel;
  const tk::Lu marker_lift = active == 2 ? 20 * tk::kLuPixel : 0;

  if (g.ring) {
    painter.push_shape_in_scope(g.x, g.y, g.side, g.side, style, chart_shape::kSvSquare);
    painter.push_shape_in_scope(0, 0, node.width, node.height, style, chart_shape::kHRing);
    painter.circle(tk::lu_from_float(g.left_px + hsv.y * g.side_px),
                   tk::lu_from_float(g.top_px + (1.0f - hsv.z) * g.side_px) - marker_lift, marker_radius, marker);
    // The inverse of left_based_hue: hue 0.25 gives minus a quarter turn, the top of the ring.
    const float theta = kTau * hsv.x - kPi;
    // 0.925 is midway between the inner edge at 0.85 and the outer edge at 1, so the marker is
    // centred on the band.
    const float cx = node.width / 512.0f + 0.925f * g.radius_px * std::cos(theta);
    const float cy = node.height / 512.0f + 0.925f * g.radius_px * std::sin(theta);
    // The hue marker's identity changes with every sixteenth of a turn, so the
    // shape animation does not slide it across the ring on a big jump.
    const float step = hsv.x * 16.0f;
    // A float outside the range of the integer type must not be converted, so zero, negative and
    // NaN steps give 0 and huge ones the maximum. Hue 0.3 gives 4.8 and counter 4.
    const auto counter = !(step > 0.0f) ? 0u
                         : step >= 4294967295.0f ? std::numeric_limits<std::uint32_t>::max()
                                                 : static_cast<std::uint32_t>(step);
    painter.set_scope_counter(counter);
    const std::uint32_t hue_colour = pack_straight(mathlib::color::hsv_to_rgb({hsv.x, 1.0f, 1.0f}), 1.0f);
    painter.circle(tk::lu_from_float(cx), tk::lu_from_float(cy), 10 * tk::kLuPixel,
                   draw::CircleStyle{hue_colour, grey, 2 * tk::kLuPixel});
    return;
  }

  std::uint8_t area = chart_shape::kSvSquare, bar = chart_shape::kHVerticalBar;
  // u and v are fractions of the area from its top left corner and t a fraction of the bar from
  // its top. These starting values serve kind 1 and unknown bytes, which reach the default case
  // below.
  float u = hsv.y, v = 1.0f - hsv.z, t = hsv.x;
  switch (static_cast<ColorChartKind>(kind)) {
    case ColorChartKind::VBarHSSquare:
      area = chart_shape::kHsvSquare, bar = chart_shape::kVVerticalBar;
      u = hsv.x, v = 1.0f - hsv.y, t = 1.0f - hsv.z;
      break;
    case ColorChartKind::VBarHSDisc: {
      area = chart_shape::kHsvDisc, bar = chart_shape::kVVerticalBar;
      const float theta = kTau * hsv.x - kPi;
      u = 0.5f + hsv.y / 2.0f * std::cos(theta), v = 0.5f + hsv.y / 2.0f * std::sin(theta), t = 1.0f - hsv.z;
      break;
    }
    case ColorChartKind::LBarHSDisc: {
      area = chart_shape::kHslDisc, bar = chart_shape::kLVerticalBar;
      // No half turn is subtracted here, because this disc has hue 0 at the right.
      const float theta = kTau * hsl.x;
      u = 0.5f + hsl.y / 2.0f * std::cos(theta), v = 0.5f + hsl.y / 2.0f * std::sin(theta), t = 1.0f - hsl.z;
      break;
    }
    default: break;
  }
  // The area and its marker.
  painter.push_shape_in_scope(0, g.y, g.side, g.side, style, area);
  painter.circle(fraction_of(u, g.side), g.y + fraction_of(v, g.side) - marker_lift, marker_radius, marker);
  // The bar and its marker.
  painter.push_shape_in_scope(g.bar_x, g.y, g.bar_width, g.side, style, bar);
  tk::BoxStyle bar_marker;
  bar_marker.fill = current;
  bar_marker.border = grey;
  bar_marker.radius = 4 * tk::kLuPixel;
  bar_marker.border_width = 2 * tk::kLuPixel;
  // The marker overhangs the bar by 4 pixels on both sides and is raised by half its 20-pixel
  // height to centre it. With y = 3900, a side of 43400 and t = 0.5 the centre is at 25600 and the
  // top edge at 23040.
  painter.rect(g.bar_x - 4 * tk::kLuPixel, g.y + fraction_of(t, g.side) - 10 * tk::kLuPixel,
               g.bar_width + 8 * tk::kLuPixel, 20 * tk::kLuPixel, bar_marker);
}

template class ColorChart<PickedColor>;
template class ColorChart<Color>;

}  // namespace ui::panels::color
