#pragma once

#include <filesystem>
#include <vector>

#include "core/state/history/model_snapshot_readers.hpp"

namespace core::state::history {

/// The model snapshot readers of the program: the document readers
/// (core/model/document) over the snapshot's Zstandard stream. The "model"
/// file is read with `read_model` through a `codec::SnapshotDecoder`; the
/// layers of a layer-span snapshot with `read_canvas_layers`. The core state
/// owns one and hands it to every undo and redo through `HistoryTarget`.
/// Holds nothing; main thread.
class DocumentSnapshotReaders final : public ModelSnapshotReaders {
 public:
  /// Opens `file`, reads one `Model` value and, only once the whole value
  /// has been read, replaces the domains, texture sets, surfaces (with their
  /// unstored parts: a new UV plane, derived state to be rebuilt),
  /// references and export profile of `model`; the current panel layout is
  /// kept and the stored one dropped. Errors: the file cannot be opened or
  /// decompressed (a custom error carrying the I/O text), or the first
  /// decode error of the readers; `model` is then untouched.
  codec::DecodeStatus restore_model_snapshot(const std::filesystem::path& file, core::model::Model& model) override;

  /// `core::model::document::read_canvas_layers`.
  codec::DecodeResult<std::vector<core::model::layer::CanvasLayer>> read_canvas_layers(
      codec::ValueDecoder& decoder) override;
};

}  // namespace core::state::history
