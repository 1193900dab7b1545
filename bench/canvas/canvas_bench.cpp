// Compositing a stack of 8 layers of 4096 x 4096 RGBA8 with mixed blend modes
// into the 128 x 128 display tiles of a 4096 x 4096 display (every tile
// marked), on all threads and on one thread, beside a plain loop that reads
// the same pixels of the 8 layers once and writes one output pixel each:
// the memory-bandwidth floor any compositing of these pixels has to pay. The
// plain loop is vectorised for the widest instruction set the processor has,
// as the compositing's colour runs are. The same for a stack of 8 float
// layers (RGBA, 32 bits a channel) of 1024 x 1024, ordinary values, as a
// float document's colour layers, merges and exports composite them.
// Figures are megapixels of display per second; the ratios printed at the
// end are compositing time / plain loop time for the same number of
// threads, medians of interleaved runs.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "bench/ratio_reporter.hpp"
#include "bench/widest_target.hpp"
#include "core/model/layer/display_tile.hpp"
#include "core/model/layer/layer_stack.hpp"

namespace {

using core::model::layer::Canvas;
using core::model::layer::CanvasData;
using core::model::layer::CanvasLayer;
using core::model::layer::Color;
using core::model::layer::DisplayTileJob;
using core::model::layer::DomainStorage;
using core::model::layer::LayerStackEntry;
using core::model::layer::LayerStackView;
using mathlib::color::BlendMode;

constexpr std::int32_t kSide = 4096;
constexpr std::size_t kLayers = 8;
constexpr std::int32_t kTile = 128;
constexpr std::int32_t kTilesPerRow = kSide / kTile;
constexpr std::size_t kPixels = std::size_t{kSide} * kSide;
constexpr double kMegapixels = static_cast<double>(kPixels) / 1e6;

struct Stack {
  std::vector<CanvasLayer> layers;
  LayerStackView view;
  std::vector<const std::uint32_t*> pixels;  // each layer's one page
};

// A cheap hash of pixel `i` of layer `l`: its bytes give the colour and alpha.
std::uint32_t pixel_hash(std::size_t i, std::uint32_t l) {
  std::uint32_t h = static_cast<std::uint32_t>(i) * 0x9E3779B9u + l * 0x85EBCA6Bu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Layer `l` of a stack of `side` x `side` canvases: each in a blend mode of
// its own, at 80% opacity above the first.
CanvasLayer stack_layer(core::model::layer::CanvasStorage canvas, std::int32_t side, std::uint32_t l) {
  static constexpr BlendMode kModes[] = {BlendMode::Mix,        BlendMode::Multiply,  BlendMode::Screen,
                                         BlendMode::Overlay,    BlendMode::SoftLight, BlendMode::Difference,
                                         BlendMode::ColorDodge, BlendMode::HardLight};
  static_assert(std::size(kModes) >= kLayers);
  CanvasLayer layer;
  layer.resolution = {side, side};
  layer.blend_mode = kModes[l];
  layer.blend_factor = l == 0 ? 1.0f : 0.8f;
  layer.domain_storages = {DomainStorage::disabled(), DomainStorage::canvas(std::move(canvas))};
  return layer;
}

const Stack& stack() {
  static const Stack s = [] {
    Stack out;
    out.layers.reserve(kLayers);
    for (std::uint32_t l = 0; l < kLayers; ++l) {
      auto canvas = Canvas::create(core::model::layer::PixelKind::Rgba8, kSide, kSide);
      // Premultiplied pixels from a cheap hash, alpha between 1/4 and 1.
      canvas->visit([&](auto& data) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(data)>, CanvasData<std::uint32_t>>) {
          tbb::parallel_for(tbb::blocked_range<std::size_t>(0, kPixels), [&](const auto& r) {
            for (std::size_t i = r.begin(); i < r.end(); ++i) {
              const std::uint32_t h = pixel_hash(i, l);
              std::uint32_t a = 64 + (h >> 24) % 192;
              std::uint32_t rch = (h & 0xFF) * a / 255, g = ((h >> 8) & 0xFF) * a / 255,
                            b = ((h >> 16) & 0xFF) * a / 255;
              data.at(i) = rch | g << 8 | b << 16 | a << 24;
            }
          });
        }
      });
      out.layers.push_back(stack_layer(std::move(*canvas), kSide, l));
    }
    for (const CanvasLayer& layer : out.layers) {
      out.view.entries.push_back(LayerStackEntry::of_layer(layer));
      out.pixels.push_back(reinterpret_cast<const std::uint32_t*>(layer.domain_storages[1].canvas()->page_bytes(0).data()));
    }
    return out;
  }();
  return s;
}

