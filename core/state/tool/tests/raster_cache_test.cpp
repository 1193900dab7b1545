#include "core/state/tool/utils/raster_cache.hpp"

#include <gtest/gtest.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <numeric>
#include <vector>

#include "core/model/texture_set.hpp"
#include "core/state/tool/paint_context.hpp"
#include "paint_fixtures.hpp"
#include "support/sanitizer.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using model::layer::CanvasStorage;
using model::layer::Color;
using model::layer::PixelKind;

struct Stroke {
  Stroke() : surface(fixture::make_surface(fixture::grid(4, 0))) {
    texture_set.display_mode = model::TextureSetDisplayMode::GpuForward;
    texture_set.display_tiles.resize({256, 256});
    texture_set.display_tiles.take();
    falloff.shape.set(FalloffShape::Constant);
  }
  PaintJob job(std::vector<std::uint32_t> triangles, float radius = 0.1f) {
    PaintJob j;
    j.triangles = std::move(triangles);
    j.sample.position = {0.1f, 0.1f, 0};
    j.sample.normal = {0, 0, 1};
    j.sample.radius = radius;
    j.sample.flow = 1.0f;
    j.sample.colors = {{1, 0, 0, 1}};
    return j;
  }
  void paint(PaintJob j, std::shared_ptr<RasterCache> cache, std::span<CanvasStorage* const> targets) {
    run_raster_path(std::move(j), surface, texture_set, {falloff, influence, kernel},
                    std::make_shared<const PaintContext>(fixture::context_with_views()), std::move(cache), targets);
  }
  model::MeshSurface surface;
  model::TextureSet texture_set;
  BrushFalloff falloff;
  SurfaceInfluenceProvider influence;
  SurfacePaintKernel kernel;
};

std::size_t count_ones(const mathlib::data::BitVec& bits) {
  std::size_t n = 0;
  for (std::uint32_t w : bits.words()) n += static_cast<std::size_t>(__builtin_popcount(w));
  return n;
}

std::size_t cached_texels(const RasterCache& cache) {
  std::size_t n = 0;
  for (std::uint32_t t = 0; t < cache.entry_count(); ++t) n += cache.entry(t).size();
  return n;
}

TEST(RasterCache, EachTriangleIsRasterisedOncePerStroke) {
  Stroke s;
  const SurfaceView view = SurfaceView::of(s.surface);
  RasterCache cache({64, 64}, true);
  EXPECT_EQ(cache.fill(view, std::vector<std::uint32_t>{0, 1, 1, 0}), 2u);
  EXPECT_EQ(cache.entry_count(), 32u);
  const auto entry = cache.entry(1);
  EXPECT_EQ(std::vector<CachedTexel>(entry.begin(), entry.end()), rasterize_triangle_texels(1, view, 64, 64));
  // A second dab over the same triangles rasterises nothing.
  EXPECT_EQ(cache.fill(view, std::vector<std::uint32_t>{1, 0}), 0u);
  EXPECT_EQ(cache.fill(view, std::vector<std::uint32_t>{2, 0}), 1u);
  // Triangles the surface does not have are passed over.
  EXPECT_EQ(cache.fill(view, std::vector<std::uint32_t>{99}), 0u);
}

TEST(RasterCache, MemoryUsageOptimisationTurnsCachingOffForNewStrokes) {
  Stroke s;
  set_memory_usage_optimization(true);
  const auto off = RasterCache::for_new_stroke({64, 64});
  set_memory_usage_optimization(false);
  const auto on = RasterCache::for_new_stroke({64, 64});
  EXPECT_FALSE(off->enabled());
  EXPECT_TRUE(on->enabled());
  EXPECT_EQ(on->resolution(), (mathlib::IVec2{64, 64}));

  // Without caching the dab still paints, rasterising on the spot, and the
  // cache stays empty.
  CanvasStorage c = fixture::canvas(PixelKind::Rgba8, 64, 64);
  CanvasStorage* targets[] = {&c};
  s.paint(s.job({0, 1}), off, targets);
  EXPECT_EQ(off->entry_count(), 0u);
  EXPECT_EQ(c.get_pixel(5, 5), (Color{1, 0, 0, 1}));

  CanvasStorage cached = fixture::canvas(PixelKind::Rgba8, 64, 64);
  CanvasStorage* cached_targets[] = {&cached};
  s.paint(s.job({0, 1}), on, cached_targets);
  EXPECT_GT(cached_texels(*on), 0u);
  EXPECT_EQ(cached, c);
}

