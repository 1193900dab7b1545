#include "core/state/history/canvas_recorder.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "application/history/history_folder.hpp"
#include "core/model/model.hpp"
#include "core/state/history/lz4_block.hpp"
#include "filesys/listing.hpp"
#include "filesys/persistent_file.hpp"

namespace core::state::history {

using application::history::HistoryFolder;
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
Color stored_pixel(const TilePixels& p, std::size_t i) {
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
void write_back(const TilePixels& stored, const TileRect& rect, CanvasStorage& canvas) {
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

}  // namespace

std::expected<bool, FileError> CanvasRecorder::record_tile(std::uint64_t texture_set, std::uint64_t layer,
                                                           std::uint64_t domain, std::int32_t width,
                                                           std::int32_t height, const CanvasStorage& canvas,
                                                           std::uint64_t tile) {
  const TileKey key{texture_set, layer, domain, tile};
  if (keys_.contains(key)) return false;
  const auto rect = tile_rect(width, height, tile_size_, tile);
  if (!rect) return std::unexpected(FileError::Kind::FileCorrupted);
  const auto x0 = static_cast<std::uint64_t>(rect->x0);
  const auto y0 = static_cast<std::uint64_t>(rect->y0);
  const auto w = static_cast<std::uint64_t>(rect->width);
  const auto h = static_cast<std::uint64_t>(rect->height);
  // The rectangle comes from the layer's size; the canvas itself must hold
  // it, or the copy would read past its pixels.
  if (x0 + w > canvas.width() || y0 + h > canvas.height()) return std::unexpected(FileError::Kind::FileCorrupted);

  auto folder = snapshot_folder(entry_);
  if (!folder) return std::unexpected(folder.error());

  const std::size_t size = core::model::layer::bytes_per_pixel(canvas.kind());
  const std::uint64_t page_bytes = w * h * size;
  std::vector<std::uint8_t> content = encode_tile_header(key, tile_size_, canvas.kind(), w, h, page_bytes);
  const std::size_t header = content.size();
  content.resize(header + static_cast<std::size_t>(page_bytes));
  for (std::uint64_t r = 0; r < h; ++r)
    copy_pixels_out(canvas, (y0 + r) * canvas.width() + x0, w, content.data() + header + r * w * size);

  const auto file = filesys::PersistentFile::file_system(*folder / std::to_string(keys_.size()));
  if (!file.write(compress_with_length(content), HistoryFolder::kFileDurability))
    return std::unexpected(FileError::Kind::FileWriteFailed);
  keys_.insert(key);
  return true;
}

TileRestoreReport restore_tiles(const std::filesystem::path& folder, core::model::Model& model,
                                CanvasRecorder& inverse) {
  TileRestoreReport report;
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

  auto& sets = model.texture_sets;
  for (std::uint64_t n : numbers) {
    const auto bytes = filesys::PersistentFile::file_system(folder / std::to_string(n)).read_bytes();
    if (!bytes) {
      ++report.skipped;
      continue;
    }
    auto content = decompress_with_length(*bytes, kMaxTileContent);
    if (!content) {
      ++report.skipped;
      continue;
    }
    auto record = decode_tile_content(*content);
    if (!record) {
      ++report.skipped;
      continue;
    }
    const TileKey& key = record->key;
    if (key.texture_set >= sets.size() || key.layer >= sets[key.texture_set].layers.size()) {
      ++report.skipped;
      continue;
    }
    auto& layer = sets[key.texture_set].layers[key.layer];
    if (key.domain >= layer.domain_storages.size() || !layer.domain_storages[key.domain].canvas()) {
      ++report.skipped;
      continue;
    }
    CanvasStorage& canvas = *layer.domain_storages[key.domain].canvas();
    // The tile as it is now becomes the inverse step's undo data.
    (void)inverse.record_tile(key.texture_set, key.layer, key.domain, layer.resolution.x, layer.resolution.y, canvas,
                              key.tile);
    if (!record->pixels) continue;
    const auto rect = tile_rect(layer.resolution.x, layer.resolution.y, record->tile_size, key.tile);
    if (!rect) {
      ++report.skipped;
      continue;
    }
    write_back(*record->pixels, *rect, canvas);
    ++report.restored;
  }
  return report;
}

std::unique_ptr<HistoryRecorder> CanvasRecorder::restore(HistoryEntry entry, HistoryTarget& target) const {
  auto inverse = std::make_unique<CanvasRecorder>(std::move(entry));
  if (auto folder = snapshot_folder(entry_)) (void)restore_tiles(*folder, target.model, *inverse);
  return inverse;
}

}  // namespace core::state::history
