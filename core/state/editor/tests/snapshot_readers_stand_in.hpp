#pragma once

// A test stand-in for the model snapshot readers, so that the editor's undo
// and redo can be checked against the model from before an operation while
// the document readers do not exist yet. It reads what the document writer
// wrote, with the codec's shape readers: layer records in full (canvases
// included), and of a "model" snapshot the domains, the texture sets and the
// export profile (the surfaces, layout and references are skipped and kept
// as they are, which no operation tested here changes). Everything it cannot
// read is an error, never a guess.

#include <filesystem>
#include <vector>

#include "core/state/history/model_snapshot_readers.hpp"

namespace editor_test {

class SnapshotReadersStandIn final : public core::state::history::ModelSnapshotReaders {
 public:
  core::model::codec::DecodeStatus restore_model_snapshot(const std::filesystem::path& file,
                                                          core::model::Model& model) override;
  core::model::codec::DecodeResult<std::vector<core::model::layer::CanvasLayer>> read_canvas_layers(
      core::model::codec::ValueDecoder& decoder) override;
};

}  // namespace editor_test
