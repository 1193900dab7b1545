#include "core/state/tool/texel_paint.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/state/tool/tile_jobs.hpp"
#include "core/state/tool/utils/raster_cache.hpp"
#include "paint_fixtures.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using model::layer::CanvasStorage;
using model::layer::Color;
using model::layer::PixelKind;

// Every texel a list names, counted.
std::map<std::pair<int, int>, int> coverage(const std::vector<std::vector<CachedTexel>>& lists) {
  std::map<std::pair<int, int>, int> seen;
  for (const auto& list : lists)
    for (const CachedTexel& t : list) ++seen[{t.column, t.row}];
  return seen;
}

std::vector<CachedTexel> texels(const fixture::Tri& tri, int w, int h) {
  const auto surface = fixture::make_surface({tri});
  return rasterize_triangle_texels(0, SurfaceView::of(surface), w, h);
}

TEST(RasterizeTriangleTexels, TexelCentresInsideTheHalfOpenSpans) {
  // The half of a 4 x 4 canvas right of the diagonal through the texel
  // centres: corners A (0, 0), B (1, 0), C (1, 1) in UV.
  const auto list = texels({{}, {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}}}, 4, 4);
  // Row r spans x from r + 0.5 to 4: columns r .. 3, the centre on the
  // diagonal included (it starts the half-open span).
  std::vector<std::pair<int, int>> got;
  for (const CachedTexel& t : list) got.emplace_back(t.column, t.row);
  const std::vector<std::pair<int, int>> want = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1},
                                                 {3, 1}, {2, 2}, {3, 2}, {3, 3}};
  EXPECT_EQ(got, want);
  // Weights of A and B at texel (1, 0)'s centre (1.5, 0.5) of the 4 x 4
  // triangle A (0, 0), B (4, 0), C (4, 4): A = 1 - x / 4, B = (x - y) / 4.
  EXPECT_NEAR(list[1].barycentric.x, 1.0f - 1.5f / 4, 1e-6f);
  EXPECT_NEAR(list[1].barycentric.y, (1.5f - 0.5f) / 4, 1e-6f);
}

TEST(RasterizeTriangleTexels, SharedEdgesAreCoveredExactlyOnce) {
  // A 16 x 16 canvas cut into 2 x 8 x 8 triangles whose diagonals run
  // through texel centres: every texel once.
  const auto tris = fixture::grid(8, 0);
  const auto surface = fixture::make_surface(tris);
  std::vector<std::vector<CachedTexel>> lists;
  for (std::uint32_t t = 0; t < tris.size(); ++t) lists.push_back(rasterize_triangle_texels(t, SurfaceView::of(surface), 16, 16));
  const auto seen = coverage(lists);
  EXPECT_EQ(seen.size(), 256u);
  for (const auto& [texel, count] : seen) EXPECT_EQ(count, 1) << texel.first << "," << texel.second;
}

TEST(RasterizeTriangleTexels, RepeatsAndDegenerateTriangles) {
  const fixture::Tri in_unit{{}, {Vec2{0.1f, 0.2f}, Vec2{0.9f, 0.3f}, Vec2{0.4f, 0.8f}}};
  fixture::Tri shifted = in_unit;
  for (Vec2& uv : shifted.uv) uv = uv + Vec2{1, 1};
  auto sorted = [](std::vector<CachedTexel> v) {
    std::vector<std::pair<int, int>> out;
    for (auto& t : v) out.emplace_back(t.row, t.column);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(sorted(texels(shifted, 32, 32)), sorted(texels(in_unit, 32, 32)));
  // Straddling the corner: wraps, listed by row.
  fixture::Tri corner{{}, {Vec2{-0.1f, -0.1f}, Vec2{0.1f, -0.1f}, Vec2{0.0f, 0.1f}}};
  const auto wrapped = texels(corner, 32, 32);
  ASSERT_FALSE(wrapped.empty());
  for (std::size_t i = 1; i < wrapped.size(); ++i) EXPECT_LE(wrapped[i - 1].row, wrapped[i].row);
  for (const CachedTexel& t : wrapped) {
    EXPECT_LT(t.column, 32);
    EXPECT_LT(t.row, 32);
  }
  struct Row {
    std::string name;
    std::array<Vec2, 3> uv;
    int w, h;
  };
  const Row empty[] = {
      {"zero area", {Vec2{0, 0}, Vec2{0.5f, 0.5f}, Vec2{1, 1}}, 8, 8},
      {"no texels", {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}}, 0, 8},
      {"not finite", {Vec2{NAN, 0}, Vec2{1, 0}, Vec2{0, 1}}, 8, 8},
      {"absurdly far", {Vec2{1e9f, 0}, Vec2{1, 0}, Vec2{0, 1}}, 8, 8},
  };
  for (const Row& r : empty) EXPECT_TRUE(texels({{}, r.uv}, r.w, r.h).empty()) << r.name;
}

