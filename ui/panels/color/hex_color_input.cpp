#include "ui/panels/color/hex_color_input.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "support/text.hpp"
#include "toolkit/core/platform.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"
#include "toolkit/widget/element/line_edit/layout.hpp"
#include "toolkit/widget/property/property_binding.hpp"
#include "ui/panels/color/color_model.hpp"

namespace ui::panels::color {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace draw = toolkit::draw;

namespace {

// A byte of the text as a fraction of 255. Parsing and the search for a
// colour's own text both go through it and `parsed_channel`, so that the two
// agree to the bit.
float byte_unit(int byte) { return static_cast<float>(byte) / 255.0f; }

// A colour channel as parsing stores it: its byte's fraction times alpha.
float parsed_channel(int byte, float alpha) { return byte_unit(byte) * alpha; }

std::uint8_t channel_byte(float v) {
  const float scaled = v * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // NaN and negatives
  if (scaled >= 255.0f) return 255;
  return static_cast<std::uint8_t>(scaled);
}

// The byte that parsing turns into exactly `stored` at `alpha`, if there is
// one. Dividing by alpha leaves the straight value within a few units in the
// last place of its byte, so the nearest byte is the only one to try.
std::optional<int> exact_byte(float stored, float alpha) {
  const double straight = static_cast<double>(stored) / static_cast<double>(alpha) * 255.0;
  if (!(straight > -0.5 && straight < 255.5)) return std::nullopt;  // NaN and infinities too
  const int byte = static_cast<int>(std::lround(straight));
  if (parsed_channel(byte, alpha) != stored) return std::nullopt;
  return byte;
}

// The red, green, blue and alpha bytes of the text that parses to exactly
// `c`, if one does: its alpha is a byte's fraction and every colour channel
// is a byte's fraction times that alpha. Alpha 0 has no text of its own
// (every colour under it parses to zeros).
std::optional<std::array<int, 4>> exact_text_bytes(const Color& c) {
  const std::optional<int> alpha = exact_byte(c.a, 1.0f);
  if (!alpha || *alpha == 0) return std::nullopt;
  std::array<int, 4> bytes{0, 0, 0, *alpha};
  const float channels[3] = {c.r, c.g, c.b};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<int> byte = exact_byte(channels[i], c.a);
    if (!byte) return std::nullopt;
    bytes[i] = *byte;
  }
  return bytes;
}

}  // namespace

std::string format_hex_color(const Color& c) {
  // Dividing a typed colour back by its alpha in f32 can land a hair below
  // the typed byte, which truncation would show one lower (2D6BD0C8 would read
  // 2C6ACFC8); the colour is exactly what its own text gives, so it shows that
  // text. Every other colour truncates, so that a value short of a byte never
  // shows as that byte (0.5 reads 7F, 0.999 reads FE).
  std::array<int, 4> bytes{};
  if (const auto exact = exact_text_bytes(c)) {
    bytes = *exact;
  } else {
    const float k = c.a > 0.0f ? 1.0f / c.a : 0.0f;
    bytes = {channel_byte(c.r * k), channel_byte(c.g * k), channel_byte(c.b * k), channel_byte(c.a)};
  }
  char out[10];
  std::snprintf(out, sizeof out, "#%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
  return out;
}

std::optional<Color> parse_hex_color(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  int bytes[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = support::hex_digit_value(text[i]), lo = support::hex_digit_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i / 2] = hi * 16 + lo;
  }
  const float a = byte_unit(bytes[3]);
  return Color{parsed_channel(bytes[0], a), parsed_channel(bytes[1], a), parsed_channel(bytes[2], a), a};
}

PickedColor typed_color(const PickedColor& current, const Color& parsed) {
  PickedColor out = current;
  out.set_rgba(parsed);
  return out;
}

Color typed_color(const Color& current, const Color& parsed) {
  (void)current;
  return parsed;
}

template <class C>
tk::NodeProperties HexColorInput<C>::properties(const tk::ToolkitContext& ctx) {
  const tk::Theme& theme = tw::theme_of(ctx);
  controller.font_index = style.font;
  controller.max_length = tw::LineEditController::kDefaultMaxLength;
  controller.text_color = theme.color(style.text_colour, tk::kNormal);
  controller.placeholder_color = theme.color(tk::StyleSpec{3, 1, {}}, tk::kNormal);
  controller.highlight_color = theme.accent;
  controller.composition_color = theme.accent;
  controller.text = format_hex_color(rgba_of(edit.value));
  tk::NodeProperties p;
  p.focusable = true;
  p.paints = true;
  p.pointer_mode = 1;
  return p;
}

template <class C>
std::shared_ptr<tk::WidgetState> HexColorInput<C>::state() const {
  auto s = std::make_shared<State>();
  s->controller = controller;
  s->pending = pending;
  return s;
}

