/*
 * Saves undo snapshots, either a whole model or a run of one texture set's layers, as compressed
 * files in a history entry's folder. Both kinds go through one routine that makes the folder,
 * opens the file, stacks a compressor and an encoder on it, runs the caller's encoding step and
 * then finishes compressor and file in turn. The layer path checks its span against the model
 * before anything reaches the disk. A failure at any stage stops the sequence and comes back as a
 * `SnapshotError`.
 */
#include "core/model/document/snapshot_writer.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <span>

#include "application/history/history_folder.hpp"
#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/compressed_sink.hpp"
#include "core/model/codec/function_ref.hpp"
#include "core/model/document/document_writer.hpp"
#include "core/model/document/texture_set_writer.hpp"
#include "core/model/document/writer_support.hpp"
#include "filesys/persistent_file.hpp"

namespace core::model::document {

using application::history::HistoryEntry;
using application::history::HistoryFolder;
using codec::EncodeStatus;
using codec::ValueEncoder;

std::string SnapshotError::to_string() const {
  switch (kind) {
    case Kind::TextureSetOutOfRange:
      return "texture set out of range";
    case Kind::SpanOutOfRange:
      return "span out of range";
    case Kind::Folder:
      return fmt::format("cannot create the history folder: {}", detail);
    case Kind::Write:
      return fmt::format("cannot write the snapshot: {}", detail);
  }
  // Reached only if `kind` holds a value that is none of the enumerators, since the cases above
  // all return.
  return detail;
}

namespace {

// The snapshot's file goes through an 8 KiB buffer; the compressor hands it
// the output of each 1 MiB run at once, which goes straight to the file
// unless it is under 8 KiB.
constexpr std::size_t kSnapshotFileBuffer = 8 * 1024;

SnapshotError write_error(std::string detail) { return {SnapshotError::Kind::Write, std::move(detail)}; }

// `write` is called at most once, and before this returns, so callers may pass lambdas that
// capture their locals by reference.
std::expected<void, SnapshotError> write_snapshot_file(const HistoryEntry& entry, std::string_view name,
                                                       codec::FunctionRef<EncodeStatus(ValueEncoder&)> write) {
  auto folder = HistoryFolder::create(entry);
  if (!folder) return std::unexpected(SnapshotError{SnapshotError::Kind::Folder, folder.error().message});
  auto file = codec::BufferedFileSink::create(filesys::PersistentFile::file_system(*folder / name),
                                              kSnapshotFileBuffer, HistoryFolder::kFileDurability);
  if (!file) return std::unexpected(write_error(file.error().message));
  // The compressor writes into `*file` and the encoder into the compressor. Declared in this order
  // they are destroyed in reverse, so neither outlives what it writes to.
  codec::ZstdSink compressor(*file);
  ValueEncoder encoder(compressor);
  if (auto written = write(encoder); !written) return std::unexpected(write_error(written.error().to_string()));
  // Until the frame is finished and the file committed nothing is on disk
  // under the snapshot's name; a failure here is as real as one above.
  if (auto finished = compressor.finish(); !finished) return std::unexpected(write_error(finished.error().message));
  // Must follow the compressor's finish, which can still push the end of the frame into the file;
  // committing first would put an incomplete frame under the snapshot's name.
  if (auto committed = file->finish(); !committed) return std::unexpected(write_error(committed.error().message));
  return {};
}

// Takes the layers apart from `head`, whose own `layers` is ignored, so that a snapshot can encode
// the model's layers in place without first copying them into a `LayerSpanData`.
EncodeStatus write_layer_span_record(ValueEncoder& e, const LayerSpanData& head,
                                     std::span<const layer::CanvasLayer> layers) {
  e.write_map_header(5);
  e.write_key("texture_set_idx");
  e.write_unsigned(head.texture_set_idx);
  e.write_key("start");
  e.write_unsigned(head.start);
  e.write_key("inserted_count");
  e.write_unsigned(head.inserted_count);
  e.write_key("active_layer_idx");
  detail::write_optional_index(e, head.active_layer_idx);
  e.write_key("layers");
  return write_canvas_layers(e, layers);
}

}  // namespace

EncodeStatus write_layer_span_data(ValueEncoder& encoder, const LayerSpanData& data) {
  return write_layer_span_record(encoder, data, data.layers);
}

std::expected<void, SnapshotError> write_model_snapshot(const HistoryEntry& entry, const Model& model) {
  return write_snapshot_file(entry, kModelSnapshotFile, [&](ValueEncoder& e) { return write_model(e, model); });
}

std::expected<void, SnapshotError> write_layer_span_snapshot(const HistoryEntry& entry, const Model& model,
                                                             const LayerSpan& span) {
  if (span.texture_set_idx >= model.texture_sets.size())
    return std::unexpected(SnapshotError{SnapshotError::Kind::TextureSetOutOfRange, {}});
  const TextureSet& set = model.texture_sets[span.texture_set_idx];
  // start + count, tested without overflowing.
  if (span.start > set.layers.size() || span.count > set.layers.size() - span.start)
    return std::unexpected(SnapshotError{SnapshotError::Kind::SpanOutOfRange, {}});
  LayerSpanData head;
  head.texture_set_idx = span.texture_set_idx;
  head.start = span.start;
  // Not checked against the set: it counts the layers the operation puts in, which need not be
  // there yet.
  head.inserted_count = span.inserted_count;
  if (set.active_layer_idx) head.active_layer_idx = *set.active_layer_idx;
  // A view into the model's own layers, not a copy; it stays valid because the file is written
  // before this function returns.
  auto layers = std::span(set.layers).subspan(span.start, span.count);
  return write_snapshot_file(entry, kLayersSnapshotFile,
                             [&](ValueEncoder& e) { return write_layer_span_record(e, head, layers); });
}

std::expected<HistoryEntry, SnapshotError> replace_layer_span_result(HistoryEntry entry, const Model& model,
                                                                    const LayerSpan& span) {
  if (auto written = write_layer_span_snapshot(entry, model, span); !written) {
    // Runs for the range errors too, where this call has created nothing: a folder already
    // standing at that path is removed with its contents.
    HistoryFolder::remove(entry.folder);
    return std::unexpected(std::move(written.error()));
  }
  return entry;
}

}  // namespace core::model::document
