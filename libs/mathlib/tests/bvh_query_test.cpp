/*
 * Tests the hierarchy's sphere and ray queries in three ways: against a brute-force reference over
 * every triangle, against hand-worked edge cases, and by comparing two walks of the same tree. The
 * random tests take their meshes from generated_meshes(), aim queries at each row's region and
 * finish by checking that enough queries found something, since agreement on empty answers would
 * prove little. Later tests cover ties between equally near triangles, very deep trees and queries
 * from several threads. Random generators have fixed seeds, so a failing query comes back on the
 * next run.
 */
#include "bvh_fixtures.hpp"
#include "bvh_reference.hpp"
#include "mathlib/data/bvh/bvh.hpp"
#include "mathlib/data/bvh/ray_tree.hpp"
#include "mathlib/data/bvh/traversal_stack.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mathlib::data::bvh {
namespace {

using testing::Mesh;
using testing::expect_ray_agrees;
using testing::expect_sphere_agrees;
using testing::moller_trumbore;
using testing::RayClass;

// One mesh for the randomised tests. `name` goes into the failure trace; `lo` and `hi` bound where
// queries are aimed and need not enclose the mesh, as with the pile, whose soup reaches past 10
// while its queries stay around 3.
struct MeshRow {
  std::string name;
  Mesh mesh;
  Vec3 lo, hi;  // region the queries aim at
};

std::vector<MeshRow> generated_meshes() {
  Mesh pile = testing::random_soup(2000, 21);
  // The soup's 2000 triangles own three vertices each, so base is 6000. It has to be read before
  // the four extra vertices go in, or the indices below would point past them.
  const uint32_t base = uint32_t(pile.positions.size());
  pile.positions.insert(pile.positions.end(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 2}});
  for (int i = 0; i < 300; ++i) pile.indices.insert(pile.indices.end(), {base, base + 1, base + 2});
  // Triangles with all three corners on one vertex are single points without area or normal.
  // Spheres can still list them; the ray reference calls them unclear and never demands a hit.
  for (int i = 0; i < 300; ++i) pile.indices.insert(pile.indices.end(), {base + 3, base + 3, base + 3});
  return {
      {"soup", testing::random_soup(4000, 17), {-10, -10, -10}, {10, 10, 10}},
      {"dense small soup", testing::random_soup(3000, 18, 2.0f, 1.0f), {-2, -2, -2}, {2, 2, 2}},
      {"flat grid", testing::flat_grid(40, 30), {0, 0, -1}, {40, 30, 1}},
      {"wavy grid", testing::grid(40, 40, [](float x, float y) { return 2 * std::sin(x * 0.4f) * std::cos(y * 0.3f); }),
       {0, 0, -2}, {40, 40, 2}},
      {"soup with stacked triangles and points", pile, {-3, -3, -3}, {3, 3, 3}},
      {"stacked", testing::stacked(200, {0, 0, 0}, {4, 0, 0}, {0, 4, 1}), {-1, -1, -1}, {4, 4, 2}},
  };
}

// The three draws sit in a braced list, which is evaluated left to right, so x, y and z take their
// numbers from the generator in a fixed order.
Vec3 random_in(std::mt19937& rng, Vec3 lo, Vec3 hi) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  return {lo.x + (hi.x - lo.x) * u(rng), lo.y + (hi.y - lo.y) * u(rng), lo.z + (hi.z - lo.z) * u(rng)};
}

TEST(BvhQuery, SphereQueriesAgreeWithEveryTriangle) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> radius(0.0f, 3.0f);
  for (const MeshRow& row : generated_meshes()) {
    SCOPED_TRACE(row.name);
    const Bvh bvh = row.mesh.build();
    std::size_t listed = 0;
    for (int i = 0; i < 150; ++i) {
      // Every tenth radius is negated, because a negative radius has to act like its absolute
      // value; the reference compares against fabs(r) for the same reason.
      const float r = i % 10 == 0 ? -radius(rng) : radius(rng);
      const Vec3 c = random_in(rng, row.lo - Vec3{2, 2, 2}, row.hi + Vec3{2, 2, 2});
      expect_sphere_agrees(row.mesh, bvh, c, r);
      listed += bvh.query(c, r).size();
    }
    // With 150 spheres per mesh, this asks for more than one listed triangle per sphere on
    // average.
    EXPECT_GT(listed, 150u) << "too few triangles listed for the comparison to mean much";
    // A sphere around everything lists every triangle.
    EXPECT_EQ(bvh.query((row.lo + row.hi) * 0.5f, 1e4f).size(), row.mesh.triangle_count());
  }
}

