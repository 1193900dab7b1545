#include "core/state/tool/tile_jobs.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tool_fixtures.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using model::layer::Color;
using model::layer::PixelKind;

// How often each texel was visited by a triangle pass over all triangles.
std::map<std::pair<int, int>, int> visits(const std::vector<fixture::Tri>& tris, int w, int h) {
  const auto surface = fixture::make_surface(tris);
  std::vector<std::uint32_t> all(tris.size());
  for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  std::vector<std::atomic<int>> counts(static_cast<std::size_t>(w * h));
  for_each_triangle_texel(all, SurfaceView::of(surface), {w, h}, [&](std::uint16_t c, std::uint16_t r, const TexelSample& s) {
    EXPECT_EQ(s.column, c);
    EXPECT_EQ(s.row, r);
    ++counts[c + std::size_t{r} * w];
    return true;
  });
  std::map<std::pair<int, int>, int> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (int n = counts[x + std::size_t(y) * w]) out[{x, y}] = n;
  return out;
}

TEST(TriangleTexelPass, SharedEdgesVisitEachTexelOnceAndUvsRepeat) {
  // Two triangles of a quad over the whole UV square share the diagonal,
  // which passes through texel centres of the 8 x 8 canvas.
  const auto quad = visits(fixture::grid(1, 0.0f), 8, 8);
  EXPECT_EQ(quad.size(), 64u);
  for (const auto& [texel, n] : quad) EXPECT_EQ(n, 1) << texel.first << "," << texel.second;
  // The same quad over [1, 2) x [-1, 0) covers the same texels.
  EXPECT_EQ(visits(fixture::grid(1, 0.0f, 1.0f, -1.0f), 8, 8), quad);
  // A triangle crossing u = 1 continues at column 0.
  const auto crossing = visits({{{}, {Vec2{0.75f, 0}, Vec2{1.25f, 0}, Vec2{1.25f, 1}}}}, 8, 8);
  EXPECT_TRUE(crossing.contains({7, 0}));
  EXPECT_TRUE(crossing.contains({0, 0}) && crossing.contains({1, 0}));
  // A sliver without a texel centre and a zero-size canvas visit nothing.
  EXPECT_TRUE(visits({{{}, {Vec2{0.01f, 0}, Vec2{0.02f, 0}, Vec2{0.02f, 1}}}}, 8, 8).empty());
  EXPECT_TRUE(visits(fixture::grid(1, 0.0f), 0, 8).empty());
}

TEST(TriangleTexelPass, SampleInterpolatesTheSourceFace) {
  // One triangle over the lower-right half; the texel (3, 0) of a 4 x 4
  // canvas has its centre at UV (0.875, 0.125).
  const auto surface = fixture::make_surface({{{Vec3{0, 0, 0}, Vec3{4, 0, 0}, Vec3{4, 4, 0}},
                                               {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}}}});
  const std::uint32_t triangles[] = {0};
  std::optional<TexelSample> seen;
  for_each_triangle_texel(triangles, SurfaceView::of(surface), {4, 4}, [&](std::uint16_t c, std::uint16_t r, const TexelSample& s) {
    if (c == 3 && r == 0) seen = s;
    return true;
  });
  ASSERT_TRUE(seen);
  EXPECT_FLOAT_EQ(seen->position.x, 3.5f);
  EXPECT_FLOAT_EQ(seen->position.y, 0.5f);
  EXPECT_NEAR(seen->barycentric.x, 0.125f, 1e-6f);  // weight of corner A
  EXPECT_NEAR(seen->barycentric.y, 0.75f, 1e-6f);   // weight of corner B
  EXPECT_EQ(seen->face, 0u);
}

