#pragma once

#include <string_view>

#include "application/command/document_command.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/node.hpp"

namespace application::views {

/// A button showing the 16 px icon `icon` ("sheet::name", colour (2, 0)) above the
/// centred label `label`, submitting `on_click` when clicked: a node with id
/// `label`, growing horizontally, holding a filled button (3, 0) with the theme
/// padding whose only child is the content column, centred and not growing.
/// Main thread.
toolkit::core::Node icon_label_button(std::string_view label, std::string_view icon,
                                      toolkit::core::EventResponse on_click);

/// The text button of the document dialogs: a filled button (3, 0) with one
/// spacing of padding whose only child is a label of `text` (its first line),
/// submitting `response` when clicked; at least 120 logical pixels wide.
toolkit::core::Node with_label_and_response(std::string_view text, toolkit::core::EventResponse response);

/// `with_label_and_response` posting a copy of `command` on every click.
toolkit::core::Node document_command_button(std::string_view text, const application::command::DocumentCommand& command);

}  // namespace application::views
