#include "core/state/history/tile_writes.hpp"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "application/history/history_folder.hpp"
#include "core/state/history/lz4_block.hpp"
#include "filesys/persistent_file.hpp"

namespace core::state::history {

using application::history::HistoryFolder;

namespace {

// The memory of the tiles that wait to be compressed, shared by every
// restore of the program. A tile is up to 1 MiB, and memory newly had from
// the system costs a page fault per 4 KiB, about what copying the tile
// costs: the lists come back here when their tile is written and are kept
// for the next restore, up to `kKept` bytes. While the waiting tiles hold
// as much as they may, a restore writes its further tiles itself, as it
// always could, so that undoing a very large step never holds its whole
// inverse in memory. Any thread.
class WaitingTileMemory {
 public:
  static constexpr std::size_t kKept = std::size_t{32} << 20;

  // A list for a record of up to `bytes` bytes, or none when that would
  // lend more than the limit.
  std::optional<std::vector<std::uint8_t>> lend(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    if (lent_ + bytes > limit_) return std::nullopt;
    lent_ += bytes;
    if (kept_.empty()) return std::vector<std::uint8_t>();
    std::vector<std::uint8_t> list = std::move(kept_.back());
    kept_.pop_back();
    kept_bytes_ -= list.capacity();
    return list;
  }

  std::size_t set_limit(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    return std::exchange(limit_, bytes);
  }

  // Takes back `list`, lent for `bytes`.
  void give_back(std::vector<std::uint8_t> list, std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    lent_ -= bytes;
    if (list.capacity() == 0 || kept_bytes_ + list.capacity() > kKept) return;
    kept_bytes_ += list.capacity();
    kept_.push_back(std::move(list));
  }

 private:
  std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> kept_;
  std::size_t kept_bytes_ = 0;
  std::size_t lent_ = 0;
  std::size_t limit_ = kWaitingTileMemory;
};

// Made once and never destroyed: a step dropped during the program's own
// ending may still give memory back.
WaitingTileMemory& waiting_tile_memory() {
  static auto* memory = new WaitingTileMemory;
  return *memory;
}

// The arena the deferred writes run in: the job pool's threads, apart from
// whatever arena the restore ran in (a test's arena of one thread ends
// with its restore). Never destroyed, like the memory above.
tbb::task_arena& write_arena() {
  static auto* arena = new tbb::task_arena;
  return *arena;
}

// What a thread compresses deferred tiles with: its own, as the restore's
// working memory belongs to the thread running the restore, which lends it
// to the pool's threads during its pipeline.
struct Framing {
  Lz4Framer framer;
  std::vector<std::uint8_t> out;
};

Framing& thread_framing() {
  thread_local Framing framing;
  return framing;
}

}  // namespace

// The job pool's tasks writing a step's tiles, counted so that a wait sees
// every one of them end, in a context of their own: they are no part of
// the restore that started them, which may have run in an arena (and under
// a context) that ends before they do.
struct TileWrites::PoolTasks {
  tbb::task_group_context context{tbb::task_group_context::isolated};
  tbb::task_group group{context};
};

TileWrites::TileWrites(std::filesystem::path folder, std::size_t capacity) : folder_(std::move(folder)) {
  tiles_.reserve(capacity);
}

TileWrite& TileWrites::add(const TileKey& key, std::size_t provisional) {
  if (tiles_.size() == tiles_.capacity()) {
    // The restore's threads hold references into the list.
    std::fputs("more inverse tiles than tile files\n", stderr);
    std::abort();
  }
  TileWrite& write = tiles_.emplace_back();
  write.key = key;
  write.provisional = provisional;
  return write;
}

bool TileWrites::defer(TileWrite& write, std::size_t bytes) {
  auto list = waiting_tile_memory().lend(bytes);
  if (!list) return false;
  write.content = std::move(*list);
  write.lent = bytes;
  deferred_.push_back(static_cast<std::size_t>(&write - tiles_.data()));
  return true;
}

TileWrites::~TileWrites() { drop(); }

void TileWrites::start() {
  pool_tasks_ = std::make_unique<PoolTasks>();
  // One task per thread that may help; each takes tile after tile, so a
  // task that starts late finds nothing left and ends at once.
  const std::size_t tasks = std::min<std::size_t>(
      deferred_.size(), static_cast<std::size_t>(std::max(1, write_arena().max_concurrency())));
  // Made inside the arena they run in: the group counts its tasks in the
  // arena where they are made, and the restore's own arena may end before
  // they do.
  write_arena().execute([&] {
    for (std::size_t i = 0; i < tasks; ++i) write_arena().enqueue(pool_tasks_->group.defer([this] { work(); }));
  });
}

void TileWrites::work() {
  for (;;) {
    const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
    if (i >= deferred_.size()) return;
    TileWrite& write = tiles_[deferred_[i]];
    if (!dropped_.load(std::memory_order_relaxed)) {
      Framing& framing = thread_framing();
      const auto framed =
          framing.framer.frame(std::span<const std::uint8_t>(write.content).first(write.content_size), framing.out);
      write.written = write_tile_file(folder_, write.provisional, framed);
    }
    waiting_tile_memory().give_back(std::move(write.content), write.lent);
    write.content = {};
  }
}

void TileWrites::wait() {
  // The waiting thread writes too: the step's tiles are then done at least
  // as soon as writing them in the restore would have had them, and they
  // are done even when every thread of the pool is busy elsewhere.
  work();
  if (!pool_tasks_) return;
  // Then every task handed to the pool must have ended, not only every tile
  // been written: a task still queued would refer to this object after its
  // owner let it go. Waiting in the pool's arena runs those not yet begun
  // here (they find no tile left), so this never waits for a busy pool;
  // it may run another step's waiting writes too. The group's wait orders
  // the tasks' results before this thread's reading.
  write_arena().execute([this] { pool_tasks_->group.wait(); });
  pool_tasks_.reset();
}

void TileWrites::drop() {
  dropped_.store(true, std::memory_order_relaxed);
  wait();
}

std::size_t set_waiting_tile_memory(std::size_t bytes) { return waiting_tile_memory().set_limit(bytes); }

bool write_tile_file(const std::filesystem::path& folder, std::size_t number, std::span<const std::uint8_t> framed) {
  return filesys::PersistentFile::file_system(folder / std::to_string(number))
      .write(framed, HistoryFolder::kFileDurability)
      .has_value();
}

}  // namespace core::state::history
