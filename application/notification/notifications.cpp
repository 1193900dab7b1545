/*
 * Keeps the list of current notifications behind two locks, so that a sender does not wait for a
 * busy list. A post is completed first, then either listed or parked; parked posts join the list
 * at the next post that gets the lock, at expire or at take_all. Where both locks are held, the
 * list lock is taken first. expire also moves timed-out entries to the caller's history.
 */
#include "application/notification/notifications.hpp"

#include <cstdio>
#include <utility>

namespace application::notification {

void Notifications::add(Notification n) {
  // Everything that needs no lock happens before the lock is tried.
  n.hash = notification_hash(n.message, n.detail, n.kind);
  n.created = std::chrono::steady_clock::now();
  n.duration = n.requested_duration.value_or(
      std::chrono::duration_cast<std::chrono::nanoseconds>(DEFAULT_NOTIFICATION_DURATION));

  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    // Busy (a view copying the list, the tick, another sender): park it
    // rather than lose it; the next post or tick lists it.
    std::lock_guard parked(parked_mutex_);
    parked_.push_back(std::move(n));
    return;
  }
  // Parked posts arrived earlier, so they are listed before this one to keep posting order.
  drain_parked_locked();
  list_locked(std::move(n));
}

void Notifications::add_text(std::string_view message) { add(Notification::make(message)); }

void Notifications::add_error_text(std::string_view message) {
  Notification n = Notification::make(message);
  n.kind = NotificationKind::Error;
  add(std::move(n));
}

void Notifications::list_locked(Notification n) {
  // The check runs at listing time, so a parked post is compared with what is listed when it is
  // drained, earlier parked ones included.
  for (const Notification& listed : list_)
    if (listed.hash == n.hash) return;
  std::printf("Adding notification: %s\n", n.message.c_str());
  std::fflush(stdout);
  list_.push_back(std::move(n));
}

void Notifications::drain_parked_locked() {
  std::vector<Notification> parked;
  {
    std::lock_guard guard(parked_mutex_);
    // Swapping keeps the parked lock short: senders can park again while these are being listed.
    parked.swap(parked_);
  }
  for (Notification& n : parked) list_locked(std::move(n));
}

std::uint64_t hash_sum(std::span<const Notification> list) {
  std::uint64_t sum = 0;
  for (const Notification& n : list) sum += n.hash;
  return sum;
}

std::vector<Notification> Notifications::snapshot() const {
  std::shared_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return {};
  return list_;
}

std::optional<std::uint64_t> Notifications::hash_sum() const {
  std::shared_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  // The member function hides the free one of the same name, hence the qualified call.
  return notification::hash_sum(list_);
}

bool Notifications::expire(std::chrono::steady_clock::time_point now,
                           std::vector<Notification>& history) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  bool changed = false;
  {
    std::lock_guard guard(parked_mutex_);
    // Counts as a change even if the parked posts turn out to be duplicates.
    changed = !parked_.empty();
  }
  drain_parked_locked();
  std::vector<Notification> kept;
  kept.reserve(list_.size());
  for (Notification& n : list_) {
    const auto elapsed = now > n.created ? now - n.created : std::chrono::steady_clock::duration{};
    // created was set when the post was sent, so time spent parked counts, and a post can be
    // listed and expire in one tick.
    if (elapsed >= n.duration) {
      history.push_back(std::move(n));
      changed = true;
    } else {
      kept.push_back(std::move(n));
    }
  }
  list_ = std::move(kept);
  if (history.size() > kHistoryLimit) {
    history.erase(history.begin(),
                  history.begin() + static_cast<std::ptrdiff_t>(history.size() - kHistoryLimit));
    changed = true;
  }
  return changed;
}

std::vector<Notification> Notifications::take_all() {
  std::unique_lock lock(mutex_);
  drain_parked_locked();
  return std::exchange(list_, {});
}

std::optional<Notification> Notifications::try_take(std::uint64_t hash) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  for (auto it = list_.begin(); it != list_.end(); ++it) {
    if (it->hash != hash) continue;
    Notification taken = std::move(*it);
    list_.erase(it);
    return taken;
  }
  return std::nullopt;
}

}  // namespace application::notification
