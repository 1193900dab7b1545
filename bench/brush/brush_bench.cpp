// Painting round dabs into a 4096 x 4096 RGBA8 layer canvas through the
// raster path (cached texel lists, kernel, influence, paint kernel, row
// bands), on all threads and on one thread, for a 64-pixel and a 512-pixel
// brush (radius 32 and 256 texels), beside a plain loop that reads, blends
// and writes the same pixels of the dab's square with the same falloff: the
// memory-bound floor of any dab. The surface is a plane of 256 x 256 quads
// (16 x 16 texels each) over the UV square; dabs walk a circle around its
// centre, their texel lists cached by a warm-up lap. Figures are dabs per
// second; the ratios printed at the end are raster path time / plain loop
// time for the same brush and thread count, medians of interleaved runs.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "bench/ratio_reporter.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/utils/raster_cache.hpp"

namespace {

using core::model::layer::CanvasStorage;
using core::model::layer::Color;
using core::state::tool::PaintJob;
using core::state::tool::RasterCache;
using mathlib::Vec2;
using mathlib::Vec3;

constexpr int kSide = 4096;
constexpr int kQuads = 256;
constexpr int kDabsPerLap = 512;
constexpr Color kPaint{0.8f, 0.4f, 0.2f, 1.0f};

core::model::MeshSurface make_plane() {
  std::vector<Vec3> positions;
  std::vector<Vec2> uvs, barycentrics;
  std::vector<std::uint32_t> indices, faces;
  const float s = 1.0f / kQuads;
  auto corner = [&](float x, float y, Vec2 b) {
    indices.push_back(static_cast<std::uint32_t>(positions.size()));
    positions.push_back({x, y, 0});
    uvs.push_back({x, y});
    barycentrics.push_back(b);
  };
  for (int j = 0; j < kQuads; ++j)
    for (int i = 0; i < kQuads; ++i) {
      const float x0 = i * s, x1 = (i + 1) * s, y0 = j * s, y1 = (j + 1) * s;
      for (int half = 0; half < 2; ++half) {
        faces.push_back(static_cast<std::uint32_t>(faces.size()));
        corner(x0, y0, {1, 0});
        corner(x1, half ? y1 : y0, {0, 1});
        corner(half ? x0 : x1, y1, {0, 0});
      }
    }
  core::model::TriangleMesh mesh;
  mesh.positions = core::model::SharedArray<Vec3>(positions);
  mesh.indices = core::model::SharedArray<std::uint32_t>(indices);
  mesh.uvs = core::model::SharedArray<Vec2>(uvs);
  mesh.normals = core::model::SharedArray<Vec3>(std::vector<Vec3>(positions.size(), Vec3{0, 0, 1}));
  auto surface = core::model::MeshSurface::make(std::move(mesh));
  auto& q = core::model::surface::surface_runtime(surface).visibility_query;
  q.query_positions = core::model::SharedArray<Vec3>(positions);
  q.query_uvs = core::model::SharedArray<Vec2>(uvs);
  q.source_triangles = faces;
  q.source_barycentrics = barycentrics;
  return surface;
}

struct Scene {
  core::model::MeshSurface surface = make_plane();
  core::model::TextureSet texture_set;  // CpuDeferred: no display tiles
  CanvasStorage canvas = *core::model::layer::Canvas::create(core::model::layer::PixelKind::Rgba8, kSide, kSide);
  core::state::tool::BrushFalloff falloff;
  core::state::tool::SurfaceInfluenceProvider influence;
  core::state::tool::SurfacePaintKernel kernel;
  std::shared_ptr<const core::state::tool::PaintContext> context =
      std::make_shared<core::state::tool::PaintContext>();
  std::map<int, std::shared_ptr<RasterCache>> caches;  // by radius in texels
};

Scene& scene() {
  static Scene s;
  return s;
}

// The centre of dab k of a lap: a circle of radius 0.25 around the middle.
Vec3 dab_centre(std::uint64_t k) {
  const float a = 6.2831853f * static_cast<float>(k % kDabsPerLap) / kDabsPerLap;
  return {0.5f + 0.25f * std::cos(a), 0.5f + 0.25f * std::sin(a), 0};
}

// The plane's triangles whose quads meet the dab's bounding square.
PaintJob job_at(Vec3 centre, float radius) {
  PaintJob job;
  auto range = [&](float c) {
    return std::pair<int, int>{std::max(0, static_cast<int>((c - radius) * kQuads)),
                               std::min(kQuads - 1, static_cast<int>((c + radius) * kQuads))};
  };
  const auto [i0, i1] = range(centre.x);
  const auto [j0, j1] = range(centre.y);
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      const auto quad = static_cast<std::uint32_t>(j * kQuads + i);
      job.triangles.push_back(2 * quad);
      job.triangles.push_back(2 * quad + 1);
    }
  job.sample.position = centre;
  job.sample.normal = {0, 0, 1};
  job.sample.radius = radius;
  job.sample.flow = 0.5f;
  job.sample.colors = {kPaint};
  return job;
}