TEST(BvhQuery, RayQueriesAgreeWithEveryTriangle) {
  std::mt19937 rng(6);
  for (const MeshRow& row : generated_meshes()) {
    SCOPED_TRACE(row.name);
    const Bvh bvh = row.mesh.build();
    const Vec3 pad{15, 15, 15};
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
      const Vec3 o = random_in(rng, row.lo - pad, row.hi + pad);
      const Vec3 target = random_in(rng, row.lo, row.hi);
      // Unnormalised directions, some axis-aligned ones and inner origins.
      Vec3 d = (target - o) * (i % 3 == 0 ? 0.25f : 1.0f);
      // These overrides run after the aimed direction is set, and the later one wins: i = 0 meets
      // both conditions and ends up along +x. Two zero components exercise rays parallel to the
      // sides of the boxes.
      if (i % 17 == 0) d = {0, 0, o.z > 0 ? -1.0f : 1.0f};
      if (i % 23 == 0) d = {1, 0, 0};
      // The direction was worked out from `o`, so a ray that starts inside the region no longer
      // heads for `target`; it only borrows the direction.
      const Vec3 origin = i % 5 == 0 ? random_in(rng, row.lo, row.hi) : o;
      hits += expect_ray_agrees(row.mesh, bvh, origin, d);
    }
    EXPECT_GT(hits, 30) << "too few rays hit for the comparison to mean much";
  }
}

TEST(BvhQuery, EmptyHierarchyFindsNothing) {
  // A default-constructed hierarchy and one built from a mesh without triangles must give the same
  // empty answers.
  for (const Bvh& bvh : {Bvh(), Mesh{}.build()}) {
    EXPECT_TRUE(bvh.query({0, 0, 0}, 1e9f).empty());
    EXPECT_FALSE(bvh.raycast({0, 0, -1}, {0, 0, 1}).has_value());
    EXPECT_FALSE(bvh.raycast_barycentric({0, 0, -1}, {0, 0, 1}).has_value());
  }
}

