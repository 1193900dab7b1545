#pragma once

#include <expected>
#include <memory>

#include "core/state/history/history_recorder.hpp"

// The undo step of an operation that restructures the whole model (domains,
// texture sets, surface removal): its folder holds "model", the whole model
// as the operation saved it before it changed anything
// (`core::model::document::write_model_snapshot`).
namespace core::state::history {

class ModelRecorder final : public EntryRecorder {
 public:
  /// Wraps an entry whose folder holds a "model" file.
  explicit ModelRecorder(HistoryEntry entry) : EntryRecorder(std::move(entry)) {}

  /// Captures the model into the entry's folder before an operation changes
  /// it. Errors: `FileSystemPermissionDenied` (no folder) or
  /// `FileWriteFailed`; the entry's folder is then removed and no step
  /// results.
  static std::expected<std::unique_ptr<ModelRecorder>, FileError> make(HistoryEntry entry,
                                                                       const core::model::Model& model);

  /// Saves the current model into `entry` (a failure is ignored), then
  /// replaces the model by this step's snapshot through
  /// `target.snapshot_readers`; without them, or when the snapshot does not
  /// read, the model stays as it is and "notification.history.step_not_restored"
  /// is posted on `target.notifications`.
  std::unique_ptr<HistoryRecorder> restore(HistoryEntry entry, HistoryTarget& target) const override;
};

}  // namespace core::state::history
