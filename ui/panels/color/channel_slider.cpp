/*
 * Turns a pointer's horizontal position into a new value for one channel of a colour, and paints
 * the track with its marker. Drags and taps both go through value_at, which scales the position to
 * 0..1, compares it with value_of and rewrites the colour through write_channel; the handlers then
 * post the edit state and ask for a redraw. drag_ended carries the end of a drag from on_pointer
 * to on_gesture.
 */
#include "ui/panels/color/channel_slider.hpp"

#include <cmath>
#include <utility>

#include "mathlib/color/hsv.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/property/property_binding.hpp"
#include "ui/panels/color/color_model.hpp"

namespace ui::panels::color {

namespace tk = toolkit::core;
namespace draw = toolkit::draw;

namespace {

template <class C>
float value_of(const C& c, ColorChannel channel) {
  switch (channel) {
    case ColorChannel::Hue: return hsv_of(c).x;
    case ColorChannel::Saturation: return hsv_of(c).y;
    case ColorChannel::Value: return hsv_of(c).z;
    case ColorChannel::Lightness: return okhsl_of(c).z;
    case ColorChannel::Red: return shown_rgb(c).x;
    case ColorChannel::Green: return shown_rgb(c).y;
    case ColorChannel::Blue: return shown_rgb(c).z;
    case ColorChannel::Alpha: return rgba_of(c).a;
  }
  return 0.0f;
}

// `c` with `channel` set to `t`.
template <class C>
void write_channel(C& c, ColorChannel channel, float t) {
  // Alpha is read before anything is written and handed back to the writers, so that editing
  // another channel keeps it.
  const float alpha = rgba_of(c).a;
  Vec3 hsv = hsv_of(c);
  switch (channel) {
    case ColorChannel::Hue: hsv.x = t; break;
    case ColorChannel::Saturation: hsv.y = t; break;
    case ColorChannel::Value: hsv.z = t; break;
    case ColorChannel::Alpha: write_hsv(c, hsv, t); return;
    case ColorChannel::Lightness: {
      const Vec3 hsl = okhsl_of(c);
      write_okhsl(c, {hsl.x, hsl.y, t}, alpha);
      return;
    }
    case ColorChannel::Red:
    case ColorChannel::Green:
    case ColorChannel::Blue: {
      const Vec3 shown = shown_rgb(c);
      // The shown components can lie outside 0..1, so all three are clamped before the conversion.
      // Setting blue to 0.3 on a shown (1.4, 0.5, 0.2) gives (1, 0.5, 0.3): red loses its excess
      // though only blue was edited.
      Vec3 rgb{clamp01(shown.x), clamp01(shown.y), clamp01(shown.z)};
      if (channel == ColorChannel::Red) rgb.x = t;
      else if (channel == ColorChannel::Green) rgb.y = t;
      else rgb.z = t;
      hsv = mathlib::color::rgb_to_hsv(rgb);
      break;
    }
  }
  write_hsv(c, hsv, alpha);
}

}  // namespace

float channel_value(const PickedColor& c, ColorChannel channel) { return value_of(c, channel); }
float channel_value(const Color& c, ColorChannel channel) { return value_of(c, channel); }

template <class C>
tk::NodeProperties ColorChannelSlider<C>::properties(const tk::ToolkitContext& ctx) {
  (void)ctx;
  return toolkit::widget::control_properties();
}

template <class C>
bool ColorChannelSlider<C>::value_at(tk::Lu width, float x) {
  const float w = width / 256.0f;
  if (!(w > 0.0f)) return false;
  // A width of 51200 units is 200 pixels, so x = 50 gives 0.25, x = -5 gives 0 and x = 230 gives
  // 1.
  const float t = clamp01(x / w);
  // A NaN current value compares unequal and is replaced.
  if (t == value_of(edit.value, channel)) return false;
  write_channel(edit.value, channel, t);
  return true;
}

template <class C>
tk::PointerResult ColorChannelSlider<C>::on_pointer(tk::EventContext& ctx, const tk::PointerEvent& e) {
  if (e.gesture == nullptr || ctx.layout == nullptr) return tk::PointerResult::Handled;
  const auto& g = *e.gesture;
  const bool move = e.input.phase == static_cast<std::uint8_t>(tk::PointerPhase::Move);
  if (e.target != tk::TargetState::Captured) {
    if (e.input.phase == static_cast<std::uint8_t>(tk::PointerPhase::Down)) drag_ended = false;
    // Travel is the straight-line distance, so 3 pixels across and 4 down count as 5; a distance
    // equal to the threshold is not yet a drag.
    const float travel = std::hypot(g.current.position.x - g.start.position.x, g.current.position.y - g.start.position.y);
    if (!move || travel <= g.drag_threshold()) return tk::PointerResult::Handled;
    // A drag starts only with a new value; the next event asks again.
    if (!value_at(ctx.layout->size.x, e.x)) return tk::PointerResult::Handled;
    toolkit::widget::post_callback(ctx, target, callbacks.on_drag_start, edit);
    ctx.changed.repaint = ctx.changed.redraw = true;
    return tk::PointerResult::Capture;
  }
  if (move) {
    if (value_at(ctx.layout->size.x, e.x)) {
      toolkit::widget::post_callback(ctx, target, callbacks.on_change, edit);
      ctx.changed.repaint = ctx.changed.redraw = true;
    }
  } else if (e.input.phase >= static_cast<std::uint8_t>(tk::PointerPhase::Up)) {
    // Any phase numbered from Up onwards ends the drag and commits the last edit; the position of
    // this event is not used.
    drag_ended = true;
    toolkit::widget::post_callback(ctx, target, callbacks.on_commit, edit);
    ctx.changed.repaint = ctx.changed.redraw = true;
  }
  return tk::PointerResult::Handled;
}

template <class C>
void ColorChannelSlider<C>::on_gesture(tk::EventContext& ctx, const tk::GestureEvent& e) {
  // The exchange runs only for a TapClick, so other gestures leave drag_ended set, and the tap
  // that follows a drag clears it while being dropped.
  if (e.kind != tk::GestureKind::TapClick || std::exchange(drag_ended, false) || ctx.layout == nullptr) return;
  if (!value_at(ctx.layout->size.x, e.x)) return;
  toolkit::widget::post_callback(ctx, target, callbacks.on_drag_start, edit);
  toolkit::widget::post_callback(ctx, target, callbacks.on_commit, edit);
  ctx.changed.repaint = ctx.changed.redraw = true;
}

template <class C>
void ColorChannelSlider<C>::draw(draw::Painter& painter, int active) const {
  (void)active;
  const draw::NodeBox& node = painter.node();
  const C& c = edit.value;
  const Vec3 hsv = hsv_of(c), hsl = okhsl_of(c), rgb = shown_rgb(c);
  const std::uint32_t track_colour = pack_straight(rgb, 1.0f);
  const auto shape = static_cast<std::uint8_t>(8 + 2 * static_cast<int>(channel));
  painter.push_shape_in_scope(0, 0, node.width, node.height,
                              draw::ChartStyle{track_colour, 2 * tk::kLuPixel, 0, {hsv.x, hsv.y, hsv.z, hsl.z}, 0},
                              shape);
  // The marker stands at the value, drawn where it falls even outside 0..1;
  // the product is shifted arithmetically so negative positions round down.
  const std::int64_t at = (std::int64_t{tk::lu_from_float(value_of(c, channel))} * node.width) >> 8;
  tk::BoxStyle marker;
  marker.fill = track_colour;
  marker.border = outline_grey({clamp01(rgb.x), clamp01(rgb.y), clamp01(rgb.z)});
  marker.radius = 2 * tk::kLuPixel;
  marker.border_width = 2 * tk::kLuPixel;
  // 1920 units are 7.5 pixels, half the marker's width, which centres it on the value: 0.5 on a
  // 51200-unit track gives at = 25600 and a left edge of 23680. The sums are 64-bit and saturated
  // because an unclamped value can put them beyond 32 bits.
  painter.rect(draw::saturate_i32(at - 1920), -2 * tk::kLuPixel, 15 * tk::kLuPixel,
               draw::saturate_i32(std::int64_t{node.height} + 4 * tk::kLuPixel), marker);
}

// The member templates are defined in this source file, so a colour type without a line here would
// fail to link.
template class ColorChannelSlider<PickedColor>;
template class ColorChannelSlider<Color>;

}  // namespace ui::panels::color
