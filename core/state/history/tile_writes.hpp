#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "core/state/history/canvas_tile.hpp"

// The tile files of a canvas restore's inverse step that are written after
// the restore returns. The restore takes each tile's current pixels before
// writing the stored ones back; compressing them costs several times what
// the restore itself does, so the taken bytes are kept and compressed and
// written on the job pool afterwards. Whatever then reads or replaces the
// inverse's files waits for them first (`CanvasRecorder`). Internal to the
// canvas recorder.
namespace core::state::history {

/// One tile the inverse step saves: its key, the file number it is written
/// under until the step's numbers are settled, and, while it waits to be
/// compressed, its content (the tile record) in memory lent for it.
struct TileWrite {
  TileKey key;
  std::size_t provisional = 0;
  bool written = false;               // the file `provisional` was put in place
  std::vector<std::uint8_t> content;  // the record, its first `content_size` bytes; deferred tiles only
  std::size_t content_size = 0;
  std::size_t lent = 0;  // what `content` counts against the memory of waiting tiles; 0: written in the restore
};

/// The tiles of one inverse step, in the order the restore took them, and
/// the writing of those left for later. Filled on the main thread during
/// the restore (`add`, `defer`), then started; from then on the deferred
/// tiles belong to the job pool until `wait` or `drop` returns, and the
/// others are only read. The pool's tasks only borrow it: `wait` and `drop`
/// return once every task handed to the pool has ended, those the pool has
/// not begun being run by the calling thread, so that its owner may destroy
/// it at once and nothing of the step stays with the pool.
class TileWrites {
 public:
  /// Room for `capacity` tiles (the restore's file count): `add` never moves
  /// the tiles, whose `written` the restore's own writes set from other
  /// threads.
  TileWrites(std::filesystem::path folder, std::size_t capacity);
  TileWrites(const TileWrites&) = delete;
  TileWrites& operator=(const TileWrites&) = delete;
  /// As `drop`: the tiles not yet written (or never handed to the pool)
  /// are given up, their memory given back.
  ~TileWrites();

  /// Appends a tile saved under `provisional`. At most `capacity` tiles:
  /// broken invariant beyond. Main thread, before `start`.
  TileWrite& add(const TileKey& key, std::size_t provisional);

  /// Lends `write` memory for a record of up to `bytes` bytes, left in its
  /// `content` for the caller to fill, and marks it to be written later.
  /// False when the tiles waiting in the whole program already hold as much
  /// memory as they may: the caller then writes the tile itself. Main
  /// thread, before `start`.
  bool defer(TileWrite& write, std::size_t bytes);

  /// Whether any tile waits to be written.
  bool has_deferred() const { return !deferred_.empty(); }

  /// Hands the deferred tiles to the job pool. Main thread, once.
  void start();

  /// Writes what no task has taken yet on the calling thread, then waits
  /// for the rest and for every task of the pool to end: afterwards every
  /// tile's `written` is final and nothing else refers to this object.
  /// Main thread.
  void wait();

  /// As `wait`, but the tiles not yet written are given up (the step is
  /// dropped with its folder). Main thread.
  void drop();

  std::filesystem::path const& folder() const { return folder_; }
  /// The tiles, in the order they were added. Their `written` is final
  /// only after `wait`.
  std::span<TileWrite> tiles() { return tiles_; }

 private:
  struct PoolTasks;

  void work();

  const std::filesystem::path folder_;
  std::vector<TileWrite> tiles_;
  std::vector<std::size_t> deferred_;  // indices into `tiles_`
  std::atomic<std::size_t> next_{0};   // the next deferred tile to take
  std::atomic<bool> dropped_{false};
  // The tasks handed to the job pool, from `start` until they are waited
  // for. Main thread.
  std::unique_ptr<PoolTasks> pool_tasks_;
};

/// The most memory that the tiles waiting to be written may hold in the
/// whole program: 128 MiB, a hundred and more tiles of any kind.
inline constexpr std::size_t kWaitingTileMemory = std::size_t{128} << 20;

/// Sets that most memory, for the tests of a restore that writes some or
/// all of its tiles itself; returns the one before. Any thread.
std::size_t set_waiting_tile_memory(std::size_t bytes);

/// Writes the framed tile `framed` as the file `number` of `folder` through
/// the file layer's atomic replace. False when it cannot be put in place.
/// Any thread.
bool write_tile_file(const std::filesystem::path& folder, std::size_t number, std::span<const std::uint8_t> framed);

}  // namespace core::state::history
