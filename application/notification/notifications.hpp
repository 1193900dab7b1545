#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <vector>

#include "application/notification/notification.hpp"

namespace application::notification {

/// The wrapping sum of the hashes of `list` (0 for none): it moves whenever a
/// notification joins or leaves a list. Pure.
std::uint64_t hash_sum(std::span<const Notification> list);

/// The shared list of current notifications, in posting order, shared by
/// reference count (`std::shared_ptr<Notifications>`) between the core state
/// and every sender. Its lock is never waited for: a post that finds the list
/// busy is parked and listed by the next post or tick, and a copy taken while
/// the list is being changed comes back empty. A notification equal by
/// `hash` to one still listed is dropped. Any thread.
class Notifications {
 public:
  /// Completes `n` (created = now, duration = requested or 8 s, hash) and
  /// lists it unless an equal one is listed; prints "Adding notification: "
  /// and the message on standard output when it is listed.
  void add(Notification n);
  /// Posts `Notification::make(message)` (kind `Info`).
  void add_text(std::string_view message);
  /// Posts `Notification::make(message)` with kind `Error`.
  void add_error_text(std::string_view message);

  /// A deep copy of the list; empty when a writer holds the lock.
  std::vector<Notification> snapshot() const;
  /// `hash_sum` of the list, read without copying it: cheap enough to ask
  /// every frame. None when a writer holds the lock.
  std::optional<std::uint64_t> hash_sum() const;

  /// The per-frame upkeep: lists parked posts, then moves every notification
  /// whose time since `created` (zero if the clock went back) is at least its
  /// duration to the end of `history`, keeping the others' order, and trims
  /// `history` to its newest `kHistoryLimit`. Returns true when anything
  /// changed. Skipped (false) when the list is busy. Main thread.
  bool expire(std::chrono::steady_clock::time_point now, std::vector<Notification>& history);

  static constexpr std::size_t kHistoryLimit = 50;

  /// Moves every notification out of the list (parked posts included), in
  /// order, waiting for the write lock. Main thread.
  std::vector<Notification> take_all();

  /// Moves the first listed notification whose hash is `hash` out of the
  /// list (the later ones move up). None when there is no such notification
  /// or the list is busy: the lock is never waited for. Main thread.
  std::optional<Notification> try_take(std::uint64_t hash);

  /// Runs `f` while holding the write lock (tests use it to show that posts
  /// and copies never wait). Any thread.
  template <class F>
  void with_write_lock_held(F&& f) {
    std::unique_lock lock(mutex_);
    f();
  }

 private:
  // Lists `n` unless a listed notification has its hash. Needs the write lock.
  void list_locked(Notification n);
  // Lists the parked posts in their order. Needs the write lock.
  void drain_parked_locked();

  mutable std::shared_mutex mutex_;
  std::vector<Notification> list_;

  // Posts that found the list busy. Guarded by its own lock, which is only
  // ever held for a push or a swap, never while the list lock is awaited.
  std::mutex parked_mutex_;
  std::vector<Notification> parked_;
};

}  // namespace application::notification
