/*
 * Undoes a step by exchanging the whole model with a snapshot file. make saves the model as it is
 * at the call, so it has to run before the change it should undo. restore writes the current model
 * into a fresh entry, then loads the stored snapshot over it.
 */
#include "core/state/history/model_recorder.hpp"

#include "core/model/document/snapshot_writer.hpp"
#include "core/state/history/model_snapshot_readers.hpp"
#include "core/state/history/recorded_step.hpp"

namespace core::state::history {

namespace {

FileError file_error_of(const core::model::document::SnapshotError& error) {
  return error.kind == core::model::document::SnapshotError::Kind::Folder ? FileError::Kind::FileSystemPermissionDenied
                                                                           : FileError::Kind::FileWriteFailed;
}

}  // namespace

std::expected<std::unique_ptr<ModelRecorder>, FileError> ModelRecorder::make(HistoryEntry entry,
                                                                             const core::model::Model& model) {
  if (auto written = core::model::document::write_model_snapshot(entry, model); !written) {
    // No recorder owns the entry yet, so no destructor would remove what a failed write left in
    // its folder.
    discard_entry(entry);
    return std::unexpected(file_error_of(written.error()));
  }
  return std::make_unique<ModelRecorder>(std::move(entry));
}

// Saving comes before loading, because the load overwrites the very state that the inverse step
// has to bring back.
std::unique_ptr<HistoryRecorder> ModelRecorder::restore(HistoryEntry entry, HistoryTarget& target) const {
  (void)core::model::document::write_model_snapshot(entry, target.model);
  auto inverse = std::make_unique<ModelRecorder>(std::move(entry));
  // A snapshot that cannot be read changes nothing; the user learns that
  // this step did not take effect, since the model on screen says nothing.
  bool restored = false;
  if (auto folder = snapshot_folder(entry_); folder && target.snapshot_readers) {
    restored = target.snapshot_readers
                   ->restore_model_snapshot(*folder / core::model::document::kModelSnapshotFile, target.model)
                   .has_value();
  }
  if (!restored) report_unrestored_step(target.notifications);
  return inverse;
}

}  // namespace core::state::history
