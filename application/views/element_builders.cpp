/*
 * Makes the buttons that several views share, as finished nodes with style, size and response
 * already set. One form stacks an icon on a label; the other is a plain text button, which the
 * command variant reuses with a message as its response. The responses are moved into the button,
 * so a caller gives them up.
 */
#include "application/views/element_builders.hpp"

#include <memory>

#include "toolkit/core/layout.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/icon.hpp"
#include "toolkit/widget/element/label.hpp"

namespace application::views {

namespace tk = toolkit::core;
using toolkit::widget::Button;
using toolkit::widget::Icon;
using toolkit::widget::Label;

tk::Node icon_label_button(std::string_view label, std::string_view icon, tk::EventResponse on_click) {
  auto flex = std::make_unique<tk::Flexbox>(1);
  // No gap, so the icon sits directly on the label.
  flex->spacing = tk::LengthSpec{0, 0};
  Label text = Label::create(label);
  text.h_align = 1;
  tk::Node column = tk::Node(std::move(flex))
                        .with_child(tk::Node::of<Icon>(Icon::create(icon, 0)).with_grow(true, false))
                        .with_child(tk::Node::of<Label>(std::move(text)).with_grow(true, false));
  column.layout.align = {1, 1};
  auto button = std::make_unique<Button>();
  button->on_click = std::move(on_click);
  button->style = tk::StyleSpec{3, 0, {}};
  // The label doubles as the node's id, so a translated label gives the button another id in each
  // language, and siblings need different labels.
  return tk::Node(std::move(button)).with_id(label).with_grow(true, false).with_child(std::move(column));
}

tk::Node with_label_and_response(std::string_view text, tk::EventResponse response) {
  auto button = std::make_unique<Button>();
  button->on_click = std::move(response);
  button->style = tk::StyleSpec{3, 0, {}};
  button->padding = tk::LengthSpec{0, 256};
  tk::Node node = tk::Node(std::move(button)).with_child(tk::Node::of<Label>(Label::create(text)));
  // Only the width has a floor; the 0 leaves the height to the label and the padding.
  node.layout.min_override = tk::LuPair{120 * tk::kLuPixel, 0};
  node.layout.preferred_override = node.layout.min_override;
  return node;
}

tk::Node document_command_button(std::string_view text, const application::command::DocumentCommand& command) {
  // The message owns its own copy, so the caller's command need not outlive this call.
  return with_label_and_response(text, tk::EventResponse::message(std::make_unique<application::command::DocumentCommand>(command)));
}

}  // namespace application::views
