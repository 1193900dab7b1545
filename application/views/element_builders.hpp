#pragma once

#include <string_view>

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

}  // namespace application::views
