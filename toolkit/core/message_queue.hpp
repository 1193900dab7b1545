#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "toolkit/core/event_response.hpp"

namespace toolkit::core {

/// The application's message queue: a list of boxed messages behind a reader-writer
/// lock, shared (by reference count) between the main thread and the services that
/// post into it. Writers on the main thread try the lock without waiting; when it
/// is busy they put their messages into `backlog` (main thread only, never locked),
/// which the frame moves into the queue on its next turn, so nothing is lost and
/// the main thread's messages keep their order.
struct MessageQueue {
  std::shared_mutex mutex;
  MessageList items;    ///< guarded by `mutex`
  MessageList backlog;  ///< main thread only

  /// Appends `messages` in order, from the main thread: under the write lock when
  /// it is free and the backlog is empty, else to the backlog.
  void post(MessageList messages);
  void post(std::unique_ptr<Message> message);
  /// Takes everything queued (backlog after the locked items) when the lock can be
  /// taken without waiting; none when it is busy (nothing is lost). Main thread.
  /// `under_lock` runs with the lock held, before the items are taken.
  template <class F>
  std::optional<MessageList> try_take(F&& under_lock) {
    std::unique_lock lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    under_lock(items);
    MessageList out = std::move(items);
    items.clear();
    for (auto& m : backlog) out.push_back(std::move(m));
    backlog.clear();
    return out;
  }
};

}  // namespace toolkit::core