// Overlapping islands: three copies of a 6 x 6 grid stacked, mirrored and
// shifted by whole UVs, so every texel is reached by several triangles of
// one pass. The pass visits each texel once, with the first triangle of the
// list that reaches it (the face it shows), whatever the number of threads:
// a tool that blends into the texel blends once.
TEST(TriangleTexelPass, OverlappingIslandsVisitEachTexelOnceFromTheFirstTriangleWhateverTheThreads) {
  std::vector<fixture::Tri> tris = fixture::grid(6, 0.0f);
  for (const auto& t : fixture::grid(6, 0.0f, 0.0f, 0.0f, true)) tris.push_back(t);
  for (const auto& t : fixture::grid(6, 0.0f, 1.0f, 1.0f)) tris.push_back(t);
  const auto surface = fixture::make_surface(tris);
  const SurfaceView view = SurfaceView::of(surface);
  std::vector<std::uint32_t> all(tris.size());
  for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  // The first triangle of the list over each texel, one triangle at a time.
  std::vector<std::uint32_t> first(64 * 64, 0);
  for (std::uint32_t t : all)
    for_each_triangle_texel(std::span(&t, 1), view, {64, 64}, [&](std::uint16_t c, std::uint16_t r, const TexelSample& s) {
      std::uint32_t& f = first[c + std::size_t{r} * 64];
      if (f == 0) f = s.face + 1;
      return true;
    });
  ASSERT_EQ(std::count(first.begin(), first.end(), 0u), 0) << "every texel is reached";
  for (std::size_t threads : {1u, 8u}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    for (int run = 0; run < 3; ++run) {
      std::vector<std::atomic<int>> visits(64 * 64);
      std::vector<std::uint32_t> face(64 * 64, 0);
      for_each_triangle_texel(all, view, {64, 64}, [&](std::uint16_t c, std::uint16_t r, const TexelSample& s) {
        ++visits[c + std::size_t{r} * 64];
        face[c + std::size_t{r} * 64] = s.face + 1;
        return true;
      });
      for (const std::atomic<int>& n : visits) ASSERT_EQ(n.load(), 1) << threads << " threads";
      EXPECT_EQ(face, first) << threads << " threads";
    }
  }
}

// The padding skirt fills the texels beside an island, once each, where
// nothing else lies; a texel that the surface and the skirt both reach
// takes the surface's sample, whatever the list's order. Past the texture's
// edge the skirt would wrap onto the other side, where the island's own
// other end lies (UVs from u = 0 to u = 1): it reaches nothing there, even
// when the pass does not list the surface triangles.
TEST(TriangleTexelPass, ThePaddingSkirtPaintsOnlyBesideItsIslandNeverOverTheSurface) {
  // The island at z = 0, its skirt at z = 1: a sample's z tells them apart.
  auto rect = [](float u0, float v0, float u1, float v1, float z) {
    return std::vector<fixture::Tri>{
        {{Vec3{0, 0, z}, Vec3{1, 0, z}, Vec3{1, 1, z}}, {Vec2{u0, v0}, Vec2{u1, v0}, Vec2{u1, v1}}},
        {{Vec3{0, 0, z}, Vec3{1, 1, z}, Vec3{0, 1, z}}, {Vec2{u0, v0}, Vec2{u1, v1}, Vec2{u0, v1}}}};
  };
  // Triangles 0, 1: the island over rows 0 to 3 of an 8 x 8 canvas; 2, 3:
  // its skirt beyond u = 1 (wrapping onto columns 0 and 1); 4, 5: its skirt
  // below it, over rows 3 to 5 (row 3 is the island's). Skirt pieces stand
  // for the island's faces.
  std::vector<fixture::Tri> tris = rect(0, 0, 1, 0.5f, 0);
  for (const auto& t : rect(1, 0, 1.25f, 0.5f, 1)) tris.push_back(t);
  for (const auto& t : rect(0, 0.375f, 1, 0.75f, 1)) tris.push_back(t);
  auto surface = fixture::make_surface(tris);
  auto& query = model::surface::surface_runtime(surface).visibility_query;
  query.padding_skirt = {0, 0, 1, 1, 1, 1};
  query.source_triangles = {0, 1, 0, 1, 0, 1};
  const SurfaceView view = SurfaceView::of(surface);
  // Per texel, the z of every visit.
  auto pass = [&](const std::vector<std::uint32_t>& list) {
    std::map<std::pair<int, int>, std::vector<float>> seen;
    for_each_triangle_texel(list, view, {8, 8}, [&](std::uint16_t c, std::uint16_t r, const TexelSample& s) {
      seen[{c, r}].push_back(s.position.z);
      return true;
    });
    return seen;
  };
  for (const std::vector<std::uint32_t>& list :
       {std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}}) {
    const auto seen = pass(list);
    EXPECT_EQ(seen.size(), 6u * 8u) << "rows 0 to 5";
    for (const auto& [texel, z] : seen) {
      ASSERT_EQ(z.size(), 1u) << texel.first << "," << texel.second;
      EXPECT_EQ(z[0], texel.second < 4 ? 0.0f : 1.0f) << texel.first << "," << texel.second;
    }
  }
  // The skirt alone: the texels below the island, and over it only where
  // its own repetition of the texture reaches (row 3), not the wrapped ones.
  const auto skirt = pass({2, 3, 4, 5});
  EXPECT_EQ(skirt.size(), 3u * 8u);
  for (const auto& [texel, z] : skirt) EXPECT_GE(texel.second, 3) << texel.first;
}