// A whole-canvas dab and a texel paint job over `surface` into `targets`.
struct Painting {
  explicit Painting(const model::MeshSurface& s) : surface(s), view(SurfaceView::of(s)) {
    DabSample sample;
    sample.position = {0.5f, 0.5f, 0};
    sample.normal = {0, 0, 1};
    sample.radius = 10.0f;
    sample.flow = 1.0f;
    sample.seed = 99;
    sample.colors = {{0.5f, 0.25f, 0, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};
    dab = *BrushDab::from_sample(sample, surface);
    falloff.shape.set(FalloffShape::Constant);
  }
  TexelPaint job(std::span<CanvasStorage* const> targets) {
    return {{kernel, context, dab, view}, falloff, influence, targets};
  }
  const model::MeshSurface& surface;
  SurfaceView view;
  BrushDab dab;
  BrushFalloff falloff;
  SurfaceInfluenceProvider influence;
  SurfacePaintKernel kernel;
  PaintContext context = fixture::context_with_views();
};

// The texels of `triangles` painted one after the other by `paint_texel`,
// each texel once: at the first triangle over it, in the order given, where
// the dab weighs it more than 0 (brush kernel times influence at the
// texel's surface point); on a `side` x `side` canvas.
void paint_each_texel_once(const TexelPaint& job, std::span<const std::uint32_t> triangles, int side) {
  const SurfaceView& view = job.paint.surface;
  const BrushDab& dab = job.paint.dab;
  std::set<std::pair<int, int>> taken;
  for (const std::uint32_t t : triangles)
    for (const CachedTexel& texel : rasterize_triangle_texels(t, view, side, side)) {
      if (taken.contains({texel.column, texel.row})) continue;
      const TexelSample s = texel_sample(view, t, texel);
      const float weight = BrushKernel::weight_at(job.falloff, job.paint.context.brush_alpha.get(), dab, s) *
                           Influence::weight_at(job.influence, job.paint.context, view, dab.view_index, s);
      if (!(weight > 0.0f)) continue;
      paint_texel(job, t, texel);
      taken.insert({texel.column, texel.row});
    }
}

TEST(PaintKernel, PerTexelRules) {
  const auto surface = fixture::make_surface({{{Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}, {}}});
  struct Row {
    std::string name;
    SurfaceOperation op;
    bool alpha_lock;
    float flow, weight;
    Color old, expected;
  };
  const Color red_half{0.5f, 0, 0, 0.5f};
  const Row rows[] = {
      {"paint mixes premultiplied", SurfaceOperation::Paint, false, 1, 1, {0, 0, 1, 1}, {0.5f, 0.25f, 0.5f, 1}},
      {"zero flow leaves it", SurfaceOperation::Paint, false, 0, 1, red_half, red_half},
      {"erase fully", SurfaceOperation::Erase, false, 1, 1, red_half, {0, 0, 0, 0}},
      {"erase half", SurfaceOperation::Erase, false, 1, 0.5f, red_half, {0.25f, 0, 0, 0.25f}},
      {"erase fully under alpha lock", SurfaceOperation::Erase, true, 1, 1, red_half, {0, 0, 0, 0.5f}},
      {"erase half under alpha lock keeps the colour", SurfaceOperation::Erase, true, 1, 0.5f, red_half, red_half},
      {"alpha lock keeps a clear texel clear", SurfaceOperation::Paint, true, 1, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    Painting p(surface);
    p.kernel.surface_operation.set(r.op);
    p.context.alpha_lock = r.alpha_lock;
    p.dab.flow = r.flow;
    CanvasStorage c = fixture::canvas(PixelKind::Rgba32F, 1, 1);
    c.set_pixel(0, 0, r.old);
    paint_kernel(c, 0, 0, TexelSample{}, r.weight, 0, {p.kernel, p.context, p.dab, p.view});
    const Color got = c.get_pixel(0, 0);
    EXPECT_NEAR(got.r, r.expected.r, 1e-6f) << r.name;
    EXPECT_NEAR(got.g, r.expected.g, 1e-6f) << r.name;
    EXPECT_NEAR(got.b, r.expected.b, 1e-6f) << r.name;
    EXPECT_NEAR(got.a, r.expected.a, 1e-6f) << r.name;
  }
}

TEST(PaintKernel, MissingColourImagesPaintTheCheckerAndDitheringFollowsTheTarget) {
  const auto surface = fixture::make_surface({{{Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}, {}}});
  Painting p(surface);
  p.kernel.paint_color_source.set(PaintColorSource::Image);
  // The dab has radius 10 at (0.5, 0.5): brush x 0.1 is u = 0.55, column
  // 2252 of the checker (square 8, like its row 2048 -> magenta); brush x
  // 0.15 is column 2355 (square 9 -> blue).
  CanvasStorage c = fixture::canvas(PixelKind::Rgba32F, 2, 1);
  TexelSample magenta, blue;
  magenta.position = {0.5f + 1.0f, 0.5f, 0};
  blue.position = {0.5f + 1.5f, 0.5f, 0};
  const DabPaint paint{p.kernel, p.context, p.dab, p.view};
  paint_kernel(c, 0, 0, magenta, 1, 0, paint);
  paint_kernel(c, 1, 0, blue, 1, 0, paint);
  EXPECT_EQ(c.get_pixel(0, 0), (Color{1, 0, 1, 1}));
  EXPECT_EQ(c.get_pixel(1, 0), (Color{0, 0, 1, 1}));

  // 8-bit targets whose domain dithers get the dab's dithered write; 0.5
  // of a byte is 127 or 128 depending on the seed.
  p.kernel.paint_color_source.set(PaintColorSource::ActiveColor);
  p.dab.colors = {{0.5f, 0.5f, 0.5f, 1}};
  int seen[2] = {0, 0};
  for (std::uint8_t dither : {0, 1}) {
    p.context.dither = {dither};
    for (std::uint32_t seed = 0; seed < 64; ++seed) {
      p.dab.seed = seed;
      CanvasStorage r8 = fixture::canvas(PixelKind::R8, 1, 1);
      paint_kernel(r8, 0, 0, TexelSample{}, 1, 0, {p.kernel, p.context, p.dab, p.view});
      const auto byte = static_cast<int>(r8.page_bytes(0)[0]);
      if (!dither) {
        EXPECT_EQ(byte, 128);
      } else {
        ASSERT_TRUE(byte == 127 || byte == 128);
        ++seen[byte - 127];
      }
    }
  }
  EXPECT_GT(seen[0], 10);
  EXPECT_GT(seen[1], 10);
  // Mirrored copies of one dab (other view index) dither apart.
  p.dab.view_index = 1;
  EXPECT_EQ(dab_dither_seed(p.dab), p.dab.seed + 0xC2B2AE35u);
}

// Under alpha lock, a layer holding the largest floats (a float file's
// infinities as read, or a colour the sampler picked up) keeps every texel
// finite whatever erases or paints it, and every texel keeps its alpha: the
// colour put back at the old alpha is held at the largest float of its
// sign, and a colour over an alpha too small to divide it by stays as it is
// held. For each way, every texel of a row of such colours at alphas from 1
// down to below the smallest normal float, at flows and weights across
// (0, 1].
TEST(PaintKernel, AlphaLockKeepsTheLargestFloatsFinite) {
  constexpr float kMax = std::numeric_limits<float>::max();
  const auto surface = fixture::make_surface({{{Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}, {}}});
  std::vector<Color> olds = {{0, 0, 0, 0}, {0.2f, 0.4f, 0.6f, 0.5f}};
  for (const float a : {1.0f, 0.75f, 0.5f, 0.3f, 0.1f, 1e-3f, 1e-20f, 1e-38f, 1e-40f})
    for (const Vec3 c : {Vec3{kMax, kMax, kMax}, Vec3{-kMax, -kMax, -kMax}, Vec3{kMax, -kMax, 0.5f}})
      olds.push_back({c.x, c.y, c.z, a});
  struct Way {
    std::string name;
    PixelKind kind;
    SurfaceOperation op;
    mathlib::color::BlendMode mode = mathlib::color::BlendMode::Mix;
    Color paint{};
  };
  std::vector<Way> ways;
  for (const PixelKind kind : {PixelKind::Rgba32F, PixelKind::R32F, PixelKind::Rgba8, PixelKind::R8})
    ways.push_back({"erase, pixel kind " + std::to_string(static_cast<int>(kind)), kind, SurfaceOperation::Erase});
  for (const mathlib::color::BlendMode mode : mathlib::color::kAllBlendModes) {
    const std::string name(mathlib::color::blend_mode_name(mode));
    ways.push_back({name + " of grey", PixelKind::Rgba32F, SurfaceOperation::Paint, mode, {0.25f, 0.25f, 0.25f, 0.5f}});
    ways.push_back({name + " of the largest floats", PixelKind::Rgba32F, SurfaceOperation::Paint, mode,
                    {kMax, -kMax, kMax, 1}});
    ways.push_back({name + " of the largest floats on R32F", PixelKind::R32F, SurfaceOperation::Paint, mode,
                    {kMax, kMax, kMax, 1}});
  }
  for (const Way& way : ways) {
    Painting p(surface);
    p.kernel.surface_operation.set(way.op);
    p.kernel.blend_mode.set(way.mode);
    p.context.alpha_lock = true;
    p.dab.colors = {way.paint};
    int bad = 0;
    std::string first;
    for (const float flow : {1.0f, 0.5f}) {
      p.dab.flow = flow;
      for (int step = 1; step <= 64; ++step) {
        const float weight = static_cast<float>(step) / 64.0f;
        CanvasStorage c = fixture::canvas(way.kind, static_cast<std::int64_t>(olds.size()), 1);
        for (std::size_t x = 0; x < olds.size(); ++x) c.set_pixel(x, 0, olds[x]);
        const CanvasStorage before = c;
        for (std::uint32_t x = 0; x < olds.size(); ++x)
          paint_kernel(c, x, 0, TexelSample{}, weight, 0, {p.kernel, p.context, p.dab, p.view});
        for (std::uint32_t x = 0; x < olds.size(); ++x) {
          const Color old = before.get_pixel(x, 0), got = c.get_pixel(x, 0);
          const bool finite = std::isfinite(got.r) && std::isfinite(got.g) && std::isfinite(got.b);
          if (finite && got.a == old.a && got.a >= 0.0f && got.a <= 1.0f) continue;
          if (!bad++)
            first = "texel " + std::to_string(x) + " (" + std::to_string(old.r) + ", " + std::to_string(old.a) +
                    ") at flow " + std::to_string(flow) + ", weight " + std::to_string(weight) + ": (" +
                    std::to_string(got.r) + ", " + std::to_string(got.g) + ", " + std::to_string(got.b) + ", " +
                    std::to_string(got.a) + ")";
        }
      }
    }
    EXPECT_EQ(bad, 0) << way.name << ", first " << first;
  }
}

// Paints one dab of radius 0.9 at (0.5, 0.5, 0) over `surface` into a
// fresh Rgba32F and R8 canvas, with `threads` threads through
// `paint_triangles` or texel by texel (`paint_each_texel_once`), and
// returns both.
std::pair<CanvasStorage, CanvasStorage> paint_once(const model::MeshSurface& surface, int side, int threads,
                                                   bool cached, bool texel_by_texel = false) {
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  CanvasStorage colour = fixture::canvas(PixelKind::Rgba32F, side, side);
  CanvasStorage mask = fixture::canvas(PixelKind::R8, side, side);
  CanvasStorage* targets[] = {&colour, &mask};
  Painting p(surface);
  // Weights that differ between the stacked copies (their world positions
  // differ), and a blend whose result depends on the order of the writes.
  p.dab.radius = 0.9f;
  p.falloff.shape.set(FalloffShape::Smooth);
  p.kernel.blend_mode.set(mathlib::color::BlendMode::Overlay);
  p.context.dither = {0, 1};
  std::vector<std::uint32_t> all(p.view.triangle_count());
  for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  if (texel_by_texel) {
    paint_each_texel_once(p.job(targets), all, side);
  } else {
    RasterCache cache({side, side}, cached);
    cache.fill(p.view, all);
    paint_triangles(p.job(targets), cache, all);
  }
  return {std::move(colour), std::move(mask)};
}

TEST(PaintTriangles, OverlappingIslandsGiveATexelOneShareFromTheFirstTriangleTheDabReaches) {
  // Three islands over one UV square: the first, a copy stacked on it at
  // another place in the world, and a mirrored one, 1.5 world units wide.
  // Their triangles reach the same texels; the dab, of radius 0.9 at
  // (0.5, 0.5, 0), does not reach the first island's far corner, whose
  // texels the mirrored island shows nearer. Each texel is painted once,
  // at the first triangle in job order that the dab weighs it at, whatever
  // the thread count. (Before, each island's triangle painted it again.)
  std::vector<fixture::Tri> tris = fixture::grid(24, 0.0f);
  for (const auto& t : fixture::grid(24, 0.3f)) tris.push_back(t);
  for (const auto& t : fixture::grid(24, -0.2f, 0, 0, true)) tris.push_back(t);
  for (auto& t : tris)
    for (Vec3& p : t.p) p = p * 1.5f;
  const auto surface = fixture::make_surface(tris);

  const auto one_thread = paint_once(surface, 96, 1, true);
  const auto texel_by_texel = paint_once(surface, 96, 1, true, true);
  EXPECT_TRUE(one_thread.first == texel_by_texel.first);
  EXPECT_TRUE(one_thread.second == texel_by_texel.second);
  for (int run = 0; run < 4; ++run) {
    const auto many = paint_once(surface, 96, 8, run % 2 == 0);
    EXPECT_TRUE(many.first == one_thread.first) << "run " << run;
    EXPECT_TRUE(many.second == one_thread.second) << "run " << run;
  }
  // A smooth dab of flow 1 paints a texel once with at most its colour's
  // alpha (0.5), over transparent texels: 0.5 at the centre, less towards
  // the rim; twice would give up to 0.75.
  float most = 0.0f;
  int painted = 0;
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      const float a = one_thread.first.get_pixel(x, y).a;
      most = std::max(most, a);
      painted += a > 0.0f ? 1 : 0;
    }
  EXPECT_LE(most, 0.5f + 1e-6f);
  EXPECT_GT(painted, 96 * 96 / 2);
}

// Two symmetry copies of a dab over a grid whose texels they reach apart
// (one over the left part of the UV square, its mirror image over the
// right): painted together, each texel comes out bit for bit as painting
// the copies one after the other gives it, with the 8-bit loop and without,
// from cached lists and lists made on the spot.
TEST(PaintTriangles, CopiesWhoseTexelsLieApartPaintAsEachDabAlone) {
  std::vector<fixture::Tri> tris = fixture::grid(24, 0.0f);
  for (auto& t : tris)
    for (Vec3& p : t.p) p = p * 1.5f;
  const auto surface = fixture::make_surface(tris);
  constexpr int kSide = 96;
  struct Row {
    const char* name;
    std::vector<PixelKind> kinds;
    bool cached;
  };
  const Row rows[] = {{"8-bit targets, cached", {PixelKind::Rgba8, PixelKind::Rgba8}, true},
                      {"8-bit targets, not cached", {PixelKind::Rgba8, PixelKind::Rgba8}, false},
                      {"float and mask targets", {PixelKind::Rgba32F, PixelKind::R8}, true}};
  for (const Row& row : rows) {
    auto run = [&](bool together) {
      std::vector<CanvasStorage> canvases;
      for (const PixelKind kind : row.kinds) {
        CanvasStorage c = fixture::canvas(kind, kSide, kSide);
        for (int y = 0; y < kSide; ++y)
          for (int x = 0; x < kSide; ++x) c.set_pixel(x, y, {0.2f, 0.3f, 0.4f, 0.5f});
        canvases.push_back(std::move(c));
      }
      CanvasStorage* targets[] = {&canvases[0], &canvases[1]};
      Painting left(surface), right(surface);
      for (Painting* p : {&left, &right}) {
        p->dab.radius = 0.3f;
        p->falloff.shape.set(FalloffShape::Smooth);
      }
      left.dab.center = {0.35f, 0.6f, 0};
      right.dab.center = {1.15f, 0.6f, 0};
      right.dab.view_index = 1;
      // Each copy's own list of every triangle.
      std::vector<std::uint32_t> left_all(left.view.triangle_count()), right_all(left.view.triangle_count());
      for (std::uint32_t i = 0; i < left_all.size(); ++i) left_all[i] = right_all[i] = i;
      RasterCache cache({kSide, kSide}, row.cached);
      cache.fill(left.view, left_all);
      if (together) {
        const DabCopyPaint copies[] = {{left.job(targets), left_all}, {right.job(targets), right_all}};
        paint_triangles(copies, cache);
      } else {
        paint_triangles(left.job(targets), cache, left_all);
        paint_triangles(right.job(targets), cache, right_all);
      }
      return canvases;
    };
    const auto apart = run(false);
    const auto together = run(true);
    for (std::size_t i = 0; i < apart.size(); ++i) EXPECT_TRUE(apart[i] == together[i]) << row.name << ", target " << i;
    // Each dab painted under its centre (u = 0.23 and 0.77, v = 0.4).
    CanvasStorage unpainted = fixture::canvas(row.kinds[0], 1, 1);
    unpainted.set_pixel(0, 0, {0.2f, 0.3f, 0.4f, 0.5f});
    EXPECT_NE(together[0].get_pixel(22, 38), unpainted.get_pixel(0, 0)) << row.name;
    EXPECT_NE(together[0].get_pixel(73, 38), unpainted.get_pixel(0, 0)) << row.name;
  }
}

// The dab's loop over a band's texels (triangles beyond the dab left out,
// texels beyond its radius passed over, the plain kernel, influence and
// 8-bit paint taken directly, texels taken once) against `paint_texel` on
// the texels of the lists in job order, each texel once
// (`paint_each_texel_once`), for settings that take each way: the canvases
// must come out byte for byte the same.
TEST(PaintTriangles, BandLoopsPaintWhatTexelByTexelPaintingPaints) {
  // Two stacked grids over the UV square, 1.5 world units wide, under a dab
  // of radius 0.4: some triangles lie wholly outside, some across the rim.
  std::vector<fixture::Tri> tris = fixture::grid(24, 0.0f);
  for (const auto& t : fixture::grid(24, 0.3f)) tris.push_back(t);
  for (auto& t : tris)
    for (Vec3& p : t.p) p = p * 1.5f;
  const auto surface = fixture::make_surface(tris);
  // Large triangles (rows of 32 texels and more) whose UVs wrap around the
  // texture's edges, one whose UVs span the texture more than twice, so
  // that its list names texels twice, and a narrow one inside the dab whose
  // UVs run twice down the texture, so that its list names texels twice a
  // few entries apart.
  std::vector<fixture::Tri> wide = fixture::grid(3, 0.05f, 0.3f, 0.6f);
  wide.push_back({{Vec3{0.1f, 0.2f, 0}, Vec3{1.3f, 0.4f, 0}, Vec3{0.5f, 1.4f, 0}},
                  {Vec2{-0.2f, 0.1f}, Vec2{2.3f, 0.2f}, Vec2{0.4f, 2.1f}}});
  for (auto& t : wide)
    for (Vec3& p : t.p) p = p * 1.5f;
  wide.push_back({{Vec3{0.55f, 0.5f, 0.1f}, Vec3{0.85f, 0.5f, 0.1f}, Vec3{0.7f, 0.75f, 0.1f}},
                  {Vec2{0.3f, 0.1f}, Vec2{0.45f, 0.1f}, Vec2{0.37f, 2.1f}}});
  const auto wide_surface = fixture::make_surface(wide);
  constexpr int kSide = 96;

  struct Row {
    const char* name;
    void (*set)(Painting&);
  };
  const Row rows[] = {
      {"round smooth tip", [](Painting& p) { p.falloff.shape.set(FalloffShape::Smooth); }},
      {"hard sphere tip", [](Painting& p) {
         p.falloff.shape.set(FalloffShape::Sphere);
         p.falloff.hardness.set(0.6f);
       }},
      {"square tip", [](Painting& p) {
         p.falloff.roundness.set(0.4f);
         p.falloff.shape.set(FalloffShape::Power);
       }},
      {"dithered tip", [](Painting& p) { p.falloff.effect.set(FalloffEffect::Dithered); }},
      {"erase", [](Painting& p) { p.kernel.surface_operation.set(SurfaceOperation::Erase); }},
      {"interpolate", [](Painting& p) { p.kernel.blend_mode.set(mathlib::color::BlendMode::Interpolate); }},
      {"multiply", [](Painting& p) { p.kernel.blend_mode.set(mathlib::color::BlendMode::Multiply); }},
      {"alpha lock and overlay", [](Painting& p) {
         p.context.alpha_lock = true;
         p.kernel.blend_mode.set(mathlib::color::BlendMode::Overlay);
       }},
      {"dithering targets", [](Painting& p) { p.context.dither = {1, 1, 1}; }},
      {"front-facing influence", [](Painting& p) { p.influence.use_front_facing.set(true); }},
      {"image colour source", [](Painting& p) { p.kernel.paint_color_source.set(PaintColorSource::Image); }},
      {"constant tip", [](Painting& p) { p.falloff.shape.set(FalloffShape::Constant); }},
      {"square root tip", [](Painting& p) {
         p.falloff.shape.set(FalloffShape::SquareRoot);
         p.falloff.hardness.set(0.3f);
       }},
      {"sharp power tip", [](Painting& p) { p.falloff.shape.set(FalloffShape::SharpPower); }},
      {"power tip of full hardness", [](Painting& p) {
         p.falloff.shape.set(FalloffShape::Power);
         p.falloff.hardness.set(1.0f);
       }},
      {"colour with a NaN", [](Painting& p) { p.dab.colors[0].g = std::numeric_limits<float>::quiet_NaN(); }},
  };
  // Targets of every kind, and 8-bit targets only (the way of the 8-bit
  // loop where the settings allow it).
  const std::vector<PixelKind> mixed{PixelKind::Rgba8, PixelKind::R8, PixelKind::Rgba32F};
  const std::vector<PixelKind> eight_bit{PixelKind::Rgba8, PixelKind::Rgba8, PixelKind::Rgba8};
  // The ways through the loops: the targets, cached lists or not, the width
  // of the 8-bit loop's blocks, and 8-bit targets smaller than the texture
  // (texels outside them are left alone).
  struct Way {
    const std::vector<PixelKind>* kinds;
    bool cached;
    DabLanes lanes = DabLanes::Widest;
    bool smaller = false;
  };
  const Way ways[] = {{&mixed, true},
                      {&mixed, false},
                      {&eight_bit, true},
                      {&eight_bit, true, DabLanes::Eight},
                      {&eight_bit, false, DabLanes::Four},
                      {&eight_bit, true, DabLanes::One},
                      {&eight_bit, true, DabLanes::Widest, true}};
  for (const model::MeshSurface* mesh : {&surface, &wide_surface}) {
    for (const Row& row : rows) {
      for (const Way& way : ways) {
        const std::vector<PixelKind>* kinds = way.kinds;
        const bool cached = way.cached;
        auto run = [&](bool texel_by_texel) {
          std::mt19937 rng(3);
          std::uniform_real_distribution<float> unit(0.0f, 1.0f);
          std::vector<CanvasStorage> canvases;
          for (std::size_t i = 0; i < kinds->size(); ++i) {
            const int width = way.smaller && i == 1 ? kSide - 21 : kSide;
            const int height = way.smaller && i == 2 ? kSide - 35 : kSide;
            CanvasStorage c = fixture::canvas((*kinds)[i], width, height);
            for (int y = 0; y < height; ++y)
              for (int x = 0; x < width; ++x) {
                const float a = unit(rng);
                c.set_pixel(x, y, {unit(rng) * a, unit(rng) * a, unit(rng) * a, a});
              }
            canvases.push_back(std::move(c));
          }
          CanvasStorage* targets[] = {&canvases[0], &canvases[1], &canvases[2]};
          Painting p(*mesh);
          DabSample sample;
          sample.position = {0.7f, 0.6f, 0};
          sample.normal = {0, 0, 1};
          sample.radius = 0.4f;
          sample.flow = 0.8f;
          sample.seed = 7;
          sample.colors = {{0.5f, 0.25f, 0, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.1f, 0.7f, 0.2f, 0.9f}};
          p.dab = *BrushDab::from_sample(sample, *mesh);
          p.falloff.shape.set(FalloffShape::Smooth);
          row.set(p);
          const TexelPaint job = p.job(targets);
          std::vector<std::uint32_t> all(p.view.triangle_count());
          for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
          if (texel_by_texel) {
            paint_each_texel_once(job, all, kSide);
          } else {
            RasterCache cache({kSide, kSide}, cached);
            cache.fill(p.view, all);
            paint_triangles(job, cache, all, way.lanes);
          }
          return canvases;
        };
        const auto want = run(true);
        const auto got = run(false);
        for (std::size_t i = 0; i < want.size(); ++i)
          EXPECT_TRUE(want[i] == got[i]) << row.name << (mesh == &surface ? "" : ", wide triangles")
                                         << (cached ? ", cached" : ", not cached")
                                         << (kinds == &eight_bit ? ", 8-bit targets" : "") << ", lanes "
                                         << static_cast<int>(way.lanes) << (way.smaller ? ", smaller targets" : "")
                                         << ", target " << i;
      }
    }
  }
}

}  // namespace
}  // namespace core::state::tool
