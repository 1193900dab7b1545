/*
 * Implements a pressable box and the factory functions that wrap one in a node with a label or
 * icon inside. Pointer, gesture and key handlers look up the matching stored response and submit a
 * clone of it, so the stored one stays ready for the next activation. Measuring, layout and
 * placement share one theme padding, and drawing picks a theme box from the style, the look and
 * the interaction state.
 */
#include "toolkit/widget/element/button.hpp"

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"
#include "toolkit/widget/element/icon.hpp"
#include "toolkit/widget/element/label.hpp"

namespace toolkit::widget {

namespace {

// An empty optional stays empty; a filled one is duplicated through `clone()`, which lets the copy
// constructor treat all five response fields alike.
std::optional<core::EventResponse> copy_of(const std::optional<core::EventResponse>& r) {
  if (!r) return std::nullopt;
  return r->clone();
}

void submit_copy(core::EventContext& ctx, const std::optional<core::EventResponse>& r) {
  if (r) ctx.submit(r->clone());
}

core::Node centred(core::Node n) {
  n.layout.align = {1, 1};
  return n;
}

core::Node button_node(core::EventResponse on_click, core::StyleSpec style) {
  auto b = std::make_unique<Button>();
  b->on_click = std::move(on_click);
  b->style = style;
  return core::Node(std::move(b));
}

}  // namespace

// Every field is listed by hand because the responses need `copy_of`. A field added to the class
// but not here would silently take its default in each copy, including those made by `clone_box`.
Button::Button(const Button& o)
    : core::Widget(o),
      on_press(copy_of(o.on_press)),
      on_release(copy_of(o.on_release)),
      on_click(copy_of(o.on_click)),
      on_tap(copy_of(o.on_tap)),
      on_double_tap(copy_of(o.on_double_tap)),
      shortcut(o.shortcut),
      padding(o.padding),
      style(o.style),
      look(o.look) {}

Button& Button::operator=(const Button& o) {
  // The temporary is an rvalue, so this inner assignment picks the move operator and does not
  // recurse. All cloning happens before the target changes, so an exception while cloning leaves
  // the old value intact.
  if (this != &o) *this = Button(o);
  return *this;
}

core::Node Button::create(std::string_view label, core::EventResponse on_click) {
  auto l = std::make_unique<Label>(Label::create(label));
  l->v_align = 1;
  l->h_align = 0;
  return button_node(std::move(on_click), {}).with_child(core::Node(std::move(l)));
}

core::Node Button::with_label(std::string_view label, core::EventResponse on_click) {
  return button_node(std::move(on_click), {3, 0, {}})
      .with_grow(true, false)
      .with_child(centred(core::Node::of<Label>(Label::create(label))));
}

core::Node Button::with_label_ref(std::string_view label, core::EventResponse on_click) {
  return button_node(std::move(on_click), {0, 0, {}})
      .with_grow(true, false)
      .with_child(centred(core::Node::of<Label>(Label::create(label))));
}

core::Node Button::with_icon(std::string_view icon, core::EventResponse on_click) {
  return button_node(std::move(on_click), {0, 0, {}}).with_child(centred(core::Node::of<Icon>(Icon::create(icon))));
}

core::Node Button::with_icon_and_label(std::string_view label, std::string_view icon,
                                       core::EventResponse on_click) {
  auto column = std::make_unique<core::Flexbox>(1);
  column->spacing = core::LengthSpec{0, 128};
  Label text = Label::create(label);
  text.h_align = 1;
  // Two levels are centred separately: `centred` places the whole column inside the button, while
  // the label's own `h_align` of 1 centres its text.
  core::Node content = centred(core::Node(std::move(column))
                                   .with_child(core::Node::of<Icon>(Icon::create(icon)))
                                   .with_child(core::Node::of<Label>(std::move(text))));
  core::Node n = button_node(std::move(on_click), {0, 0, {}}).with_grow(true, false).with_child(std::move(content));
  n.layout.preferred_override = core::LuPair{0, 60 * core::kLuPixel};
  n.layout.min_override = core::LuPair{0, 60 * core::kLuPixel};
  return n;
}

core::NodeProperties Button::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  core::NodeProperties p;
  p.paints = true;
  p.pointer_mode = 1;
  return p;
}

// The padding counts once for each side, whatever the axis: one that resolves to 5 units yields
// 10. The children's sizes are not part of this number.
core::Lu Button::measure_min(const core::ToolkitContext& ctx, int axis) const {
  (void)axis;
  return 2 * ctx.theme_padding(padding);
}

// Must use the same padding as `place_children` and `measure_min`; otherwise children would be
// sized for one inner box and positioned in another.
void Button::layout_axis(core::LayoutCtx& ctx, int axis, bool final) {
  layout_axis_default(ctx, axis, final, ctx.toolkit.theme_padding(padding));
}

void Button::place_children(core::LayoutCtx& ctx) { place_children_default(ctx, ctx.toolkit.theme_padding(padding)); }

core::PointerResult Button::on_pointer(core::EventContext& ctx, const core::PointerEvent& e) {
  if (e.handled) return core::PointerResult::Handled;
  // Raw phases of 3 and above are folded into `Up` before the cast, so a raw 4 also counts as a
  // release; 0 to 2 are cast unchanged.
  const auto phase = e.input.phase >= 3 ? core::PointerPhase::Up : static_cast<core::PointerPhase>(e.input.phase);
  if (phase == core::PointerPhase::Up) {
    submit_copy(ctx, on_release);
    submit_copy(ctx, on_click);
  } else if (phase == core::PointerPhase::Down) {
    submit_copy(ctx, on_press);
  }
  // Reached for other phases too, such as a move, which submit nothing but are still reported as
  // handled.
  return core::PointerResult::Handled;
}

void Button::on_gesture(core::EventContext& ctx, const core::GestureEvent& e) {
  if (e.kind == core::GestureKind::TapClick) submit_copy(ctx, on_tap);
  if (e.kind == core::GestureKind::DoubleTapClick) submit_copy(ctx, on_double_tap);
}

bool Button::on_key(core::EventContext& ctx, const core::KeyInput& e) {
  if (e.released || !shortcut) return false;
  // Modifiers must match both ways: with a shortcut of command alone, command plus shift is
  // refused just as a bare key press is.
  if (shortcut->code != e.code || shortcut->shift != e.shift || shortcut->command != e.command ||
      shortcut->alt != e.alt) {
    return false;
  }
  // Only `on_click` is submitted, without `on_press` or `on_release`. The key is consumed even
  // when `on_click` is empty.
  submit_copy(ctx, on_click);
  return true;
}

void Button::draw(draw::Painter& painter, int active) const {
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  if (look == 2 && active != 0) return;
  const core::Theme& theme = theme_of(*ctx);
  const auto state = static_cast<std::uint8_t>(active);
  core::BoxStyle box = theme.style(style, state);
  if (look == 1 && active != 0) {
    // The corner radius is saved first because resetting the box wipes it. The reset keeps other
    // theme settings of `style` from showing through under the accent fill.
    const std::int32_t radius = box.radius;
    box = core::BoxStyle{};
    box.fill = theme.color(core::StyleSpec{4, 2, {}}, state);
    box.radius = radius;
  }
  painter.rect(0, 0, painter.node().width, painter.node().height, box);
}

}  // namespace toolkit::widget
