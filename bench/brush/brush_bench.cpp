// Painting round dabs into a 4096 x 4096 RGBA8 layer canvas through the
// raster path (cached texel lists, kernel, influence, paint kernel, row
// bands), on all threads and on one thread, for a 64-pixel and a 512-pixel
// brush (radius 32 and 256 texels), beside a plain loop that reads, blends
// and writes the same pixels of the dab's disc with the same falloff,
// vectorised for the widest instruction set the processor has (as the raster
// path's texel loop is): the memory-bound floor of any dab. The surface is a plane of 256 x 256 quads
// (16 x 16 texels each) over the UV square; dabs walk a circle around its
// centre, their texel lists cached by a warm-up lap. Figures are dabs per
// second; the ratios printed at the end are raster path time / plain loop
// time for the same brush and thread count, medians of interleaved runs.
// With the mirror symmetry a dab and its mirror image are painted as one job
// of two copies (a texel takes one share of the dab); beside it the same two
// dabs painted as two jobs, and the ratio of the two: on the lap around the
// middle (whose dabs near x = 0.5 meet their mirror images), on a lap around
// the middle of the left half (the copies never reach the same texels), and
// on a second plane whose UVs mirror the first's in u (the mirror image
// paints the texels the dab paints, as on a model whose halves share their
// texture).
// The same dab on a float layer (RGBA, 32 bits a channel) beside the same
// plain loop over floats: each texel of a float layer is blended by the
// per-texel paint kernel and the blend modes' `composite`. The eraser
// under the layer's alpha lock (each texel's colour put back at its old
// alpha, texel by texel through the paint kernel) over the RGBA8 and over
// the float layer, beside the plain loops. And the smooth
// brush's blur of its screen image (a float canvas of 512 x 512, a dab of
// 256 x 256 pixels, radius 8), on one thread as the brush runs it, beside a
// plain loop that blurs the same pixels in two passes with the same
// weights.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "bench/plane_surface.hpp"
#include "bench/ratio_reporter.hpp"
#include "bench/widest_target.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/smooth_brush.hpp"
#include "core/state/tool/tool_blit_slot.hpp"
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

struct Scene {
  core::model::MeshSurface surface = quoda_bench::make_plane_surface(kQuads, std::vector{quoda_bench::PlaneCopy{}});
  // The plane, and at z = 1 the plane again with u mirrored: a point (x, y)
  // of the first and (1 - x, y) of the second show one texel.
  core::model::MeshSurface folded =
      quoda_bench::make_plane_surface(kQuads, std::vector{quoda_bench::PlaneCopy{}, quoda_bench::PlaneCopy{true}});
  core::model::TextureSet texture_set;  // CpuDeferred: no display tiles
  CanvasStorage canvas = *core::model::layer::Canvas::create(core::model::layer::PixelKind::Rgba8, kSide, kSide);
  // Filled once, so that no timed dab pays for the system handing out its
  // pages.
  CanvasStorage float_canvas = [] {
    const Color fill{0.1f, 0.2f, 0.3f, 0.5f};
    return *core::model::layer::Canvas::create_filled(kSide, kSide, fill);
  }();
  core::state::tool::BrushFalloff falloff;
  core::state::tool::SurfaceInfluenceProvider influence;
  core::state::tool::SurfacePaintKernel kernel;
  std::shared_ptr<const core::state::tool::PaintContext> context =
      std::make_shared<core::state::tool::PaintContext>();
  // The eraser on a layer whose alpha is locked.
  core::state::tool::SurfacePaintKernel erase_kernel = [] {
    core::state::tool::SurfacePaintKernel k;
    k.surface_operation.set(core::state::tool::SurfaceOperation::Erase);
    return k;
  }();
  std::shared_ptr<const core::state::tool::PaintContext> locked_context = [] {
    auto c = std::make_shared<core::state::tool::PaintContext>();
    c->alpha_lock = true;
    return c;
  }();
  std::map<int, std::shared_ptr<RasterCache>> caches;         // by radius in texels
  std::map<int, std::shared_ptr<RasterCache>> folded_caches;  // the same for `folded`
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

// The centre of dab k of a lap around the middle of the left half, of
// radius 0.15: the largest dab with its quads stays left of x = 0.467, its
// mirror image right of x = 0.533.
Vec3 left_dab_centre(std::uint64_t k) {
  const float a = 6.2831853f * static_cast<float>(k % kDabsPerLap) / kDabsPerLap;
  return {0.25f + 0.15f * std::cos(a), 0.5f + 0.15f * std::sin(a), 0};
}

// The triangles of plane copy `plane` whose quads meet the dab's bounding
// square.
PaintJob job_at(Vec3 centre, float radius, std::uint32_t plane = 0) {
  PaintJob job;
  auto range = [&](float c) {
    return std::pair<int, int>{std::max(0, static_cast<int>((c - radius) * kQuads)),
                               std::min(kQuads - 1, static_cast<int>((c + radius) * kQuads))};
  };
  const auto [i0, i1] = range(centre.x);
  const auto [j0, j1] = range(centre.y);
  const std::uint32_t first = plane * 2 * kQuads * kQuads;
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      const auto quad = static_cast<std::uint32_t>(j * kQuads + i);
      job.triangles.push_back(first + 2 * quad);
      job.triangles.push_back(first + 2 * quad + 1);
    }
  job.sample.position = centre;
  job.sample.normal = {0, 0, 1};
  job.sample.radius = radius;
  job.sample.flow = 0.5f;
  job.sample.colors = {kPaint};
  return job;
}

