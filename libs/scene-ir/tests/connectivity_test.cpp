/*
 * Checks how triangle corners are regrouped into fans around their vertices, and the disjoint-set
 * structure offered by the same header. Tables hold flat index lists, three per triangle, with
 * either the expected corner map or the expected error kind and message. The disjoint-set test
 * reads the parent array directly, because find alone would not show which root won a particular
 * union.
 */
#include "scene-ir/mesh/connectivity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scene_ir::mesh {
namespace {

using Kind = ConnectivityError::Kind;

TEST(SplitNonmanifoldCorners, GroupsCornersIntoFans) {
  struct Row {
    std::string name;
    std::uint64_t vertex_count;
    std::vector<std::uint32_t> indices;
    std::vector<std::uint32_t> corner_vertex;
    // Entry i names the input vertex that new vertex vertex_count + i stands for. With 4 vertices
    // and {0, 1}, corners numbered 4 come from vertex 0 and those numbered 5 from vertex 1.
    std::vector<std::uint64_t> split_sources;
  };
  const std::vector<Row> rows = {
      {"closed octahedron keeps every index", 6,
       {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5},
       {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5},
       {}},
      {"two fans touching at one vertex: the later fan's corner moves to P", 5,
       {0, 1, 2, 0, 3, 4},
       {0, 1, 2, 5, 3, 4},
       {0}},
      {"a shared edge walked the same way splits both its ends", 4,
       {0, 1, 2, 0, 1, 3},
       {0, 1, 2, 4, 5, 3},
       {0, 1}},
      {"three faces on an edge: the first two join, the third stands apart", 5,
       {0, 1, 2, 1, 0, 3, 0, 1, 4},
       {0, 1, 2, 1, 0, 3, 5, 6, 4},
       {0, 1}},
      {"a repeated vertex still gets its corners", 3,
       {0, 0, 1},
       {0, 0, 1},
       {}},
      {"no triangles", 4, {}, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto map = split_nonmanifold_corners(row.vertex_count, row.indices.size() / 3, row.indices);
    ASSERT_TRUE(map) << map.error().message();
    EXPECT_EQ(map->corner_vertex, row.corner_vertex);
    EXPECT_EQ(map->split_sources, row.split_sources);
  }
}

TEST(SplitNonmanifoldCorners, RefusesBrokenInput) {
  struct Row {
    std::string name;
    std::uint64_t vertex_count;
    std::uint64_t face_count;
    std::vector<std::uint32_t> indices;
    Kind kind;
    std::string message;
  };
  // Only a vertex count is passed, no positions, so a row can claim 2^32 vertices without
  // supplying them.
  const std::vector<Row> rows = {
      {"four corners for one face", 4, 1, {0, 1, 2, 3}, Kind::FaceSizesMismatch, "face sizes must cover all corners"},
      {"an index past the vertices", 3, 1, {0, 1, 3}, Kind::IndexOutOfRange, "mesh index out of range"},
      {"more vertices than 32 bits number", std::uint64_t{1} << 32, 1, {0, 1, 2}, Kind::TooManyVertices,
       "too many mesh vertices"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto map = split_nonmanifold_corners(row.vertex_count, row.face_count, row.indices);
    ASSERT_FALSE(map);
    EXPECT_EQ(map.error().kind, row.kind);
    EXPECT_EQ(map.error().message(), row.message);
  }
}

TEST(DisjointSet, UnionByRankKeepsTheFirstRootOnTies) {
  DisjointSet sets(4);
  sets.unite(0, 1);  // equal ranks: 1 goes under 0
  EXPECT_EQ(sets.parents()[1], 0u);
  sets.unite(2, 0);  // 2 has the lower rank: it goes under 0
  EXPECT_EQ(sets.parents()[2], 0u);
  // Uniting an element with itself must leave it a root of its own.
  sets.unite(3, 3);
  EXPECT_EQ(sets.find(3), 3u);
  // The roots are compared, not the elements passed: 2 already hangs under 0, whose rank is higher
  // than that of 3, so 3 goes under 0 despite being the first argument.
  sets.unite(3, 2);
  EXPECT_EQ(sets.find(3), 0u);
}

}  // namespace
}  // namespace scene_ir::mesh
