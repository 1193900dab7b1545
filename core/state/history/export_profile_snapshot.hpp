#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/model/export_profile.hpp"
#include "core/state/history/history_recorder.hpp"

// The export profile snapshot, "export_profile.bin": the whole profile as
// one MessagePack value (the document's export profile record), compressed
// as one LZ4 block behind its 4-byte little-endian length.
namespace core::state::history {

/// The largest uncompressed profile a snapshot may announce (64 MiB, far
/// beyond any real profile); a longer one is damage.
inline constexpr std::size_t kMaxExportProfileSnapshot = std::size_t{64} << 20;

/// The MessagePack value of the profile: 0x81, "textures" and the textures.
/// Pure.
std::vector<std::uint8_t> encode_export_profile(const core::model::ExportProfile& profile);

/// The profile held by the bytes of an "export_profile.bin"; none when the
/// framing, the block or the value is damaged. The profile selects no
/// texture, and each of its tracked fields has a fresh stamp.
std::optional<core::model::ExportProfile> decode_export_profile_snapshot(std::span<const std::uint8_t> file_bytes);

/// Writes "export_profile.bin" of `profile` into the entry's folder. Errors:
/// `FileSystemPermissionDenied` (no folder), `FileWriteFailed` (the folder
/// exists, the file could not be written).
std::expected<void, FileError> write_export_profile_snapshot(const HistoryEntry& entry,
                                                             const core::model::ExportProfile& profile);

/// The undo step of an operation that changes the export profile.
class ExportProfileRecorder final : public EntryRecorder {
 public:
  /// Wraps an entry whose folder holds an "export_profile.bin".
  explicit ExportProfileRecorder(HistoryEntry entry) : EntryRecorder(std::move(entry)) {}

  /// Captures `profile` into the entry's folder before the operation changes
  /// it. Errors: those of `write_export_profile_snapshot`; the entry's folder
  /// is then removed and no step results (a step that could not restore the
  /// profile is never pushed).
  static std::expected<std::unique_ptr<ExportProfileRecorder>, FileError> make(
      HistoryEntry entry, const core::model::ExportProfile& profile);

  /// Saves the current profile into `entry` (a failure is ignored), then
  /// replaces the profile by this step's snapshot, with no texture
  /// selected; an unreadable snapshot changes nothing, selection included.
  std::unique_ptr<HistoryRecorder> restore(HistoryEntry entry, HistoryTarget& target) const override;
};

}  // namespace core::state::history