// Two islands over the whole UV square of a 4 x 4 canvas, island X at z = 0
// and island Y, mirrored in u, at z = 1: texel column c shows X's point
// x = (c + 0.5) / 4 and Y's point x = 1 - (c + 0.5) / 4. The work takes a
// texel only where its sample's x lies below a bound, as a clip over the
// left of the world would. A texel goes to the first triangle in list
// order that takes it; the others are offered it only while nobody has
// taken it; a texel nobody takes is offered to each and kept by none. When
// Y is X's padding skirt instead, it is never offered a texel X reaches,
// even one X declined: the texel shows X's surface.
TEST(TriangleTexelPass, ATexelGoesToTheFirstTriangleWhoseWorkTakesIt) {
  std::vector<fixture::Tri> tris = fixture::grid(1, 0.0f);
  for (const auto& t : fixture::grid(1, 1.0f, 0.0f, 0.0f, true)) tris.push_back(t);
  struct Row {
    const char* name;
    std::vector<std::uint32_t> list;
    bool y_is_skirt;
    float bound;  // the work takes x < bound
    // Per column: the z of the island that takes it (-1: none), and which
    // islands are offered it, as "X", "Y", "XY" or "YX" in offer order.
    std::array<float, 4> taker;
    std::array<const char*, 4> offered;
  };
  const Row rows[] = {
      {"X listed first", {0, 1, 2, 3}, false, 0.5f, {0, 0, 1, 1}, {"X", "X", "XY", "XY"}},
      {"Y listed first", {2, 3, 0, 1}, false, 0.5f, {0, 0, 1, 1}, {"YX", "YX", "Y", "Y"}},
      {"the middle columns taken by neither", {0, 1, 2, 3}, false, 0.25f, {0, -1, -1, 1}, {"X", "XY", "XY", "XY"}},
      {"everything taken by the first", {2, 3, 0, 1}, false, 2.0f, {1, 1, 1, 1}, {"Y", "Y", "Y", "Y"}},
      {"Y a skirt over X, listed first", {2, 3, 0, 1}, true, 0.5f, {0, 0, -1, -1}, {"X", "X", "X", "X"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto surface = fixture::make_surface(tris);
    if (row.y_is_skirt) model::surface::surface_runtime(surface).visibility_query.padding_skirt = {0, 0, 1, 1};
    const SurfaceView view = SurfaceView::of(surface);
    std::array<std::string, 16> offered;
    std::array<float, 16> taker;
    taker.fill(-1.0f);
    for_each_triangle_texel(row.list, view, {4, 4}, [&](std::uint16_t c, std::uint16_t r, const TexelSample& s) {
      const std::size_t k = c + std::size_t{r} * 4;
      offered[k] += s.position.z == 0.0f ? "X" : "Y";
      if (!(s.position.x < row.bound)) return false;
      EXPECT_EQ(taker[k], -1.0f) << "taken twice: " << c << "," << r;
      taker[k] = s.position.z;
      return true;
    });
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(taker[c + r * 4], row.taker[c]) << c << "," << r;
        EXPECT_EQ(offered[c + r * 4], row.offered[c]) << c << "," << r;
      }
  }
}

TEST(ViewPixelPass, ClipsTheRectangleMarksWhatItDrewAndRunsLargeRectanglesInParallel) {
  fixture::Scene scene({}, 4, 4, PixelKind::Rgba32F, {64, 64});
  const ToolContext context = scene.context();
  // The work draws where `draws` says.
  auto run = [&](std::optional<model::IRect> rect, std::function<bool(int, int)> draws = {}) {
    std::vector<std::atomic<int>> counts(64 * 64);
    for_each_view_pixel(context.query, rect, [&](std::uint32_t c, std::uint32_t r) {
      ++counts[c + r * 64];
      return draws && draws(int(c), int(r));
    });
    std::vector<int> out;
    for (auto& n : counts) out.push_back(n.load());
    return out;
  };
  auto dirty = [&] { return scene.dirty.borrow()->value().rects; };
  const auto clipped = run(model::IRect{-4, 60, 10, 10}, [](int x, int y) { return (x == 2 && y == 61) || (x == 4 && y == 63); });
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) EXPECT_EQ(clipped[x + y * 64], (x < 6 && y >= 60) ? 1 : 0) << x << "," << y;
  EXPECT_TRUE(scene.preview_changed);
  // Only the box of what was drawn changed on screen.
  EXPECT_EQ(dirty(), (std::vector<model::IRect>{{2, 61, 3, 3}}));
  EXPECT_EQ(scene.views[0].preview_drawn.rects, (std::vector<model::IRect>{{2, 61, 3, 3}}));
  // A pass that draws nothing marks nothing; on the pool, every job's
  // pixels count.
  scene.dirty.borrow_mut()->value().rects.clear();
  run(std::nullopt);
  EXPECT_TRUE(dirty().empty());
  run(std::nullopt, [](int x, int y) { return (x == 0 && y == 40) || (x == 63 && y == 3); });
  EXPECT_EQ(dirty(), (std::vector<model::IRect>{{0, 3, 64, 38}}));

  // 2048 pixels run on the calling thread, 2049 on the pool: every pixel
  // once either way.
  for (model::IRect rect : {model::IRect{0, 0, 32, 64}, model::IRect{0, 0, 2049, 1}, model::IRect{0, 0, 64, 64}}) {
    const auto counts = run(rect);
    int total = 0;
    for (int n : counts) {
      EXPECT_LE(n, 1);
      total += n;
    }
    EXPECT_EQ(total, std::min(rect.w, 64) * std::min(rect.h, 64));
  }
  // A viewport without dirty rectangles is left so.
  *scene.dirty.borrow_mut() = std::nullopt;
  run(std::nullopt);
  EXPECT_FALSE(scene.dirty.borrow()->has_value());
}

}  // namespace
}  // namespace core::state::tool

