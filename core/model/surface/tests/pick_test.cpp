#include "core/model/surface/pick.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/model/layer/canvas.hpp"
#include "core/model/layer/layer.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "fixtures.hpp"
#include "libs/mathlib/tests/bvh_reference.hpp"

namespace core::model::surface {
namespace {

using layer::CanvasLayer;
using layer::CanvasStorage;
using layer::Color;
using layer::DomainStorage;
using testing::triangle_mesh;
using testing::uv_sphere;
using testing::uv_square;
namespace ref = mathlib::data::bvh::testing;

// `mesh` scaled by `scale` and moved by `offset`.
TriangleMesh placed(const TriangleMesh& mesh, float scale, Vec3 offset) {
  std::vector<Vec3> positions;
  for (Vec3 p : mesh.positions.span()) positions.push_back(p * scale + offset);
  std::vector<std::uint32_t> indices(mesh.indices.span().begin(), mesh.indices.span().end());
  std::vector<Vec2> uvs(mesh.uvs.span().begin(), mesh.uvs.span().end());
  return triangle_mesh(std::move(positions), std::move(indices), std::move(uvs));
}

// A model of `meshes`, each one surface, built as the post-action pass
// builds them.
Model model_of(std::vector<TriangleMesh> meshes) {
  Model model = Model::make_empty();
  for (auto& m : meshes) model.surfaces.surfaces.push_back(make_surface(std::move(m)));
  EXPECT_TRUE(rebuild_surfaces(model).empty());
  return model;
}

// ---------------------------------------------------------------- brute force

struct BruteHit {
  std::size_t surface;
  double t;
  Vec2 uv;
};

// Every triangle of every shown surface's query mesh tested on its own in
// double precision; nullopt when some test is too close to call (a grazing
// ray or an edge) or two candidates lie too close together to order.
std::optional<std::vector<BruteHit>> brute_force_hits(const Model& model, Vec3 o, Vec3 d) {
  std::vector<BruteHit> hits;
  for (std::size_t s = 0; s < model.surfaces.surfaces.size(); ++s) {
    const MeshSurface& surface = model.surfaces.surfaces[s];
    if (!is_effectively_visible(surface)) continue;
    const auto& query = find_surface_runtime(surface)->visibility_query;
    const auto pos = query.query_positions.span();
    std::optional<std::size_t> best;
    double best_t = 0, second_t = std::numeric_limits<double>::infinity();
    for (std::size_t t = 0; t * 3 + 2 < pos.size(); ++t) {
      // The query mesh's skirt has walls of zero area where it meets
      // itself; no ray can hit them.
      const ref::D3 e = ref::crossd(ref::sub(ref::to_d(pos[3 * t + 1]), ref::to_d(pos[3 * t])),
                                    ref::sub(ref::to_d(pos[3 * t + 2]), ref::to_d(pos[3 * t])));
      if (ref::dotd(e, e) < 1e-20) continue;
      const ref::RayRef r = ref::moller_trumbore(o, d, pos[3 * t], pos[3 * t + 1], pos[3 * t + 2]);
      if (r.kind == ref::RayClass::Unclear && r.t > -1e-3) return std::nullopt;
      if (r.kind != ref::RayClass::Hit) continue;
      if (!best || r.t < best_t) {
        second_t = best ? best_t : second_t;
        best = t;
        best_t = r.t;
      } else {
        second_t = std::min(second_t, r.t);
      }
    }
    if (!best) continue;
    if (second_t - best_t < 1e-3) return std::nullopt;  // two faces too close to order
    const Vec3 a = pos[3 * *best], b = pos[3 * *best + 1], c = pos[3 * *best + 2];
    const ref::D3 n = ref::crossd(ref::sub(ref::to_d(b), ref::to_d(a)), ref::sub(ref::to_d(c), ref::to_d(a)));
    const double facing = ref::dotd(ref::to_d(d), n);
    if (std::fabs(facing) < 1e-6) return std::nullopt;
    if (facing > 0) continue;
    // The hit point's barycentric weights, from areas in double precision.
    const ref::D3 p{o.x + d.x * best_t, o.y + d.y * best_t, o.z + d.z * best_t};
    const double n2 = ref::dotd(n, n);
    const double wb = ref::dotd(ref::crossd(ref::sub(p, ref::to_d(a)), ref::sub(ref::to_d(c), ref::to_d(a))), n) / n2;
    const double wc = ref::dotd(ref::crossd(ref::sub(ref::to_d(b), ref::to_d(a)), ref::sub(p, ref::to_d(a))), n) / n2;
    const double wa = 1 - wb - wc;
    const auto& uvs = query.query_uvs;
    const Vec2 ua = uvs[3 * *best], ub = uvs[3 * *best + 1], uc = uvs[3 * *best + 2];
    const Vec2 uv{static_cast<float>(wa * ua.x + wb * ub.x + wc * uc.x),
                  static_cast<float>(wa * ua.y + wb * ub.y + wc * uc.y)};
    hits.push_back({s, best_t, uv});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const BruteHit& x, const BruteHit& y) { return x.t < y.t; });
  for (std::size_t i = 1; i < hits.size(); ++i) {
    if (hits[i].t - hits[i - 1].t < 1e-3) return std::nullopt;
  }
  return hits;
}

TEST(SurfacePick, AgreesWithBruteForceOverEveryTriangle) {
  // Three spheres (closed: seen from outside only their front faces count)
  // and two open squares, overlapping along many rays; one sphere muted.
  Model model = model_of({
      placed(uv_sphere(12, 24), 1.0f, {0, 0, 0}),
      placed(uv_sphere(8, 16), 0.6f, {0.8f, 0.3f, -1.5f}),
      placed(uv_sphere(6, 12), 0.5f, {-0.9f, -0.4f, 1.2f}),
      placed(uv_square(), 3.0f, {-1.5f, -1.5f, -3.0f}),
      placed(uv_square(true), 2.0f, {-1.0f, -1.0f, 2.5f}),
  });
  std::mt19937 rng(41);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  int compared = 0, with_hits = 0, several = 0;
  for (int mute = 0; mute < 2; ++mute) {
    model.surfaces.surfaces[1].visibility_mute = mute == 1;
    resolve_effective_visibility(model.surfaces);
    for (int i = 0; i < 300; ++i) {
      // From all around, aimed at points near the cluster; every other ray
      // is not of unit length.
      const Vec3 o = mathlib::normalize_or_zero({u(rng), u(rng), u(rng)}) * 8.0f;
      const Vec3 target{u(rng) * 1.5f, u(rng) * 1.5f, u(rng) * 1.5f};
      const Vec3 d = (target - o) * (i % 2 == 0 ? 1.0f : 0.37f);
      const auto expected = brute_force_hits(model, o, d);
      if (!expected) continue;
      const std::vector<SurfaceHit> got = find_surface_hits(model.surfaces, o, d);
      ++compared;
      ASSERT_EQ(got.size(), expected->size()) << "ray " << i;
      for (std::size_t k = 0; k < got.size(); ++k) {
        const BruteHit& e = (*expected)[k];
        EXPECT_EQ(got[k].surface, e.surface) << "ray " << i << " hit " << k;
        const double d2 = e.t * e.t * mathlib::dot(d, d);
        EXPECT_NEAR(got[k].distance_squared, d2, 1e-4 * std::max(1.0, d2)) << "ray " << i;
        EXPECT_NEAR(got[k].uv.x, e.uv.x, 1e-3f) << "ray " << i;
        EXPECT_NEAR(got[k].uv.y, e.uv.y, 1e-3f) << "ray " << i;
      }
      // Without a colour domain the nearest hit is picked.
      const auto picked = pick_surface(model, o, d);
      EXPECT_EQ(picked, got.empty() ? std::nullopt : std::optional(got.front().surface)) << "ray " << i;
      with_hits += !got.empty();
      several += got.size() > 1;
    }
  }
  // The rays exercise hits, misses and overlaps alike.
  EXPECT_GT(compared, 500);
  EXPECT_GT(with_hits, 200);
  EXPECT_GT(several, 25);
}

// ---------------------------------------------------------------- cases

// Two unit squares facing +z, one at z = 1 in front of one at z = 0, seen
// from z = 5 down -z through (x, 0.41) (clear of the query mesh's vertices).
struct Stacked {
  Model model = model_of({placed(uv_square(), 1.0f, {0, 0, 1}), placed(uv_square(), 1.0f, {0, 0, 0})});
  std::optional<std::size_t> pick_at(float x) { return pick_surface(model, {x, 0.41f, 5}, {0, 0, -1}); }
};

// A texture set over a 4 x 4 canvas of the colour domain (custom domain 0)
// whose left half is transparent and right half opaque red.
TextureSet half_painted_set() {
  auto canvas = layer::Canvas::create(layer::PixelKind::Rgba8, 4, 4).value();
  for (std::uint64_t y = 0; y < 4; ++y)
    for (std::uint64_t x = 0; x < 4; ++x) canvas.set_pixel(x, y, x < 2 ? Color{} : Color{1, 0, 0, 1});
  CanvasLayer l;
  l.name = "Paint";
  l.resolution = {4, 4};
  l.domain_storages = {DomainStorage::disabled(), DomainStorage::canvas(std::move(canvas))};
  TextureSet set;
  set.name = "Set";
  set.reference_resolution = {4, 4};
  set.layers.push_back(std::move(l));
  set.active_layer_idx = 0;
  return set;
}

TEST(SurfacePick, TransparentPaintLetsThePickThrough) {
  struct Row {
    const char* name;
    bool color_domain;
    std::optional<std::size_t> back_set;  // texture set of the back square
    float x;
    std::optional<std::size_t> expected;
  };
  const Row rows[] = {
      {"no colour domain: transparent paint still picks", false, std::nullopt, 0.23f, 0},
      {"opaque paint picks the front", true, std::nullopt, 0.77f, 0},
      {"transparent front, back without a set", true, std::nullopt, 0.23f, 1},
      {"transparent front and back: nothing", true, 0, 0.23f, std::nullopt},
      {"back's set out of range picks it", true, 7, 0.23f, 1},
  };
  for (const Row& row : rows) {
    Stacked s;
    s.model.texture_sets.push_back(half_painted_set());
    if (row.color_domain) {
      s.model.domains.custom.push_back(Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Color));
    }
    s.model.surfaces.surfaces[0].texture_set_idx = 0;
    s.model.surfaces.surfaces[1].texture_set_idx = row.back_set;
    EXPECT_EQ(s.pick_at(row.x), row.expected) << row.name;
  }
}

