/*
 * Checks notifications from the hash up to the shared list: what counts as a duplicate, when an
 * entry expires, how much history is kept, and what happens while another thread holds the list.
 * Time is simulated by passing chosen time points to expire, so no test sleeps. The busy cases
 * hold the write lock on the test's thread and call the list from a second one, which ends before
 * the lock is released. Messages are compared in list order through a small helper.
 */
#include "application/notification/notification.hpp"
#include "application/notification/notifications.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "support/siphash.hpp"
#include "toolkit/core/message.hpp"

namespace application::notification {
namespace {
using namespace std::chrono_literals;
using toolkit::core::EventResponse;

std::vector<std::string> messages_of(const std::vector<Notification>& list) {
  std::vector<std::string> out;
  for (const auto& n : list) out.push_back(n.message);
  return out;
}

// The key's byte stream, built here byte by byte from its definition.
std::uint64_t expected_hash(std::string_view message, const char* detail, std::uint64_t kind) {
  std::vector<std::uint8_t> bytes(message.begin(), message.end());
  bytes.push_back(0xFF);
  const std::uint64_t present = detail ? 1 : 0;
  // Shifting by 8 * i takes the lowest byte first, so a presence of 1 becomes 01 followed by seven
  // 00 bytes, whatever the byte order of the machine.
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(present >> (8 * i)));
  if (detail) {
    bytes.insert(bytes.end(), detail, detail + std::strlen(detail));
    bytes.push_back(0xFF);
  }
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(kind >> (8 * i)));
  support::SipHasher13 h;
  // The whole stream goes in with one write, while notification_hash uses several, so equality
  // also needs the hasher to ignore how its input is split.
  h.write(bytes);
  return h.finish();
}

TEST(Notification, HashTable) {
  struct Row {
    const char* name;
    const char* message;
    const char* detail;
    NotificationKind kind;
  };
  const Row rows[] = {
      {"plain info", "Document saved successfully", nullptr, NotificationKind::Info},
      {"error with detail", "Failed to export layer image", "disk full", NotificationKind::Error},
      {"empty message", "", nullptr, NotificationKind::Info},
      {"empty detail", "x", "", NotificationKind::Info},
  };
  for (const auto& r : rows) {
    std::optional<std::string> detail;
    if (r.detail) detail = r.detail;
    EXPECT_EQ(notification_hash(r.message, detail, r.kind),
              expected_hash(r.message, r.detail, static_cast<std::uint64_t>(r.kind)))
        << r.name;
  }
  // The separators keep "ab" apart from "a" + detail "b", and no detail
  // apart from an empty one.
  EXPECT_NE(notification_hash("ab", std::nullopt, NotificationKind::Info),
            notification_hash("a", std::string("b"), NotificationKind::Info));
  // Without a detail the bytes after x and 0xFF are eight 00 and then the kind; with an empty one
  // they are 01, seven 00, 0xFF and then the kind.
  EXPECT_NE(notification_hash("x", std::nullopt, NotificationKind::Info),
            notification_hash("x", std::string(), NotificationKind::Info));
}

TEST(Notification, Builders) {
  // Each builder is called on an rvalue, as its && qualifier demands, and the second detail
  // replaces the first.
  auto n = Notification::make("Saved")
               .with_detail("first")
               .with_detail("second")
               .with_action("Open", EventResponse::message(toolkit::core::box_message(7)));
  EXPECT_EQ(n.message, "Saved");
  EXPECT_EQ(n.detail, std::optional<std::string>("second"));
  EXPECT_EQ(n.kind, NotificationKind::Info);
  EXPECT_FALSE(n.requested_duration);
  ASSERT_EQ(n.actions.size(), 1u);
  EXPECT_EQ(n.actions[0].label, "Open");
  EXPECT_EQ(n.actions[0].response.messages.size(), 1u);
}

