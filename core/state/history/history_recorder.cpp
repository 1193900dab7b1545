/*
 * Ties the files of an undo step to the lifetime of its entry. Both writers and the reader get
 * their path from snapshot_folder, which creates the folder on demand, so no caller has to prepare
 * it. Once a recorder holds the entry, the recorder's destructor deletes the folder; an entry that
 * reaches no recorder has to go through discard_entry instead.
 */
#include "core/state/history/history_recorder.hpp"

#include "application/history/history_folder.hpp"
#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "filesys/persistent_file.hpp"

namespace core::state::history {

using application::history::HistoryFolder;

// The class forbids copying, so a copied recorder can't delete the folder while another still
// needs it.
EntryRecorder::~EntryRecorder() { HistoryFolder::remove(entry_.folder); }

std::expected<void, FileError> EntryRecorder::disk_size() {
  if (!HistoryFolder::disk_size(entry_)) return std::unexpected(FileError::Kind::FileWriteFailed);
  return {};
}

std::expected<std::filesystem::path, FileError> snapshot_folder(const HistoryEntry& entry) {
  auto folder = HistoryFolder::create(entry);
  if (!folder) return std::unexpected(FileError::Kind::FileSystemPermissionDenied);
  return std::move(*folder);
}

std::expected<void, FileError> write_snapshot_file(const HistoryEntry& entry, std::string_view name,
                                                   std::span<const std::uint8_t> bytes) {
  auto folder = snapshot_folder(entry);
  if (!folder) return std::unexpected(folder.error());
  const auto file = filesys::PersistentFile::file_system(*folder / std::filesystem::path(name));
  if (!file.write(bytes, HistoryFolder::kFileDurability)) return std::unexpected(FileError::Kind::FileWriteFailed);
  return {};
}

std::expected<void, FileError> write_snapshot_value(
    const HistoryEntry& entry, std::string_view name,
    const std::function<std::expected<void, codec::MessagePackEncodeError>(codec::ValueEncoder&)>& write) {
  auto folder = snapshot_folder(entry);
  if (!folder) return std::unexpected(folder.error());
  auto sink = codec::BufferedFileSink::create(
      filesys::PersistentFile::file_system(*folder / std::filesystem::path(name)),
      codec::BufferedFileSink::kDefaultCapacity, HistoryFolder::kFileDurability);
  if (!sink) return std::unexpected(FileError::Kind::FileWriteFailed);
  codec::ValueEncoder encoder(*sink);
  // The order matters: when write fails, the short circuit skips finish, so a partly encoded value
  // never replaces the file.
  if (!write(encoder) || !sink->finish()) return std::unexpected(FileError::Kind::FileWriteFailed);
  return {};
}

std::vector<std::uint8_t> read_snapshot_file(const HistoryEntry& entry, std::string_view name) {
  auto folder = snapshot_folder(entry);
  // Both failures give an empty list, so a caller can't tell them from a file with no content.
  if (!folder) return {};
  auto bytes = filesys::PersistentFile::file_system(*folder / std::filesystem::path(name)).read_bytes();
  if (!bytes) return {};
  return std::move(*bytes);
}

void discard_entry(const HistoryEntry& entry) { HistoryFolder::remove(entry.folder); }

}  // namespace core::state::history
