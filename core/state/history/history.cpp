#include "core/state/history/history.hpp"

namespace core::state::history {

namespace {

void drop_all(History::Steps& steps) {
  // First to last, each drop deleting its folder.
  while (!steps.empty()) steps.pop_front();
}

}  // namespace

void History::push(std::unique_ptr<HistoryRecorder> recorder) {
  if (!recorder) return;
  (void)recorder->disk_size();
  // A saved point among the redo steps goes with them.
  if (saved_ && *saved_ > undo_.size()) saved_.reset();
  while (!undo_.empty() && undo_.size() >= step_limit_) {
    undo_.pop_front();
    // The positions move down by one; the state before the oldest step is
    // out of reach.
    if (saved_) saved_ = *saved_ == 0 ? std::nullopt : std::optional<std::size_t>(*saved_ - 1);
  }
  undo_.push_back(std::move(recorder));
  drop_all(redo_);
}

std::expected<void, FileError> History::undo(std::uint64_t steps, HistoryTarget& target) {
  return step(undo_, redo_, steps, target);
}

std::expected<void, FileError> History::redo(std::uint64_t steps, HistoryTarget& target) {
  return step(redo_, undo_, steps, target);
}

std::expected<void, FileError> History::step(Steps& from, Steps& to, std::uint64_t steps, HistoryTarget& target) {
  for (std::uint64_t i = 0; i < steps && !from.empty(); ++i) {
    std::unique_ptr<HistoryRecorder> taken = std::move(from.back());
    from.pop_back();
    const HistoryEntry* entry = taken->entry();
    std::unique_ptr<HistoryRecorder> inverse =
        taken->restore(HistoryEntry::make(entry ? std::string_view(entry->label) : "Unknown Step"), target);
    if (auto measured = inverse->disk_size(); !measured) {
      // Both go: the inverse restores nothing, the step's state is applied.
      // The model now stands where no list's position describes it.
      saved_.reset();
      return std::unexpected(measured.error());
    }
    to.push_back(std::move(inverse));
  }
  return {};
}

void History::clear() {
  const bool at_saved_point = is_at_saved_point();
  drop_all(undo_);
  drop_all(redo_);
  saved_ = at_saved_point ? std::optional<std::size_t>(0) : std::nullopt;
}

void History::mark_saved() { saved_ = undo_.size(); }

std::string history_message_error(const FileError& error) {
  return "History message error: " + error.debug_string();
}

}  // namespace core::state::history
