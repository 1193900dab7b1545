#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "toolkit/core/widget.hpp"
#include "toolkit/widget/property/selector.hpp"

namespace toolkit::widget {

/// The option list an enum selector opens: its selector's look (a column at least
/// 160 pixels wide, highlight (3, 2), frame (2, 0), labels at the start, closing
/// on a choice).
SelectorLook enum_popover_look();
/// A response opening the layer "enum_selector" (the popover settings) with `list`
/// as its root.
core::EventResponse open_enum_popover(std::unique_ptr<core::Widget> list);
/// The closed face of an enum selector: the box of the style's face over the node
/// and `text` centred in the style's font and text colour.
void draw_enum_face(draw::Painter& painter, const ControlStyle& style, std::string_view text);
/// The height of an enum selector: `control_height` (0 without the font).
core::Lu enum_face_height(const core::ToolkitContext& ctx, const ControlStyle& style, int axis);

/// The compact selector of a small enumeration: a box showing the label of the
/// option equal to the current value ("..." for a node option, "---" for a
/// separator, "?" when none matches), looking the same whether hovered or not. A
/// tap opens a popover layer "enum_selector" holding a `Selector` over copies of
/// the options and the binding as they are then (so its highlight and the key a
/// choice goes to are those of that moment); choosing a row sends the binding's
/// change and closes the popover. Other gestures are left alone. Keeps nothing
/// across frames. Main thread.
template <class T>
class EnumSelector : public core::Widget {
 public:
  /// A deep copy of the options; the callback closure is shared.
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<EnumSelector>(*this); }
  /// Paints and takes the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override {
    (void)ctx;
    return control_properties();
  }
  /// Vertically 2 × the padding + the font's line height; horizontally 0.
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override {
    return enum_face_height(ctx, style, axis);
  }
  core::Lu measure_preferred(const core::ToolkitContext& ctx, int axis) const override {
    return enum_face_height(ctx, style, axis);
  }
  void on_gesture(core::EventContext& ctx, const core::GestureEvent& e) override {
    if (e.kind != core::GestureKind::TapClick) return;
    auto list = std::make_unique<Selector<T>>();
    list->options = options;
    list->binding = binding;
    list->fallback = fallback;
    list->look = enum_popover_look();
    ctx.submit(open_enum_popover(std::move(list)));
  }
  void draw(draw::Painter& painter, int active) const override {
    (void)active;
    draw_enum_face(painter, style, face_text());
  }

  /// What the closed selector shows.
  std::string_view face_text() const {
    const T current = binding.current();
    for (const SelectorOption<T>& o : options)
      if (o.value_or(fallback) == current) return o.face.summary();
    return "?";
  }

  std::vector<SelectorOption<T>> options;
  SelectorBinding<T> binding;
  ControlStyle style;
  T fallback{};  ///< the value a separator stands for
};

}  // namespace toolkit::widget