void paint_dab(int radius_texels, std::uint64_t k) {
  Scene& s = scene();
  const float radius = static_cast<float>(radius_texels) / kSide;
  CanvasStorage* targets[] = {&s.canvas};
  core::state::tool::run_raster_path(job_at(dab_centre(k), radius), s.surface, s.texture_set,
                                     {s.falloff, s.influence, s.kernel}, s.context, s.caches.at(radius_texels),
                                     targets);
}

// The same dab by the plain loop: every texel of the dab's square, the
// distance of its centre, the smooth falloff, a source-over blend.
void plain_dab(int radius_texels, std::uint64_t k) {
  Scene& s = scene();
  auto* pixels = reinterpret_cast<std::uint32_t*>(s.canvas.page_bytes_mut(0).data());
  const Vec3 c = dab_centre(k);
  const float cx = c.x * kSide, cy = c.y * kSide, r = static_cast<float>(radius_texels);
  const int x0 = static_cast<int>(cx - r), x1 = static_cast<int>(cx + r) + 1;
  const int y0 = static_cast<int>(cy - r), y1 = static_cast<int>(cy + r) + 1;
  tbb::parallel_for(tbb::blocked_range<int>(y0, y1, 8), [&](const tbb::blocked_range<int>& rows) {
    for (int y = rows.begin(); y < rows.end(); ++y)
      for (int x = x0; x < x1; ++x) {
        const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        const float t = std::sqrt(dx * dx + dy * dy) / r;
        if (t >= 1.0f) continue;
        const float f = 1.0f - t;
        const float w = 0.5f * (3 * f * f - 2 * f * f * f);
        std::uint32_t& p = pixels[static_cast<std::size_t>(y) * kSide + x];
        const Color old = core::model::layer::unpack_rgba8(p);
        const float keep = 1.0f - kPaint.a * w;
        p = core::model::layer::pack_color_rgba8({kPaint.r * w + old.r * keep, kPaint.g * w + old.g * keep,
                                                  kPaint.b * w + old.b * keep,
                                                  std::min(1.0f, kPaint.a * w + old.a * keep)});
      }
  });
}

template <void (*Dab)(int, std::uint64_t)>
void run(benchmark::State& state) {
  const int radius = static_cast<int>(state.range(0));
  Scene& s = scene();
  tbb::task_arena arena(state.range(1) == 0 ? tbb::task_arena::automatic : static_cast<int>(state.range(1)));
  if (!s.caches.count(radius)) {
    // One lap fills the stroke's cache, as earlier dabs of a stroke do.
    s.caches[radius] = std::make_shared<RasterCache>(mathlib::IVec2{kSide, kSide}, true);
    arena.execute([&] {
      for (std::uint64_t k = 0; k < kDabsPerLap; ++k) paint_dab(radius, k);
    });
  }
  std::uint64_t k = 0;
  for (auto _ : state) {
    arena.execute([&] { Dab(radius, k++); });
    benchmark::ClobberMemory();
  }
  state.counters["dabs/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = arena.max_concurrency();
}

void BM_RasterPath(benchmark::State& state) { run<paint_dab>(state); }
void BM_PlainBlend(benchmark::State& state) { run<plain_dab>(state); }

// Arguments: radius in texels (32: a 64-pixel brush; 256: 512 pixels),
// threads (0 = all).
#define BRUSH_ARGS ->Args({32, 0})->Args({32, 1})->Args({256, 0})->Args({256, 1})->UseRealTime()
BENCHMARK(BM_RasterPath) BRUSH_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBlend) BRUSH_ARGS->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return quoda_bench::run_with_ratios(argc, argv,
                                      {{"BM_RasterPath/32/0", "BM_PlainBlend/32/0",
                                        "64-pixel brush, all threads: raster path / plain loop"},
                                       {"BM_RasterPath/32/1", "BM_PlainBlend/32/1",
                                        "64-pixel brush, one thread: raster path / plain loop", true},
                                       {"BM_RasterPath/256/0", "BM_PlainBlend/256/0",
                                        "512-pixel brush, all threads: raster path / plain loop"},
                                       {"BM_RasterPath/256/1", "BM_PlainBlend/256/1",
                                        "512-pixel brush, one thread: raster path / plain loop", true}},
                                      5);
}
