#pragma once

// The colour modal: a colour edited at leisure in a layer of its own, with a
// large chart, R, G, B and A sliders, the hexadecimal field, and Cancel and
// Confirm.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/core/event_response.hpp"
#include "toolkit/core/widget.hpp"
#include "ui/panels/color/color_edit.hpp"

namespace ui::panels::color {

/// What the modal's buttons send to the modal: true "Cancel", false "Confirm".
struct ColorModalButton {
  bool cancel = false;
};

/// The modal over the colour type `C` (`PickedColor` or `Color`, both
/// instantiated), the root of the layer "color_modal". It never touches the core
/// state: it keeps the colour being edited (`edited`) and the one it opened with
/// (`initial`), and relays its children's changes to the owner through the
/// owner's callbacks and `target`, always made from `edited`.
///
/// Its children (chart "color_modal_chart" of kind `chart_kind`, sliders R, G,
/// B, A in "color_modal_sliders", the hex field "color_modal_hex_input", the
/// buttons "color_modal_cancel" (Escape) and "color_modal_confirm" (Return))
/// address their messages to the modal. A `PropertyChange` carrying `edited`'s
/// stamp stores its colour (when it is a `C` and differs; a NaN always does) and
/// is relayed by phase: begin opens an edit (`edit_open`), update, final closes
/// it. Changes with another stamp and other messages are ignored. Cancel puts
/// `initial` back, reports it as a final and closes the layer; Confirm reports a
/// final only while an edit is open, then closes the layer. Main thread.
template <class C>
class ColorModal : public toolkit::core::Widget {
 public:
  /// What a modal hands to its successor.
  struct State final : toolkit::core::WidgetState {
    ColorEdit<C> edited;
    ColorEdit<C> initial;
    bool edit_open = false;
  };

  std::unique_ptr<toolkit::core::Widget> clone_box() const override { return std::make_unique<ColorModal>(*this); }
  /// The button messages and the children's changes (see the class comment).
  toolkit::core::EventResponse handle_message(const toolkit::core::Message& m) override;
  std::shared_ptr<toolkit::core::WidgetState> state() const override;
  /// Takes over `edited`, `initial` and `edit_open` from a modal of this type.
  void reuse_state(toolkit::core::Widget& previous) override;
  /// The panel of controls, built from `edited`.
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;

  toolkit::widget::MessageTarget target;
  ColorCallbacks<C> callbacks;
  ColorEdit<C> edited;
  ColorEdit<C> initial;
  bool edit_open = false;
  std::uint8_t chart_kind = 0;
};

/// The response opening the layer "color_modal" (the settings of the toolkit's
/// modal editors: beside the opener, closed by a press outside it) over `edit`,
/// which is both the edited and the initial colour, reporting through
/// `callbacks` as `target` says, with the HSV ring chart.
template <class C>
toolkit::core::EventResponse open_color_modal(const toolkit::widget::MessageTarget& target,
                                              const ColorCallbacks<C>& callbacks, const ColorEdit<C>& edit);

}  // namespace ui::panels::color
