#include "core/state/history/canvas_recorder.hpp"

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/model/model.hpp"
#include "core/state/history/lz4_block.hpp"
#include "core/state/history/tile_writes.hpp"
#include "filesys/listing.hpp"
#include "filesys/persistent_file.hpp"
#include "filesys/read_into.hpp"

namespace core::state::history {

using core::model::layer::CanvasStorage;
using core::model::layer::Color;
using core::model::layer::PixelKind;

namespace {

// Copies `count` pixels starting at linear index `index` of `canvas` into
// `out`, crossing page borders; the run must lie inside the canvas.
void copy_pixels_out(const CanvasStorage& canvas, std::uint64_t index, std::uint64_t count, std::uint8_t* out) {
  const unsigned shift = core::model::layer::page_shift(canvas.kind());
  const std::size_t size = core::model::layer::bytes_per_pixel(canvas.kind());
  const std::uint64_t per_page = std::uint64_t{1} << shift;
  while (count > 0) {
    const auto page = canvas.page_bytes(static_cast<std::size_t>(index >> shift));
    const std::uint64_t offset = index & (per_page - 1);
    const std::uint64_t run = std::min(count, per_page - offset);
    std::memcpy(out, page.data() + offset * size, static_cast<std::size_t>(run * size));
    out += run * size;
    index += run;
    count -= run;
  }
}

// The mirror image: `count` pixels from `in` into the canvas at `index`.
void copy_pixels_in(CanvasStorage& canvas, std::uint64_t index, std::uint64_t count, const std::uint8_t* in) {
  const unsigned shift = core::model::layer::page_shift(canvas.kind());
  const std::size_t size = core::model::layer::bytes_per_pixel(canvas.kind());
  const std::uint64_t per_page = std::uint64_t{1} << shift;
  while (count > 0) {
    const auto page = canvas.page_bytes_mut(static_cast<std::size_t>(index >> shift));
    const std::uint64_t offset = index & (per_page - 1);
    const std::uint64_t run = std::min(count, per_page - offset);
    std::memcpy(page.data() + offset * size, in, static_cast<std::size_t>(run * size));
    in += run * size;
    index += run;
    count -= run;
  }
}

// Stored pixel `i` as a colour, by the canvas rules (bytes times 1/255,
// one-channel kinds as grey with alpha 1).
Color stored_pixel(const TilePixelsView& p, std::size_t i) {
  const std::uint8_t* at = p.bytes.data() + i * core::model::layer::bytes_per_pixel(p.kind);
  switch (p.kind) {
    case PixelKind::Rgba8: {
      const std::uint32_t packed = std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
                                   std::uint32_t{at[3]} << 24;
      return core::model::layer::unpack_rgba8(packed);
    }
    case PixelKind::Rgba32F: {
      Color c;
      std::memcpy(&c, at, sizeof c);
      return c;
    }
    case PixelKind::R8: {
      const float v = static_cast<float>(at[0]) * core::model::layer::kByteToUnit;
      return {v, v, v, 1.0f};
    }
    case PixelKind::R32F: {
      float v;
      std::memcpy(&v, at, sizeof v);
      return {v, v, v, 1.0f};
    }
  }
  return {};
}

// The decimal file number of a tile file name, without sign or leading zero.
std::optional<std::uint64_t> tile_file_number(const std::string& name) {
  if (name.empty() || (name.size() > 1 && name[0] == '0')) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return n;
}

// Writes the stored pixels of a tile over `rect` of `canvas`, clipped to the
// stored tile and to the canvas.
void write_back(const TilePixelsView& stored, const TileRect& rect, CanvasStorage& canvas) {
  const std::uint64_t w = std::min<std::uint64_t>(static_cast<std::uint64_t>(rect.width), stored.width);
  const std::uint64_t h = std::min<std::uint64_t>(static_cast<std::uint64_t>(rect.height), stored.height);
  const auto x0 = static_cast<std::uint64_t>(rect.x0);
  const auto y0 = static_cast<std::uint64_t>(rect.y0);
  if (stored.kind == canvas.kind() && x0 + w <= canvas.width() && y0 + h <= canvas.height()) {
    const std::size_t size = core::model::layer::bytes_per_pixel(stored.kind);
    for (std::uint64_t r = 0; r < h; ++r)
      copy_pixels_in(canvas, (y0 + r) * canvas.width() + x0, w, stored.bytes.data() + r * stored.width * size);
    return;
  }
  for (std::uint64_t r = 0; r < h; ++r)
    for (std::uint64_t c = 0; c < w; ++c)
      canvas.set_pixel(x0 + c, y0 + r, stored_pixel(stored, static_cast<std::size_t>(r * stored.width + c)));
}

// The working memory of one tile's save or restore, with the restore's
// state of the file in hand. A tile is up to 1 MiB, and memory newly had
// from the system costs far more per byte (a page fault per 4 KiB) than LZ4
// takes to compress it: the lists are kept from tile to tile and grow only
// up to the largest tile seen.
struct TileSlot {
  std::vector<std::uint8_t> file;     // a tile file as read, then a saved tile's framed form
  std::vector<std::uint8_t> content;  // the file's content, decompressed
  std::vector<std::uint8_t> joined;   // its pixels when stored in several pages
  std::vector<std::uint8_t> saved;    // the content of a tile being saved
  Lz4Framer framer;

