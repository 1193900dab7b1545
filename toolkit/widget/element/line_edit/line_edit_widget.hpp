#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/core/layout.hpp"
#include "toolkit/core/message.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/widget/element/line_edit/controller.hpp"

namespace toolkit::widget {

/// The toolkit's line edit element: a themed box holding a `LineEditController`
/// bound to a text the application owns. Every frame the builder hands it the
/// current text (`value`); the controller's caret, selection and composition
/// survive the rebuild through `reuse_state`. Each event the controller uses
/// copies the controller's text into `value` and calls `on_change`, whose message
/// is posted to the application (which stores the text and hands it back in the
/// next build). Focus starts the platform's text input and selects everything.
/// Main thread.
class LineEditWidget : public core::Widget {
 public:
  /// Turns the new text into the message to post; null posts nothing.
  using ChangeCallback = std::function<std::unique_ptr<core::Message>(const std::string& text)>;

  /// A line edit bound to `value`, reporting through `on_change` (may be empty),
  /// with `placeholder` shown while the text is empty; its controller allows 120
  /// code points, left-aligned, in font 0.
  static LineEditWidget create(std::string value, ChangeCallback on_change = {}, std::string placeholder = {});

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<LineEditWidget>(*this); }
  /// Loads `value` into the controller and the colours from the theme (text and
  /// placeholder greys, the accent for highlight and composition); focusable,
  /// paints, takes the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// Takes over the predecessor's controller (caret, selection, composition,
  /// placeholder, limits), keeping this frame's text and colours.
  void reuse_state(core::Widget& previous) override;
  /// Vertically 2 × padding + the font's line height (0 without the font);
  /// horizontally 0.
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override;
  core::Lu measure_preferred(const core::ToolkitContext& ctx, int axis) const override {
    return measure_min(ctx, axis);
  }
  /// Drag selection inside the padding; the event never goes on to the ancestors.
  core::PointerResult on_pointer(core::EventContext& ctx, const core::PointerEvent& e) override;
  /// Taps place the caret, double taps select everything.
  void on_gesture(core::EventContext& ctx, const core::GestureEvent& e) override;
  /// Every key and text event while focused goes to the controller (the clipboard
  /// through the platform) and is consumed; a used one reports the text.
  bool on_keyboard_input(core::EventContext& ctx, core::KeyboardInput e) override;
  /// Starts text input over the node's rectangle and selects the whole text.
  void on_focus(core::EventContext& ctx) override;
  /// Stops text input.
  void on_blur(core::EventContext& ctx) override;
  /// The text cursor.
  std::uint32_t cursor() const override { return 2; }
  /// The box in `style`, the focus frame (signal 1) while focused, then the
  /// controller's text, selection, composition and caret inside the padding.
  void draw(draw::Painter& painter, int active) const override;

  LineEditController controller;
  std::string value;  ///< the bound text, as the application last stored it
  std::shared_ptr<const ChangeCallback> on_change;
  core::LengthSpec padding{};  ///< against the theme spacing
  std::uint8_t font_index = 0;
  core::StyleSpec style{1, 2, {}};

 private:
  core::Lu padding_of(const core::ToolkitContext& ctx) const { return ctx.spacing_padding(padding); }
  void apply_theme(const core::ToolkitContext& ctx);
};

}  // namespace toolkit::widget
