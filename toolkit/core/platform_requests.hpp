#pragma once

#include <memory>
#include <vector>

#include "toolkit/core/event_response.hpp"

namespace toolkit::core {

class Platform;
struct MessageQueue;

/// Runs platform requests in order: file dialogs are shown modally and their
/// callbacks' messages are queued when they close (never dropped for a busy
/// queue: they wait in its backlog); a shared file is saved where the user
/// chooses; links go to the system handler. Main thread only.
void process_platform_requests(std::vector<PlatformRequest> requests, Platform& platform,
                               const std::shared_ptr<MessageQueue>& queue);

/// The save dialog's extension rule: a name that does not already end in "." plus
/// `extension` gets it (replacing another extension).
std::filesystem::path force_extension(std::filesystem::path chosen, const std::string& extension);

}  // namespace toolkit::core
