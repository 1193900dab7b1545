/*
 * Turns document requests into messages that can be copied, and dialog results into such messages.
 * The constructor is where a payload is kept or dropped by tag, so the other methods need not look
 * at the tag again: a null path means there is no file.
 */
#include "application/command/document_command.hpp"

#include <functional>

namespace application::command {

DocumentCommand::DocumentCommand(std::uint64_t tag, bool flag, filesys::SharedPath path)
    : tag_(tag) {
  if (carries_payload(tag)) {
    flag_ = flag;
    // For tag 1 this is skipped, so the argument's share of the path ends with the call.
    path_ = std::move(path);
  }
}

std::optional<filesys::PersistentFile> DocumentCommand::file() const {
  if (!path_) return std::nullopt;
  return flag_ ? filesys::PersistentFile::file_system(path_) : filesys::PersistentFile::embedded(*path_);
}

std::unique_ptr<toolkit::core::Message> DocumentCommand::clone_box() const {
  return std::make_unique<DocumentCommand>(tag_, flag_, path_);
}

toolkit::core::SaveFileRequest document_save_dialog(std::uint64_t tag) {
  toolkit::core::SaveFileRequest request;
  request.callback = std::make_shared<std::function<toolkit::core::MessageList(const toolkit::core::DialogResult&)>>(
      [tag](const toolkit::core::DialogResult& result) {
        toolkit::core::MessageList out;
        if (!result.empty()) {
          // The first path alone is carried, even when the result lists several.
          out.push_back(std::make_unique<DocumentCommand>(
              DocumentCommand::carrying(tag, filesys::PersistentFile::file_system(result.front()))));
        }
        return out;
      });
  return request;
}

std::unique_ptr<toolkit::core::Message> HistoryCommand::clone_box() const {
  return std::make_unique<HistoryCommand>(kind_, count_);
}

}  // namespace application::command
