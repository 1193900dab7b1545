/*
 * Turns the shared notification list into a column of clickable cards and keeps that column
 * current. build_children copies the list, stores the hash sum of the copy in built_sum and makes
 * a card for each entry. tick compares the list's present sum with built_sum and, when they
 * differ, posts a Refresh to the stack's own node so that the cards are built again. A click on a
 * card only posts a message, so the column stays as it is until the list itself changes and a
 * later tick sees it.
 */
#include "ui/panels/notifications/notification_stack.hpp"

#include <string>
#include <utility>

#include "application/notification/dismiss_notification.hpp"
#include "toolkit/core/context.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/units.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::notifications {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
using application::notification::Notification;

namespace {

// A null list counts as an empty one, so build_children needs no null check of its own.
std::vector<Notification> snapshot(const std::shared_ptr<application::notification::Notifications>& list) {
  return list ? list->snapshot() : std::vector<Notification>{};
}

tk::Node action_button(const application::notification::NotificationAction& action) {
  tw::Button button;
  button.style = tk::StyleSpec{3, 0, {}};
  button.padding = tk::LengthSpec{0, 256};
  // The notification is only borrowed here and the button needs a response of its own, hence the
  // clone.
  button.on_click = action.response.clone();
  // The label keeps the first line only.
  return tk::Node::of<tw::Button>(std::move(button))
      .with_child(tk::Node::of<tw::Label>(tw::Label::create(action.label)));
}

}  // namespace

tk::Node notification_card(const Notification& n) {
  tk::Node content = partials::column(1.0f).with_grow(true, false);
  if (n.detail) {
    tw::Label detail = tw::Label::create(*n.detail);
    detail.colour = tk::StyleSpec{3, 3, {}};
    detail.font = 3;
    content.children.push_back(tk::Node::of<tw::Label>(std::move(detail)));
  }
  content.children.push_back(tk::Node::of<tw::Label>(tw::Label::create(n.message)));
  if (!n.actions.empty()) {
    tk::Node actions = partials::row(1.0f);
    for (const auto& action : n.actions) actions.children.push_back(action_button(action));
    content.children.push_back(std::move(actions));
  }
  tw::Separator accent;
  accent.direction = 1;
  accent.thickness = tk::LengthSpec{256, 256};
  // The kind's number picks the accent: kind 0 gives 4, kind 2 gives 6, so renumbering the kinds
  // recolours the cards. The sum is an int, which the braces would refuse to narrow without the
  // outer cast.
  accent.colour = tk::StyleSpec{4, static_cast<std::uint8_t>(4 + static_cast<std::uint8_t>(n.kind)), {}};
  tk::Node card_row = partials::row(1.0f)
                          .with_child(tk::Node::of<tw::Separator>(std::move(accent)).with_grow(false, true))
                          .with_child(std::move(content))
                          .with_grow(true, false);
  tw::Button card;
  card.style = tk::StyleSpec{1, 2, {}};
  card.padding = tk::LengthSpec{0, 512};
  card.look = 2;
  card.on_click = tk::EventResponse::message(std::make_unique<application::notification::DismissNotification>(n.hash));
  // The id follows the hash and not the position, so a card keeps it when newer cards are put
  // above.
  return tk::Node::of<tw::Button>(std::move(card))
      .with_child(std::move(card_row))
      .with_id(std::to_string(n.hash))
      .with_grow(true, false);
}

tk::NodeProperties NotificationStack::properties(const tk::ToolkitContext& ctx) {
  (void)ctx;
  tk::NodeProperties p;
  p.tick = tk::TickPolicy::every_frame();
  return p;
}

std::optional<std::vector<tk::Node>> NotificationStack::build_children(const tk::BuildContext& ctx) {
  (void)ctx;
  const std::vector<Notification> list = snapshot(notifications);
  // Summed over the copy the cards are made from, not over the live list: a change that lands
  // after the snapshot still shows up as a difference at the next tick.
  built_sum = application::notification::hash_sum(list);
  tk::Node column = partials::column(0.5f).with_grow(true, false);
  // Newest (the list's last) on top.
  for (auto it = list.rbegin(); it != list.rend(); ++it) column.children.push_back(notification_card(*it));
  std::vector<tk::Node> out;
  out.push_back(std::move(column));
  return out;
}

void NotificationStack::tick(tk::EventContext& ctx, tk::Duration dt) {
  (void)dt;
  if (!notifications) return;
  const std::optional<std::uint64_t> sum = notifications->hash_sum();
  // built_sum is left alone here and moves only in build_children, so each tick before the rebuild
  // posts again: one added entry followed by two ticks gives two Refresh messages.
  if (!sum || *sum == built_sum) return;
  ctx.submit(tk::EventResponse::node_message(ctx.address, std::make_unique<Refresh>()));
}

tk::Node build_notification_stack(std::shared_ptr<application::notification::Notifications> list) {
  return tk::Node::of<NotificationStack>(std::move(list)).with_id("notification_stack").with_grow(true, false);
}

}  // namespace ui::panels::notifications