TEST(Notifications, DuplicatesAreListedOnce) {
  struct Post {
    const char* message;
    const char* detail;
    NotificationKind kind;
    bool with_action;
  };
  struct Row {
    const char* name;
    std::vector<Post> posts;
    std::vector<std::string> listed;
    std::string printed;
  };
  const Row rows[] = {
      {"same message, detail and kind twice",
       {{"Saved", "d", NotificationKind::Info, false}, {"Saved", "d", NotificationKind::Info, false}},
       {"Saved"},
       "Adding notification: Saved\n"},
      {"same message, other kind",
       {{"Saved", nullptr, NotificationKind::Info, false},
        {"Saved", nullptr, NotificationKind::Error, false}},
       {"Saved", "Saved"},
       "Adding notification: Saved\nAdding notification: Saved\n"},
      {"differ only in actions",
       {{"Export", nullptr, NotificationKind::Info, false},
        {"Export", nullptr, NotificationKind::Info, true}},
       {"Export"},
       "Adding notification: Export\n"},
      {"ab versus a with detail b",
       {{"ab", nullptr, NotificationKind::Info, false}, {"a", "b", NotificationKind::Info, false}},
       {"ab", "a"},
       "Adding notification: ab\nAdding notification: a\n"},
  };
  for (const auto& r : rows) {
    Notifications list;
    // Captured output has to be fetched before the next capture starts, so each row starts and
    // ends its own.
    testing::internal::CaptureStdout();
    for (const auto& p : r.posts) {
      Notification n = Notification::make(p.message);
      if (p.detail) n = std::move(n).with_detail(p.detail);
      if (p.with_action) n = std::move(n).with_action("Retry", EventResponse());
      // The kind may be set this late because the hash is computed in add.
      n.kind = p.kind;
      list.add(std::move(n));
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.printed) << r.name;
    EXPECT_EQ(messages_of(list.snapshot()), r.listed) << r.name;
  }
}

TEST(Notifications, TextHelpersAndTimes) {
  Notifications list;
  // The two readings bracket the posts, so created can be checked without knowing its exact value.
  const auto before = std::chrono::steady_clock::now();
  list.add_text("info");
  list.add_error_text("error");
  Notification custom = Notification::make("custom");
  custom.requested_duration = 2s;
  list.add(std::move(custom));
  const auto after = std::chrono::steady_clock::now();

  const auto snap = list.snapshot();
  ASSERT_EQ(snap.size(), 3u);
  EXPECT_EQ(snap[0].kind, NotificationKind::Info);
  EXPECT_EQ(snap[1].kind, NotificationKind::Error);
  EXPECT_EQ(snap[0].duration, 8s);
  EXPECT_EQ(snap[2].duration, 2s);
  for (const auto& n : snap) {
    EXPECT_GE(n.created, before);
    EXPECT_LE(n.created, after);
    EXPECT_EQ(n.hash, notification_hash(n.message, n.detail, n.kind));
  }
}

TEST(Notifications, ExpiryMovesToHistoryAndAllowsRepost) {
  Notifications list;
  list.add_text("first");
  Notification quick = Notification::make("quick");
  quick.requested_duration = 1s;
  list.add(std::move(quick));
  // Expiry is measured from each entry's own created time, read back here, so the limits below are
  // exact to the nanosecond.
  const auto created = list.snapshot()[0].created;
  const auto quick_created = list.snapshot()[1].created;

  std::vector<Notification> history;
  // 1 ns short of a second nothing moves; at exactly 1 s quick goes, since the comparison is >=.
  EXPECT_FALSE(list.expire(quick_created + 1s - 1ns, history));
  EXPECT_TRUE(list.expire(quick_created + 1s, history));  // quick is gone
  EXPECT_EQ(messages_of(history), std::vector<std::string>{"quick"});
  EXPECT_EQ(messages_of(list.snapshot()), std::vector<std::string>{"first"});
  EXPECT_FALSE(list.expire(created + 8s - 1ns, history));
  EXPECT_TRUE(list.expire(created + 8s, history));
  EXPECT_EQ(messages_of(history), (std::vector<std::string>{"quick", "first"}));
  EXPECT_TRUE(list.snapshot().empty());

  list.add_text("first");  // the equal one expired: accepted again
  EXPECT_EQ(list.snapshot().size(), 1u);
  // A clock that went back counts as no time elapsed.
  EXPECT_FALSE(list.expire(created - 1h, history));
}

TEST(Notifications, HistoryKeepsTheNewestFifty) {
  Notifications list;
  std::vector<Notification> history;
  auto now = std::chrono::steady_clock::now();
  for (int i = 0; i < 60; ++i) {
    list.add_text("n" + std::to_string(i));
    // Ten simulated seconds exceed the 8 s default, so each round expires the notification it just
    // posted; the 2 s to spare cover the time between the clock reading above and the post.
    now += 10s;
    list.expire(now, history);
  }
  ASSERT_EQ(history.size(), 50u);
  // 60 entries expire and 50 stay, so n0 to n9 have been dropped from the front.
  EXPECT_EQ(history.front().message, "n10");
  EXPECT_EQ(history.back().message, "n59");
}

