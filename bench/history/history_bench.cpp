// Recording the tiles that one stroke across a 2048 x 2048 canvas touches
// (each saved as an LZ4-compressed tile file in the step's folder) and
// restoring them, in tiles per second, against LZ4 compressing and
// decompressing the same tile bytes alone in memory, on one thread. The
// ratios printed at the end say what the file handling and bookkeeping cost
// above LZ4. The restore runs on the job pool and returns once the canvases
// hold the restored pixels; the inverse step's tiles (the pixels they held)
// are compressed and written after it, on the job pool: the restore is also
// timed until they are written, against decompression and compression, and
// so on one thread, against its floor there.

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/model/model.hpp"
#include "core/state/history/canvas_recorder.hpp"
#include "core/state/history/tile_writes.hpp"
#include "filesys/testing/temp_tree.hpp"

namespace {

namespace fs = std::filesystem;
using namespace core::state::history;
using core::model::layer::Canvas;
using core::model::layer::CanvasStorage;
using core::model::layer::Color;
using core::model::layer::PixelKind;

constexpr std::int32_t kSize = 2048;
constexpr double kRadius = 96.0;  // the brush's radius in pixels

// A canvas with paint on it: smooth gradients with some grain, which
// compresses about as well as painted texture does.
CanvasStorage painted_canvas(PixelKind kind) {
  CanvasStorage canvas = Canvas::create(kind, kSize, kSize).value();
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> grain(-0.02f, 0.02f);
  for (std::int32_t y = 0; y < kSize; ++y)
    for (std::int32_t x = 0; x < kSize; ++x) {
      const float u = static_cast<float>(x) / kSize;
      const float v = static_cast<float>(y) / kSize;
      canvas.set_pixel(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y),
                       Color{u + grain(rng), v, 0.5f + 0.5f * std::sin(u * 9.0f) + grain(rng), 1.0f});
    }
  return canvas;
}

// The tiles under a stroke from corner to corner: those within the radius
// of the diagonal.
std::vector<std::uint64_t> stroke_tiles() {
  std::vector<std::uint64_t> tiles;
  const std::int32_t per_row = kSize / kTileSize;
  for (std::int32_t row = 0; row < per_row; ++row)
    for (std::int32_t col = 0; col < per_row; ++col) {
      // Distance from the tile's centre to the line x = y, less its half diagonal.
      const double cx = (col + 0.5) * kTileSize;
      const double cy = (row + 0.5) * kTileSize;
      const double d = std::abs(cx - cy) / std::sqrt(2.0) - kTileSize * std::sqrt(2.0) / 2;
      if (d <= kRadius) tiles.push_back(static_cast<std::uint64_t>(row * per_row + col));
    }
  return tiles;
}

struct Fixture {
  explicit Fixture(PixelKind kind) {
    model.texture_sets.emplace_back();
    auto& layer = model.texture_sets[0].layers.emplace_back();
    layer.resolution = {kSize, kSize};
    layer.domain_storages.push_back(core::model::layer::DomainStorage::canvas(painted_canvas(kind)));
    tiles = stroke_tiles();
    // The tile bytes LZ4 alone works on: the same rectangles, row by row.
    const auto& canvas = *layer.domain_storages[0].canvas();
    const std::size_t bpp = core::model::layer::bytes_per_pixel(kind);
    for (std::uint64_t t : tiles) {
      const auto rect = tile_rect(kSize, kSize, kTileSize, t).value();
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(rect.width) * rect.height * bpp);
      for (std::int32_t r = 0; r < rect.height; ++r) {
        const std::uint64_t index = static_cast<std::uint64_t>(rect.y0 + r) * kSize + static_cast<std::uint64_t>(rect.x0);
        const auto page = canvas.page_bytes(0);
        std::memcpy(bytes.data() + static_cast<std::size_t>(r) * rect.width * bpp, page.data() + index * bpp,
                    static_cast<std::size_t>(rect.width) * bpp);
      }
      tile_bytes.push_back(std::move(bytes));
    }
  }
  const CanvasStorage& canvas() const { return *model.texture_sets[0].layers[0].domain_storages[0].canvas(); }

  // The history folders go into a temporary folder of the run's own.
  filesys::testing::TmpdirOverride tmp;
  core::model::Model model;
  std::vector<std::uint64_t> tiles;
  std::vector<std::vector<std::uint8_t>> tile_bytes;
};

Fixture& fixture(PixelKind kind) {
  static std::map<PixelKind, std::unique_ptr<Fixture>> fixtures;
  auto& f = fixtures[kind];
  if (!f) f = std::make_unique<Fixture>(kind);
  return *f;
}

void record_all(Fixture& f, CanvasRecorder& recorder) {
  for (std::uint64_t t : f.tiles)
    if (!recorder.record_tile(0, 0, 0, kSize, kSize, f.canvas(), t)) std::abort();
}

void BM_RecordTiles(benchmark::State& state) {
  Fixture& f = fixture(static_cast<PixelKind>(state.range(0)));
  for (auto _ : state) {
    auto recorder = std::make_unique<CanvasRecorder>(HistoryEntry::make("stroke"));
    record_all(f, *recorder);
    state.PauseTiming();
    recorder.reset();  // its folder goes outside the timing
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.tiles.size()));
}

