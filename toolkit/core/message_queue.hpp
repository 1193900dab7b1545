#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "toolkit/core/event_response.hpp"

namespace toolkit::core {

/// The application's message queue: a list of boxed messages behind a reader-writer
/// lock, shared (by reference count) between the main thread and the service
/// threads that post into it. Posting never waits for the queue's lock: when the
/// frame (or anyone) holds it, the messages go to `backlog`, which has a short
/// lock of its own, and the frame takes them on its next turn, so nothing is lost
/// and every thread's messages keep their order. Any thread may post; the frame
/// takes on the main thread.
struct MessageQueue {
  std::shared_mutex mutex;
  MessageList items;  ///< guarded by `mutex`

  /// Appends `messages` in order: to the queue when its lock is free and no older
  /// message waits in the backlog, else to the backlog. Any thread.
  void post(MessageList messages);
  void post(std::unique_ptr<Message> message);
  /// Takes everything queued (the locked items, then the backlog) when the lock
  /// can be taken without waiting; none when it is busy (nothing is lost).
  /// `under_lock` runs with the lock held, before the items are taken. Main
  /// thread.
  template <class F>
  std::optional<MessageList> try_take(F&& under_lock) {
    std::unique_lock lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    under_lock(items);
    MessageList out = std::move(items);
    items.clear();
    append_backlog(out);
    return out;
  }
  /// Number of messages waiting in the backlog. Any thread.
  std::size_t backlog_size();

 private:
  // Lock order: `backlog_mutex_` may be held while `mutex` is tried, never waited
  // for; `try_take` holds `mutex` and waits for `backlog_mutex_`. Neither side
  // waits for the other's lock, so they cannot deadlock.
  void append_backlog(MessageList& out);
  std::mutex backlog_mutex_;
  MessageList backlog_;  ///< guarded by `backlog_mutex_`
};

}  // namespace toolkit::core
