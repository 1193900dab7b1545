/*
 * Builds notifications step by step and computes the hash by which equal ones are recognised.
 */
#include "application/notification/notification.hpp"

#include "support/siphash.hpp"

namespace application::notification {

Notification Notification::make(std::string_view message) {
  Notification n;
  n.message = std::string(message);
  return n;
}

Notification Notification::with_detail(std::string_view detail) && {
  this->detail = std::string(detail);
  // *this is an lvalue even in this && method, so without the move the return would deep-copy the
  // actions.
  return std::move(*this);
}

Notification Notification::with_action(std::string_view label,
                                       toolkit::core::EventResponse response) && {
  actions.emplace_back(std::string(label), std::move(response));
  return std::move(*this);
}

std::uint64_t notification_hash(std::string_view message,
                                const std::optional<std::string>& detail, NotificationKind kind) {
  support::SipHasher13 h;
  h.write(message);
  h.write_u8(0xFF);
  // The presence flag keeps a missing detail apart from an empty one.
  h.write_u64(detail ? 1 : 0);
  if (detail) {
    h.write(*detail);
    h.write_u8(0xFF);
  }
  h.write_u64(static_cast<std::uint64_t>(kind));
  return h.finish();
}

}  // namespace application::notification
