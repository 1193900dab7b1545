// The commit tools' triangle pass (`for_each_triangle_texel`) over a
// 2048 x 2048 RGBA8 layer canvas, the work writing one colour into each
// texel it takes, on all threads. The surface is a plane of 128 x 128 quads
// (16 x 16 texels each) over the UV square, every triangle listed, in three
// forms:
// - alone: each texel is reached by one triangle;
// - under a mirrored copy listed first whose work declines every texel, as
//   for a gesture over one of two halves that share their texels: each
//   texel is offered twice;
// - under a copy marked as padding skirt: the skirt reaches every texel and
//   is offered none.
// Beside them a plain loop writes the colour into every texel of the canvas
// by rows: the memory-bound floor. Figures are texels per second; the
// ratios printed at the end are pass time / plain loop time, medians of
// interleaved runs.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "bench/plane_surface.hpp"
#include "bench/ratio_reporter.hpp"
#include "core/model/layer/canvas.hpp"
#include "core/state/tool/tile_jobs.hpp"

namespace {

using core::model::layer::CanvasStorage;
using core::model::layer::Color;
using core::state::tool::SurfaceView;
using core::state::tool::TexelSample;
using quoda_bench::PlaneCopy;

constexpr int kSide = 2048;
constexpr int kQuads = 128;
constexpr std::uint32_t kTrianglesPerCopy = 2 * kQuads * kQuads;
constexpr Color kPaint{0.8f, 0.4f, 0.2f, 1.0f};

// The surface of form `form` (0 alone, 1 under a mirrored copy listed first,
// 2 under a skirt) and its painted triangles, all listed.
struct Form {
  core::model::MeshSurface surface;
  std::vector<std::uint32_t> triangles;

  explicit Form(int form) {
    std::vector<PlaneCopy> copies;
    if (form == 1) copies.push_back({.mirror_u = true});
    copies.push_back({});
    if (form == 2) copies.push_back({.skirt = true});
    surface = quoda_bench::make_plane_surface(kQuads, copies);
    triangles.resize(copies.size() * kTrianglesPerCopy);
    for (std::uint32_t k = 0; k < triangles.size(); ++k) triangles[k] = k;
  }
};

struct Scene {
  Form forms[3] = {Form(0), Form(1), Form(2)};
  CanvasStorage canvas = *core::model::layer::Canvas::create(core::model::layer::PixelKind::Rgba8, kSide, kSide);
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_TrianglePass(benchmark::State& state) {
  Scene& s = scene();
  const Form& form = s.forms[state.range(0)];
  const SurfaceView view = SurfaceView::of(form.surface);
  // In form 1 the mirrored copy comes first: its faces decline.
  const std::uint32_t declining = state.range(0) == 1 ? kTrianglesPerCopy : 0;
  for (auto _ : state) {
    core::state::tool::for_each_triangle_texel(form.triangles, view, {kSide, kSide},
                                               [&](std::uint16_t column, std::uint16_t row, const TexelSample& t) {
                                                 if (t.face < declining) return false;
                                                 s.canvas.set_pixel(column, row, kPaint);
                                                 return true;
                                               });
    benchmark::ClobberMemory();
  }
  state.counters["texels/s"] =
      benchmark::Counter(static_cast<double>(kSide) * kSide, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainWrite(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    tbb::parallel_for(tbb::blocked_range<int>(0, kSide, 16), [&](const tbb::blocked_range<int>& rows) {
      for (int y = rows.begin(); y < rows.end(); ++y)
        for (int x = 0; x < kSide; ++x)
          s.canvas.set_pixel(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y), kPaint);
    });
    benchmark::ClobberMemory();
  }
  state.counters["texels/s"] =
      benchmark::Counter(static_cast<double>(kSide) * kSide, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_TrianglePass)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quoda_bench::run_with_ratios(
      argc, argv,
      {{"BM_TrianglePass/0", "BM_PlainWrite", "one island: triangle pass / plain loop"},
       {"BM_TrianglePass/1", "BM_PlainWrite", "two islands sharing texels, the first declining: pass / plain loop"},
       {"BM_TrianglePass/2", "BM_PlainWrite", "under a padding skirt: pass / plain loop"}},
      5);
}