// Paints dab `k` of the stroke onto the scene's canvas `target`, with the
// scene's paint kernel or, with `locked_erase`, its eraser under alpha lock.
void paint_dab_on(CanvasStorage Scene::*target, int radius_texels, std::uint64_t k, bool locked_erase = false) {
  Scene& s = scene();
  const float radius = static_cast<float>(radius_texels) / kSide;
  CanvasStorage* targets[] = {&(s.*target)};
  core::state::tool::run_raster_path(job_at(dab_centre(k), radius), s.surface, s.texture_set,
                                     {s.falloff, s.influence, locked_erase ? s.erase_kernel : s.kernel},
                                     locked_erase ? s.locked_context : s.context, s.caches.at(radius_texels),
                                     targets);
}

void paint_dab(int radius_texels, std::uint64_t k) { paint_dab_on(&Scene::canvas, radius_texels, k); }

void paint_float_dab(int radius_texels, std::uint64_t k) { paint_dab_on(&Scene::float_canvas, radius_texels, k); }

void erase_locked_dab(int radius_texels, std::uint64_t k) { paint_dab_on(&Scene::canvas, radius_texels, k, true); }

void erase_locked_float_dab(int radius_texels, std::uint64_t k) {
  paint_dab_on(&Scene::float_canvas, radius_texels, k, true);
}

// A dab and its mirror image across x = 0.5: on `surface` (the plane, or
// with `folded` the mirror image on the folded surface's second plane),
// the dab centred at `c`.
struct Mirrored {
  const core::model::MeshSurface& surface;
  std::shared_ptr<RasterCache> cache;
  std::vector<PaintJob> copies;
};
Mirrored mirrored(int radius_texels, Vec3 c, bool folded) {
  Scene& s = scene();
  const float radius = static_cast<float>(radius_texels) / kSide;
  std::vector<PaintJob> copies;
  copies.push_back(job_at(c, radius));
  copies.push_back(job_at({1.0f - c.x, c.y, folded ? 1.0f : c.z}, radius, folded ? 1 : 0));
  copies.back().sample.view_index = 1;
  return {folded ? s.folded : s.surface, (folded ? s.folded_caches : s.caches).at(radius_texels), std::move(copies)};
}

// The two symmetry copies of one dab painted together as one job.
void paint_together(Mirrored m) {
  Scene& s = scene();
  CanvasStorage* targets[] = {&s.canvas};
  core::state::tool::run_raster_path(std::move(m.copies), m.surface, s.texture_set,
                                     {s.falloff, s.influence, s.kernel}, s.context, m.cache, targets);
}

// The same two dabs, each a job of its own: what the copies cost without
// sharing a pass.
void paint_apart(Mirrored m) {
  Scene& s = scene();
  CanvasStorage* targets[] = {&s.canvas};
  for (PaintJob& job : m.copies)
    core::state::tool::run_raster_path(std::move(job), m.surface, s.texture_set, {s.falloff, s.influence, s.kernel},
                                       s.context, m.cache, targets);
}

