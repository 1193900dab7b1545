#include "emesh/mesh/lookup.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace emesh::mesh {
namespace {

// Builds the connectivity of a consistently wound manifold triangle list: one
// edge pair per undirected edge, face loops, boundary loops (each boundary
// vertex has exactly one boundary half-edge leaving it in these fixtures) and
// each vertex's outgoing half-edge, a boundary one when the vertex has one.
HalfEdgeTopology build(std::uint32_t vertex_count, const std::vector<std::array<std::uint32_t, 3>>& triangles) {
  HalfEdgeTopology t;
  t.vertices.assign(vertex_count, INVALID_INDEX);
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> directed;  // (from, to) -> half-edge
  auto half_edge = [&](std::uint32_t from, std::uint32_t to) {
    auto it = directed.find({from, to});
    if (it != directed.end()) return it->second;
    std::uint32_t h = add_edge_pair(t, from, to);
    directed[{from, to}] = h;
    directed[{to, from}] = h + 1;
    return h;
  };
  for (const auto& tri : triangles) {
    auto face = static_cast<std::int32_t>(t.faces.size());
    std::array<std::uint32_t, 3> loop{};
    for (int i = 0; i < 3; ++i) loop[i] = half_edge(tri[i], tri[(i + 1) % 3]);
    for (int i = 0; i < 3; ++i) {
      t.halfedges[loop[i]].face = face;
      t.halfedges[loop[i]].next = loop[(i + 1) % 3];
      t.halfedges[loop[(i + 1) % 3]].prev = loop[i];
    }
    t.faces.push_back(loop[0]);
  }
  auto source = [&](std::uint32_t h) { return t.halfedges[twin(h)].vertex; };
  for (std::uint32_t h = 0; h < t.halfedges.size(); ++h) {
    if (t.halfedges[h].face != NO_FACE) continue;
    for (std::uint32_t g = 0; g < t.halfedges.size(); ++g)
      if (t.halfedges[g].face == NO_FACE && source(g) == t.halfedges[h].vertex) {
        t.halfedges[h].next = g;
        t.halfedges[g].prev = h;
      }
  }
  for (std::uint32_t h = 0; h < t.halfedges.size(); ++h) {
    std::uint32_t& out = t.vertices[source(h)];
    if (out == INVALID_INDEX || t.halfedges[h].face == NO_FACE) out = h;
  }
  return t;
}

// Triangle 0 -> 1 -> 2 plus an isolated vertex 3. Half-edges: 0 (0->1),
// 1 (1->0), 2 (1->2), 3 (2->1), 4 (2->0), 5 (0->2).
HalfEdgeTopology lone_triangle() { return build(4, {{0, 1, 2}}); }

// Centre vertex 0 closed by the ring 1, 2, 3, 4.
HalfEdgeTopology closed_fan() { return build(5, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}}); }

TEST(HalfEdgeLookup, FixtureHasTheExpectedLayout) {
  HalfEdgeTopology t = lone_triangle();
  ASSERT_EQ(t.halfedges.size(), 6u);
  EXPECT_EQ(t.halfedges[0], (HalfEdge{0, 1, 4, 2}));
  EXPECT_EQ(t.halfedges[1], (HalfEdge{NO_FACE, 0, 3, 5}));
  EXPECT_EQ(t.vertices, (std::vector<std::uint32_t>{5, 1, 3, INVALID_INDEX}));
}

TEST(HalfEdgeLookup, FindHalfEdge) {
  struct Row {
    const char* name;
    std::uint32_t from, to;
    std::optional<std::uint32_t> expected;
  };
  const Row rows[] = {
      {"face half-edge", 0, 1, 0u},
      {"twin boundary half-edge", 1, 0, 1u},
      {"closing edge", 2, 0, 4u},
      {"boundary closing edge", 0, 2, 5u},
      {"to itself", 0, 0, std::nullopt},
      {"not joined", 0, 3, std::nullopt},
      {"from a vertex without half-edges", 3, 0, std::nullopt},
      {"from past the list", 4, 0, std::nullopt},
      {"from far past the list", INVALID_INDEX, 0, std::nullopt},
  };
  const HalfEdgeTopology t = lone_triangle();
  for (const Row& r : rows) EXPECT_EQ(find_half_edge(t, r.from, r.to), r.expected) << r.name;

  HalfEdgeTopology fan = closed_fan();
  for (std::uint32_t ring = 1; ring <= 4; ++ring) {
    std::optional<std::uint32_t> h = find_half_edge(fan, 0, ring);
    ASSERT_TRUE(h.has_value()) << ring;
    EXPECT_EQ(fan.halfedges[*h].vertex, ring);
    EXPECT_NE(fan.halfedges[*h].face, NO_FACE);
  }
}

