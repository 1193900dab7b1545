#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "application/history/history_entry.hpp"
#include "filesys/file_error.hpp"

namespace core::model {
struct Model;
}
namespace application::notification {
class Notifications;
}
namespace core::model::codec {
class ValueEncoder;
struct MessagePackEncodeError;
}  // namespace core::model::codec

// The undo steps: every recorder owns one `HistoryEntry`, whose folder under
// "history" in the private temporary folder holds the snapshot of the part of
// the document that its step changed, as it was before the change. Undo and
// redo ask a recorder to restore its part; the restore saves the part's
// current state into a fresh entry first, so the recorder it returns is the
// inverse step.
namespace core::state::history {

namespace codec = core::model::codec;
using application::history::HistoryEntry;
using filesys::FileError;

class ModelSnapshotReaders;

/// What a restore reads and changes: the document model of the core state,
/// the readers of the whole-model and layer snapshots (null where the state
/// offers none: those steps then restore nothing), and the notification list
/// on which a whole-model or layer step that could not be restored says so
/// (null: nothing is posted). Built by the core state for each undo or redo
/// command; borrows everything. Main thread.
struct HistoryTarget {
  core::model::Model& model;
  ModelSnapshotReaders* snapshot_readers = nullptr;
  application::notification::Notifications* notifications = nullptr;
};

/// One undo step. Owned by one list of the `History`, or by the undo or redo
/// step that took it off its list. Dropping a recorder deletes its entry's
/// folder. Main thread.
class HistoryRecorder {
 public:
  virtual ~HistoryRecorder() = default;

  /// Puts the stored snapshot back into `target` and returns the inverse
  /// step, a recorder of the same kind holding `entry` (a fresh entry with
  /// this step's label, whose folder does not exist yet). Never fails: a
  /// snapshot that cannot be read changes nothing, and the result shows only
  /// in the returned recorder's folder. Nothing is printed.
  virtual std::unique_ptr<HistoryRecorder> restore(HistoryEntry entry, HistoryTarget& target) const = 0;

  /// The step's entry; null for a kind without one (the history then names
  /// the step "Unknown Step").
  virtual const HistoryEntry* entry() const = 0;

  /// Measures the entry's folder and stores the size in the entry. Errors:
  /// `FileWriteFailed` when the folder is missing or not a folder (the size
  /// is then 0).
  virtual std::expected<void, FileError> disk_size() = 0;

  /// The entry's label.
  virtual std::string_view name() const = 0;
};

/// The shared part of every recorder that consists of its entry (plus, for
/// canvas tiles, what it keeps while recording): the entry, its size and
/// label, and the folder's removal when the recorder is dropped.
class EntryRecorder : public HistoryRecorder {
 public:
  explicit EntryRecorder(HistoryEntry entry) : entry_(std::move(entry)) {}
  /// Deletes the entry's folder with its content; failures are ignored.
  ~EntryRecorder() override;
  EntryRecorder(const EntryRecorder&) = delete;
  EntryRecorder& operator=(const EntryRecorder&) = delete;

  const HistoryEntry* entry() const override { return &entry_; }
  std::expected<void, FileError> disk_size() override;
  std::string_view name() const override { return entry_.label; }

 protected:
  HistoryEntry entry_;
};

/// The folder of `entry`, created with its missing parents when needed.
/// Errors: `FileSystemPermissionDenied` when it cannot be made. Any thread.
std::expected<std::filesystem::path, FileError> snapshot_folder(const HistoryEntry& entry);

/// Writes `bytes` as the file `name` of the entry's folder (created first)
/// through the file layer's atomic replace, so a failed write never leaves
/// half a snapshot. Errors: those of `snapshot_folder` (nothing is written),
/// `FileWriteFailed` when the file cannot be written (the folder then
/// exists). Any thread.
std::expected<void, FileError> write_snapshot_file(const HistoryEntry& entry, std::string_view name,
                                                   std::span<const std::uint8_t> bytes);

/// Writes one MessagePack value, given by `write`, as the file `name` of the
/// entry's folder (created first), streamed through an 8 KiB buffer into the
/// file layer's atomic replace. Errors: those of `snapshot_folder` (nothing
/// is written), `FileWriteFailed` when the file cannot be written or `write`
/// fails (the folder then exists, the file is not put in place). Any thread.
std::expected<void, FileError> write_snapshot_value(
    const HistoryEntry& entry, std::string_view name,
    const std::function<std::expected<void, codec::MessagePackEncodeError>(codec::ValueEncoder&)>& write);

/// The whole content of the file `name` of the entry's folder; empty when the
/// folder or the file cannot be read (every reader treats no bytes like
/// damaged bytes). As the restores expect, a missing folder is created (the
/// step's drop removes it again). Any thread.
std::vector<std::uint8_t> read_snapshot_file(const HistoryEntry& entry, std::string_view name);

/// Deletes the folder of an entry that becomes no step (its snapshot could
/// not be written, or its operation stopped). Any thread.
void discard_entry(const HistoryEntry& entry);

}  // namespace core::state::history
