// libFuzzer entry for the canvas recorder's restore, which reads numbered
// tile files from a history folder. The hostile bytes become three tile
// files of one folder: "0" as they are (length prefix and LZ4 block), "2"
// (after a gap) as the LZ4-framed content of a tile record, and "3" as a
// record whose pixels are the bytes themselves. The restore runs over a
// 600 x 300 layer with one canvas of every pixel kind, then its inverse
// runs back. Whatever happens, every canvas keeps its size and exactly its
// pixels' bytes, holds only finite samples with colour alpha within [0, 1],
// and the inverse never holds more tiles than files were read. Any crash, hang, sanitizer report or broken invariant is a finding.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/model/document/tests/sound_samples.hpp"
#include "core/model/layer/canvas.hpp"
#include "core/model/model.hpp"
#include "core/state/history/canvas_recorder.hpp"
#include "core/state/history/lz4_block.hpp"
#include "filesys/persistent_file.hpp"

namespace {

namespace fs = std::filesystem;
using core::model::layer::Canvas;
using core::model::layer::CanvasStorage;
using core::model::layer::DomainStorage;
using core::model::layer::PixelKind;
using namespace core::state::history;

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::int32_t kWidth = 600;
constexpr std::int32_t kHeight = 300;

core::model::Model make_model() {
  core::model::Model model;
  core::model::TextureSet set;
  core::model::layer::CanvasLayer layer;
  layer.resolution = {kWidth, kHeight};
  for (int k = 0; k < 4; ++k)
    layer.domain_storages.push_back(DomainStorage::canvas(Canvas::create(static_cast<PixelKind>(k), kWidth, kHeight).value()));
  // A storage without a canvas: tiles naming it are skipped.
  layer.domain_storages.push_back(DomainStorage::constant({0.5f, 0.5f, 0.5f, 1.0f}));
  set.layers.push_back(std::move(layer));
  model.texture_sets.push_back(std::move(set));
  return model;
}

void check_canvases(const core::model::Model& model) {
  for (const auto& storage : model.texture_sets.at(0).layers.at(0).domain_storages) {
    const CanvasStorage* canvas = storage.canvas();
    if (!canvas) continue;
    check(canvas->width() == kWidth && canvas->height() == kHeight);
    std::uint64_t bytes = 0;
    for (std::size_t p = 0; p < canvas->page_count(); ++p) bytes += canvas->page_bytes(p).size();
    check(bytes == canvas->pixel_count() * core::model::layer::bytes_per_pixel(canvas->kind()));
    // The canvases start sound: whatever the files held, the restore hands
    // on only finite samples, every colour alpha within [0, 1].
    check(document_test::has_sound_samples(*canvas));
  }
}

// One folder per fuzzing process, rewritten for every input.
const fs::path& work_folder() {
  static const fs::path folder = [] {
    fs::path p = fs::temp_directory_path() / ("quoda-canvas-restore-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return folder;
}

void put(const fs::path& folder, const char* name, std::span<const std::uint8_t> bytes) {
  check(filesys::PersistentFile::file_system(folder / name).write(bytes).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const fs::path& folder = work_folder();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);

  put(folder, "0", bytes);
  put(folder, "2", compress_with_length(bytes));
  // A record of the R8 canvas whose pixels are the input, at a width read
  // from its first byte: most inputs are not a whole rectangle.
  const std::uint64_t width = size == 0 ? 1 : std::uint64_t{data[0]} + 1;
  const std::uint64_t tile = size < 2 ? 0 : data[1] % 8;
  const auto pixels = bytes.first(static_cast<std::size_t>(size / width * width));
  std::vector<std::uint8_t> record = encode_tile_header({0, 0, 2, tile}, kTileSize, PixelKind::R8, width, size / width,
                                                        pixels.size());
  record.insert(record.end(), pixels.begin(), pixels.end());
  put(folder, "3", compress_with_length(record));

  core::model::Model model = make_model();
  CanvasRecorder inverse(HistoryEntry::make("fuzz"));
  const TileRestoreReport report = restore_tiles(folder, model, inverse);
  check(report.restored <= 3);
  check(inverse.recorded_tiles() <= 3);
  check_canvases(model);

  // Undoing the restore reads only files this program wrote.
  if (auto inverse_folder = snapshot_folder(*inverse.entry())) {
    CanvasRecorder again(HistoryEntry::make("fuzz"));
    const TileRestoreReport back = restore_tiles(*inverse_folder, model, again);
    check(back.skipped == 0 && back.restored == inverse.recorded_tiles());
    check_canvases(model);
  }
  return 0;
}
