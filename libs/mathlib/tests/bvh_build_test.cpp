#include "bvh_fixtures.hpp"
#include "bvh_reference.hpp"
#include "mathlib/data/bvh/builder.hpp"
#include "mathlib/data/bvh/bvh.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <set>
#include <span>
#include <utility>
#include <string>
#include <vector>

namespace mathlib::data::bvh {
namespace {

using testing::Mesh;

const Aabb kEmptyBox = Aabb::empty();
const BvhNode kSpare{kEmptyBox, 0, 0};

std::vector<uint32_t> iota_times3(uint32_t n) {
  std::vector<uint32_t> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = 3 * i;
  return v;
}

// Box of a set of triangles, straight from their corners.
Aabb corner_box(const Mesh& m, const std::vector<uint32_t>& triangles) {
  Aabb b;
  for (uint32_t t : triangles)
    for (int k = 0; k < 3; ++k) {
      const Vec3 p = m.corner(t, k);
      b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y), std::min(b.min.z, p.z)};
      b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y), std::max(b.max.z, p.z)};
    }
  return b;
}

// Triangles below a node, from the reference array.
std::vector<uint32_t> subtree_triangles(const Bvh& bvh, uint32_t node) {
  std::vector<uint32_t> out;
  std::vector<uint32_t> todo{node};
  while (!todo.empty()) {
    const BvhNode& n = bvh.nodes()[todo.back()];
    todo.pop_back();
    if (n.count == 0) {
      todo.push_back(n.first);
      todo.push_back(n.first + 1);
    } else {
      for (uint32_t k = n.first; k < n.first + n.count; ++k) out.push_back(bvh.references()[k] / 3);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Structural rules every tree keeps: each triangle in exactly one leaf, every
// reachable node referenced once, unreachable slots spare, leaf boxes the
// union of their corners, inner boxes holding their children.
void expect_well_formed(const Mesh& m, const Bvh& bvh, bool finite = true) {
  const std::size_t n = m.triangle_count();
  ASSERT_EQ(bvh.references().size(), n);
  if (n == 0) {
    EXPECT_TRUE(bvh.nodes().empty());
    return;
  }
  EXPECT_EQ(bvh.nodes().size() % 2, 1u);  // the root, then child slots in pairs
  std::vector<int> seen_node(bvh.nodes().size(), 0);
  std::vector<int> seen_ref(n, 0);
  std::vector<uint32_t> todo{0};
  seen_node[0] = 1;
  while (!todo.empty()) {
    const uint32_t i = todo.back();
    todo.pop_back();
    const BvhNode& node = bvh.nodes()[i];
    if (node.count == 0) {
      ASSERT_LT(node.first + 1, bvh.nodes().size());
      for (uint32_t c : {node.first, node.first + 1}) {
        ++seen_node[c];
        todo.push_back(c);
        if (finite) {
          const Aabb& cb = bvh.nodes()[c].bounds;
          EXPECT_EQ(united(node.bounds, cb), node.bounds) << "child " << c << " outside parent " << i;
        }
      }
    } else {
      ASSERT_LE(uint64_t(node.first) + node.count, n);
      std::vector<uint32_t> tris;
      for (uint32_t k = node.first; k < node.first + node.count; ++k) {
        const uint32_t e = bvh.references()[k];
        ASSERT_EQ(e % 3, 0u);
        ASSERT_LT(e / 3, n);
        ++seen_ref[e / 3];
        tris.push_back(e / 3);
      }
      if (finite) {
        EXPECT_EQ(node.bounds, corner_box(m, tris)) << "leaf " << i;
      }
    }
  }
  for (std::size_t t = 0; t < n; ++t) EXPECT_EQ(seen_ref[t], 1) << "triangle " << t;
  for (std::size_t i = 0; i < seen_node.size(); ++i) {
    EXPECT_LE(seen_node[i], 1) << "node " << i;
    if (seen_node[i] == 0) {
      EXPECT_EQ(bvh.nodes()[i], kSpare) << "unreferenced node " << i;
    }
  }
}

// Triangles with one shared box [0, 10]^3 whose centroids step along x, so
// no split ever shrinks a box.
Mesh overlapping(uint32_t n) {
  Mesh m;
  for (uint32_t t = 0; t < n; ++t)
    m.add_triangle({0, 0, 0}, {10, 10, 0}, {float(t) * 10.0f / float(n), 0, 10});
  return m;
}

// n unit triangles at the x offset `x`.
void add_cluster(Mesh& m, uint32_t n, Vec3 at, Vec3 a, Vec3 b, Vec3 c) {
  for (uint32_t t = 0; t < n; ++t) m.add_triangle(at + a, at + b, at + c);
}

TEST(BvhBuild, SmallMeshesHaveKnownLayouts) {
  struct Row {
    std::string name;
    Mesh mesh;
    std::vector<BvhNode> nodes;
    std::vector<uint32_t> references;
  };
  Mesh one;
  one.add_triangle({0, 0, 0}, {1, 0, 0}, {0, 2, 3});
  Mesh eight = testing::random_soup(8, 7);
  Aabb eight_box = corner_box(eight, {0, 1, 2, 3, 4, 5, 6, 7});
  Mesh trailing = one;
  trailing.indices.push_back(0);  // an incomplete triangle is ignored
  trailing.indices.push_back(1);

  Mesh clusters;
  add_cluster(clusters, 10, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  add_cluster(clusters, 10, {10, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});

  const Row rows[] = {
      {"no triangles", Mesh{}, {}, {}},
      {"one triangle", one, {{{{0, 0, 0}, {1, 2, 3}}, 0, 1}}, {0}},
      {"trailing corners ignored", trailing, {{{{0, 0, 0}, {1, 2, 3}}, 0, 1}}, {0}},
      {"eight triangles are one leaf", eight, {{eight_box, 0, 8}}, iota_times3(8)},
      {"nine overlapping stay a leaf with two spare slots", overlapping(9),
       {{{{0, 0, 0}, {10, 10, 10}}, 0, 9}, kSpare, kSpare}, iota_times3(9)},
      {"hundred stacked triangles are one leaf", testing::stacked(100, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
       {{{{0, 0, 0}, {1, 1, 0}}, 0, 100}, kSpare, kSpare}, std::vector<uint32_t>(100, 0)},
      {"hundred stacked points are one leaf", testing::stacked(100, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}),
       {{{{2, 2, 2}, {2, 2, 2}}, 0, 100}, kSpare, kSpare}, std::vector<uint32_t>(100, 0)},
      // Root split on x; the right cluster's order comes from the in-place
      // partition that swaps each right item with the last unexamined one.
      {"two clusters split once",
       clusters,
       {{{{0, 0, 0}, {11, 1, 0}}, 1, 0},
        {{{0, 0, 0}, {1, 1, 0}}, 0, 10},
        {{{10, 0, 0}, {11, 1, 0}}, 10, 10},
        kSpare, kSpare, kSpare, kSpare},
       {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 33, 36, 39, 42, 45, 48, 51, 54, 57, 30}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Bvh bvh = r.mesh.build();
    EXPECT_EQ(std::vector<BvhNode>(bvh.nodes().begin(), bvh.nodes().end()), r.nodes);
    // Stacked copies share corners, so their references are compared as
    // triangle indices x 3 where they differ.
    std::vector<uint32_t> refs(bvh.references().begin(), bvh.references().end());
    if (r.name.find("stacked") != std::string::npos) {
      std::vector<uint32_t> sorted = refs;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, iota_times3(100));
    } else {
      EXPECT_EQ(refs, r.references);
    }
    expect_well_formed(r.mesh, bvh);
  }
}

TEST(BvhBuild, RangesAboveTwiceTheLeafSizeAlwaysSplit) {
  const Bvh sixteen = overlapping(16).build();
  EXPECT_EQ(sixteen.nodes()[0].count, 16u);
  const Bvh seventeen = overlapping(17).build();
  EXPECT_EQ(seventeen.nodes()[0].count, 0u);
  EXPECT_EQ(seventeen.nodes()[0].first, 1u);
  expect_well_formed(overlapping(17), seventeen);
}

TEST(BvhBuild, EqualCostsPreferEarlierAxisAndHigherPlane) {
  // Four clusters on the corners of a square, with a triangle shape that is
  // symmetric under swapping x and y: splitting on x and on y cost the same,
  // and x must win.
  Mesh square;
  for (Vec3 at : {Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{0, 10, 0}, Vec3{10, 10, 0}})
    add_cluster(square, 5, at, {0, 0, 0}, {1, 0, 1}, {0, 1, 1});
  const Bvh by_x = square.build();
  std::vector<uint32_t> low_x(5);
  std::iota(low_x.begin(), low_x.end(), 0u);
  for (uint32_t t = 10; t < 15; ++t) low_x.push_back(t);
  EXPECT_EQ(subtree_triangles(by_x, 1), low_x);

  // Clusters A, B, C along x, mirror-symmetric about B: A | BC and AB | C
  // cost the same, and the higher plane (AB | C) must win.
  Mesh line;
  add_cluster(line, 6, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  add_cluster(line, 6, {0, 0, 0}, {7.5f, 0, 0}, {8.5f, 0, 0}, {8, 1, 0});
  add_cluster(line, 6, {0, 0, 0}, {16, 0, 0}, {15, 0, 0}, {16, 1, 0});
  const Bvh high = line.build();
  std::vector<uint32_t> ab(12);
  std::iota(ab.begin(), ab.end(), 0u);
  EXPECT_EQ(subtree_triangles(high, 1), ab);
}

TEST(BvhBuild, GeneratedMeshesAreWellFormed) {
  struct Row {
    const char* name;
    Mesh mesh;
  };
  Mesh mixed = testing::random_soup(3000, 11);
  Mesh pile = testing::stacked(500, {1, 1, 1}, {1, 1, 1}, {1, 1, 1});
  for (uint32_t i : pile.indices) mixed.indices.push_back(i + uint32_t(mixed.positions.size()));
  mixed.positions.insert(mixed.positions.end(), pile.positions.begin(), pile.positions.end());
  const Row rows[] = {
      {"soup of 1000", testing::random_soup(1000, 1)},
      {"soup of 20000 (parallel records)", testing::random_soup(20000, 2)},
      {"thin soup", testing::random_soup(5000, 3, 100.0f, 0.01f)},
      {"flat grid", testing::flat_grid(60, 40)},
      {"wavy grid", testing::grid(50, 50, [](float x, float y) { return std::sin(x * 0.3f) * std::cos(y * 0.2f); })},
      {"soup with a pile of degenerate triangles", mixed},
      {"stacked 1000", testing::stacked(1000, {0, 0, 0}, {1, 0, 0}, {0, 1, 0})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    expect_well_formed(r.mesh, r.mesh.build());
  }
}

TEST(BvhBuild, TreeIsIdenticalWhateverTheThreadCount) {
  struct Row {
    const char* name;
    Mesh mesh;
  };
  Mesh mixed = testing::random_soup(150000, 5);
  for (int i = 0; i < 40000; ++i) mixed.indices.insert(mixed.indices.end(), {0u, 0u, 0u});
  const Row rows[] = {
      {"soup of 200000", testing::random_soup(200000, 4)},
      {"wavy grid of 180000", testing::grid(300, 300, [](float x, float y) { return std::sin(x * 0.1f + y * 0.05f); })},
      {"soup with a degenerate pile", mixed},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<Bvh> trees;
    for (int threads : {1, 3, 8}) {
      tbb::task_arena arena(threads);
      arena.execute([&] { trees.push_back(r.mesh.build()); });
    }
    for (std::size_t k = 1; k < trees.size(); ++k) {
      ASSERT_EQ(trees[k].nodes().size(), trees[0].nodes().size());
      EXPECT_EQ(std::memcmp(trees[k].nodes().data(), trees[0].nodes().data(), trees[0].nodes().size_bytes()), 0);
      EXPECT_TRUE(std::equal(trees[k].references().begin(), trees[k].references().end(),
                             trees[0].references().begin(), trees[0].references().end()));
    }
    expect_well_formed(r.mesh, trees[0]);
  }
}

// The level loop written out over the public pieces: records from
// compute_primitive_bounds, one build_pass_item per pending range, child
// slots appended in range order, results applied in item order.
std::pair<std::vector<BvhNode>, std::vector<uint32_t>> build_with_public_pieces(const Mesh& m,
                                                                                BvhBuildOptions options) {
  const std::size_t n = m.triangle_count();
  std::vector<BvhPrimitive> prims(n);
  std::vector<Aabb> boxes(n);
  EXPECT_TRUE(compute_primitive_bounds(std::span(m.indices).first(3 * n), m.positions, 0, prims, boxes));
  std::vector<BvhNode> nodes;
  std::vector<uint32_t> refs(n, 0);
  if (n == 0) return {nodes, refs};
  nodes.push_back({});
  struct Pending {
    uint64_t start, end, node;
  };
  std::vector<Pending> work{{0, n, 0}};
  while (!work.empty()) {
    std::vector<BvhWorkItem> items;
    for (const Pending& p : work) {
      BvhWorkItem item{std::span(prims).subspan(p.start, p.end - p.start),
                       std::span(refs).subspan(p.start, p.end - p.start), p.node, p.start, false, 0};
      if (p.end - p.start > options.max_leaf_size) {
        item.is_split = true;
        item.first_child = nodes.size();
        nodes.push_back({});
        nodes.push_back({});
      }
      items.push_back(item);
    }
    std::vector<Pending> next;
    for (const BvhWorkItem& item : items) {
      const BvhPassResult r = build_pass_item(item, boxes, options);
      nodes[r.node_index] = r.node;
      if (r.is_split) {
        next.push_back({r.start, r.middle, r.first_child});
        next.push_back({r.middle, r.end, r.first_child + 1});
      }
    }
    work = next;
  }
  return {nodes, refs};
}

TEST(BvhBuild, PublicPiecesBuildTheSameTree) {
  struct Row {
    const char* name;
    Mesh mesh;
    BvhBuildOptions options;
  };
  const Row rows[] = {
      {"soup", testing::random_soup(5000, 41), {}},
      // Large enough for the build to hand deep levels to separate subtrees.
      {"soup of 60000", testing::random_soup(60000, 46), {}},
      {"wavy grid of 45000", testing::grid(150, 150, [](float x, float y) { return std::sin(0.2f * x) * y * 0.1f; }), {}},
      {"soup of 40000, leaf size 1", testing::random_soup(40000, 47), {.max_leaf_size = 1, .midpoint_only = false}},
      {"soup of 40000, midpoint only", testing::random_soup(40000, 48), {.max_leaf_size = 8, .midpoint_only = true}},
      {"wavy grid", testing::grid(40, 40, [](float x, float y) { return std::sin(x + y); }), {}},
      {"stacked", testing::stacked(300, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {}},
      {"soup, leaf size 2", testing::random_soup(2000, 42), {.max_leaf_size = 2, .midpoint_only = false}},
      {"soup, midpoint only", testing::random_soup(2000, 43), {.max_leaf_size = 8, .midpoint_only = true}},
      {"soup, leaf size 0", testing::random_soup(500, 44), {.max_leaf_size = 0, .midpoint_only = false}},
      {"soup, leaf size beyond any mesh", testing::random_soup(500, 45),
       {.max_leaf_size = std::numeric_limits<uint64_t>::max(), .midpoint_only = false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto [nodes, refs] = build_with_public_pieces(r.mesh, r.options);
    const Bvh bvh = r.mesh.build(r.options);
    EXPECT_EQ(std::vector<BvhNode>(bvh.nodes().begin(), bvh.nodes().end()), nodes);
    EXPECT_EQ(std::vector<uint32_t>(bvh.references().begin(), bvh.references().end()), refs);
    expect_well_formed(r.mesh, bvh);
  }
}

TEST(BvhBuild, PrimitiveBoundsAreCentroidAndCornerBox) {
  const std::vector<Vec3> pos = {{0, 0, 0}, {3, 0, 6}, {0, -3, 0}, {9, 9, 9}};
  const std::vector<uint32_t> idx = {0, 1, 2, 3, 3, 3};
  std::vector<BvhPrimitive> prims(2);
  std::vector<Aabb> boxes(2);
  ASSERT_TRUE(compute_primitive_bounds(idx, pos, 40, prims, boxes));
  EXPECT_EQ(prims[0], (BvhPrimitive{{1, -1, 2}, 40}));
  EXPECT_EQ(prims[1], (BvhPrimitive{{9, 9, 9}, 41}));
  EXPECT_EQ(boxes[0], (Aabb{{0, -3, 0}, {3, 0, 6}}));
  EXPECT_EQ(boxes[1], (Aabb{{9, 9, 9}, {9, 9, 9}}));

  const std::vector<uint32_t> bad = {0, 1, 4};
  EXPECT_FALSE(compute_primitive_bounds(bad, pos, 0, prims, boxes));
}

TEST(BvhBuild, MidpointSplitKnownAnswers) {
  // Boxes of triangles 0..3 (only their union matters here).
  const std::vector<Aabb> boxes = {
      {{0, 0, 0}, {1, 1, 1}}, {{4, 0, 0}, {5, 1, 1}}, {{8, 0, 0}, {9, 2, 1}}, {{-1, 0, 0}, {0, 1, 3}}};
  struct Row {
    const char* name;
    std::vector<BvhPrimitive> in;
    std::optional<std::size_t> middle;
    std::vector<uint32_t> order;  // triangle order after the call
    Aabb bounds;
  };
  const Row rows[] = {
      {"empty", {}, std::nullopt, {}, Aabb::empty()},
      {"single", {{{0, 0, 0}, 0}}, std::nullopt, {0}, {{0, 0, 0}, {1, 1, 1}}},
      {"coincident centroids", {{{1, 1, 1}, 0}, {{1, 1, 1}, 1}}, std::nullopt, {0, 1}, {{0, 0, 0}, {5, 1, 1}}},
      // x extent 8 is the largest; middle 4: centroids 8 and 5 go right.
      {"x axis", {{{8, 0, 0}, 2}, {{0, 0, 0}, 0}, {{5, 1, 0}, 1}, {{3, 2, 0}, 3}}, 2, {3, 0, 1, 2},
       {{-1, 0, 0}, {9, 2, 3}}},
      // x and z extents tie at 2 above y: x is taken; nothing is below 0 + 1
      // except the first, and the one at exactly the middle goes right.
      {"tie picks x, middle goes right", {{{0, 0, 0}, 0}, {{1, 0, 2}, 1}, {{2, 1, 0}, 2}}, 1, {0, 2, 1},
       {{0, 0, 0}, {9, 2, 1}}},
      {"y axis", {{{0, 0, 0}, 0}, {{0, 6, 0}, 1}}, 1, {0, 1}, {{0, 0, 0}, {5, 1, 1}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<BvhPrimitive> prims = r.in;
    const MidpointSplit s = split_midpoint(prims, boxes);
    EXPECT_EQ(s.middle, r.middle);
    EXPECT_EQ(s.bounds, r.bounds);
    std::vector<uint32_t> order;
    for (const auto& p : prims) order.push_back(p.triangle);
    EXPECT_EQ(order, r.order);
  }
}

TEST(BvhBuild, MidpointOnlyBuildsDeepChains) {
  // Centroids at -2^i: every midpoint split peels off the lowest one, so the
  // tree is a chain about as deep as the mesh is large.
  Mesh m;
  for (int i = 0; i < 100; ++i) {
    const float x = -std::ldexp(1.0f, i);
    m.add_triangle({x, 0, 0}, {x, 1, 0}, {x, 0, 1});
  }
  const Bvh bvh = m.build({.max_leaf_size = 1, .midpoint_only = true});
  expect_well_formed(m, bvh);
  EXPECT_EQ(bvh.nodes().size(), 199u);
  // The root's first child is the single lowest triangle (x = -2^99).
  EXPECT_EQ(bvh.nodes()[1], (BvhNode{corner_box(m, {99}), 0, 1}));
}

// Triangles with a non-finite corner neither break the build nor hide the
// finite triangles: every query still finds what a check of every triangle
// finds.
TEST(BvhBuild, NonFiniteCoordinatesDoNotBreakTheBuild) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Mesh soup = testing::random_soup(300, 9);
  Mesh m;
  for (std::size_t t = 0; t < soup.triangle_count(); ++t) {
    m.add_triangle(soup.corner(t, 0), soup.corner(t, 1), soup.corner(t, 2));
    if (t % 5 == 0) {
      const float x = float(t % 17) - 8;
      m.add_triangle({nan, 0, 0}, {0, nan, 0}, {0, 0, 1});
      m.add_triangle({inf, 0, 0}, {-inf, 1, 0}, {0, 0, inf});
      m.add_triangle({x, 0, 0}, {inf, 0, 0}, {0, 1, 0});
      m.add_triangle({x, x, 0}, {x, 1, 0}, {x, 0, nan});
    }
  }
  for (const BvhBuildOptions options : {BvhBuildOptions{}, BvhBuildOptions{.midpoint_only = true}}) {
    const Bvh bvh = m.build(options);
    expect_well_formed(m, bvh, /*finite=*/false);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> where(-10.0f, 10.0f);
    for (int i = 0; i < 300; ++i) testing::expect_sphere_agrees(m, bvh, {where(rng), where(rng), where(rng)}, 1.5f);
    for (int i = 0; i < 100; ++i) {
      const Vec3 o{where(rng), where(rng), -20.0f};
      testing::expect_ray_agrees(m, bvh, o, Vec3{where(rng), where(rng), 20.0f} - o);
    }
  }
}

TEST(BvhBuildDeathTest, CornerIndexOutOfRangeIsABrokenInvariant) {
  Mesh m;
  m.add_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  m.indices[2] = 3;
  EXPECT_DEATH(m.build(), "corner index is not below the vertex count");
}

}  // namespace
}  // namespace mathlib::data::bvh