TEST(HalfEdgeLookup, VertexIsBoundary) {
  struct Row {
    const char* name;
    HalfEdgeTopology topology;
    std::uint32_t vertex;
    std::optional<bool> expected;
  };
  HalfEdgeTopology dangling = lone_triangle();
  dangling.vertices[1] = 40;
  const Row rows[] = {
      {"lone triangle corner 0", lone_triangle(), 0, true},
      {"lone triangle corner 1", lone_triangle(), 1, true},
      {"lone triangle corner 2", lone_triangle(), 2, true},
      {"isolated vertex", lone_triangle(), 3, true},
      {"past the list", lone_triangle(), 4, std::nullopt},
      {"fan centre", closed_fan(), 0, false},
      {"fan rim", closed_fan(), 3, true},
      {"stored half-edge past the list", dangling, 1, std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(vertex_is_boundary(r.topology, r.vertex), r.expected) << r.name;
}

TEST(HalfEdgeLookup, AdjustOutgoingHalfEdge) {
  // Border vertex 0 of a lone triangle storing its face half-edge 0 (0->1):
  // the walk finds the boundary half-edge 5 (0->2).
  HalfEdgeTopology t = lone_triangle();
  t.vertices[0] = 0;
  EXPECT_TRUE(adjust_outgoing_half_edge(t, 0).has_value());
  EXPECT_EQ(t.vertices[0], 5u);

  // The fan's rim vertex 2 storing a face half-edge moves to its boundary one.
  HalfEdgeTopology fan = closed_fan();
  std::uint32_t boundary = fan.vertices[2];
  fan.vertices[2] = *find_half_edge(fan, 2, 0);
  EXPECT_TRUE(adjust_outgoing_half_edge(fan, 2).has_value());
  EXPECT_EQ(fan.vertices[2], boundary);
  EXPECT_EQ(fan.halfedges[boundary].face, NO_FACE);
  EXPECT_EQ(fan.halfedges[twin(boundary)].vertex, 2u);  // it leaves vertex 2

  // An interior vertex, an isolated vertex and one past the list: no change.
  HalfEdgeTopology before = closed_fan();
  HalfEdgeTopology same = before;
  EXPECT_TRUE(adjust_outgoing_half_edge(same, 0).has_value());
  EXPECT_TRUE(adjust_outgoing_half_edge(same, 9).has_value());
  EXPECT_EQ(same.vertices, before.vertices);
  HalfEdgeTopology lone = lone_triangle();
  EXPECT_TRUE(adjust_outgoing_half_edge(lone, 3).has_value());
  EXPECT_EQ(lone.vertices[3], INVALID_INDEX);
}

TEST(HalfEdgeLookup, BrokenRotationEndsAndIsReported) {
  // Around the fan centre the rotation runs 0->1, 0->4, 0->3, 0->2 and back.
  // Pointing next(twin(0->2)) back at 0->2 makes a cycle that never returns
  // to the start and never meets a boundary: an unbounded walk would hang.
  HalfEdgeTopology fan = closed_fan();
  std::uint32_t start = *find_half_edge(fan, 0, 1);
  std::uint32_t second = *find_half_edge(fan, 0, 2);
  fan.vertices[0] = start;
  fan.halfedges[twin(second)].next = second;

  auto result = adjust_outgoing_half_edge(fan, 0);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, TopologyBreak::Kind::WalkDoesNotClose);
  EXPECT_EQ(result.error().vertex, 0u);
  EXPECT_EQ(fan.vertices[0], start);
  EXPECT_EQ(find_half_edge(fan, 0, 99), std::nullopt);
  EXPECT_EQ(find_half_edge(fan, 0, 2), second);

  // A link past the half-edge list ends the walk too.
  HalfEdgeTopology cut = closed_fan();
  cut.vertices[0] = start;
  cut.halfedges[twin(start)].next = 1000;
  result = adjust_outgoing_half_edge(cut, 0);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, TopologyBreak::Kind::HalfEdgeOutOfRange);
  EXPECT_EQ(result.error().half_edge, 1000u);
  EXPECT_EQ(find_half_edge(cut, 0, 3), std::nullopt);

  HalfEdgeTopology dangling = lone_triangle();
  dangling.vertices[1] = 40;
  result = adjust_outgoing_half_edge(dangling, 1);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, TopologyBreak::Kind::HalfEdgeOutOfRange);
  EXPECT_EQ(dangling.vertices[1], 40u);
}

TEST(HalfEdgeLookup, AddEdgePairStartsUnlinked) {
  HalfEdgeTopology t;
  EXPECT_EQ(add_edge_pair(t, 3, 7), 0u);
  EXPECT_EQ(add_edge_pair(t, 7, 9), 2u);
  EXPECT_EQ(t.halfedges[0], (HalfEdge{NO_FACE, 7, 0, 0}));
  EXPECT_EQ(t.halfedges[1], (HalfEdge{NO_FACE, 3, 1, 1}));
  EXPECT_EQ(twin(2), 3u);
  EXPECT_EQ(twin(3), 2u);
  EXPECT_TRUE(halfedge_is_boundary(t, 3));
}

}  // namespace
}  // namespace emesh::mesh