constexpr std::int32_t kFloatSide = 1024;
constexpr std::int32_t kFloatTilesPerRow = kFloatSide / kTile;
constexpr std::size_t kFloatPixels = std::size_t{kFloatSide} * kFloatSide;
constexpr double kFloatMegapixels = static_cast<double>(kFloatPixels) / 1e6;

struct FloatStack {
  std::vector<CanvasLayer> layers;
  LayerStackView view;
  std::vector<const float*> channels;  // each layer's one page, four floats a pixel
};

const FloatStack& float_stack() {
  static const FloatStack s = [] {
    FloatStack out;
    out.layers.reserve(kLayers);
    for (std::uint32_t l = 0; l < kLayers; ++l) {
      auto canvas = Canvas::create(core::model::layer::PixelKind::Rgba32F, kFloatSide, kFloatSide);
      // Premultiplied colours from a cheap hash, alpha between 1/4 and 1.
      canvas->visit([&](auto& data) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(data)>, CanvasData<Color>>) {
          tbb::parallel_for(tbb::blocked_range<std::size_t>(0, kFloatPixels), [&](const auto& r) {
            for (std::size_t i = r.begin(); i < r.end(); ++i) {
              const std::uint32_t h = pixel_hash(i, l);
              const float a = 0.25f + 0.75f * static_cast<float>(h >> 24) / 255.0f;
              data.at(i) = {static_cast<float>(h & 0xFF) / 255.0f * a, static_cast<float>((h >> 8) & 0xFF) / 255.0f * a,
                            static_cast<float>((h >> 16) & 0xFF) / 255.0f * a, a};
            }
          });
        }
      });
      out.layers.push_back(stack_layer(std::move(*canvas), kFloatSide, l));
    }
    for (const CanvasLayer& layer : out.layers) {
      out.view.entries.push_back(LayerStackEntry::of_layer(layer));
      out.channels.push_back(
          reinterpret_cast<const float*>(layer.domain_storages[1].canvas()->page_bytes(0).data()));
    }
    return out;
  }();
  return s;
}

// The 64 MB output, written through once when it is made: the first timed
// run must not pay for the system handing out its pages.
std::vector<std::uint32_t>& tiles() {
  static std::vector<std::uint32_t> t = [] {
    std::vector<std::uint32_t> v(kPixels);
    std::fill(v.begin(), v.end(), 0xFFFFFFFFu);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
    return v;
  }();
  return t;
}

void composite_all_tiles() {
  const Stack& s = stack();
  std::vector<std::uint32_t>& out = tiles();
  tbb::parallel_for(tbb::blocked_range<std::int32_t>(0, kTilesPerRow * kTilesPerRow, 1), [&](const auto& r) {
    for (std::int32_t t = r.begin(); t < r.end(); ++t) {
      std::span<std::uint32_t> buffer(out.data() + std::size_t(t) * kTile * kTile, std::size_t(kTile) * kTile);
      DisplayTileJob job{{(t % kTilesPerRow) * kTile, (t / kTilesPerRow) * kTile},
                         kTile, 0, kTile, {kSide, kSide}, &s.view, {1, {}, {}}, buffer, {}};
      core::model::layer::run_display_tile_job(job);
    }
  });
}

void composite_all_float_tiles() {
  const FloatStack& s = float_stack();
  std::vector<std::uint32_t>& out = tiles();
  tbb::parallel_for(tbb::blocked_range<std::int32_t>(0, kFloatTilesPerRow * kFloatTilesPerRow, 1), [&](const auto& r) {
    for (std::int32_t t = r.begin(); t < r.end(); ++t) {
      std::span<std::uint32_t> buffer(out.data() + std::size_t(t) * kTile * kTile, std::size_t(kTile) * kTile);
      DisplayTileJob job{{(t % kFloatTilesPerRow) * kTile, (t / kFloatTilesPerRow) * kTile},
                         kTile, 0, kTile, {kFloatSide, kFloatSide}, &s.view, {1, {}, {}}, buffer, {}};
      core::model::layer::run_display_tile_job(job);
    }
  });
}

