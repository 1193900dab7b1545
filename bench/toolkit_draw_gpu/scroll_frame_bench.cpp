// The frame of the scrolling 10,000-row list of bench/toolkit_draw on the GPU
// (offscreen, the software driver in CI): the toolkit's frame, then the upload of
// the changed shapes and the render of the 800 x 600 picture. Beside the steady
// and fully changed frames of frame_bench.cpp.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench/toolkit_draw/scroll_list.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"
#include "toolkit/draw_gpu/toolkit_atlas_source.hpp"

namespace {

using namespace toolkit;

void BM_ScrollFrameGpu(benchmark::State& state) {
  draw_gpu::GpuStartOptions options;
  options.report = [](std::string_view) {};
  auto made = draw_gpu::gpu_start_offscreen(800, 600, gfx::TextureFormat::Rgba8Unorm, options);
  if (!made) return state.SkipWithError("no GPU");
  draw_gpu::GpuContext ctx = std::move(*made);
  testing::Harness h;
  h.push_layer(bench_scroll::list_layer(static_cast<int>(state.range(0))));
  h.settle();
  draw_gpu::ShapeRenderer renderer;
  draw_gpu::ToolkitAtlasSource atlases(*h.app().resources().text());
  renderer.resources().set_atlas_source(&atlases);
  auto render = [&] {
    renderer.render(ctx, draw_gpu::FrameInput{h.app().layers(), &h.state(), &h.app().theme(), nullptr});
    (void)ctx.device.poll(true);
  };
  render();
  bench_scroll::Scroller scroller;
  for (auto _ : state) {
    scroller.step(h);
    render();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScrollFrameGpu)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