  // The restore's file in hand: its number, what it holds (lying in the
  // lists above; none when unusable), and the inverse's tile that the
  // restore writes itself (none when it waits until after the restore).
  std::uint64_t number = 0;
  std::optional<TileRecordView> record;
  TileWrite* write_now = nullptr;
  std::span<const std::uint8_t> save_content;  // in `saved`
};

// Slot `i` of the calling thread's slots, made when first asked for. They
// stay for the thread's life: at most `kSlots`, about three tiles' bytes each.
TileSlot& thread_slot(std::size_t i) {
  thread_local std::vector<std::unique_ptr<TileSlot>> slots;
  while (slots.size() <= i) slots.push_back(std::make_unique<TileSlot>());
  return *slots[i];
}

// The tile files a restore has in hand at a time: one per thread of the job
// pool, within a bound that keeps the slots' memory small.
constexpr std::size_t kSlots = 8;
std::size_t tiles_in_flight() {
  return std::clamp<std::size_t>(static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()), 1, kSlots);
}

// The content of the tile file of `key` holding `rect` of `canvas`, which
// must lie inside the canvas: the header, then the rectangle's pixels row by
// row. Written at the front of `out` (grown when too short).
std::span<const std::uint8_t> tile_content(const TileKey& key, std::int32_t tile_size, const CanvasStorage& canvas,
                                           const TileRect& rect, std::vector<std::uint8_t>& out) {
  const auto x0 = static_cast<std::uint64_t>(rect.x0);
  const auto y0 = static_cast<std::uint64_t>(rect.y0);
  const auto w = static_cast<std::uint64_t>(rect.width);
  const auto h = static_cast<std::uint64_t>(rect.height);
  const std::size_t size = core::model::layer::bytes_per_pixel(canvas.kind());
  const std::uint64_t page_bytes = w * h * size;
  const std::vector<std::uint8_t> header = encode_tile_header(key, tile_size, canvas.kind(), w, h, page_bytes);
  const std::size_t total = header.size() + static_cast<std::size_t>(page_bytes);
  if (out.size() < total) out.resize(total);
  std::memcpy(out.data(), header.data(), header.size());
  for (std::uint64_t r = 0; r < h; ++r)
    copy_pixels_out(canvas, (y0 + r) * canvas.width() + x0, w, out.data() + header.size() + r * w * size);
  return {out.data(), total};
}

// Whether the rectangle lies inside the canvas's own pixels.
bool inside(const TileRect& rect, const CanvasStorage& canvas) {
  return static_cast<std::uint64_t>(rect.x0) + static_cast<std::uint64_t>(rect.width) <= canvas.width() &&
         static_cast<std::uint64_t>(rect.y0) + static_cast<std::uint64_t>(rect.height) <= canvas.height();
}

// Reads, decompresses and decodes the slot's tile file of `folder`; its
// record stays empty when the file is unusable. Any thread.
void load_tile(const std::filesystem::path& folder, TileSlot& slot) {
  slot.record.reset();
  const auto length =
      filesys::read_into(filesys::PersistentFile::file_system(folder / std::to_string(slot.number)), slot.file);
  if (!length) return;
  const auto content = decompress_with_length_into(std::span(slot.file).first(*length), kMaxTileContent, slot.content);
  if (!content) return;
  auto record = decode_tile_view(*content, slot.joined);
  if (record) slot.record = *record;
}

// The canvas of a tile key in `model`, if it has one.
CanvasStorage* key_canvas(core::model::Model& model, const TileKey& key) {
  auto& sets = model.texture_sets;
  if (key.texture_set >= sets.size() || key.layer >= sets[key.texture_set].layers.size()) return nullptr;
  auto& layer = sets[key.texture_set].layers[key.layer];
  if (key.domain >= layer.domain_storages.size()) return nullptr;
  return layer.domain_storages[key.domain].canvas();
}

}  // namespace