// Rows [y0, y1) of the plain loop: each output pixel the sum of the 8
// layers' pixels there.
QUODA_BENCH_FLOOR_BODY void sum_rows(const std::uint32_t* const* layers, std::uint32_t* out, std::size_t y0,
                                     std::size_t y1) {
  const std::uint32_t* l[kLayers];
  for (std::size_t k = 0; k < kLayers; ++k) l[k] = layers[k];
  for (std::size_t i = y0 * kSide; i < y1 * kSide; ++i) {
    std::uint32_t acc = 0;
    for (std::size_t k = 0; k < kLayers; ++k) acc += l[k][i];
    out[i] = acc;
  }
}

// Rows [y0, y1) of the float plain loop: each output pixel the bits of the
// sum of the 8 layers' 32 floats there.
QUODA_BENCH_FLOOR_BODY void sum_float_rows(const float* const* layers, std::uint32_t* out, std::size_t y0,
                                           std::size_t y1) {
  const float* l[kLayers];
  for (std::size_t k = 0; k < kLayers; ++k) l[k] = layers[k];
  for (std::size_t i = y0 * kFloatSide; i < y1 * kFloatSide; ++i) {
    float acc = 0.0f;
    for (std::size_t k = 0; k < kLayers; ++k) acc += (l[k][4 * i] + l[k][4 * i + 1]) + (l[k][4 * i + 2] + l[k][4 * i + 3]);
    out[i] = std::bit_cast<std::uint32_t>(acc);
  }
}

void plain_float_loop() {
  static const auto rows =
      quoda_bench::widest<sum_float_rows, const float* const*, std::uint32_t*, std::size_t, std::size_t>();
  const float* const* layers = float_stack().channels.data();
  std::uint32_t* out = tiles().data();
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, kFloatSide),
                    [&](const auto& r) { rows(layers, out, r.begin(), r.end()); });
}

void plain_loop() {
  static const auto rows = quoda_bench::widest<sum_rows, const std::uint32_t* const*, std::uint32_t*, std::size_t,
                                               std::size_t>();
  const std::uint32_t* const* layers = stack().pixels.data();
  std::uint32_t* out = tiles().data();
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, kSide),
                    [&](const auto& r) { rows(layers, out, r.begin(), r.end()); });
}

template <void (*Work)(), double kMegapixelsOfWork = kMegapixels>
void run(benchmark::State& state) {
  stack();
  float_stack();
  tiles();
  tbb::task_arena arena(static_cast<int>(state.range(0)) == 0 ? tbb::task_arena::automatic
                                                               : static_cast<int>(state.range(0)));
  for (auto _ : state) {
    arena.execute(Work);
    benchmark::DoNotOptimize(tiles().data());
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] = benchmark::Counter(kMegapixelsOfWork, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = arena.max_concurrency();
}

void BM_CompositeTiles(benchmark::State& state) { run<composite_all_tiles>(state); }
void BM_PlainLoop(benchmark::State& state) { run<plain_loop>(state); }
void BM_CompositeFloatTiles(benchmark::State& state) { run<composite_all_float_tiles, kFloatMegapixels>(state); }
void BM_PlainFloatLoop(benchmark::State& state) { run<plain_float_loop, kFloatMegapixels>(state); }

// Argument: threads (0 = all).
BENCHMARK(BM_CompositeTiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeFloatTiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainFloatLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // One thread's pair compares CPU times, which other processes' load does
  // not stretch; medians of interleaved repetitions.
  return quoda_bench::run_with_ratios(
      argc, argv,
      {{"BM_CompositeTiles/0", "BM_PlainLoop/0", "compositing / plain loop, all threads"},
       {"BM_CompositeTiles/1", "BM_PlainLoop/1", "compositing / plain loop, one thread", true},
       {"BM_CompositeFloatTiles/0", "BM_PlainFloatLoop/0", "float layers: compositing / plain loop, all threads"},
       {"BM_CompositeFloatTiles/1", "BM_PlainFloatLoop/1", "float layers: compositing / plain loop, one thread",
        true}},
      5);
}
