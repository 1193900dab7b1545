#pragma once

// The model snapshot readers over the document readers, for the tests' undo
// and redo: the "model" snapshot through `read_model` (the panel layout kept
// as it is), a layer span's layers through `read_canvas_layers`.

#include <filesystem>
#include <vector>

#include "core/model/codec/snapshot_decoder.hpp"
#include "core/model/document/document_reader.hpp"
#include "core/model/document/texture_set_reader.hpp"
#include "core/state/history/model_snapshot_readers.hpp"
#include "filesys/persistent_file.hpp"

namespace editor_test {

class DocumentSnapshotReaders final : public core::state::history::ModelSnapshotReaders {
 public:
  core::model::codec::DecodeStatus restore_model_snapshot(const std::filesystem::path& file,
                                                          core::model::Model& model) override {
    auto snapshot = core::model::codec::SnapshotDecoder::open(filesys::PersistentFile::file_system(file));
    if (!snapshot) return std::unexpected(core::model::codec::MessagePackDecodeError::custom("no snapshot"));
    auto read = core::model::document::read_model(snapshot->decoder());
    if (!read) return std::unexpected(std::move(read.error()));
    read->layout = std::move(model.layout);
    model = std::move(*read);
    return {};
  }
  core::model::codec::DecodeResult<std::vector<core::model::layer::CanvasLayer>> read_canvas_layers(
      core::model::codec::ValueDecoder& decoder) override {
    return core::model::document::read_canvas_layers(decoder);
  }
};

}  // namespace editor_test
