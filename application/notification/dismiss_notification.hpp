#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/core/message.hpp"

namespace application::notification {

/// The interface's request to take one notification off the list (its close
/// button): the notification's `hash`. The application moves the first
/// listed notification with that hash to the dismissed ones. Main thread.
class DismissNotification final : public toolkit::core::Message {
 public:
  explicit DismissNotification(std::uint64_t hash) : hash(hash) {}
  std::unique_ptr<toolkit::core::Message> clone_box() const override {
    return std::make_unique<DismissNotification>(hash);
  }

  std::uint64_t hash = 0;
};

}  // namespace application::notification
