#include "toolkit/core/message_queue.hpp"

namespace toolkit::core {

void MessageQueue::post(MessageList messages) {
  if (messages.empty()) return;
  if (backlog.empty()) {
    std::unique_lock lock(mutex, std::try_to_lock);
    if (lock.owns_lock()) {
      for (auto& m : messages) items.push_back(std::move(m));
      return;
    }
  }
  for (auto& m : messages) backlog.push_back(std::move(m));
}

void MessageQueue::post(std::unique_ptr<Message> message) {
  MessageList one;
  one.push_back(std::move(message));
  post(std::move(one));
}

}  // namespace toolkit::core