void paint_mirrored_dab(int radius_texels, std::uint64_t k) {
  paint_together(mirrored(radius_texels, dab_centre(k), false));
}
void paint_dab_and_mirror(int radius_texels, std::uint64_t k) {
  paint_apart(mirrored(radius_texels, dab_centre(k), false));
}
void paint_mirrored_left_dab(int radius_texels, std::uint64_t k) {
  paint_together(mirrored(radius_texels, left_dab_centre(k), false));
}
void paint_left_dab_and_mirror(int radius_texels, std::uint64_t k) {
  paint_apart(mirrored(radius_texels, left_dab_centre(k), false));
}
void paint_folded_dab(int radius_texels, std::uint64_t k) {
  paint_together(mirrored(radius_texels, dab_centre(k), true));
}
void paint_folded_dab_and_mirror(int radius_texels, std::uint64_t k) {
  paint_apart(mirrored(radius_texels, dab_centre(k), true));
}

// The plain loop's dab: its centre and radius in texels, and its bounding
// square's columns [x0, x1).
struct PlainDab {
  std::uint32_t* pixels;
  float cx, cy, r;
  int x0, x1;
};

// A channel in [0, 1] as a byte, rounded; a float-to-int conversion the
// vectors have (the exact rule of the stored pixels would cost the floor
// branches).
QUODA_BENCH_FLOOR_BODY std::uint32_t to_byte(float c) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f));
}

// Rows [y0, y1) of the plain loop's dab: on each row the texels whose centres
// may lie inside the circle, each with the distance of its centre, the smooth
// falloff (none from the rim on) and a source-over blend.
QUODA_BENCH_FLOOR_BODY void blend_rows(const PlainDab* dab, int y0, int y1) {
  const PlainDab d = *dab;
  constexpr float kByte = 1.0f / 255.0f;
  for (int y = y0; y < y1; ++y) {
    const float dy = y + 0.5f - d.cy;
    const float chord = d.r * d.r - dy * dy;
    if (chord <= 0.0f) continue;
    const float half = std::sqrt(chord);
    const int xa = std::max(d.x0, static_cast<int>(d.cx - half - 0.5f));
    const int xb = std::min(d.x1, static_cast<int>(d.cx + half + 0.5f) + 1);
    std::uint32_t* row = d.pixels + static_cast<std::size_t>(y) * kSide;
    for (int x = xa; x < xb; ++x) {
      const float dx = x + 0.5f - d.cx;
      const float f = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / d.r);
      const float w = 0.5f * (3 * f * f - 2 * f * f * f);
      const float keep = 1.0f - kPaint.a * w;
      const auto p = static_cast<std::int32_t>(row[x]);
      const float r = static_cast<float>(p & 0xFF) * kByte, g = static_cast<float>(p >> 8 & 0xFF) * kByte,
                  b = static_cast<float>(p >> 16 & 0xFF) * kByte, a = static_cast<float>(p >> 24 & 0xFF) * kByte;
      row[x] = to_byte(kPaint.r * w + r * keep) | to_byte(kPaint.g * w + g * keep) << 8 |
               to_byte(kPaint.b * w + b * keep) << 16 | to_byte(kPaint.a * w + a * keep) << 24;
    }
  }
}

// The same dab by the plain loop: every texel of the dab's disc, the
// distance of its centre, the smooth falloff, a source-over blend; built for
// the widest instruction set the processor has, as the raster path's texel
// loop is.
void plain_dab(int radius_texels, std::uint64_t k) {
  static const auto rows = quoda_bench::widest<blend_rows, const PlainDab*, int, int>();
  Scene& s = scene();
  const Vec3 c = dab_centre(k);
  const float cx = c.x * kSide, cy = c.y * kSide, r = static_cast<float>(radius_texels);
  const PlainDab dab{reinterpret_cast<std::uint32_t*>(s.canvas.page_bytes_mut(0).data()), cx, cy, r,
                     static_cast<int>(cx - r), static_cast<int>(cx + r) + 1};
  const int y0 = static_cast<int>(cy - r), y1 = static_cast<int>(cy + r) + 1;
  tbb::parallel_for(tbb::blocked_range<int>(y0, y1, 8),
                    [&](const tbb::blocked_range<int>& r) { rows(&dab, r.begin(), r.end()); });
}