void BM_RestoreTiles(benchmark::State& state) {
  Fixture& f = fixture(static_cast<PixelKind>(state.range(0)));
  CanvasRecorder step(HistoryEntry::make("stroke"));
  record_all(f, step);
  const fs::path folder = snapshot_folder(*step.entry()).value();
  for (auto _ : state) {
    auto inverse = std::make_unique<CanvasRecorder>(HistoryEntry::make("inverse"));
    const auto report = restore_tiles(folder, f.model, *inverse);
    if (report.restored != f.tiles.size()) std::abort();
    // Until the inverse's tiles are written, when asked to.
    if (state.range(1) != 0 && inverse->recorded_tiles() != f.tiles.size()) std::abort();
    state.PauseTiming();
    inverse.reset();  // waits for the writes when not timed
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.tiles.size()));
}

// The restore until its inverse is written, all on the calling thread: the
// job pool limited to it, and the inverse's tiles written by the restore
// itself (left for later, they would wait for the same thread).
void BM_RestoreTilesOneThread(benchmark::State& state) {
  const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  const std::size_t memory = set_waiting_tile_memory(0);
  BM_RestoreTiles(state);
  set_waiting_tile_memory(memory);
}

void BM_Lz4CompressTiles(benchmark::State& state) {
  Fixture& f = fixture(static_cast<PixelKind>(state.range(0)));
  std::vector<char> out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(f.tile_bytes[0].size()))));
  for (auto _ : state)
    for (const auto& bytes : f.tile_bytes) {
      const int n = LZ4_compress_default(reinterpret_cast<const char*>(bytes.data()), out.data(),
                                         static_cast<int>(bytes.size()), static_cast<int>(out.size()));
      benchmark::DoNotOptimize(n);
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.tiles.size()));
}

void BM_Lz4DecompressTiles(benchmark::State& state) {
  Fixture& f = fixture(static_cast<PixelKind>(state.range(0)));
  std::vector<std::vector<char>> compressed;
  for (const auto& bytes : f.tile_bytes) {
    std::vector<char> c(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(bytes.size()))));
    c.resize(static_cast<std::size_t>(LZ4_compress_default(reinterpret_cast<const char*>(bytes.data()), c.data(),
                                                           static_cast<int>(bytes.size()), static_cast<int>(c.size()))));
    compressed.push_back(std::move(c));
  }
  std::vector<char> out(f.tile_bytes[0].size());
  for (auto _ : state)
    for (const auto& c : compressed) {
      const int n = LZ4_decompress_safe(c.data(), out.data(), static_cast<int>(c.size()), static_cast<int>(out.size()));
      benchmark::DoNotOptimize(n);
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.tiles.size()));
}

constexpr int kRgba8 = static_cast<int>(PixelKind::Rgba8);
constexpr int kRgba32F = static_cast<int>(PixelKind::Rgba32F);
BENCHMARK(BM_RecordTiles)->Arg(kRgba8)->Arg(kRgba32F)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lz4CompressTiles)->Arg(kRgba8)->Arg(kRgba32F)->Unit(benchmark::kMillisecond)->UseRealTime();
// The second argument: 1 to time the restore until its inverse is written.
BENCHMARK(BM_RestoreTiles)
    ->Args({kRgba8, 0})
    ->Args({kRgba32F, 0})
    ->Args({kRgba8, 1})
    ->Args({kRgba32F, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RestoreTilesOneThread)
    ->Args({kRgba8, 1})
    ->Args({kRgba32F, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Lz4DecompressTiles)->Arg(kRgba8)->Arg(kRgba32F)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's tiles per second (the median when repeated: on a
// shared machine it compares best) to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates[run.run_name.function_name + "/" + run.run_name.args] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTiles per stroke: %zu of %d\n", stroke_tiles().size(), (kSize / kTileSize) * (kSize / kTileSize));
  for (const char* kind : {"0", "1"}) {
    const std::string name = std::string(kind) == "0" ? "Rgba8" : "Rgba32F";
    auto rate = [&](const char* bench, const char* more = "") {
      auto it = reporter.rates.find(std::string(bench) + "/" + kind + more);
      return it == reporter.rates.end() ? 0.0 : it->second;
    };
    const double record = rate("BM_RecordTiles"), compress = rate("BM_Lz4CompressTiles");
    const double restore = rate("BM_RestoreTiles", "/0"), decompress = rate("BM_Lz4DecompressTiles");
    if (record > 0 && compress > 0)
      std::printf("%s record: %.0f tiles/s; LZ4 compression alone %.0f tiles/s; ratio %.2f\n", name.c_str(), record,
                  compress, compress / record);
    if (restore > 0 && decompress > 0)
      std::printf("%s restore: %.0f tiles/s; LZ4 decompression alone %.0f tiles/s; ratio %.2f\n", name.c_str(),
                  restore, decompress, decompress / restore);
    // The inverse step saves each tile's pixels as they were: with its
    // files written, the floor is a decompression and a compression per tile.
    if (const double written = rate("BM_RestoreTiles", "/1"); written > 0 && decompress > 0 && compress > 0) {
      const double both = 1.0 / (1.0 / decompress + 1.0 / compress);
      std::printf("%s restore with the inverse written: %.0f tiles/s; LZ4 decompression and compression %.0f "
                  "tiles/s; ratio %.2f\n",
                  name.c_str(), written, both, both / written);
      if (const double one = rate("BM_RestoreTilesOneThread", "/1"); one > 0)
        std::printf("%s restore with the inverse written, on one thread: %.0f tiles/s; ratio %.2f to decompression "
                    "alone, %.2f to decompression and compression\n",
                    name.c_str(), one, decompress / one, both / one);
    }
  }
  benchmark::Shutdown();
  return 0;
}