// The tiles a restore saves into its inverse step, with the files and
// numbers that one `record_tile` after another, in file order, would give.
// `take` runs in file order and takes each tile's content from its canvas
// at the point where `record_tile` would, under a provisional number: the
// file of a tile whose save before failed must move down. Most tiles are
// compressed and written after the restore; those beyond the memory bound
// by `compress`, which may run for several tiles at once, on any thread.
// `finish` hands the tiles to the recorder, whose `settle_writes` puts
// the numbers right once every tile is written.
class InverseSaves {
 public:
  InverseSaves(CanvasRecorder& recorder, std::size_t files)
      : recorder_(recorder), first_(recorder.keys_.size()), files_(files) {}

  // Takes what `record_tile` would save of tile `key.tile` of `canvas`, whose
  // layer is `width` x `height`, into `slot`.
  void take(const TileKey& key, std::int32_t width, std::int32_t height, const CanvasStorage& canvas, TileSlot& slot) {
    if (recorder_.keys_.contains(key)) return;
    const auto rect = tile_rect(width, height, recorder_.tile_size_, key.tile);
    if (!rect || !inside(*rect, canvas)) return;
    if (!writes_) {
      auto folder = snapshot_folder(recorder_.entry_);
      if (!folder) return;
      writes_ = std::make_unique<TileWrites>(std::move(*folder), files_);
    }
    // A tile taken again (two files of one tile) is kept only if its first
    // save failed; it goes beyond every first save's number meanwhile.
    const bool first = taken_.insert(key).second;
    TileWrite& write = writes_->add(key, first ? first_ + numbered_++ : first_ + files_ + again_++);
    const std::size_t bytes = static_cast<std::size_t>(rect->width) * static_cast<std::size_t>(rect->height) *
                                  core::model::layer::bytes_per_pixel(canvas.kind()) +
                              kHeaderRoom;
    if (writes_->defer(write, bytes)) {
      write.content_size = tile_content(key, recorder_.tile_size_, canvas, *rect, write.content).size();
    } else {
      slot.save_content = tile_content(key, recorder_.tile_size_, canvas, *rect, slot.saved);
      slot.write_now = &write;
    }
  }

  // Compresses and writes the slot's taken tile when the restore writes it
  // itself.
  void compress(TileSlot& slot) const {
    TileWrite* write = std::exchange(slot.write_now, nullptr);
    if (!write) return;
    const auto framed = slot.framer.frame(slot.save_content, slot.file);
    write->written = write_tile_file(writes_->folder(), write->provisional, framed);
  }

