/*
 * Times the drawing of one layer of small rectangles on an offscreen GPU target, once with the
 * shapes left alone and once with a full upload requested before each timed frame. Each benchmark
 * builds its own scene, gives up if no GPU context came up, and draws one frame before the timed
 * loop so that first-use work is not measured. A frame renders the layer and then waits for the
 * device.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "toolkit/core/layer.hpp"
#include "toolkit/draw/layer_painter.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"

namespace {

using namespace toolkit;

// A 512 x 512 target with `n` small rounded, bordered rectangles in rows.
struct Scene {
  std::unique_ptr<draw_gpu::GpuContext> ctx;
  draw_gpu::ShapeRenderer renderer;
  std::vector<core::Layer> layers;

  explicit Scene(int n) {
    draw_gpu::GpuStartOptions options;
    options.report = [](std::string_view) {};
    auto made = draw_gpu::gpu_start_offscreen(512, 512, gfx::TextureFormat::Rgba8Unorm, options);
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().c_str());
      // Leaves ctx null and layers empty. Both benchmarks must test ctx first, since frame()
      // dereferences it.
      return;
    }
    ctx = std::make_unique<draw_gpu::GpuContext>(std::move(*made));
    layers.emplace_back("bench", nullptr);
    draw::LayerShapes& shapes = draw::layer_shapes(layers[0]);
    for (int i = 0; i < n; ++i) {
      draw::Shape s;
      // The 32 x 32 grid of 16-pixel cells fills the target and then wraps: shape 1000 lies at
      // (128, 496), shape 1024 is back at (0, 0), so larger counts stack up.
      s.x = static_cast<std::int16_t>((i % 32) * 16);
      s.y = static_cast<std::int16_t>((i / 32) % 32 * 16);
      s.w = 14;
      s.h = 14;
      s.color_primary = draw::rgba(40, 40, 40, 255);
      s.color_secondary = draw::rgba(90, 90, 90, 255);
      s.style_geom = {4, 1, 0, 0};
      shapes.presented.shapes.push_back(s);
      shapes.presented.identities.push_back({});
    }
    shapes.upload.dirty.set_full_upload();
  }
  void frame() {
    renderer.render(*ctx, {layers, nullptr, nullptr, nullptr});
    (void)ctx->device.poll(true);
  }
};

void BM_SteadyFrame(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  if (!scene.ctx) return state.SkipWithError("no GPU");
  scene.frame();
  for (auto _ : state) scene.frame();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SteadyFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_AllShapesChanged(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  if (!scene.ctx) return state.SkipWithError("no GPU");
  scene.frame();
  for (auto _ : state) {
    draw::layer_shapes(scene.layers[0]).upload.dirty.set_full_upload();
    scene.frame();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AllShapesChanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
