#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/core/event_response.hpp"
#include "toolkit/core/node.hpp"

namespace toolkit::core {
class Theme;
}

namespace application::views {

/// A warning shown in a panel: a title, a message and the actions its buttons
/// offer (a label and the response its button submits). Texts are shared copies
/// made when the banner is built. Main thread.
struct WarningBanner {
  struct Action {
    toolkit::core::EventResponse response;
    std::shared_ptr<const std::string> label;
  };

  /// A banner of `title` and `message` without actions.
  static WarningBanner create(std::string_view title, std::string_view message);
  /// Replaces every action with the one button `label` that submits `response`.
  WarningBanner set_action(toolkit::core::EventResponse response, std::string_view label) &&;

  std::vector<Action> actions;
  std::shared_ptr<const std::string> title;
  std::shared_ptr<const std::string> message;
};

/// The banner's node, id = its title: a filled box (1, 0) with twice the theme
/// spacing of padding around a column of the title, the message as a caption and
/// one filled button per action; framed by a transparent box with a border: 4
/// pixels of (255, 180, 100) when `highlight`, else 2 pixels of the theme's accent,
/// with the theme's corner radius. Takes the banner; the nodes hold copies of its
/// texts and responses.
toolkit::core::Node warning_banner_node(const toolkit::core::Theme& theme, WarningBanner banner, bool highlight);

/// Shapes of plain nodes, called as `node::with_label(text)`.
namespace node {
/// A node with id `text` holding an unstyled box (theme spacing of padding, not
/// blocking the pointer) around a caption label of `text` (colour (3, 1), text
/// style 1).
toolkit::core::Node with_label(std::string_view text);
}  // namespace node

}  // namespace application::views
