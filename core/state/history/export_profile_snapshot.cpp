/*
 * Saves an export profile as a compressed file in a history entry's folder and puts it back on
 * undo or redo. Writing encodes the profile and then compresses it; reading reverses the two
 * steps. Restoring also saves the profile it replaces under the new entry, so the returned
 * recorder can reverse it.
 */
#include "core/state/history/export_profile_snapshot.hpp"

#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/byte_source.hpp"
#include "core/model/codec/value_decoder.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "core/model/document/export_profile_reader.hpp"
#include "core/model/document/export_profile_writer.hpp"
#include "core/model/model.hpp"
#include "core/state/history/lz4_block.hpp"

namespace core::state::history {

namespace {

constexpr const char* kFileName = "export_profile.bin";

}  // namespace

std::vector<std::uint8_t> encode_export_profile(const core::model::ExportProfile& profile) {
  codec::MemorySink sink;
  codec::ValueEncoder encoder(sink);
  (void)core::model::document::write_export_profile(encoder, profile);
  return sink.take_bytes();
}

// A damaged frame and an undecodable value both end as none, so the caller cannot tell them apart.
// The size limit is passed to the decompression, ahead of any decoding.
std::optional<core::model::ExportProfile> decode_export_profile_snapshot(std::span<const std::uint8_t> file_bytes) {
  auto content = decompress_with_length(file_bytes, kMaxExportProfileSnapshot);
  if (!content) return std::nullopt;
  codec::MemorySource source(*content);
  codec::ValueDecoder decoder(source, {.human_readable = false});
  auto profile = core::model::document::read_export_profile(decoder);
  if (!profile) return std::nullopt;
  return std::move(*profile);
}

std::expected<void, FileError> write_export_profile_snapshot(const HistoryEntry& entry,
                                                             const core::model::ExportProfile& profile) {
  return write_snapshot_file(entry, kFileName, compress_with_length(encode_export_profile(profile)));
}

std::expected<std::unique_ptr<ExportProfileRecorder>, FileError> ExportProfileRecorder::make(
    HistoryEntry entry, const core::model::ExportProfile& profile) {
  if (auto written = write_export_profile_snapshot(entry, profile); !written) {
    // Must run while `entry` is still whole; it is moved from only on the success path.
    discard_entry(entry);
    return std::unexpected(written.error());
  }
  return std::make_unique<ExportProfileRecorder>(std::move(entry));
}

// The current profile is saved first: after the assignment below it would be gone, and the inverse
// would hold the restored one.
std::unique_ptr<HistoryRecorder> ExportProfileRecorder::restore(HistoryEntry entry, HistoryTarget& target) const {
  (void)write_export_profile_snapshot(entry, target.model.export_profile);
  auto inverse = std::make_unique<ExportProfileRecorder>(std::move(entry));
  // Reads from `entry_`, this step's own folder, not from the new entry. The model is assigned
  // only after a full decode.
  if (auto profile = decode_export_profile_snapshot(read_snapshot_file(entry_, kFileName)))
    target.model.export_profile = std::move(*profile);
  return inverse;
}

}  // namespace core::state::history
