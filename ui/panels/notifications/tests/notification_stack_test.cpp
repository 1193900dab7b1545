// The notification stack: cards newest first, first lines only, one
// dismissal per click, and a `Refresh` only when the list changed.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application/notification/dismiss_notification.hpp"
#include "toolkit/core/context.hpp"
#include "toolkit/core/message_queue.hpp"
#include "ui/panels/notifications/notification_stack.hpp"
#include "ui/tests/panel_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
using application::notification::DismissNotification;
using application::notification::Notification;
using panels::notifications::NotificationStack;
using panels::notifications::Refresh;
using testing::texts_of;

class Stack : public testing::PanelTest {
 protected:
  Stack() {
    state->notifications->take_all();
    show_panel([](const core::state::State& s) { return panels::notifications::build_notification_stack(s.notifications); });
  }
  std::vector<std::string> shown() { return texts_of(h.find("notification_stack")); }
  // Frames past the stack's one-second tick.
  void tick() {
    h.frame(std::chrono::milliseconds(1100));
    h.settle();
  }
  std::uint64_t hash_of(std::string_view message) {
    for (const Notification& n : state->notifications->snapshot())
      if (n.message == message) return n.hash;
    return 0;
  }
};

TEST_F(Stack, CardsShowTheNewestOnTopWithTheirFirstLines) {
  state->notifications->add_text("A");
  state->notifications->add_text("B\nsecond line");
  state->notifications->add(Notification::make("C").with_detail("Details").with_action("Retry\nnow", {}));
  show();
  EXPECT_EQ(shown(), (std::vector<std::string>{"Details", "C", "Retry", "B", "A"}));
  EXPECT_NE(h.find(std::to_string(hash_of("A"))), nullptr) << "a card is keyed by its notification's hash";
}

TEST_F(Stack, AClickDismissesThatCardAndTheOthersKeepTheirOrder) {
  for (const char* m : {"A", "B", "C"}) state->notifications->add_text(m);
  show();
  const std::uint64_t b = hash_of("B");
  ASSERT_TRUE(h.tap_on(std::to_string(b)));
  auto posted = this->posted();
  ASSERT_EQ(posted.size(), 1u);
  const auto* dismiss = tk::message_cast<DismissNotification>(*posted[0]);
  ASSERT_NE(dismiss, nullptr);
  EXPECT_EQ(dismiss->hash, b);
  state->handle_message(*posted[0], {});
  tick();
  EXPECT_EQ(shown(), (std::vector<std::string>{"C", "A"}));
}

// A notification that leaves the list (expired, or dismissed elsewhere)
// leaves the stack two 16 ms frames later: the first frame's check posts the
// refresh, the second delivers it and builds the cards again.
TEST_F(Stack, ANotificationThatLeftTheListLeavesTheStackInTheNextFrames) {
  state->notifications->add_text("A");
  state->notifications->add_text("B");
  show();
  ASSERT_EQ(shown(), (std::vector<std::string>{"B", "A"}));
  ASSERT_TRUE(state->notifications->try_take(hash_of("A")));
  h.frame();
  h.frame();
  EXPECT_EQ(shown(), (std::vector<std::string>{"B"}));
}

// The stack watches the list by its hash sum: an unchanged list posts
// nothing, a change posts one `Refresh` to the stack's own node, and after
// the rebuild it is quiet again (an emptied list included).
TEST(NotificationStackTick, RefreshOnlyWhenTheListChanged) {
  auto list = std::make_shared<application::notification::Notifications>();
  NotificationStack stack(list);
  auto queue = std::make_shared<tk::MessageQueue>();
  tk::EventContext ctx;
  ctx.queue = queue;
  ctx.address = tk::NodeAddress{7, {}};
  const auto refreshes = [&] {
    int n = 0;
    auto taken = queue->try_take([](auto&) {});
    if (!taken) return -1;
    for (auto& m : *taken) {
      const auto* nm = tk::message_cast<tk::NodeMessage>(*m);
      if (nm && nm->target == ctx.address && nm->payload && tk::message_cast<Refresh>(*nm->payload)) ++n;
    }
    return n;
  };
  (void)stack.build_children({});
  stack.tick(ctx, {});
  EXPECT_EQ(refreshes(), 0) << "empty and unchanged";
  list->add_text("A");
  stack.tick(ctx, {});
  stack.tick(ctx, {});
  EXPECT_EQ(refreshes(), 2) << "every tick until the cards are built again";
  (void)stack.build_children({});
  stack.tick(ctx, {});
  EXPECT_EQ(refreshes(), 0);
  ASSERT_TRUE(list->try_take(list->snapshot()[0].hash));
  stack.tick(ctx, {});
  EXPECT_EQ(refreshes(), 1);
  (void)stack.build_children({});
  stack.tick(ctx, {});
  EXPECT_EQ(refreshes(), 0) << "an emptied list is quiet until a notification comes";
}

}  // namespace
}  // namespace ui