// The plain loop's dab on a float layer.
struct PlainFloatDab {
  Color* pixels;
  float cx, cy, r;
  int x0, x1;
};

QUODA_BENCH_FLOOR_BODY void blend_float_rows(const PlainFloatDab* dab, int y0, int y1) {
  const PlainFloatDab d = *dab;
  for (int y = y0; y < y1; ++y) {
    const float dy = y + 0.5f - d.cy;
    const float chord = d.r * d.r - dy * dy;
    if (chord <= 0.0f) continue;
    const float half = std::sqrt(chord);
    const int xa = std::max(d.x0, static_cast<int>(d.cx - half - 0.5f));
    const int xb = std::min(d.x1, static_cast<int>(d.cx + half + 0.5f) + 1);
    Color* row = d.pixels + static_cast<std::size_t>(y) * kSide;
    for (int x = xa; x < xb; ++x) {
      const float dx = x + 0.5f - d.cx;
      const float f = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / d.r);
      const float w = 0.5f * (3 * f * f - 2 * f * f * f);
      const float keep = 1.0f - kPaint.a * w;
      const Color p = row[x];
      row[x] = {kPaint.r * w + p.r * keep, kPaint.g * w + p.g * keep, kPaint.b * w + p.b * keep,
                std::min(1.0f, kPaint.a * w + p.a * keep)};
    }
  }
}

void plain_float_dab(int radius_texels, std::uint64_t k) {
  static const auto rows = quoda_bench::widest<blend_float_rows, const PlainFloatDab*, int, int>();
  Scene& s = scene();
  const Vec3 c = dab_centre(k);
  const float cx = c.x * kSide, cy = c.y * kSide, r = static_cast<float>(radius_texels);
  const PlainFloatDab dab{reinterpret_cast<Color*>(s.float_canvas.page_bytes_mut(0).data()), cx, cy, r,
                          static_cast<int>(cx - r), static_cast<int>(cx + r) + 1};
  const int y0 = static_cast<int>(cy - r), y1 = static_cast<int>(cy + r) + 1;
  tbb::parallel_for(tbb::blocked_range<int>(y0, y1, 8),
                    [&](const tbb::blocked_range<int>& r) { rows(&dab, r.begin(), r.end()); });
}