// Where two of its lists name one texel, the cache knows by tiles of 64 x
// 64 texels, whichever fills made the lists; elsewhere no texel is named
// twice. A 256 x 256 texture (4 x 4 tiles) under a grid of 8 x 8 quads
// over the UV square, and two small triangles stacked on it: one over UVs
// (0.8 .. 0.9)^2, one whose UVs run twice down the texture between u = 0.1
// and 0.15.
TEST(RasterCache, KnowsWhereItsListsNameATexelTwice) {
  std::vector<fixture::Tri> tris = fixture::grid(8, 0.0f);
  tris.push_back(
      {{Vec3{2, 0, 0}, Vec3{3, 0, 0}, Vec3{2, 1, 0}}, {Vec2{0.8f, 0.8f}, Vec2{0.9f, 0.8f}, Vec2{0.8f, 0.9f}}});
  tris.push_back(
      {{Vec3{4, 0, 0}, Vec3{5, 0, 0}, Vec3{4, 1, 0}}, {Vec2{0.1f, 0.05f}, Vec2{0.15f, 0.05f}, Vec2{0.1f, 2.05f}}});
  const auto surface = fixture::make_surface(tris);
  const SurfaceView view = SurfaceView::of(surface);
  const auto grid = static_cast<std::uint32_t>(tris.size() - 2), stacked = grid, twice = grid + 1;
  // Texels (first column, last column, first row, last row).
  auto texels = [](int c0, int c1, int r0, int r1) {
    return TexelRect{static_cast<std::uint16_t>(c0), static_cast<std::uint16_t>(c1), static_cast<std::uint16_t>(r0),
                     static_cast<std::uint16_t>(r1)};
  };
  const TexelRect whole = texels(0, 255, 0, 255), under_stacked = texels(210, 220, 210, 220),
                  by_stacked = texels(190, 200, 130, 150), under_twice = texels(28, 36, 0, 255),
                  elsewhere = texels(64, 180, 0, 190);

  std::vector<std::uint32_t> all_grid(grid);
  for (std::uint32_t t = 0; t < grid; ++t) all_grid[t] = t;
  RasterCache cache({256, 256}, true);
  EXPECT_FALSE(cache.may_share(whole)) << "no list yet";
  cache.fill(view, all_grid);
  EXPECT_FALSE(cache.may_share(whole)) << "the grid names each texel once";
  // The stacked triangle in a later fill, as a later dab reaches it.
  cache.fill(view, std::vector<std::uint32_t>{stacked});
  EXPECT_TRUE(cache.may_share(under_stacked));
  EXPECT_TRUE(cache.may_share(whole));
  EXPECT_FALSE(cache.may_share(elsewhere));
  EXPECT_FALSE(cache.may_share(under_twice));
  EXPECT_FALSE(cache.may_share(by_stacked)) << "another tile";
  cache.fill(view, std::vector<std::uint32_t>{twice});
  EXPECT_TRUE(cache.may_share(under_twice));
  EXPECT_FALSE(cache.may_share(elsewhere));
  EXPECT_FALSE(cache.may_share(TexelRect{})) << "an empty rectangle";
}

// The lists take the room of their texels and no more: a stroke keeps them
// all until it ends. Triangles of a 4 x 4 grid over a 61 x 53 texture have
// lists of many lengths, none of them a power of two times 256.
TEST(RasterCache, ListsTakeTheRoomOfTheirTexels) {
  Stroke s;
  const SurfaceView view = SurfaceView::of(s.surface);
  RasterCache cache({61, 53}, true);
  std::vector<std::uint32_t> all(view.triangle_count());
  std::iota(all.begin(), all.end(), 0u);
  cache.fill(view, all);
  EXPECT_EQ(cached_texels(cache), std::size_t{61} * 53) << "the grid covers each texel once";
  EXPECT_EQ(cache.list_bytes(), cached_texels(cache) * sizeof(CachedTexel));
}

