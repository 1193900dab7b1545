#pragma once

// The hexadecimal colour field: a colour shown as "#RRGGBBAA" and typed as six
// or eight hexadecimal digits, on the toolkit's line editor.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/core/widget.hpp"
#include "toolkit/widget/element/line_edit/controller.hpp"
#include "ui/panels/color/color_edit.hpp"

namespace ui::panels::color {

/// "#" and the straight red, green, blue and the alpha of a premultiplied
/// colour as eight upper-case hexadecimal digits. A colour that some text
/// parses to exactly, to the bit (every typed colour whose alpha is not 00),
/// shows that text's digits, so a typed colour reads back as it was typed.
/// Any other colour shows each channel × 255 (red, green, blue divided by
/// alpha first; 0 when alpha is not above 0), clamped to 0..255 and truncated,
/// a NaN giving 0. An opaque orange reads "#FF8000FF"; an opaque grey of 0.5
/// reads "#7F7F7FFF"; "#2D6BD0C8" parsed reads "#2D6BD0C8" again.
std::string format_hex_color(const Color& premultiplied);

/// The premultiplied colour of a text: any number of leading "#", then exactly
/// six or eight ASCII hexadecimal digits (either case) for red, green, blue and
/// optionally alpha (255 without); the channels are multiplied by alpha / 255.
/// Nothing for any other text (three or four digits, spaces, other characters).
std::optional<Color> parse_hex_color(std::string_view text);

/// The colour a typed text makes of the current one: a `Color` is the parsed
/// colour; a `PickedColor` takes it as `rgba` and derives its HSV and Okhsl
/// coordinates, except that a fully transparent entry keeps the coordinates it
/// had (it remembers its hue, saturation, value and lightness).
PickedColor typed_color(const PickedColor& current, const Color& parsed);
Color typed_color(const Color& current, const Color& parsed);

/// The one-line colour text field over the colour type `C` (`PickedColor` or
/// `Color`, both instantiated). While it has the keyboard focus it is a line
/// editor (the toolkit's `LineEditController`: caret, selection, clipboard,
/// input method, at most 120 characters); otherwise it shows the edited colour
/// as formatted text.
///
/// Focus formats the colour into the text and selects it all. Each key or text
/// event that leaves a text which parses to new numbers and a new colour stores
/// the colour in the edit state and holds it as `pending`, reporting a begin
/// (with the colour from before, once per edit) and an update; text that does
/// not parse is kept as typed and never sent. Losing the focus reports the
/// final for a pending colour and formats the text again. The editing state and
/// `pending` survive the per-frame rebuild, and a pending colour wins over the
/// builder's colour until its final is sent. Messages go as `target` says.
/// Main thread.
template <class C>
class HexColorInput : public toolkit::core::Widget {
 public:
  /// What a field hands to its successor: the editor and the pending colour.
  struct State final : toolkit::core::WidgetState {
    toolkit::widget::LineEditController controller;
    std::optional<C> pending;
  };

  std::unique_ptr<toolkit::core::Widget> clone_box() const override { return std::make_unique<HexColorInput>(*this); }
  /// Loads the theme's text colours and the formatted colour into the editor;
  /// focusable, paints, takes the pointer.
  toolkit::core::NodeProperties properties(const toolkit::core::ToolkitContext& ctx) override;
  std::shared_ptr<toolkit::core::WidgetState> state() const override;
  /// Takes over the predecessor's editing state and pending colour (which then
  /// replaces the edit state's colour), keeping this frame's colours.
  void reuse_state(toolkit::core::Widget& previous) override;
  /// Vertically 2 × the style's padding + its font's line height (0 without the
  /// font); horizontally 0.
  toolkit::core::Lu measure_min(const toolkit::core::ToolkitContext& ctx, int axis) const override;
  toolkit::core::Lu measure_preferred(const toolkit::core::ToolkitContext& ctx, int axis) const override {
    return measure_min(ctx, axis);
  }
  toolkit::core::PointerResult on_pointer(toolkit::core::EventContext& ctx, const toolkit::core::PointerEvent& e) override;
  void on_gesture(toolkit::core::EventContext& ctx, const toolkit::core::GestureEvent& e) override;
  /// Every event is consumed (typed keys never fire shortcuts).
  bool on_keyboard_input(toolkit::core::EventContext& ctx, toolkit::core::KeyboardInput e) override;
  void on_focus(toolkit::core::EventContext& ctx) override;
  void on_blur(toolkit::core::EventContext& ctx) override;
  /// The text cursor.
  std::uint32_t cursor() const override { return 2; }
  /// The face box; focused, the editor's text, selection and caret inside the
  /// padding and the focus frame; otherwise the formatted colour, centred.
  void draw(toolkit::draw::Painter& painter, int active) const override;

  toolkit::widget::MessageTarget target;
  ColorCallbacks<C> callbacks;
  ColorEdit<C> edit;
  toolkit::widget::ControlStyle style;
  toolkit::widget::LineEditController controller;
  std::optional<C> pending;  ///< a typed colour reported as begun and not yet as final
};

}  // namespace ui::panels::color
