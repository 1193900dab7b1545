#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/core/event_response.hpp"
#include "toolkit/core/message.hpp"

namespace toolkit::core {

class Platform;
struct MessageQueue;

/// The application message queued when a file dialog could not be shown at
/// all: `reason` is the system's. The request's callback got the answer of a
/// cancelled dialog, so nothing of the request happened; the application
/// tells the user why. Main thread.
class FileDialogUnavailable final : public Message {
 public:
  explicit FileDialogUnavailable(std::string reason) : reason(std::move(reason)) {}
  std::unique_ptr<Message> clone_box() const override { return std::make_unique<FileDialogUnavailable>(reason); }

  std::string reason;
};

/// Runs platform requests in order: file dialogs are shown modally and their
/// callbacks' messages are queued when they close (never dropped for a busy
/// queue: they wait in its backlog); a shared file is saved where the user
/// chooses; links go to the system handler. A dialog that could not be shown
/// answers its callback as a cancelled one, and then queues
/// `FileDialogUnavailable` and prints "File dialog: " and the reason on
/// standard error. Main thread only.
void process_platform_requests(std::vector<PlatformRequest> requests, Platform& platform,
                               const std::shared_ptr<MessageQueue>& queue);

/// The save dialog's extension rule: a name that does not already end in "." plus
/// `extension` gets it (replacing another extension).
std::filesystem::path force_extension(std::filesystem::path chosen, const std::string& extension);

}  // namespace toolkit::core
