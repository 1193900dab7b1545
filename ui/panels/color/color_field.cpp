/*
 * Implements a colour bar that is dragged sideways to change one HSV component and tapped to open
 * the colour modal. An uncaptured move past the threshold records the starting HSV and the zone in
 * `drag` and captures the pointer; captured moves and the release then derive the colour from that
 * record through `swatch_drag_hsv`. Because the widget is rebuilt while a drag runs, `state` and
 * `reuse_state` hand `drag` from one instance to the next. Drawing reads the same record to show
 * the dragged number.
 */
#include "ui/panels/color/color_field.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "mathlib/color/hsv.hpp"
#include "toolkit/core/resources/database.hpp"
#include "toolkit/core/resources/text_layout.hpp"
#include "toolkit/core/resources/text_layout_cache.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"
#include "toolkit/widget/property/property_binding.hpp"
#include "ui/panels/color/color_modal.hpp"
#include "ui/panels/color/color_model.hpp"

namespace ui::panels::color {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace draw = toolkit::draw;

namespace {

// The opaque colour of hue, saturation and value: what every drag step makes.
// A `PickedColor` derives its coordinates from it again (a grey forgets its
// hue; the drag state keeps the dragged one).
void set_opaque(PickedColor& c, Vec3 hsv) {
  // At alpha 1 the premultiplied components that `Color` holds equal the straight ones, so the
  // converted values go in unscaled.
  const Vec3 rgb = mathlib::color::hsv_to_rgb(hsv);
  c = PickedColor(Color{rgb.x, rgb.y, rgb.z, 1.0f});
}
void set_opaque(Color& c, Vec3 hsv) {
  const Vec3 rgb = mathlib::color::hsv_to_rgb(hsv);
  c = Color{rgb.x, rgb.y, rgb.z, 1.0f};
}

// A mode other than 0 or 1 reads as value, matching the default case of `swatch_drag_hsv`.
float component(Vec3 v, std::uint8_t mode) { return mode == 0 ? v.x : mode == 1 ? v.y : v.z; }

}  // namespace

Vec3 swatch_drag_hsv(const ColorSwatchFieldState& drag, float travel) {
  // 40 pixels to the right add 0.2: a hue that started at 0.9 wraps round to 0.1, while a
  // saturation that started at 0.9 stops at 1.
  const float d = travel * 0.005f;
  Vec3 hsv{wrap01(drag.start_hue), clamp01(drag.start_saturation), clamp01(drag.start_value)};
  switch (drag.mode) {
    case 0: hsv.x = wrap01(drag.start_hue + d); break;
    case 1: hsv.y = clamp01(drag.start_saturation + d); break;
    default: hsv.z = clamp01(drag.start_value + d); break;
  }
  return hsv;
}

template <class C>
tk::NodeProperties ColorSwatchField<C>::properties(const tk::ToolkitContext& ctx) {
  (void)ctx;
  return tw::control_properties();
}

template <class C>
std::shared_ptr<tk::WidgetState> ColorSwatchField<C>::state() const {
  auto s = std::make_shared<State>();
  s->drag = drag;
  return s;
}

template <class C>
void ColorSwatchField<C>::reuse_state(tk::Widget& previous) {
  const auto s = previous.state();
  // A predecessor of another kind, including a field over the other colour type, fails the cast
  // and leaves the drag at its zero state. The shared pointer `s` keeps the old state alive while
  // it is read.
  if (const auto* old = dynamic_cast<const State*>(s.get())) drag = old->drag;
}

template <class C>
tk::Lu ColorSwatchField<C>::measure_min(const tk::ToolkitContext& ctx, int axis) const {
  return axis == 1 ? tw::control_height(ctx, style) : 0;
}

template <class C>
tk::PointerResult ColorSwatchField<C>::on_pointer(tk::EventContext& ctx, const tk::PointerEvent& e) {
  if (e.gesture == nullptr || ctx.layout == nullptr) return tk::PointerResult::Handled;
  const float dx = e.gesture->current.position.x - e.gesture->start.position.x;
  const bool move = e.input.phase == static_cast<std::uint8_t>(tk::PointerPhase::Move);
  if (e.target != tk::TargetState::Captured) {
    // A new press drops the mark of an earlier drag, so that a plain tap after it can open the
    // modal.
    if (e.input.phase == static_cast<std::uint8_t>(tk::PointerPhase::Down)) drag_ended = false;
    if (!move || std::abs(dx) <= e.gesture->drag_threshold()) return tk::PointerResult::Handled;
    // Posted before anything changes, so the begin message carries the untouched colour and its
    // stamp.
    tw::post_callback(ctx, target, callbacks.on_drag_start, edit);
    // Layout sizes count 256 units to the logical pixel: a width of 46080 is 180 pixels, with
    // zones of 60, so `e.x` = 70 picks mode 1. The zone comes from the move that crosses the
    // threshold, not from the press.
    const float w = ctx.layout->size.x / 256.0f;
    const Vec3 start = hsv_of(edit.value);
    drag.mode = e.x < w / 3.0f ? 0 : e.x < 2.0f * w / 3.0f ? 1 : 2;
    drag.start_hue = start.x;
    drag.start_saturation = start.y;
    drag.start_value = start.z;
    drag.current = component(start, drag.mode);
    drag.dragging = true;
    return tk::PointerResult::Capture;
  }
  if (move) {
    // `dx` counts from the gesture's start, so it includes the distance spent on crossing the
    // threshold: the first captured step after 4 pixels already changes the component by 0.02.
    const Vec3 hsv = swatch_drag_hsv(drag, dx);
    drag.current = component(hsv, drag.mode);
    set_opaque(edit.value, hsv);
    tw::post_callback(ctx, target, callbacks.on_change, edit);
    ctx.changed.repaint = ctx.changed.redraw = true;
  } else if (e.input.phase >= static_cast<std::uint8_t>(tk::PointerPhase::Up)) {
    // The colour the drag reached, from the drag state: this frame's edit state
    // may have been rebuilt from the stored colour since the last move.
    set_opaque(edit.value, swatch_drag_hsv(drag, dx));
    drag.dragging = false;
    drag_ended = true;
    tw::post_callback(ctx, target, callbacks.on_commit, edit);
    ctx.changed.repaint = ctx.changed.redraw = true;
  }
  return tk::PointerResult::Handled;
}

template <class C>
void ColorSwatchField<C>::on_gesture(tk::EventContext& ctx, const tk::GestureEvent& e) {
  // The order of the two tests matters: a gesture of another kind returns before the exchange and
  // leaves the mark set for the tap that may follow, and a tap uses it up.
  if (e.kind != tk::GestureKind::TapClick || std::exchange(drag_ended, false)) return;
  ctx.submit(open_color_modal<C>(target, callbacks, edit));
}

template <class C>
void ColorSwatchField<C>::draw(draw::Painter& painter, int active) const {
  (void)active;
  const tk::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  const tk::Theme& theme = tw::theme_of(*ctx);
  const draw::NodeBox& node = painter.node();
  const Color& rgba = rgba_of(edit.value);
  // Undoes the premultiplication; alpha 0 gives black instead of a division by zero. The bar is
  // filled with alpha 1, so transparency does not show.
  const Vec3 straight = rgba.a > 0.0f ? Vec3{rgba.r / rgba.a, rgba.g / rgba.a, rgba.b / rgba.a} : Vec3{};
  const tk::BoxStyle face = theme.style(style.face, tk::kNormal);
  tk::BoxStyle frame;
  frame.fill = pack_straight(straight, 1.0f);
  frame.radius = face.radius;
  frame.shadow_size = face.shadow_size;
  frame.shadow_offset = face.shadow_offset;
  painter.rect(0, 0, node.width, node.height, frame);

  const Color contrast = Color{clamp01(straight.x), clamp01(straight.y), clamp01(straight.z), 1.0f}.contrast_color();
  const std::uint32_t mark = contrast.a > 0.0f
                                 ? pack_straight({contrast.r / contrast.a, contrast.g / contrast.a, contrast.b / contrast.a},
                                                 contrast.a)
                                 : 0u;
  const float w = node.width / 256.0f, h = node.height / 256.0f;
  // The marks divide the longer side into thirds and run across the shorter one.
  const tk::Lu third = tk::lu_from_float(std::max(w, h) / 3.0f);
  const float s = std::min(w, h);
  // Leaves 15 percent of the shorter side free at each end: with 20 pixels a mark runs from 3 to
  // 17.
  const tk::Lu inset = tk::lu_from_float(s * 0.3f * 0.5f);
  const tk::Lu far = tk::lu_from_float(s - s * 0.3f * 0.5f);
  // One logical pixel: the painter makes it the display scale in whole pixels.
  if (h > w) {
    painter.line(inset, third, far, third, mark, tk::kLuPixel);
    painter.line(inset, 2 * third, far, 2 * third, mark, tk::kLuPixel);
  } else {
    painter.line(third, inset, third, far, mark, tk::kLuPixel);
    painter.line(2 * third, inset, 2 * third, far, mark, tk::kLuPixel);
  }

  if (!drag.dragging) return;
  const std::string text = fmt::format("{:.2f}", drag.current);
  if (h > w) {
    tw::draw_control_text(painter, style, text);
    return;
  }
  const tk::resources::FontSet* font = tw::font_at(*ctx, style.font);
  tk::resources::TextAtlas* atlas = tw::text_atlas_of(*ctx);
  if (font == nullptr || atlas == nullptr) return;
  const tk::resources::TextLayout layout = tk::resources::layout_text(*font, text, false, 0.0);
  const float text_width = tk::resources::layout_extent(layout.width) / 256.0f;
  // Left edge of the dragged zone as a fraction of the width. At 180 pixels, mode 1 and a text 24
  // wide, x is (60 - 24) / 2 + 60 = 78.
  const float zone = drag.mode / 3.0f;
  const float x = (w / 3.0f - text_width) * 0.5f + w * zone;
  const float y = (h - font->line_height / 256.0f) * 0.5f;
  painter.glyphs(tk::lu_from_float(x), tk::lu_from_float(y), layout, theme.color(style.text_colour, tk::kNormal), 0,
                 *atlas);
}

// The member templates are defined in this source file, so both colour types have to be
// instantiated here for other sources to link against them.
template class ColorSwatchField<PickedColor>;
template class ColorSwatchField<Color>;

}  // namespace ui::panels::color
