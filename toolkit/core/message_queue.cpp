/*
 * Posts messages without waiting for the queue's lock: a batch joins the queue directly or, when
 * the lock is taken or older messages wait, the backlog, which `try_take` drains after the queued
 * items.
 */
#include "toolkit/core/message_queue.hpp"

namespace toolkit::core {

void MessageQueue::post(MessageList messages) {
  if (messages.empty()) return;
  // Held until the batch is stored, so no other post can come between the empty test and the
  // append.
  std::lock_guard backlog_lock(backlog_mutex_);
  // Older messages still in the backlog go first: later ones queue behind them.
  if (backlog_.empty()) {
    std::unique_lock lock(mutex, std::try_to_lock);
    if (lock.owns_lock()) {
      for (auto& m : messages) items.push_back(std::move(m));
      return;
    }
  }
  for (auto& m : messages) backlog_.push_back(std::move(m));
}

void MessageQueue::post(std::unique_ptr<Message> message) {
  MessageList one;
  one.push_back(std::move(message));
  post(std::move(one));
}

std::size_t MessageQueue::backlog_size() {
  std::lock_guard backlog_lock(backlog_mutex_);
  return backlog_.size();
}

void MessageQueue::append_backlog(MessageList& out) {
  std::lock_guard backlog_lock(backlog_mutex_);
  for (auto& m : backlog_) out.push_back(std::move(m));
  backlog_.clear();
}

}  // namespace toolkit::core
