#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "application/notification/notifications.hpp"
#include "toolkit/core/message.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/core/widget.hpp"

// The notification stack: the application's current notifications as cards,
// the newest on top; a click on a card dismisses its notification. It shows
// the shared list the notification service appends to and watches it
// itself. Main thread.
namespace ui::panels::notifications {

/// Posted by a stack to its own node when the list changed: its arrival
/// builds the stack's cards again. Carries nothing.
class Refresh final : public toolkit::core::Message {
 public:
  std::unique_ptr<toolkit::core::Message> clone_box() const override { return std::make_unique<Refresh>(); }
};

/// The card of one notification (id: its hash in decimal): the accent bar in
/// its kind's colour, the detail when it has one, the message, its action
/// buttons; a click posts `DismissNotification` with its hash.
toolkit::core::Node notification_card(const application::notification::Notification& n);

class NotificationStack final : public toolkit::core::Widget {
 public:
  explicit NotificationStack(std::shared_ptr<application::notification::Notifications> list)
      : notifications(std::move(list)) {}

  std::unique_ptr<toolkit::core::Widget> clone_box() const override {
    return std::make_unique<NotificationStack>(*this);
  }
  /// Ticks every frame: the check is one sum over the listed hashes, and an
  /// expired notification leaves the stack in the frame after it left the
  /// list.
  toolkit::core::NodeProperties properties(const toolkit::core::ToolkitContext& ctx) override;
  /// One column of the cards, newest first; records the sum it built from.
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;
  /// Posts `Refresh` to its own node when the list's sum moved away from the
  /// one the cards were built from; a list busy with a writer is checked
  /// again in the next frame.
  void tick(toolkit::core::EventContext& ctx, toolkit::core::Duration dt) override;

  std::shared_ptr<application::notification::Notifications> notifications;
  std::uint64_t built_sum = 0;
};

/// The stack's node over `list` (none: an empty stack).
toolkit::core::Node build_notification_stack(std::shared_ptr<application::notification::Notifications> list);

}  // namespace ui::panels::notifications
