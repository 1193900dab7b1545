/*
 * Edits one line of text by handing pointer, gesture and key events to a `LineEditController` and
 * mirroring the result into `value`. For each build `properties` loads the bound text and the
 * theme colours into the controller; `reuse_state` then puts the previous editing state around
 * them, so it needs `properties` to have run first. Edits travel the other way, from the
 * controller to `value` and on to the commit callback.
 */
#include "toolkit/widget/property/text_field.hpp"

#include "toolkit/core/platform.hpp"
#include "toolkit/core/resources/database.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"
#include "toolkit/widget/element/line_edit/layout.hpp"

namespace toolkit::widget {

TextField TextField::create(std::string text, ValueCallback<TextRecord> on_commit, std::string placeholder) {
  TextField w;
  w.value.text = std::move(text);
  // Set here as well, so the controller agrees with `value` even before the first `properties`
  // call.
  w.controller.text = w.value.text;
  w.controller.placeholder = std::move(placeholder);
  w.callbacks.on_commit = std::move(on_commit);
  return w;
}

void TextField::apply_theme(const core::ToolkitContext& ctx) {
  const core::Theme& theme = theme_of(ctx);
  controller.font_index = font_index;
  controller.text_color = theme.color(text_colour, core::kNormal);
  controller.placeholder_color = theme.color(core::StyleSpec{3, 1, {}}, core::kNormal);
  controller.highlight_color = theme.accent;
  controller.composition_color = theme.accent;
}

core::NodeProperties TextField::properties(const core::ToolkitContext& ctx) {
  apply_theme(ctx);
  controller.text = value.text;
  core::NodeProperties p;
  p.focusable = true;
  p.paints = true;
  p.pointer_mode = 1;
  return p;
}

void TextField::reuse_state(core::Widget& previous) {
  auto* old = dynamic_cast<TextField*>(&previous);
  // A predecessor of another widget type has no editing state to offer, so the fresh controller
  // stays as it is.
  if (old == nullptr) return;
  // The text and the colours are this frame's (set by `properties`); everything
  // else is the editing state the user built up.
  LineEditController fresh = std::move(controller);
  // Copied, not moved, so `previous` keeps its own controller. The fresh one was set aside first
  // because this assignment overwrites the text and colours just loaded.
  controller = old->controller;
  controller.text = std::move(fresh.text);
  controller.font_index = fresh.font_index;
  controller.text_color = fresh.text_color;
  controller.placeholder_color = fresh.placeholder_color;
  controller.highlight_color = fresh.highlight_color;
  controller.composition_color = fresh.composition_color;
}

core::Lu TextField::measure_min(const core::ToolkitContext& ctx, int axis) const {
  // The text is not measured for the width, so a long text does not widen the field.
  if (axis == 0) return 0;
  const core::resources::FontSet* font = font_at(ctx, font_index);
  if (font == nullptr) return 0;
  return 2 * padding_of(ctx) + font->line_height;
}

core::PointerResult TextField::on_pointer(core::EventContext& ctx, const core::PointerEvent& e) {
  // The drag is computed from the gesture's start and current positions, so without a gesture
  // nothing is selected, yet the event still stops here.
  if (ctx.toolkit == nullptr || ctx.toolkit->resources == nullptr || ctx.layout == nullptr || e.gesture == nullptr) {
    return core::PointerResult::Stop;
  }
  // The text area runs from p to width - p, the same sides `draw` uses. With a padding of 6 and a
  // width of 200 that is 6 to 194.
  const core::Lu p = padding_of(*ctx.toolkit);
  if (LineEdit::on_pointer(controller, p, ctx.layout->size.x - p, *ctx.toolkit->resources,
                           e.gesture->start.position.x, e.gesture->current.position.x, e.x)) {
    ctx.changed.relayout = ctx.changed.redraw = true;
  }
  return core::PointerResult::Stop;
}

void TextField::on_gesture(core::EventContext& ctx, const core::GestureEvent& e) {
  if (ctx.toolkit == nullptr || ctx.toolkit->resources == nullptr || ctx.layout == nullptr) return;
  const core::Lu p = padding_of(*ctx.toolkit);
  if (LineEdit::on_gesture(controller, p, ctx.layout->size.x - p, *ctx.toolkit->resources, e)) {
    ctx.changed.relayout = ctx.changed.redraw = true;
  }
}

bool TextField::on_keyboard_input(core::EventContext& ctx, core::KeyboardInput e) {
  // Kept for the comparison below: the controller also accepts events that leave the text alone,
  // and its return value does not tell the two apart.
  const std::string before = controller.text;
  if (!controller.handle_input(e, ctx.platform)) return true;
  ctx.changed.repaint = ctx.changed.redraw = true;
  if (controller.text == before) return true;
  value.text = controller.text;
  post_callback(ctx, target, callbacks.on_commit, value);
  return true;
}

void TextField::on_focus(core::EventContext& ctx) {
  if (ctx.platform != nullptr && ctx.layout != nullptr) {
    const core::NodeLayout& l = *ctx.layout;
    // Added in 64 bits and then clamped, so a node near the end of the 32-bit range cannot
    // overflow its right or bottom edge.
    ctx.platform->start_text_input(l.absolute.x, l.absolute.y, draw::saturate_i32(std::int64_t{l.absolute.x} + l.size.x),
                                   draw::saturate_i32(std::int64_t{l.absolute.y} + l.size.y));
  }
  controller.select_all();
  ctx.changed.repaint = ctx.changed.redraw = true;
}

void TextField::on_blur(core::EventContext& ctx) {
  if (ctx.platform != nullptr) ctx.platform->stop_text_input();
  ctx.changed.repaint = ctx.changed.redraw = true;
}

void TextField::draw(draw::Painter& painter, int active) const {
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  const core::Theme& theme = theme_of(*ctx);
  const draw::NodeBox& node = painter.node();
  const bool focused = painter.is_target();
  painter.rect(0, 0, node.width, node.height, theme.style(style, static_cast<std::uint8_t>(active)));
  // Painted over the box but before the text, and in the normal state, whereas the box beneath
  // follows `active`.
  if (focused) painter.rect(0, 0, node.width, node.height, theme.style(core::StyleSpec{4, 1, {}}, core::kNormal));
  const core::Lu p = padding_of(*ctx);
  LineEdit::draw(controller, InnerBox{p, p, node.width - p, node.height - p}, painter, focused);
}

}  // namespace toolkit::widget