TEST(Notifications, BusyListNeverBlocksAndLosesNothing) {
  Notifications list;
  list.add_text("before");
  std::vector<Notification> seen_while_held;
  // The thread is joined at the end of this lambda, while the lock is still held, so a call that
  // waited for the lock would hang the test. A second thread is needed because trying a mutex that
  // the calling thread already owns is undefined.
  list.with_write_lock_held([&] {
    std::jthread other([&] {
      seen_while_held = list.snapshot();  // must not block
      list.add_text("while busy");        // must not block
    });
  });
  EXPECT_TRUE(seen_while_held.empty());
  // The parked post is listed by the next post (or tick), in order.
  list.add_text("after");
  EXPECT_EQ(messages_of(list.snapshot()),
            (std::vector<std::string>{"before", "while busy", "after"}));

  Notifications ticked;
  // The unnamed jthread is joined at the end of its own statement, so the post has been parked
  // before the lock is released.
  ticked.with_write_lock_held([&] { std::jthread([&] { ticked.add_text("parked"); }); });
  std::vector<Notification> history;
  // The return is true because a post was parked; its 8 s have not passed, so it stays listed.
  EXPECT_TRUE(ticked.expire(std::chrono::steady_clock::now(), history));
  EXPECT_EQ(messages_of(ticked.snapshot()), std::vector<std::string>{"parked"});
}

TEST(Notifications, SnapshotIsADeepCopy) {
  Notifications list;
  list.add(Notification::make("with action")
               .with_action("Show", EventResponse::message(toolkit::core::box_message(42))));
  auto a = list.snapshot();
  auto b = list.snapshot();
  ASSERT_EQ(a[0].actions.size(), 1u);
  ASSERT_EQ(a[0].actions[0].response.messages.size(), 1u);
  // Different addresses show that each snapshot cloned the message instead of sharing it.
  EXPECT_NE(a[0].actions[0].response.messages[0].get(), b[0].actions[0].response.messages[0].get());
  const int* v = toolkit::core::message_value<int>(*a[0].actions[0].response.messages[0]);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*v, 42);
}

// The hash sum a view compares every frame: the wrapping sum of the listed
// hashes, taken without copying and never waiting for a writer.
TEST(Notifications, HashSumOfTheListedNotifications) {
  Notifications list;
  EXPECT_EQ(list.hash_sum(), std::optional<std::uint64_t>(0)) << "an empty list";
  list.add_text("a");
  list.add_text("b");
  const auto listed = list.snapshot();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(list.hash_sum(), std::optional<std::uint64_t>(listed[0].hash + listed[1].hash));
  EXPECT_EQ(hash_sum(listed), listed[0].hash + listed[1].hash);
  // Starts with a value so that nullopt afterwards can only come from the call on the other
  // thread.
  std::optional<std::uint64_t> busy = 1;
  list.with_write_lock_held([&] { std::jthread([&] { busy = list.hash_sum(); }); });
  EXPECT_EQ(busy, std::nullopt);
  ASSERT_TRUE(list.try_take(listed[0].hash));
  EXPECT_EQ(list.hash_sum(), std::optional<std::uint64_t>(listed[1].hash));
}

TEST(Notifications, TakeAllEmptiesTheListWithItsParkedPosts) {
  Notifications list;
  list.add_text("first");
  list.with_write_lock_held([&] { std::jthread([&] { list.add_text("parked"); }); });
  // take_all drains the parked posts first, so the result holds both in posting order.
  EXPECT_EQ(messages_of(list.take_all()), (std::vector<std::string>{"first", "parked"}));
  EXPECT_TRUE(list.snapshot().empty());
  // Taken notifications no longer block an equal post.
  list.add_text("first");
  EXPECT_EQ(messages_of(list.snapshot()), std::vector<std::string>{"first"});
}

TEST(Notifications, TryTakeMovesTheFirstMatchOnlyAndNeverWaits) {
  Notifications list;
  list.add_text("a");
  list.add_error_text("a");  // same message, other kind: another hash
  list.add_text("b");
  const auto listed = list.snapshot();
  ASSERT_EQ(listed.size(), 3u);

  EXPECT_FALSE(list.try_take(12345).has_value());
  EXPECT_EQ(list.snapshot().size(), 3u);

  std::optional<Notification> busy;
  list.with_write_lock_held([&] { std::jthread([&] { busy = list.try_take(listed[1].hash); }); });
  EXPECT_FALSE(busy.has_value());
  // A refused take must leave the entry in place, since the caller received nothing to put back.
  EXPECT_EQ(list.snapshot().size(), 3u);

  auto taken = list.try_take(listed[1].hash);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->kind, NotificationKind::Error);
  const auto left = list.snapshot();
  EXPECT_EQ(messages_of(left), (std::vector<std::string>{"a", "b"}));
  // Both a entries have the same text, so only the kind tells which one is left.
  EXPECT_EQ(left[0].kind, NotificationKind::Info);
}

}  // namespace
}  // namespace application::notification