template <void (*Dab)(int, std::uint64_t)>
void run(benchmark::State& state) {
  const int radius = static_cast<int>(state.range(0));
  Scene& s = scene();
  tbb::task_arena arena(state.range(1) == 0 ? tbb::task_arena::automatic : static_cast<int>(state.range(1)));
  if (!s.caches.count(radius)) {
    // One lap of each kind fills the stroke's caches, as earlier dabs of a
    // stroke do.
    s.caches[radius] = std::make_shared<RasterCache>(mathlib::IVec2{kSide, kSide}, true);
    s.folded_caches[radius] = std::make_shared<RasterCache>(mathlib::IVec2{kSide, kSide}, true);
    arena.execute([&] {
      for (std::uint64_t k = 0; k < kDabsPerLap; ++k) {
        paint_dab(radius, k);
        paint_dab_and_mirror(radius, k);
        paint_left_dab_and_mirror(radius, k);
        paint_folded_dab_and_mirror(radius, k);
      }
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
void BM_FloatRasterPath(benchmark::State& state) { run<paint_float_dab>(state); }
void BM_LockedErase(benchmark::State& state) { run<erase_locked_dab>(state); }
void BM_LockedFloatErase(benchmark::State& state) { run<erase_locked_float_dab>(state); }
void BM_PlainFloatBlend(benchmark::State& state) { run<plain_float_dab>(state); }

// The smooth brush's blur: a view of kBlurSide x kBlurSide pixels, every one
// showing the surface, and its float screen image.
constexpr std::int32_t kBlurSide = 512;
constexpr std::int32_t kBlurRect = 256;
constexpr std::uint32_t kBlurRadius = 8;

struct BlurScene {
  core::state::tool::ToolBlitSlot view;
  CanvasStorage image = *core::model::layer::Canvas::create(core::model::layer::PixelKind::Rgba32F, kBlurSide,
                                                             kBlurSide);
  std::vector<Color> plain;  // the plain loop's image, the same pixels
  std::vector<Color> rows;   // its first pass

  BlurScene() {
    view.resolution = {kBlurSide, kBlurSide};
    view.pixels.resize(std::size_t{kBlurSide} * kBlurSide);
    for (auto& p : view.pixels) p.triangle = 0;
    plain.resize(std::size_t{kBlurSide} * kBlurSide);
    rows.resize(std::size_t{kBlurRect} * (kBlurRect + 2 * kBlurRadius));
    for (std::int32_t y = 0; y < kBlurSide; ++y)
      for (std::int32_t x = 0; x < kBlurSide; ++x) {
        const float v = static_cast<float>((x * 7 + y * 13) % 256) / 255.0f;
        const Color c{v, 0.5f * v, 1.0f - v, 1.0f};
        image.set_pixel(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y), c);
        plain[static_cast<std::size_t>(y) * kBlurSide + static_cast<std::size_t>(x)] = c;
      }
  }
};

BlurScene& blur_scene() {
  static BlurScene s;
  return s;
}

// The plain blur: the dab's rectangle of the image, horizontally (the rows
// the vertical pass reads too) and then vertically, weights exp(-k^2 / (2
// s^2)), s = r / 2 + 1/2, each pass renormalised.
void plain_blur() {
  BlurScene& s = blur_scene();
  constexpr std::int32_t r = kBlurRadius, x0 = (kBlurSide - kBlurRect) / 2, y0 = x0;
  float w[2 * r + 1];
  const float sigma = 0.5f * r + 0.5f;
  float total = 0.0f;
  for (std::int32_t k = -r; k <= r; ++k) total += w[k + r] = std::exp(-static_cast<float>(k * k) / (2 * sigma * sigma));
  const float inv = 1.0f / total;
  for (std::int32_t l = 0; l < kBlurRect + 2 * r; ++l) {
    const Color* src = s.plain.data() + static_cast<std::size_t>(y0 - r + l) * kBlurSide;
    Color* out = s.rows.data() + static_cast<std::size_t>(l) * kBlurRect;
    for (std::int32_t m = 0; m < kBlurRect; ++m) {
      Color sum{};
      for (std::int32_t k = -r; k <= r; ++k) {
        const Color c = src[x0 + m + k];
        sum = {sum.r + c.r * w[k + r], sum.g + c.g * w[k + r], sum.b + c.b * w[k + r], sum.a + c.a * w[k + r]};
      }
      out[m] = {sum.r * inv, sum.g * inv, sum.b * inv, sum.a * inv};
    }
  }
  for (std::int32_t n = 0; n < kBlurRect; ++n) {
    Color* dst = s.plain.data() + static_cast<std::size_t>(y0 + n) * kBlurSide + x0;
    for (std::int32_t m = 0; m < kBlurRect; ++m) {
      Color sum{};
      for (std::int32_t k = -r; k <= r; ++k) {
        const Color c = s.rows[static_cast<std::size_t>(n + r + k) * kBlurRect + static_cast<std::size_t>(m)];
        sum = {sum.r + c.r * w[k + r], sum.g + c.g * w[k + r], sum.b + c.b * w[k + r], sum.a + c.a * w[k + r]};
      }
      dst[m] = {sum.r * inv, sum.g * inv, sum.b * inv, sum.a * inv};
    }
  }
}

void BM_SmoothBlur(benchmark::State& state) {
  BlurScene& s = blur_scene();
  constexpr std::int32_t x0 = (kBlurSide - kBlurRect) / 2;
  for (auto _ : state) {
    core::state::tool::smooth_blur(s.view, s.image, {x0, x0, kBlurRect, kBlurRect}, kBlurRadius);
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] = benchmark::Counter(kBlurRect * kBlurRect / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainBlur(benchmark::State& state) {
  blur_scene();
  for (auto _ : state) {
    plain_blur();
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] = benchmark::Counter(kBlurRect * kBlurRect / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
void BM_PlainBlend(benchmark::State& state) { run<plain_dab>(state); }
void BM_MirroredDab(benchmark::State& state) { run<paint_mirrored_dab>(state); }
void BM_DabAndMirror(benchmark::State& state) { run<paint_dab_and_mirror>(state); }
void BM_MirroredApart(benchmark::State& state) { run<paint_mirrored_left_dab>(state); }
void BM_ApartDabAndMirror(benchmark::State& state) { run<paint_left_dab_and_mirror>(state); }
void BM_MirroredShared(benchmark::State& state) { run<paint_folded_dab>(state); }
void BM_SharedDabAndMirror(benchmark::State& state) { run<paint_folded_dab_and_mirror>(state); }

// Arguments: radius in texels (32: a 64-pixel brush; 256: 512 pixels),
// threads (0 = all).
#define BRUSH_ARGS ->Args({32, 0})->Args({32, 1})->Args({256, 0})->Args({256, 1})->UseRealTime()
BENCHMARK(BM_RasterPath) BRUSH_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBlend) BRUSH_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LockedErase)->Args({32, 0})->Args({32, 1})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloatRasterPath)->Args({32, 0})->Args({32, 1})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LockedFloatErase)->Args({32, 0})->Args({32, 1})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFloatBlend)->Args({32, 0})->Args({32, 1})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmoothBlur)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBlur)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MirroredDab) BRUSH_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DabAndMirror) BRUSH_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MirroredApart) BRUSH_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApartDabAndMirror) BRUSH_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MirroredShared) BRUSH_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharedDabAndMirror) BRUSH_ARGS->Unit(benchmark::kMicrosecond);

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
                                        "512-pixel brush, one thread: raster path / plain loop", true},
                                       {"BM_LockedErase/32/0", "BM_PlainBlend/32/0",
                                        "64-pixel eraser under alpha lock, all threads: raster path / plain loop"},
                                       {"BM_LockedErase/32/1", "BM_PlainBlend/32/1",
                                        "64-pixel eraser under alpha lock, one thread: raster path / plain loop", true},
                                       {"BM_FloatRasterPath/32/0", "BM_PlainFloatBlend/32/0",
                                        "64-pixel brush on a float layer, all threads: raster path / plain loop"},
                                       {"BM_FloatRasterPath/32/1", "BM_PlainFloatBlend/32/1",
                                        "64-pixel brush on a float layer, one thread: raster path / plain loop", true},
                                       {"BM_LockedFloatErase/32/0", "BM_PlainFloatBlend/32/0",
                                        "64-pixel eraser under alpha lock on a float layer, all threads: raster path / "
                                        "plain loop"},
                                       {"BM_LockedFloatErase/32/1", "BM_PlainFloatBlend/32/1",
                                        "64-pixel eraser under alpha lock on a float layer, one thread: raster path / "
                                        "plain loop",
                                        true},
                                       {"BM_SmoothBlur", "BM_PlainBlur", "smooth brush blur / plain loop", true},
                                       {"BM_MirroredDab/32/0", "BM_DabAndMirror/32/0",
                                        "64-pixel brush and its mirror, all threads: one job / two jobs"},
                                       {"BM_MirroredDab/256/0", "BM_DabAndMirror/256/0",
                                        "512-pixel brush and its mirror, all threads: one job / two jobs"},
                                       {"BM_MirroredApart/32/0", "BM_ApartDabAndMirror/32/0",
                                        "64-pixel brush and its mirror, no texel shared, all threads: one job / two "
                                        "jobs"},
                                       {"BM_MirroredApart/256/0", "BM_ApartDabAndMirror/256/0",
                                        "512-pixel brush and its mirror, no texel shared, all threads: one job / two "
                                        "jobs"},
                                       {"BM_MirroredShared/32/0", "BM_SharedDabAndMirror/32/0",
                                        "64-pixel brush and its mirror over the same texels, all threads: one job / "
                                        "two jobs"},
                                       {"BM_MirroredShared/256/0", "BM_SharedDabAndMirror/256/0",
                                        "512-pixel brush and its mirror over the same texels, all threads: one job / "
                                        "two jobs"}},
                                      5);
}