// Resident memory of the process, bytes.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A brush larger than the model caches a list for every texel of the
// texture: 16.7 million texels, 200 MB, for 4096 x 4096. The lists are made
// on the job pool's threads, and there, as in a stroke, other blocks that
// outlive them are allocated after them. When the cache goes its memory
// goes back to the system, although those blocks still lie above it.
TEST(RasterCache, ALargeCacheGivesItsMemoryBackToTheSystemWhenItGoes) {
#if defined(QUODA_UNDER_SANITIZER)
  GTEST_SKIP() << "the sanitizers keep freed memory themselves";
#endif
  const model::MeshSurface surface = fixture::make_surface(fixture::grid(64, 0));
  const SurfaceView view = SurfaceView::of(surface);
  std::vector<std::uint32_t> all(view.triangle_count());
  std::iota(all.begin(), all.end(), 0u);
  constexpr std::size_t kMiB = std::size_t{1} << 20;

  const std::size_t before = resident_bytes();
  auto cache = std::make_shared<RasterCache>(mathlib::IVec2{4096, 4096}, true);
  cache->fill(view, all);
  ASSERT_GE(cache->list_bytes(), RasterCache::kReturnedBytes);
  const std::size_t filled = resident_bytes();
  // Small blocks that outlive the cache, on the same threads.
  std::vector<std::unique_ptr<char[]>> later(all.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, later.size(), 1), [&](const auto& r) {
    for (std::size_t i = r.begin(); i < r.end(); ++i) later[i] = std::make_unique<char[]>(64);
  });
  cache.reset();
  const std::size_t after = resident_bytes();
  later.clear();

  EXPECT_GT(filled, before + 150 * kMiB) << "the lists take 200 MB";
  EXPECT_LT(after, before + 32 * kMiB) << "before " << before / kMiB << " MiB, filled " << filled / kMiB
                                       << " MiB, after " << after / kMiB << " MiB";
}

TEST(RasterPath, PaintsMarksAndReleases) {
  Stroke s;
  auto cache = std::make_shared<RasterCache>(mathlib::IVec2{64, 64}, true);
  CanvasStorage c = fixture::canvas(PixelKind::Rgba8, 64, 64);
  CanvasStorage* targets[] = {&c};

  // No target: nothing at all, not even the cache.
  s.paint(s.job({0}), cache, {});
  EXPECT_EQ(cache->entry_count(), 0u);
  EXPECT_EQ(count_ones(s.texture_set.display_tiles.marks()), 0u);

  // A dab too small to exist fills the cache and marks tiles, paints nothing.
  s.paint(s.job({0}, 0.0f), cache, targets);
  EXPECT_GT(cached_texels(*cache), 0u);
  EXPECT_EQ(c, fixture::canvas(PixelKind::Rgba8, 64, 64));
  EXPECT_EQ(count_ones(s.texture_set.display_tiles.take()), 1u);

  // A real dab (radius 0.1 at world (0.1, 0.1); 64 texels per world unit)
  // paints the texels of its triangles within its radius only; its
  // references are gone when the path returns.
  s.paint(s.job({0}), cache, targets);
  EXPECT_EQ(cache.use_count(), 1);
  EXPECT_EQ(c.get_pixel(3, 3), (Color{1, 0, 0, 1}));    // on triangle 0's diagonal
  EXPECT_EQ(c.get_pixel(8, 3), (Color{1, 0, 0, 1}));
  EXPECT_EQ(c.get_pixel(15, 2), (Color{0, 0, 0, 0}));   // triangle 0, beyond the radius
  EXPECT_EQ(c.get_pixel(3, 6), (Color{0, 0, 0, 0}));    // triangle 1, not in the job
  // An empty job changes nothing.
  const CanvasStorage before = c;
  s.paint(s.job({}), cache, targets);
  EXPECT_EQ(c, before);

  // Display tiles are marked only for texture sets shown through display
  // textures.
  s.texture_set.display_tiles.take();
  s.texture_set.display_mode = model::TextureSetDisplayMode::CpuDeferred;
  s.paint(s.job({0}), cache, targets);
  EXPECT_EQ(count_ones(s.texture_set.display_tiles.marks()), 0u);
}

}  // namespace
}  // namespace core::state::tool
