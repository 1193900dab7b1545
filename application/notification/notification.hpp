#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/event_response.hpp"

namespace application::notification {

/// The kind of a notification. Only these two values are sent.
enum class NotificationKind : std::uint8_t { Info = 0, Error = 2 };

/// How long a notification stays listed when its sender asked for nothing.
inline constexpr std::chrono::seconds DEFAULT_NOTIFICATION_DURATION{8};

/// A button offered with a notification: its (translated) label and the
/// response the view submits when the user chooses it. Copies deep-copy the
/// response.
struct NotificationAction {
  std::string label;
  toolkit::core::EventResponse response;

  NotificationAction(std::string label, toolkit::core::EventResponse response)
      : label(std::move(label)), response(std::move(response)) {}
  NotificationAction(const NotificationAction& other)
      : label(other.label), response(other.response.clone()) {}
  NotificationAction& operator=(const NotificationAction& other) {
    if (this != &other) {
      label = other.label;
      response = other.response.clone();
    }
    return *this;
  }
  NotificationAction(NotificationAction&&) noexcept = default;
  NotificationAction& operator=(NotificationAction&&) noexcept = default;
};

/// A short message to the user. Senders set message, actions, detail,
/// requested duration and kind; `Notifications::add` fills `created`,
/// `duration` and `hash`. A plain value (copies are deep).
struct Notification {
  std::string message;
  std::vector<NotificationAction> actions;
  std::optional<std::string> detail;
  std::optional<std::chrono::nanoseconds> requested_duration;
  NotificationKind kind = NotificationKind::Info;
  std::chrono::steady_clock::time_point created{};
  std::chrono::nanoseconds duration{DEFAULT_NOTIFICATION_DURATION};
  std::uint64_t hash = 0;

  /// A notification with a copy of `message`: no actions, no detail, no
  /// requested duration, kind `Info`.
  static Notification make(std::string_view message);
  /// Sets the detail (a second line) to a copy of `detail`, replacing any.
  Notification with_detail(std::string_view detail) &&;
  /// Appends an action with a copy of `label` and the given response.
  Notification with_action(std::string_view label, toolkit::core::EventResponse response) &&;
};

/// The duplicate key: SipHash-1-3 with zero keys over the message bytes,
/// 0xFF, the detail's presence as a little-endian u64 (0 or 1), then when
/// present the detail bytes and 0xFF, then the kind as a little-endian u64.
/// Actions and durations do not count. Pure; any thread.
std::uint64_t notification_hash(std::string_view message,
                                const std::optional<std::string>& detail, NotificationKind kind);

}  // namespace application::notification
