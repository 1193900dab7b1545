#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "toolkit/core/event_response.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::widget {

/// A key shortcut: the key code and the three modifiers, each matched exactly.
struct Shortcut {
  std::uint32_t code = 0;  ///< `core::key` code
  bool shift = false;
  bool command = false;
  bool alt = false;
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

/// A pressable box around its children that stores the responses it submits when
/// pressed, released, clicked, tapped, double-tapped or activated by its key
/// shortcut; each activation submits a fresh copy. Draws the theme box of `style`
/// in the interaction state it is drawn with. Main thread.
class Button : public core::Widget {
 public:
  /// `Button::new`: a node holding a button that submits `on_click` when clicked,
  /// with the default padding and no other response, and one child: a label of
  /// `label` (start-aligned, vertically centred).
  static core::Node create(std::string_view label, core::EventResponse on_click);
  /// A node growing horizontally holding a filled button (style (3, 0), padding
  /// {0, 256}) that submits `on_click`, with one child centred on both axes: a
  /// label of `label`.
  static core::Node with_label(std::string_view label, core::EventResponse on_click);
  /// As `with_label` with the tint style (0, 0).
  static core::Node with_label_ref(std::string_view label, core::EventResponse on_click);
  /// A node (not growing) holding a tint button (0, 0) that submits `on_click`,
  /// with one child centred on both axes: the icon `icon` ("sheet::name").
  static core::Node with_icon(std::string_view icon, core::EventResponse on_click);
  /// A node growing horizontally, at least 60 pixels high, holding a tint button
  /// that submits `on_click`, with a centred column of the icon `icon` above a
  /// centred label of `label`.
  static core::Node with_icon_and_label(std::string_view label, std::string_view icon,
                                        core::EventResponse on_click);

  Button() = default;
  Button(const Button& other);
  Button& operator=(const Button& other);
  Button(Button&&) noexcept = default;
  Button& operator=(Button&&) noexcept = default;

  /// A copy holding copies of every response.
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Button>(*this); }
  /// Paints and takes the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// 2 × the padding.
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override;
  core::Lu measure_preferred(const core::ToolkitContext& ctx, int axis) const override {
    return measure_min(ctx, axis);
  }
  /// The default layout and placement inside the padding.
  void layout_axis(core::LayoutCtx& ctx, int axis, bool final) override;
  void place_children(core::LayoutCtx& ctx) override;
  /// Unless a deeper node handled the event: a press submits `on_press`; a release
  /// submits `on_release`, then `on_click`. Always `Handled`.
  core::PointerResult on_pointer(core::EventContext& ctx, const core::PointerEvent& e) override;
  /// A tap submits `on_tap`, a double tap `on_double_tap`.
  void on_gesture(core::EventContext& ctx, const core::GestureEvent& e) override;
  /// A press of the shortcut's key with exactly its modifiers submits `on_click`
  /// and is consumed; releases never are.
  bool on_key(core::EventContext& ctx, const core::KeyInput& e) override;
  /// The pointing hand.
  std::uint32_t cursor() const override { return 1; }
  /// Look 0 (and the main pass of every look): the theme box of `style` in the
  /// interaction state `active`. Look 1 when active: the accent (signal 2) over the
  /// node with the box's corners. Look 2 when active: nothing.
  void draw(draw::Painter& painter, int active) const override;

  std::optional<core::EventResponse> on_press;
  std::optional<core::EventResponse> on_release;
  std::optional<core::EventResponse> on_click;
  std::optional<core::EventResponse> on_tap;
  std::optional<core::EventResponse> on_double_tap;
  std::optional<Shortcut> shortcut;
  core::LengthSpec padding{0, 256};  ///< against the theme padding unit
  core::StyleSpec style{};
  std::uint8_t look = 0;
};

}  // namespace toolkit::widget
