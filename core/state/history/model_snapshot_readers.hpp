#pragma once

#include <filesystem>
#include <vector>

#include "core/model/codec/value_decoder.hpp"
#include "core/model/layer/layer.hpp"

namespace core::model {
struct Model;
}

namespace core::state::history {

namespace codec = core::model::codec;

/// The readers of the whole-model snapshot ("model") and of the layer records
/// inside a layer-span snapshot ("layers"): the model snapshot readers, which
/// read the document format over a snapshot. The history decides when they
/// run; the core state hands it the implementation, `DocumentSnapshotReaders`
/// (document_snapshot_readers.hpp), through `HistoryTarget`. Tests may pass
/// fakes. Main thread.
class ModelSnapshotReaders {
 public:
  virtual ~ModelSnapshotReaders() = default;

  /// Reads the "model" snapshot `file` and, once the whole value has been
  /// read, replaces `model` by it, keeping the current panel layout. On any
  /// error the model stays as it was and the error is returned.
  virtual codec::DecodeStatus restore_model_snapshot(const std::filesystem::path& file,
                                                     core::model::Model& model) = 0;

  /// Reads a list of layer records (a stored texture set's "layers").
  virtual codec::DecodeResult<std::vector<core::model::layer::CanvasLayer>> read_canvas_layers(
      codec::ValueDecoder& decoder) = 0;
};

}  // namespace core::state::history
