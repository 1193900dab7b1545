#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <unordered_set>

#include "core/model/layer/canvas.hpp"
#include "core/state/history/canvas_tile.hpp"
#include "core/state/history/history_recorder.hpp"

namespace core::model {
struct Model;
}

// The undo step of a stroke or a canvas tool: before a tile of a layer canvas
// changes for the first time within the step, its pixels are saved as one
// file "0", "1", ... in the entry's folder (the tile record behind its
// 4-byte length, LZ4-compressed). The first save of a tile wins, so the step
// restores every tile as it was before the step began.
namespace core::state::history {

/// The largest tile content a tile file may announce: a whole 256 x 256
/// tile of four floats and its few header bytes. A larger one is damage.
inline constexpr std::size_t kMaxTileContent = std::size_t{kTileSize} * kTileSize * 16 + 128;

class TileWrites;

/// What a tile restore did, for tests and diagnostics (restores never print).
struct TileRestoreReport {
  std::size_t restored = 0;  // tiles whose saved pixels went back
  std::size_t skipped = 0;   // tile files that were unreadable, damaged or named nothing
};

class CanvasRecorder final : public EntryRecorder {
 public:
  /// An empty recording into `entry`, with tiles of `tile_size` (every
  /// recorder of the program uses 256).
  explicit CanvasRecorder(HistoryEntry entry, std::int32_t tile_size = kTileSize);
  /// Waits for the tiles a restore still writes into this recorder (those
  /// not begun are given up), then deletes the folder: no file of the step
  /// is written after, and nothing of it stays with the job pool.
  ~CanvasRecorder() override;

  /// Saves tile `tile` of `canvas` (the canvas of domain `domain` of layer
  /// `layer` of texture set `texture_set`, whose layer is `width` x `height`)
  /// unless this recorder already saved that tile. Returns true when saved
  /// now, false when saved before. Errors: `FileCorrupted` for a
  /// non-positive tile or canvas size, or a tile outside the canvas or the
  /// canvas's pixels; the folder's error; `FileWriteFailed` when the file
  /// cannot be written (the tile is then not counted as saved, and a later
  /// call tries again under the same file number). Callers may ignore the
  /// result: a tile not saved has no undo data. Main thread, while nothing
  /// writes the canvas.
  std::expected<bool, FileError> record_tile(std::uint64_t texture_set, std::uint64_t layer, std::uint64_t domain,
                                             std::int32_t width, std::int32_t height,
                                             const core::model::layer::CanvasStorage& canvas, std::uint64_t tile);

  /// The number of tiles saved so far (also the number of the next file).
  std::size_t recorded_tiles() const;
  std::int32_t tile_size() const { return tile_size_; }

  /// Writes the saved tiles back into `target`'s canvases, saving each
  /// tile's current pixels into the returned recorder first, and returns
  /// that recorder, the inverse step. Unreadable or damaged tile files, and
  /// tiles whose canvas no longer exists, are skipped; the others are
  /// restored. Returns once the canvases hold the restored pixels: the
  /// inverse's files may still be being written (see `restore_tiles`).
  std::unique_ptr<HistoryRecorder> restore(HistoryEntry entry, HistoryTarget& target) const override;

  /// The entry, its size on disk counting every tile file of the step:
  /// tiles a restore still writes into this recorder are waited for first.
  const HistoryEntry* entry() const override;

  /// As for every recorder: `FileWriteFailed` when the folder is missing or
  /// not a folder. While a restore still writes tiles into this recorder,
  /// the folder is measured again once they are written (`entry` gives
  /// the size then); the answer does not change, since the folder exists
  /// from the restore's first tile on.
  std::expected<void, FileError> disk_size() override;

 private:
  // A restore saves the inverse's tiles on the job pool.
  friend class InverseSaves;
  friend TileRestoreReport restore_tiles(const std::filesystem::path& folder, core::model::Model& model,
                                         CanvasRecorder& inverse);

  // Waits for the tiles a restore writes into this recorder and settles
  // their numbers; then measures the folder if `disk_size` was asked
  // meanwhile. Also from the const accessors: every recorder lives in a
  // list or a step as a non-const object, and the tiles being written are
  // part of its value, which those accessors show.
  void settle_writes();

  std::unordered_set<TileKey, TileKeyHash> keys_;
  std::int32_t tile_size_;
  // The tiles a restore left to be written into this recorder (none once
  // they are settled), lent to the job pool's tasks writing them until
  // they are settled or dropped.
  std::unique_ptr<TileWrites> writes_;
  bool measure_when_written_ = false;
};

/// The restore's work: every numbered tile file of `folder` ("0", "1", ...,
/// in number order, gaps allowed) is read, decompressed, decoded and, when
/// its canvas exists in `model`, saved into `inverse` with `record_tile` and
/// then, when it holds pixels, written back into the canvas over the tile's
/// rectangle at the layer's current size (converted through RGBA floats when
/// the kinds differ; a stored tile smaller than the rectangle is clipped).
/// The result is that of doing so file by file: the reading and
/// decompressing of the files run on the job pool, a few files at a time,
/// while the canvases are read and written one file after another, in file
/// order. The inverse's tiles are copied as they are taken and compressed
/// and written on the job pool after this returns (beyond a bound on the
/// memory of waiting tiles, during the restore): `inverse` waits for them
/// in whatever reads its tiles, entry or size, restores it, records into
/// it or drops it. Its files, numbers and tiles are then those of one
/// `record_tile` after another. Main thread.
TileRestoreReport restore_tiles(const std::filesystem::path& folder, core::model::Model& model,
                                CanvasRecorder& inverse);

}  // namespace core::state::history