TEST(SurfacePick, HiddenAndBackFacingSurfacesAreNotPicked) {
  Stacked s;
  EXPECT_EQ(s.pick_at(0.53f), 0u);
  s.model.surfaces.surfaces[0].visibility_mute = true;
  resolve_effective_visibility(s.model.surfaces);
  EXPECT_EQ(s.pick_at(0.53f), 1u) << "a muted surface neither picks nor blocks";
  s.model.surfaces.surfaces[0].visibility_mute = false;
  s.model.surfaces.surfaces[1].visibility_solo = true;
  resolve_effective_visibility(s.model.surfaces);
  EXPECT_EQ(s.pick_at(0.53f), 1u) << "another surface soloed";
  // From behind, both squares face away.
  s.model.surfaces.surfaces[1].visibility_solo = false;
  resolve_effective_visibility(s.model.surfaces);
  EXPECT_EQ(pick_surface(s.model, {0.53f, 0.41f, -5}, {0, 0, 1}), std::nullopt);
  // A ray parallel to the squares, and one pointing away, meet nothing.
  EXPECT_EQ(pick_surface(s.model, {0.53f, 0.41f, 5}, {1, 0, 0}), std::nullopt);
  EXPECT_EQ(pick_surface(s.model, {0.53f, 0.41f, 5}, {0, 0, 1}), std::nullopt);
}

TEST(SurfacePick, SurfacesWithoutABuildAreSkipped) {
  Model model = Model::make_empty();
  model.surfaces.surfaces.push_back(make_surface(uv_square()));  // never built
  EXPECT_TRUE(find_surface_hits(model.surfaces, {0.5f, 0.5f, 5}, {0, 0, -1}).empty());
}

}  // namespace
}  // namespace core::model::surface