  // Gives the taken tiles to the recorder, the deferred ones being written
  // from now on. Main thread, after every `compress`.
  void finish() {
    if (!writes_) return;
    recorder_.writes_ = std::move(writes_);
    if (recorder_.writes_->has_deferred()) recorder_.writes_->start();
    else recorder_.settle_writes();
  }

 private:
  // More than a tile record's fields ever take before its pixels.
  static constexpr std::size_t kHeaderRoom = 128;

  // Its tiles stay as they were until `finish`: the restore's writes are
  // counted in afterwards.
  CanvasRecorder& recorder_;
  std::unordered_set<TileKey, TileKeyHash> taken_;
  const std::size_t first_;
  const std::size_t files_;
  std::size_t numbered_ = 0;
  std::size_t again_ = 0;
  std::unique_ptr<TileWrites> writes_;
};

std::expected<bool, FileError> CanvasRecorder::record_tile(std::uint64_t texture_set, std::uint64_t layer,
                                                           std::uint64_t domain, std::int32_t width,
                                                           std::int32_t height, const CanvasStorage& canvas,
                                                           std::uint64_t tile) {
  settle_writes();
  const TileKey key{texture_set, layer, domain, tile};
  if (keys_.contains(key)) return false;
  const auto rect = tile_rect(width, height, tile_size_, tile);
  if (!rect) return std::unexpected(FileError::Kind::FileCorrupted);
  // The rectangle comes from the layer's size; the canvas itself must hold
  // it, or the copy would read past its pixels.
  if (!inside(*rect, canvas)) return std::unexpected(FileError::Kind::FileCorrupted);

  auto folder = snapshot_folder(entry_);
  if (!folder) return std::unexpected(folder.error());

  TileSlot& slot = thread_slot(0);
  const auto content = tile_content(key, tile_size_, canvas, *rect, slot.saved);
  if (!write_tile_file(*folder, keys_.size(), slot.framer.frame(content, slot.file)))
    return std::unexpected(FileError::Kind::FileWriteFailed);
  keys_.insert(key);
  return true;
}

TileRestoreReport restore_tiles(const std::filesystem::path& folder, core::model::Model& model,
                                CanvasRecorder& inverse) {
  TileRestoreReport report;
  inverse.settle_writes();
  auto listed = filesys::list_files(filesys::make_shared_path(folder));
  if (!listed) return report;
  // Every numbered file is read, in number order: a gap left by a lost file
  // costs that tile only.
  std::vector<std::uint64_t> numbers;
  for (const auto& path : *listed) {
    if (auto n = tile_file_number(path.filename().string())) numbers.push_back(*n);
    else ++report.skipped;
  }
  std::sort(numbers.begin(), numbers.end());

  if (numbers.empty()) return report;

  // Each file goes through the stages below in a slot of its own: read and
  // decoded (side by side with other files); written back into its canvas,
  // its tile first taken for the inverse (in file order, so the canvases see
  // what one file after another does to them); the taken tile compressed
  // and written (side by side); counted in (in file order).
  std::vector<TileSlot*> free_slots;
  for (std::size_t i = 0; i < std::min(numbers.size(), tiles_in_flight()); ++i) free_slots.push_back(&thread_slot(i));
  const std::size_t in_flight = free_slots.size();
  std::mutex free_mutex;
  InverseSaves saves(inverse, numbers.size());
  std::size_t next = 0;
  auto start = [&](tbb::flow_control& control) -> TileSlot* {
    if (next == numbers.size()) {
      control.stop();
      return nullptr;
    }
    // As many slots as files in flight: one is always free here.
    const std::lock_guard lock(free_mutex);
    TileSlot* slot = free_slots.back();
    free_slots.pop_back();
    slot->number = numbers[next++];
    return slot;
  };
  auto load = [&](TileSlot* slot) {
    load_tile(folder, *slot);
    return slot;
  };
  auto apply = [&](TileSlot* slot) {
    CanvasStorage* canvas = slot->record ? key_canvas(model, slot->record->key) : nullptr;
    if (!canvas) {
      ++report.skipped;
      return slot;
    }
    const TileKey& key = slot->record->key;
    const auto& resolution = model.texture_sets[key.texture_set].layers[key.layer].resolution;
    // The tile as it is now becomes the inverse step's undo data.
    saves.take(key, resolution.x, resolution.y, *canvas, *slot);
    if (!slot->record->pixels) return slot;
    const auto rect = tile_rect(resolution.x, resolution.y, slot->record->tile_size, key.tile);
    if (!rect) {
      ++report.skipped;
      return slot;
    }
    write_back(*slot->record->pixels, *rect, *canvas);
    ++report.restored;
    return slot;
  };
  auto compress = [&](TileSlot* slot) {
    saves.compress(*slot);
    return slot;
  };
  auto finish = [&](TileSlot* slot) {
    const std::lock_guard lock(free_mutex);
    free_slots.push_back(slot);
  };
  using tbb::filter_mode;
  tbb::parallel_pipeline(in_flight, tbb::make_filter<void, TileSlot*>(filter_mode::serial_in_order, start) &
                                        tbb::make_filter<TileSlot*, TileSlot*>(filter_mode::parallel, load) &
                                        tbb::make_filter<TileSlot*, TileSlot*>(filter_mode::serial_in_order, apply) &
                                        tbb::make_filter<TileSlot*, TileSlot*>(filter_mode::parallel, compress) &
                                        tbb::make_filter<TileSlot*, void>(filter_mode::serial_in_order, finish));
  saves.finish();
  return report;
}

