// The per-frame upload of a texture set's display textures on the software
// Vulkan driver (lavapipe). The set is 4096 x 4096 with two layers of RGBA8
// colour (Mix, then Multiply at 0.8) and constant roughness and metalness,
// so both display textures (colour and mask-roughness-metalness) are
// written. A frame paints a square of 1, 16 or 256 display tiles (128 x 128
// each) and runs the texture-set step of the GPU preparation, then submits
// and waits for the device: compositing the marked tiles on every thread,
// the queue writes and the copies. The peer is a full upload of the same
// textures: the display slot emptied, so the step makes both textures again
// and composes and writes every tile (1,024 at a 4096 display). The ratios
// are the marked tiles' frame over the full upload. The program displays a
// 4096 x 4096 set at 2048 x 2048 (256 tiles); its full upload is timed too.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "bench/ratio_reporter.hpp"
#include "core/model/layer/canvas.hpp"
#include "core/model/texture_set.hpp"
#include "core/render/texture_set_textures.hpp"
#include "gfx/gfx.hpp"

namespace {

using core::model::TextureSet;
using core::model::layer::CanvasLayer;
using core::model::layer::CanvasData;
using core::model::layer::DomainStorage;

constexpr std::int32_t kSide = 4096;
constexpr std::int32_t kTile = 128;
// Domains: 0 mask, 1 colour, 2 roughness, 3 metalness.
constexpr core::render::DomainSlots kSlots{1, 3, 2, std::nullopt};

struct Gpu {
  gfx::Instance instance;
  gfx::Device device;
  gfx::Queue queue;
};

Gpu& gpu() {
  static Gpu g = [] {
    Gpu out;
    out.instance = gfx::Instance::create({}).value();
    const gfx::Adapter adapter = out.instance.request_adapter({gfx::PowerPreference::None, true, nullptr}).value();
    auto device = adapter.request_device({"bench::upload", {}, gfx::clamp_limits(gfx::Limits{}, adapter.limits())});
    out.device = device.value().first;
    out.queue = device.value().second;
    std::printf("Adapter: %s\n", adapter.get_info().name.c_str());
    return out;
  }();
  return g;
}

// A 4096 x 4096 RGBA8 layer of premultiplied hashed colours.
CanvasLayer colour_layer(std::uint32_t seed, mathlib::color::BlendMode mode, float opacity) {
  auto canvas = core::model::layer::Canvas::create(core::model::layer::PixelKind::Rgba8, kSide, kSide);
  canvas->visit([&](auto& data) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(data)>, CanvasData<std::uint32_t>>) {
      const std::size_t n = std::size_t{kSide} * kSide;
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const auto& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
          std::uint32_t h = static_cast<std::uint32_t>(i) * 0x9E3779B9u + seed * 0x85EBCA6Bu;
          h ^= h >> 15;
          h *= 0x2C1B3C6Du;
          h ^= h >> 12;
          const std::uint32_t a = 64 + (h >> 24) % 192;
          data.at(i) = ((h & 0xFF) * a / 255) | (((h >> 8) & 0xFF) * a / 255) << 8 |
                       (((h >> 16) & 0xFF) * a / 255) << 16 | a << 24;
        }
      });
    }
  });
  CanvasLayer layer;
  layer.resolution = {kSide, kSide};
  layer.blend_mode = mode;
  layer.blend_factor = opacity;
  layer.domain_storages = {DomainStorage::disabled(), DomainStorage::canvas(std::move(*canvas)),
                           DomainStorage::constant({0.4f, 0.4f, 0.4f, 1.0f}),
                           DomainStorage::constant({0.1f, 0.1f, 0.1f, 1.0f})};
  return layer;
}

// The texture set, displayed at `display` x `display`, its display textures
// made once.
TextureSet& texture_set(std::int32_t display) {
  static std::optional<TextureSet> set;
  if (!set) {
    set.emplace();
    set->layers.push_back(colour_layer(1, mathlib::color::BlendMode::Mix, 1.0f));
    set->layers.push_back(colour_layer(2, mathlib::color::BlendMode::Multiply, 0.8f));
    set->display_mode = core::model::TextureSetDisplayMode::GpuForward;
  }
  if (set->display_tiles.size().x != display) {
    set->display.reset();
    set->display_tiles.resize({display, display});
  }
  return *set;
}

void frame(TextureSet& set) {
  Gpu& g = gpu();
  const std::uint8_t used = 1;
  // The step's "Updating n dirty tiles" line of every frame goes nowhere.
  std::fflush(stdout);
  const int out = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  core::render::prepare_texture_set_textures(std::span(&set, 1), std::span(&used, 1), kSlots, g.device, g.queue);
  std::fflush(stdout);
  dup2(out, 1);
  close(null);
  close(out);
  auto encoder = g.device.create_command_encoder().value();
  (void)g.queue.submit(encoder.finish()).value();
  (void)g.device.poll(true).value();
}

// Arguments: tiles marked per frame (a square of them at the centre), the
// display side.
void BM_MarkedTiles(benchmark::State& state) {
  const auto count = static_cast<std::int32_t>(state.range(0));
  const auto display = static_cast<std::int32_t>(state.range(1));
  TextureSet& set = texture_set(display);
  frame(set);  // makes the textures and writes every tile once
  std::int32_t side = 1;
  while (side * side < count) ++side;
  const std::int32_t per_row = display / kTile;
  const std::int32_t first = per_row / 2 - side / 2;
  for (auto _ : state) {
    for (std::int32_t y = 0; y < side; ++y)
      for (std::int32_t x = 0; x < side; ++x)
        set.display_tiles.mark(static_cast<std::uint64_t>((first + y) * per_row + first + x));
    frame(set);
  }
  state.counters["tiles"] = side * side;
}

void BM_FullUpload(benchmark::State& state) {
  const auto display = static_cast<std::int32_t>(state.range(0));
  TextureSet& set = texture_set(display);
  for (auto _ : state) {
    set.display.reset();
    frame(set);
  }
  state.counters["tiles"] = (display / kTile) * (display / kTile);
}

BENCHMARK(BM_MarkedTiles)->Args({1, 4096})->Args({16, 4096})->Args({256, 4096})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullUpload)->Arg(4096)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return quoda_bench::run_with_ratios(argc, argv,
                                      {{"BM_MarkedTiles/1/4096", "BM_FullUpload/4096", "1 tile / full upload"},
                                       {"BM_MarkedTiles/16/4096", "BM_FullUpload/4096", "16 tiles / full upload"},
                                       {"BM_MarkedTiles/256/4096", "BM_FullUpload/4096", "256 tiles / full upload"}});
}