namespace core::state::tool {
namespace {

// A hard round dab of radius 0.3 at the centre of a unit quad, painting
// opaque blue at full flow.
struct StampScene : fixture::Scene {
  SurfacePaintKernel kernel;
  SurfaceInfluenceProvider influence;
  BrushFalloff falloff;
  PaintContext paint_context = fixture::context_with_views();
  BrushDab dab;
  SurfaceView view;
  std::vector<ToolTarget> targets;

  StampScene() : Scene(fixture::grid(1, 0.0f), 8, 8, model::layer::PixelKind::Rgba32F, {4, 4}) {
    falloff.hardness.set(1.0f);
    DabSample sample;
    sample.position = {0.5f, 0.5f, 0.0f};
    sample.normal = {0, 0, 1};
    sample.radius = 0.3f;
    sample.flow = 1.0f;
    sample.colors = {Color{0, 0, 1, 1}};
    dab = *BrushDab::from_sample(sample, surface);
    view = SurfaceView::of(surface);
    targets = collect_tool_targets(domains, layer);
  }
  StampPass pass() const { return {kernel, influence, falloff, paint_context, dab, view, targets}; }
};

TEST(StampTexel, CommitPaintsTheDabsDiscOnly) {
  StampScene scene;
  const std::uint32_t triangles[] = {0, 1};
  const StampPass pass = scene.pass();
  TexelChanges changes;
  std::atomic<int> taken = 0;
  for_each_triangle_texel(triangles, scene.view, {8, 8}, [&](std::uint16_t c, std::uint16_t r, const TexelSample& s) {
    const bool took = stamp_texel(pass, c, r, s, changes);
    taken += took ? 1 : 0;
    return took;
  });
  EXPECT_TRUE(changes.any());
  EXPECT_EQ(taken.load(), 16) << "it takes the texels it paints, no more";
  // Texel centres within 0.3 of (0.5, 0.5): the middle 4 x 4 block (its
  // corners lie 0.265 away, the next texels out 0.319 or more).
  int painted = 0;
  for (std::uint64_t y = 0; y < 8; ++y)
    for (std::uint64_t x = 0; x < 8; ++x) painted += scene.canvas_of(1).get_pixel(x, y) == Color{0, 0, 1, 1};
  EXPECT_EQ(painted, 16);
  EXPECT_EQ(scene.canvas_of(1).get_pixel(2, 2), (Color{0, 0, 1, 1}));
  EXPECT_EQ(scene.canvas_of(1).get_pixel(1, 3), Color{});
}

TEST(StampTexel, PreviewPaintsPixelsWithASurfaceUnderTheDab) {
  StampScene scene;
  scene.views[0].domain_canvases.canvases = {fixture::canvas(model::layer::PixelKind::R8, 4, 4),
                                             fixture::canvas(model::layer::PixelKind::Rgba32F, 4, 4)};
  auto show_at = [&](std::int32_t x, std::int32_t y, Vec3 position) {
    scene.show(0, x, y, 0, {0.5f, 0.5f});
    scene.views[0].pixels[static_cast<std::size_t>(x + y * 4)].position = position;
  };
  show_at(1, 1, {0.5f, 0.5f, 0.0f});  // the dab's centre
  show_at(2, 1, {0.95f, 0.5f, 0.0f});  // outside the disc
  const ToolContext context = scene.context();
  const StampPass pass = scene.pass();
  for_each_view_pixel(context.query, std::nullopt, [&](std::uint32_t c, std::uint32_t r) {
    return stamp_preview_pixel(std::span(&pass, 1), context.query, c, r);
  });
  const auto& preview = scene.views[0].domain_canvases.canvases[1];
  EXPECT_EQ(preview.get_pixel(1, 1), (Color{0, 0, 1, 1}));
  EXPECT_EQ(preview.get_pixel(2, 1), Color{});
  EXPECT_EQ(preview.get_pixel(0, 0), Color{}) << "no surface";
  EXPECT_EQ(scene.layer.domain_storages[1].canvas()->get_pixel(3, 3), Color{}) << "the layer is untouched";
  EXPECT_TRUE(scene.preview_changed);
  EXPECT_EQ(scene.dirty.borrow()->value().rects, (std::vector<model::IRect>{{1, 1, 1, 1}})) << "the one pixel drawn";
}

}  // namespace
}  // namespace core::state::tool