TEST(BvhQuery, SphereEdgeCases) {
  // Unit right triangle in the z = 0 plane; its box has zero thickness.
  Mesh m;
  m.add_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const Bvh bvh = m.build();
  struct Row {
    const char* name;
    Vec3 center;
    float radius;
    bool listed;
  };
  // The bound is inclusive: a distance equal to the radius counts as listed. The hypotenuse row
  // sits at a corner of the triangle's bounding box, so the box alone would accept it, yet the
  // triangle is 1 / sqrt(2) = 0.7071 away, just over 0.7.
  const Row rows[] = {
      {"touching the face at exactly the radius", {0.25f, 0.25f, 2}, 2, true},
      {"just short of the face", {0.25f, 0.25f, 2}, 1.9999f, false},
      {"touching a corner at exactly the radius", {-3, 0, 0}, 3, true},
      {"touching an edge at exactly the radius", {0.5f, -0.5f, 0}, 0.5f, true},
      {"near the hypotenuse but outside", {1, 1, 0}, 0.7f, false},
      {"negative radius acts like its absolute value", {0.25f, 0.25f, 2}, -2, true},
      {"zero radius on the surface", {0.25f, 0.25f, 0}, 0, true},
      {"zero radius off the surface", {0.25f, 0.25f, 0.5f}, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(bvh.query(r.center, r.radius), r.listed ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
  }
}

TEST(BvhQuery, RayEdgeCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Two triangles sharing the edge from (0, 0) to (1, 1) in z = 0, and a far
  // one behind them at z = -5.
  Mesh pair;
  pair.add_triangle({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
  pair.add_triangle({0, 0, 0}, {1, 1, 0}, {0, 1, 0});
  Mesh pair_swapped;
  pair_swapped.add_triangle({0, 0, 0}, {1, 1, 0}, {0, 1, 0});
  pair_swapped.add_triangle({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
  Mesh single;
  single.add_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  // Two parallel triangles at z = 0 and z = 1: one leaf whose box spans both.
  Mesh slab;
  slab.add_triangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
  slab.add_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  // An empty `triangle` means that no hit is expected; the row's distance is then not looked at.
  struct Row {
    const char* name;
    const Mesh* mesh;
    Vec3 origin, direction;
    std::optional<uint32_t> triangle;
    float distance;
  };
  // Distance counts in lengths of the direction vector: from z = 1, direction (0, 0, -4) reaches z
  // = 0 at 0.25. A hit needs a distance above zero, so a ray starting on the surface misses it.
  // The shared-edge rows expect triangle 0 in both mesh orders, so the tie is settled by order and
  // not by shape. The oblique ones land on (0.625, 0.625), still on the shared diagonal.
  const Row rows[] = {
      {"straight down", &single, {0.25f, 0.25f, 1}, {0, 0, -1}, 0u, 1.0f},
      {"direction not of unit length", &single, {0.25f, 0.25f, 1}, {0, 0, -4}, 0u, 0.25f},
      {"from below", &single, {0.25f, 0.25f, -2}, {0, 0, 1}, 0u, 2.0f},
      {"triangle behind the origin", &single, {0.25f, 0.25f, 1}, {0, 0, 1}, std::nullopt, 0},
      {"origin on the triangle (t = 0)", &single, {0.25f, 0.25f, 0}, {0, 0, 1}, std::nullopt, 0},
      {"outside the triangle", &single, {0.8f, 0.8f, 1}, {0, 0, -1}, std::nullopt, 0},
      {"ray in the triangle's plane", &single, {-1, 0.25f, 0}, {1, 0, 0}, std::nullopt, 0},
      {"x and z tie for the dominant axis", &single, {-0.75f, 0.1f, 1}, {1, 0.05f, -1}, 0u, 1.0f},
      {"shared edge: the first in traversal order", &pair, {0.5f, 0.5f, 1}, {0, 0, -1}, 0u, 1.0f},
      {"shared edge, triangles swapped", &pair_swapped, {0.5f, 0.5f, 1}, {0, 0, -1}, 0u, 1.0f},
      {"shared edge, oblique ray", &pair, {0.5f, 0.5f, 1}, {0.125f, 0.125f, -1}, 0u, 1.0f},
      {"shared edge, oblique ray, triangles swapped", &pair_swapped, {0.5f, 0.5f, 1}, {0.125f, 0.125f, -1}, 0u, 1.0f},
      {"origin inside the box, hit below", &slab, {0.25f, 0.25f, 0.5f}, {0, 0, -1}, 1u, 0.5f},
      {"origin inside the box, oblique", &slab, {0.25f, 0.25f, 0.5f}, {0.125f, 0.0625f, -1}, 1u, 0.5f},
      {"origin inside the box, hit above", &slab, {0.25f, 0.25f, 0.5f}, {0, 0, 0.25f}, 0u, 2.0f},
      {"zero direction", &single, {0.25f, 0.25f, 1}, {0, 0, 0}, std::nullopt, 0},
      {"NaN direction", &single, {0.25f, 0.25f, 1}, {nan, 0, -1}, std::nullopt, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Bvh bvh = r.mesh->build();
    const auto hit = bvh.raycast_barycentric(r.origin, r.direction);
    // Must stop the test on a mismatch, because the checks below dereference both the hit and the
    // expected triangle.
    ASSERT_EQ(hit.has_value(), r.triangle.has_value());
    if (!hit) continue;
    EXPECT_EQ(hit->triangle, *r.triangle);
    EXPECT_FLOAT_EQ(hit->distance, r.distance);
  }
}

TEST(BvhQuery, RaysThroughSharedVerticesHit) {
  // A 2 x 2 grid of quads: its centre vertex is shared by six triangles, on the
  // boundary of every child box. Rays through each vertex, straight and oblique.
  for (int plane = 0; plane < 2; ++plane) {
    Mesh m = testing::flat_grid(2, 2);
    // Maps grid (x, y) to world (x - 1, 0, y - 1), so the middle vertex lands on the origin.
    if (plane == 1) for (Vec3& p : m.positions) p = {p.x - 1, 0, p.y - 1};  // the y = 0 plane, centred
    const Bvh bvh = m.build();
    const Vec3 dirs[] = {{0, 0, -1}, {0.25f, 0.125f, -1}, {-0.5f, 0.25f, -1}, {1, 1, -1}};
    for (const Vec3& p : m.positions) {
      for (Vec3 d : dirs) {
        // Swaps y and z to match the turned plane; (0, 0, -1) becomes (0, -1, 0), which still
        // crosses it.
        if (plane == 1) d = {d.x, d.z, d.y};
        // Starting three direction lengths before the vertex makes the expected distance 3 for
        // every direction, whatever its length. The outer vertices are included, so rays through
        // the grid's rim have to hit too.
        const Vec3 o{p.x - d.x * 3, p.y - d.y * 3, p.z - d.z * 3};
        SCOPED_TRACE(::testing::Message() << "plane " << plane << " vertex " << p.x << "," << p.y << "," << p.z
                                          << " dir " << d.x << "," << d.y << "," << d.z);
        const auto hit = bvh.raycast_barycentric(o, d);
        ASSERT_TRUE(hit.has_value());
        EXPECT_FLOAT_EQ(hit->distance, 3.0f);
      }
    }
  }
}

TEST(BvhQuery, BarycentricWeightsAreThoseOfTheCorners) {
  Mesh m;
  m.add_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  m.add_triangle({0, 0, 5}, {2, 0, 5}, {0, 2, 5});  // above the ray's origin: behind it
  const Bvh bvh = m.build();
  // The ray lands on (0.25, 0.5, 0) after half a direction length. Weights follow corner order:
  // the second corner gets x = 0.25, the third y = 0.5, and the first the rest, 1 - 0.25 - 0.5 =
  // 0.25.
  const auto hit = bvh.raycast_barycentric({0.25f, 0.5f, 1}, {0, 0, -2});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->triangle, 0u);
  EXPECT_FLOAT_EQ(hit->distance, 0.5f);
  EXPECT_EQ(hit->point, (Vec3{0.25f, 0.5f, 0}));
  EXPECT_FLOAT_EQ(hit->weights.x, 0.25f);
  EXPECT_FLOAT_EQ(hit->weights.y, 0.25f);
  EXPECT_FLOAT_EQ(hit->weights.z, 0.5f);
}

// Rays walk a copy of the tree laid out for rays; its answers must be the
// stored tree's bit for bit, ties included: whichever triangle the stored
// walk meets first among equally near ones. Ties are everywhere on meshes
// with shared vertices and edges (rays aimed at them) and on stacked copies
// of one triangle.
TEST(BvhQuery, RaysThroughTheCopyAnswerAsTheStoredTree) {
  std::vector<Mesh> meshes;
  // The heights cycle through 0, 0.25, 0.5 and 0.75, all exact in a float; vertex (1, 0), for
  // example, gives 7 % 4 = 3 and so 0.75.
  for (uint32_t n : {2u, 9u, 40u})
    meshes.push_back(testing::grid(n, n, [](float x, float y) { return float((int(x) * 7 + int(y) * 3) % 4) * 0.25f; }));
  meshes.push_back(testing::stacked(40, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  meshes.push_back(testing::random_soup(3000, 21));
  // Corners that are not finite take part in both walks, which must still agree with each other on
  // the rays around them.
  Mesh with_bad = testing::random_soup(500, 22);
  with_bad.add_triangle({std::numeric_limits<float>::quiet_NaN(), 0, 0}, {1, 0, 0}, {0, 1, 0});
  with_bad.add_triangle({0, 0, 0}, {std::numeric_limits<float>::infinity(), 1, 0}, {0, 1, 1});
  meshes.push_back(with_bad);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1, 1);
  // Compares bit patterns, so even 0 and -0 count as different. When neither walk found a hit, the
  // remaining fields are not compared.
  auto same = [](const RayResult& a, const RayResult& b) {
    if (a.found != b.found) return false;
    if (!a.found) return true;
    return std::bit_cast<uint32_t>(a.best) == std::bit_cast<uint32_t>(b.best) && a.reference == b.reference &&
           std::bit_cast<uint32_t>(a.hit.v) == std::bit_cast<uint32_t>(b.hit.v) &&
           std::bit_cast<uint32_t>(a.hit.w) == std::bit_cast<uint32_t>(b.hit.w) &&
           std::bit_cast<uint32_t>(a.hit.det) == std::bit_cast<uint32_t>(b.hit.det);
  };
  int compared = 0, hits = 0;
  for (const Mesh& m : meshes) {
    for (const BvhBuildOptions options :
         {BvhBuildOptions{}, BvhBuildOptions{.max_leaf_size = 1}, BvhBuildOptions{.max_leaf_size = 3, .midpoint_only = true}}) {
      const Bvh bvh = m.build(options);
      RayTreeCache cache;
      const RayTree& tree = cache.get(bvh);
      ASSERT_TRUE(tree.usable);
      auto check = [&](Vec3 o, Vec3 d) {
        int kx = 0, ky = 1, kz = 2;
        const RaySetup s = set_up_ray(o, d, kx, ky, kz);
        // Rays whose setup is not regular are skipped before the counter, so `compared` counts
        // only rays that both walks answered.
        if (!s.is_regular) return;
        const RayResult stored = walk_stored_tree(kx, kz, s, bvh);
        for (const RayWalkWidth width : {RayWalkWidth::Widest, RayWalkWidth::Four}) {
          const RayResult copy = walk_ray_tree(kx, kz, s, tree, bvh.nodes()[0].bounds, width);
          EXPECT_TRUE(same(copy, stored)) << "ray from " << o.x << " " << o.y << " " << o.z << ", width "
                                          << int(width);
        }
        ++compared;
        hits += stored.found;
      };
      for (std::size_t k = 0; k < m.positions.size() && k < 600; ++k) {
        const Vec3 p = m.positions[k];
        check(p + Vec3{0.25f, 0.5f, 3}, {-0.25f, -0.5f, -3});  // through the vertex
        check(p + Vec3{1, 1, 1}, {-1, -1, -1});
        if (k + 1 < m.positions.size()) {
          // Neighbours in the vertex list usually share an edge: the next vertex along a grid row,
          // or the next corner of a soup triangle. Where a row or a triangle ends, the midpoint is
          // just one more ray.
          const Vec3 mid = (m.positions[k] + m.positions[k + 1]) * 0.5f;
          check(mid + Vec3{0.5f, 0.25f, 2}, {-0.5f, -0.25f, -2});  // through an edge's middle
        }
      }
      for (int k = 0; k < 2000; ++k) check({u(rng) * 12, u(rng) * 12, u(rng) * 12}, {u(rng), u(rng), u(rng)});
    }
  }
  // At most 53199 rays are possible: for each of the three build options, 6 * 2000 random rays
  // plus 5733 aimed at vertices and midpoints. The bound therefore fails if more than about 3200
  // are skipped as irregular.
  EXPECT_GT(compared, 50000);
  EXPECT_GT(hits, compared / 10);

  // A leaf too large for the copy's slots (300 copies of one triangle share
  // a centroid, so they stay one leaf): rays walk the stored tree.
  const Bvh stacked = testing::stacked(300, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}).build();
  RayTreeCache cache;
  EXPECT_FALSE(cache.get(stacked).usable);
  const auto hit = stacked.raycast({0.25f, 0.25f, 1}, {0.1f, 0.1f, -1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->triangle, 0u);
}

TEST(BvhQuery, NearestOfStackedLayersWins) {
  // Ten grids stacked at z = 0 .. 9: a ray from above hits the top one, a
  // ray from below the bottom one.
  Mesh m;
  for (int layer = 0; layer < 10; ++layer) {
    Mesh g = testing::grid(8, 8, [layer](float, float) { return float(layer); });
    // Has to be read before the layer's vertices are appended, since it shifts that layer's
    // indices. Each layer adds 81 vertices and 8 * 8 * 2 = 128 triangles, so the top layer's
    // triangles start at 9 * 128 and the bottom layer's end below 128.
    const uint32_t base = uint32_t(m.positions.size());
    m.positions.insert(m.positions.end(), g.positions.begin(), g.positions.end());
    for (uint32_t i : g.indices) m.indices.push_back(base + i);
  }
  const Bvh bvh = m.build();
  const auto down = bvh.raycast({3.3f, 4.6f, 20}, {0, 0, -1});
  ASSERT_TRUE(down);
  EXPECT_EQ(down->point, (Vec3{3.3f, 4.6f, 9}));
  EXPECT_GE(down->triangle, 9u * 128u);
  const auto up = bvh.raycast({3.3f, 4.6f, -20}, {0, 0, 1});
  ASSERT_TRUE(up);
  EXPECT_EQ(up->point, (Vec3{3.3f, 4.6f, 0}));
  EXPECT_LT(up->triangle, 128u);
}

TEST(BvhQuery, DeepTreesMoveTheStackToTheHeap) {
  TraversalStack stack;
  for (uint32_t i = 0; i < 1000; ++i) stack.push(i);
  EXPECT_TRUE(stack.is_on_heap());
  // The test compares before it decrements, so the unsigned counter runs 999 down to 0 in the
  // body, the reverse of the push order.
  for (uint32_t i = 1000; i-- > 0;) ASSERT_EQ(stack.pop(), i);
  EXPECT_TRUE(stack.is_empty());

  // A chain: each level splits off one low triangle on the left and keeps
  // the rest on the right, which is visited first, so left children pile up.
  Mesh m;
  for (int i = 0; i < 120; ++i) {
    const float x = -std::ldexp(1.0f, i);
    m.add_triangle({x, 0, 0}, {x, 1, 0}, {x, 0, 1});
  }
  const Bvh bvh = m.build({.max_leaf_size = 1, .midpoint_only = true});
  // The farthest triangle lies at -2^119, about -6.6e35, so this radius takes in the whole chain
  // and the walk has to visit every leaf.
  EXPECT_EQ(bvh.query({0, 0, 0}, 1e38f).size(), 120u);
  // The origin lies on triangle 0 at x = -1, where the distance is zero and does not count, so the
  // next one along -x is the answer.
  const auto hit = bvh.raycast({-1, 0.25f, 0.25f}, {-1, 0, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->triangle, 1u);  // x = -2, the nearest below the origin
}

TEST(BvhQuery, ConcurrentQueriesSeeTheSameTree) {
  const Mesh m = testing::random_soup(20000, 31);
  const Bvh bvh = m.build();
  std::vector<Vec3> centers;
  std::mt19937 rng(2);
  for (int i = 0; i < 200; ++i) centers.push_back(random_in(rng, {-10, -10, -10}, {10, 10, 10}));
  // Filled on this thread before the others start; after that the workers only read it.
  std::vector<std::vector<uint32_t>> expected;
  for (Vec3 c : centers) expected.push_back(bvh.query(c, 1.5f));
  std::vector<std::jthread> threads;
  // One counter per thread: each worker writes only its own element, so no lock is needed.
  std::vector<int> failures(6, 0);
  for (int k = 0; k < 6; ++k)
    threads.emplace_back([&, k] {
      const Bvh copy = bvh;  // copies share the arrays
      for (std::size_t i = 0; i < centers.size(); ++i) {
        if (copy.query(centers[i], 1.5f) != expected[i]) ++failures[k];
        const Vec3 d = Vec3{0, 0, 0} - centers[i];
        if (copy.raycast(centers[i], d).has_value() != bvh.raycast(centers[i], d).has_value()) ++failures[k];
      }
    });
  // Destroying a jthread joins it, so all workers have finished before the counters are read.
  // Without this the loop below would race with them.
  threads.clear();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace mathlib::data::bvh