template <class C>
void HexColorInput<C>::reuse_state(tk::Widget& previous) {
  const auto s = previous.state();
  const auto* old = dynamic_cast<const State*>(s.get());
  if (old == nullptr) return;
  // The colours and the font are this frame's; the text, caret, selection and
  // composition are what the user built up.
  tw::LineEditController fresh = std::move(controller);
  controller = old->controller;
  controller.font_index = fresh.font_index;
  controller.max_length = fresh.max_length;
  controller.text_color = fresh.text_color;
  controller.placeholder_color = fresh.placeholder_color;
  controller.highlight_color = fresh.highlight_color;
  controller.composition_color = fresh.composition_color;
  pending = old->pending;
  // Until its final is sent the typed colour wins over the builder's copy,
  // which a builder that hears only the final still reads from before.
  if (pending) edit.value = *pending;
}

template <class C>
tk::Lu HexColorInput<C>::measure_min(const tk::ToolkitContext& ctx, int axis) const {
  return axis == 1 ? tw::control_height(ctx, style) : 0;
}

template <class C>
tk::PointerResult HexColorInput<C>::on_pointer(tk::EventContext& ctx, const tk::PointerEvent& e) {
  if (ctx.toolkit == nullptr || ctx.toolkit->resources == nullptr || ctx.layout == nullptr || e.gesture == nullptr)
    return tk::PointerResult::Stop;
  const tk::Lu p = ctx.toolkit->spacing_padding(style.padding);
  if (tw::LineEdit::on_pointer(controller, p, ctx.layout->size.x - p, *ctx.toolkit->resources,
                               e.gesture->start.position.x, e.gesture->current.position.x, e.x)) {
    ctx.changed.relayout = ctx.changed.redraw = true;
  }
  return tk::PointerResult::Stop;
}

template <class C>
void HexColorInput<C>::on_gesture(tk::EventContext& ctx, const tk::GestureEvent& e) {
  if (ctx.toolkit == nullptr || ctx.toolkit->resources == nullptr || ctx.layout == nullptr) return;
  const tk::Lu p = ctx.toolkit->spacing_padding(style.padding);
  if (tw::LineEdit::on_gesture(controller, p, ctx.layout->size.x - p, *ctx.toolkit->resources, e)) {
    ctx.changed.relayout = ctx.changed.redraw = true;
  }
}

template <class C>
bool HexColorInput<C>::on_keyboard_input(tk::EventContext& ctx, tk::KeyboardInput e) {
  const std::optional<Color> before = parse_hex_color(controller.text);
  if (!controller.handle_input(e, ctx.platform)) return true;
  ctx.changed.repaint = ctx.changed.redraw = true;
  const std::optional<Color> parsed = parse_hex_color(controller.text);
  if (!parsed) return true;
  if (before && *before == *parsed) return true;
  const C colour = typed_color(edit.value, *parsed);
  if (!differs(colour, edit.value)) return true;
  // The begin carries the colour from before the edit, once per edit.
  if (!pending) tw::post_callback(ctx, target, callbacks.on_drag_start, edit);
  edit.value = colour;
  pending = colour;
  tw::post_callback(ctx, target, callbacks.on_change, edit);
  return true;
}

template <class C>
void HexColorInput<C>::on_focus(tk::EventContext& ctx) {
  controller.text = format_hex_color(rgba_of(edit.value));
  if (ctx.platform != nullptr && ctx.layout != nullptr) {
    const tk::NodeLayout& l = *ctx.layout;
    ctx.platform->start_text_input(l.absolute.x, l.absolute.y, draw::saturate_i32(std::int64_t{l.absolute.x} + l.size.x),
                                   draw::saturate_i32(std::int64_t{l.absolute.y} + l.size.y));
  }
  controller.select_all();
  ctx.changed.repaint = ctx.changed.redraw = true;
}

template <class C>
void HexColorInput<C>::on_blur(tk::EventContext& ctx) {
  if (ctx.platform != nullptr) ctx.platform->stop_text_input();
  if (pending) {
    pending.reset();
    tw::post_callback(ctx, target, callbacks.on_commit, edit);
  }
  controller.text = format_hex_color(rgba_of(edit.value));
  controller.selection.reset();
  controller.composition.reset();
  ctx.changed.repaint = ctx.changed.redraw = true;
}

template <class C>
void HexColorInput<C>::draw(draw::Painter& painter, int active) const {
  (void)active;
  const tk::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  const tk::Theme& theme = tw::theme_of(*ctx);
  const draw::NodeBox& node = painter.node();
  painter.rect(0, 0, node.width, node.height, theme.style(style.face, tk::kNormal));
  if (!painter.is_target()) {
    tw::draw_control_text(painter, style, format_hex_color(rgba_of(edit.value)));
    return;
  }
  const tk::Lu p = ctx->spacing_padding(style.padding);
  tw::LineEdit::draw(controller, tw::InnerBox{p, p, node.width - p, node.height - p}, painter, true);
  painter.rect(0, 0, node.width, node.height, theme.style(tk::StyleSpec{4, 1, {}}, tk::kNormal));
}

template class HexColorInput<PickedColor>;
template class HexColorInput<Color>;

}  // namespace ui::panels::color
