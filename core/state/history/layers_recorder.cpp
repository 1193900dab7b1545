/*
 * Undoes a layer operation by swapping a run of layers in one texture set for the run stored on
 * disk. The stored span is decoded completely and checked against the current model before
 * anything changes. The run about to be replaced is then saved under the inverse step's entry, and
 * only after that are the layers exchanged. Every refusal returns false ahead of the first change,
 * which restore turns into a notification.
 */
#include "core/state/history/layers_recorder.hpp"

#include <iterator>

#include "core/model/codec/snapshot_decoder.hpp"
#include "core/model/model.hpp"
#include "core/state/history/model_snapshot_readers.hpp"
#include "core/state/history/recorded_step.hpp"
#include "filesys/persistent_file.hpp"

namespace core::state::history {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::FieldPresence;
using codec::FieldSpec;
using codec::RecordShape;
using codec::ValueDecoder;
using core::model::document::LayerSpanData;

namespace {

// A name's position here is the field number that read_layer_span switches on, so reordering the
// table means renumbering the cases: active_layer_idx stands at position 3 and is read by case 3.
constexpr FieldSpec kFields[] = {{"texture_set_idx"},
                                 {"start"},
                                 {"inserted_count"},
                                 {"active_layer_idx", FieldPresence::Optional},
                                 {"layers"}};
constexpr RecordShape kShape{"struct LayerSpanData", "struct LayerSpanData with 5 elements", kFields};

DecodeStatus read_index(ValueDecoder& d, std::uint64_t& out) {
  auto v = d.read_usize();
  if (!v) return std::unexpected(std::move(v.error()));
  out = *v;
  return {};
}

}  // namespace

DecodeResult<LayerSpanData> read_layer_span(ValueDecoder& d, ModelSnapshotReaders& readers) {
  LayerSpanData span;
  auto read = d.read_record(kShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    switch (field) {
      case 0: return read_index(inner, span.texture_set_idx);
      case 1: return read_index(inner, span.start);
      case 2: return read_index(inner, span.inserted_count);
      // The presence marker comes first in the stream, and an index follows only when it says so.
      case 3: {
        auto present = inner.read_option_present();
        if (!present) return std::unexpected(std::move(present.error()));
        if (!*present) {
          span.active_layer_idx.reset();
          return {};
        }
        std::uint64_t index = 0;
        if (auto r = read_index(inner, index); !r) return r;
        span.active_layer_idx = index;
        return {};
      }
      default: {
        auto layers = readers.read_canvas_layers(inner);
        if (!layers) return std::unexpected(std::move(layers.error()));
        span.layers = std::move(*layers);
        return {};
      }
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return span;
}

std::unique_ptr<HistoryRecorder> LayersRecorder::restore(HistoryEntry entry, HistoryTarget& target) const {
  // Built before the restore because restore_span writes the current layers into the folder of the
  // inverse's entry.
  auto inverse = std::make_unique<LayersRecorder>(std::move(entry));
  // A span that cannot be used changes nothing; the user learns that this
  // step did not take effect.
  if (!restore_span(*inverse, target)) report_unrestored_step(target.notifications);
  return inverse;
}

bool LayersRecorder::restore_span(LayersRecorder& inverse, HistoryTarget& target) const {
  if (!target.snapshot_readers) return false;
  auto folder = snapshot_folder(entry_);
  if (!folder) return false;
  auto decoder = codec::SnapshotDecoder::open(
      filesys::PersistentFile::file_system(*folder / core::model::document::kLayersSnapshotFile));
  if (!decoder) return false;
  auto span = read_layer_span(decoder->decoder(), *target.snapshot_readers);
  if (!span) return false;

  auto& sets = target.model.texture_sets;
  // The end of the span, refused rather than wrapped when it overflows.
  const std::uint64_t end = span->start + span->inserted_count;
  // With start 2^64 - 1 and inserted_count 2 the sum wraps to 1, which is below start and so
  // refused.
  if (end < span->start || span->texture_set_idx >= sets.size()) return false;
  auto& set = sets[span->texture_set_idx];
  // Passing this also keeps the subtraction below from wrapping, since inserted_count is at most
  // end.
  if (end > set.layers.size()) return false;
  // A damaged file must not leave an active layer index that names nothing.
  const std::uint64_t count_after = set.layers.size() - span->inserted_count + span->layers.size();
  // With 5 layers, 2 to take out and 1 stored, 4 remain: index 3 is accepted, index 4 refused.
  if (span->active_layer_idx && *span->active_layer_idx >= count_after) return false;

  const core::model::document::LayerSpan inverse_span{static_cast<std::size_t>(span->texture_set_idx),
                                                      static_cast<std::size_t>(span->start),
                                                      static_cast<std::size_t>(span->inserted_count),
                                                      span->layers.size()};
  // The last step that can refuse, and it has to precede the erase, which destroys the layers
  // being saved.
  if (!core::model::document::write_layer_span_snapshot(*inverse.entry(), target.model, inverse_span)) return false;

  const auto first = set.layers.begin() + static_cast<std::ptrdiff_t>(span->start);
  // erase returns the position behind the removed run, or the end when the run was last, so the
  // stored layers land at start either way.
  const auto after = set.layers.erase(first, first + static_cast<std::ptrdiff_t>(span->inserted_count));
  set.layers.insert(after, std::make_move_iterator(span->layers.begin()), std::make_move_iterator(span->layers.end()));
  set.active_layer_idx = span->active_layer_idx;
  core::model::mark_all_display_tiles_dirty(set);
  return true;
}

}  // namespace core::state::history