std::unique_ptr<HistoryRecorder> CanvasRecorder::restore(HistoryEntry entry, HistoryTarget& target) const {
  // This step's own files may still be being written (it is the inverse
  // of the step before).
  const_cast<CanvasRecorder*>(this)->settle_writes();
  auto inverse = std::make_unique<CanvasRecorder>(std::move(entry));
  if (auto folder = snapshot_folder(entry_)) (void)restore_tiles(*folder, target.model, *inverse);
  return inverse;
}

CanvasRecorder::CanvasRecorder(HistoryEntry entry, std::int32_t tile_size)
    : EntryRecorder(std::move(entry)), tile_size_(tile_size) {}

CanvasRecorder::~CanvasRecorder() {
  // Before the folder goes: a file put in place after the removal would
  // outlive the step.
  if (writes_) writes_->drop();
}

std::size_t CanvasRecorder::recorded_tiles() const {
  const_cast<CanvasRecorder*>(this)->settle_writes();
  return keys_.size();
}

const HistoryEntry* CanvasRecorder::entry() const {
  const_cast<CanvasRecorder*>(this)->settle_writes();
  return &entry_;
}

std::expected<void, FileError> CanvasRecorder::disk_size() {
  auto measured = EntryRecorder::disk_size();
  if (measured && writes_) measure_when_written_ = true;
  return measured;
}

void CanvasRecorder::settle_writes() {
  if (!writes_) return;
  const std::unique_ptr<TileWrites> writes = std::move(writes_);
  writes->wait();
  // In the order the tiles were taken, each written tile gets the number
  // one `record_tile` after another would have given it: the next one,
  // which differs from its provisional one only after a failed write (or
  // for a tile taken again, whose first save failed). One taken again
  // after a first save that succeeded is not kept.
  const std::filesystem::path& folder = writes->folder();
  for (const TileWrite& write : writes->tiles()) {
    if (!write.written) continue;
    std::error_code ignored;
    const std::filesystem::path written = folder / std::to_string(write.provisional);
    if (keys_.contains(write.key)) {
      std::filesystem::remove(written, ignored);
      continue;
    }
    const std::size_t number = keys_.size();
    if (write.provisional != number) {
      std::error_code failed;
      std::filesystem::rename(written, folder / std::to_string(number), failed);
      if (failed) {
        std::filesystem::remove(written, ignored);
        continue;
      }
    }
    keys_.insert(write.key);
  }
  if (std::exchange(measure_when_written_, false)) (void)EntryRecorder::disk_size();
}

}  // namespace core::state::history
