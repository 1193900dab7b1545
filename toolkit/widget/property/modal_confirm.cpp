/*
 * Builds a Confirm button by adapting a ready-made labelled button, wiring the click and the Enter
 * shortcut in the same branch so that an enabled button has both.
 */
#include "toolkit/widget/property/modal_confirm.hpp"

#include "toolkit/core/input_event.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/property/property_change.hpp"

namespace toolkit::widget {

core::Node confirm_button(const core::NodeAddress& editor, bool enabled) {
  core::Node node = Button::with_label("Confirm", {});
  // The reference cast throws `std::bad_cast` if the node's widget is not a `Button`.
  auto& button = dynamic_cast<Button&>(*node.widget);
  if (enabled) {
    button.on_click = core::EventResponse::node_message(editor, core::box_message(ConfirmRequest{}));
    button.shortcut = Shortcut{core::key::kEnter};
  } else {
    button.on_click.reset();
  }
  return node;
}

}  // namespace toolkit::widget
