#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/core/layout.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/widget/element/line_edit/controller.hpp"
#include "toolkit/widget/property/property_binding.hpp"

namespace toolkit::widget {

/// The toolkit's single-line text field: a themed box around a
/// `LineEditController` (caret, selection, composition, editing, drawing) bound to
/// a text its owner keeps. Every frame the owner hands it the current text in
/// `value`; the controller's caret, selection, scroll and composition survive the
/// rebuild through `reuse_state`. Each keyboard or text event that changes the
/// text copies it into `value` and reports `value` through `on_commit` (the other
/// two callbacks are never called), sent as `target` says; the owner stores the
/// text and hands it back in the next build. Events that change no text (caret
/// moves) report nothing. While focused the field consumes every key and text
/// event, so typed keys never fire shortcuts. Focus starts the platform's text
/// input and selects everything. Main thread.
class TextField : public core::Widget {
 public:
  /// A field bound to `text`, reporting through `on_commit` (may be null), with
  /// `placeholder` shown while the text is empty; its controller allows 120 code
  /// points, left-aligned, in font 0.
  static TextField create(std::string text, ValueCallback<TextRecord> on_commit = {}, std::string placeholder = {});

  /// A copy; the callbacks are shared.
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<TextField>(*this); }
  /// Loads `value`'s text into the controller and the theme metrics (font,
  /// text and placeholder greys, the accent for highlight and composition);
  /// focusable, paints, takes the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// Takes over the predecessor's controller (caret, selection, scroll,
  /// composition, placeholder, limits), keeping this frame's text and colours.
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
  /// Every key and text event goes to the controller (the clipboard through the
  /// platform) and is consumed; a change of the text is reported.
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

  MessageTarget target;
  ValueCallbacks<TextRecord> callbacks;
  LineEditController controller;  ///< the editor
  TextRecord value;               ///< the bound text, as the owner last stored it
  core::StyleSpec style{1, 2, {}};
  core::LengthSpec padding{};  ///< against the theme spacing
  core::StyleSpec text_colour{3, 2, {}};
  std::uint8_t font_index = 0;

 private:
  core::Lu padding_of(const core::ToolkitContext& ctx) const { return ctx.spacing_padding(padding); }
  void apply_theme(const core::ToolkitContext& ctx);
};

}  // namespace toolkit::widget
