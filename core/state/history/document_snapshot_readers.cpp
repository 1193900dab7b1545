#include "core/state/history/document_snapshot_readers.hpp"

#include "core/model/codec/snapshot_decoder.hpp"
#include "core/model/document/document_reader.hpp"
#include "core/model/document/texture_set_reader.hpp"
#include "core/model/model.hpp"
#include "filesys/persistent_file.hpp"

namespace core::state::history {

codec::DecodeStatus DocumentSnapshotReaders::restore_model_snapshot(const std::filesystem::path& file,
                                                                    core::model::Model& model) {
  auto snapshot = codec::SnapshotDecoder::open(filesys::PersistentFile::file_system(file));
  if (!snapshot) return std::unexpected(codec::MessagePackDecodeError::custom(snapshot.error().message));
  auto read = core::model::document::read_model(snapshot->decoder());
  if (!read) return std::unexpected(std::move(read.error()));
  // Replaced part by part in this order; the stored layout is dropped with
  // `read`, so the panels, cameras and split stay as the user has them.
  model.texture_sets = std::move(read->texture_sets);
  model.surfaces = std::move(read->surfaces);
  model.domains = std::move(read->domains);
  model.references = std::move(read->references);
  model.export_profile = std::move(read->export_profile);
  return {};
}

codec::DecodeResult<std::vector<core::model::layer::CanvasLayer>> DocumentSnapshotReaders::read_canvas_layers(
    codec::ValueDecoder& decoder) {
  return core::model::document::read_canvas_layers(decoder);
}

}  // namespace core::state::history
