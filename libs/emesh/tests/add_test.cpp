#include "emesh/mesh/add.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "emesh/mesh/data.hpp"
#include "emesh/mesh/lookup.hpp"

namespace emesh::mesh {
namespace {

using Tri = std::array<std::uint32_t, 3>;

HalfEdgeTopology with_vertices(std::uint32_t n) {
  HalfEdgeTopology t;
  t.vertices.assign(n, INVALID_INDEX);
  return t;
}

std::expected<std::uint32_t, MeshTopologyError> add(HalfEdgeTopology& t, Tri tri) { return add_face(t, tri); }

// Checks the invariants every walk relies on; returns the first broken one.
std::string broken_invariant(const HalfEdgeTopology& t) {
  const std::size_t n = t.halfedges.size();
  if (n % 2) return "odd half-edge count";
  for (std::uint32_t h = 0; h < n; ++h) {
    const HalfEdge& e = t.halfedges[h];
    if (e.next >= n || e.prev >= n) return "link out of range at " + std::to_string(h);
    if (t.halfedges[e.next].prev != h || t.halfedges[e.prev].next != h) return "prev/next mismatch at " + std::to_string(h);
    if (e.face == NO_FACE && t.halfedges[e.next].face != NO_FACE) return "border loop leaves the border at " + std::to_string(h);
    // The next half-edge starts where this one ends.
    if (t.halfedges[twin(e.next)].vertex != e.vertex) return "loop not continuous at " + std::to_string(h);
  }
  for (std::uint32_t f = 0; f < t.faces.size(); ++f) {
    std::vector<std::uint32_t> loop = face_loop(t, t.faces[f]);
    if (loop.size() != 3) return "face " + std::to_string(f) + " loop of " + std::to_string(loop.size());
    for (std::uint32_t h : loop)
      if (t.halfedges[h].face != static_cast<std::int32_t>(f)) return "face id mismatch in face " + std::to_string(f);
  }
  for (std::uint32_t v = 0; v < t.vertices.size(); ++v) {
    const std::uint32_t out = t.vertices[v];
    if (out == INVALID_INDEX) continue;
    if (t.halfedges[twin(out)].vertex != v) return "outgoing half-edge does not leave " + std::to_string(v);
    // A vertex with any border half-edge leaving it must store one.
    bool has_border = false;
    std::uint32_t h = out;
    for (std::size_t s = 0; s < n; ++s) {
      has_border = has_border || t.halfedges[h].face == NO_FACE;
      h = t.halfedges[twin(h)].next;
      if (h == out) break;
    }
    if (has_border && t.halfedges[out].face != NO_FACE) return "border vertex " + std::to_string(v) + " stores a face half-edge";
  }
  return "";
}

// The triangles of a closed octahedron (vertices: 0..5 = +x, -x, +y, -y, +z, -z), wound outwards.
std::vector<Tri> octahedron() {
  return {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
}

TEST(AddFace, RefusesBeforeChangingAnything) {
  struct Row {
    const char* name;
    std::vector<Tri> before;
    Tri tri;
    MeshTopologyError expected;
  };
  const std::vector<Row> rows = {
      {"a repeated vertex", {}, {0, 1, 1}, MeshTopologyError::TopologyFaceNonUniqueVertices},
      {"a vertex out of range", {}, {0, 1, 9}, MeshTopologyError::InvalidHandle},
      {"the same face twice", {{0, 1, 2}}, {0, 1, 2}, MeshTopologyError::TopologyComplexEdge},
      {"a corner surrounded by faces", {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}}, {0, 5, 6},
       MeshTopologyError::TopologyComplexVertex},
      // Two fans touch at 0 only; closing the back of the first leaves no
      // gap at 0 for the border of the second.
      {"closing a fan with no free gap left", {{0, 1, 2}, {0, 3, 4}}, {1, 0, 2},
       MeshTopologyError::TopologyFaceInvalidLinking},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HalfEdgeTopology t = with_vertices(8);
    for (const Tri& tri : row.before) ASSERT_TRUE(add(t, tri));
    const HalfEdgeTopology copy = t;
    auto result = add(t, row.tri);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), row.expected);
    EXPECT_EQ(t.halfedges, copy.halfedges);
    EXPECT_EQ(t.vertices, copy.vertices);
    EXPECT_EQ(t.faces, copy.faces);
  }
}

TEST(AddFace, LoneTriangleLayout) {
  HalfEdgeTopology t = with_vertices(3);
  ASSERT_EQ(add(t, {0, 1, 2}).value(), 0u);
  // Edge pairs in corner order, the first half-edge of each pair the face's.
  ASSERT_EQ(t.halfedges.size(), 6u);
  EXPECT_EQ(t.halfedges[0], (HalfEdge{0, 1, 4, 2}));
  EXPECT_EQ(t.halfedges[2], (HalfEdge{0, 2, 0, 4}));
  EXPECT_EQ(t.halfedges[4], (HalfEdge{0, 0, 2, 0}));
  // The border loop runs the other way: 0 -> 2 -> 1 -> 0.
  EXPECT_EQ(t.halfedges[5].next, 3u);
  EXPECT_EQ(t.halfedges[3].next, 1u);
  EXPECT_EQ(t.halfedges[1].next, 5u);
  EXPECT_EQ(t.faces, std::vector<std::uint32_t>{4});  // the half-edge ending at the first corner
  EXPECT_EQ(t.vertices, (std::vector<std::uint32_t>{5, 1, 3}));
  EXPECT_EQ(broken_invariant(t), "");
}

// Inserting a closed mesh's faces in any order needs every re-linking case:
// faces that touch the mesh at a corner only, at one edge, at two edges, and
// that close a hole. The result is always one closed, consistent surface.
TEST(AddFace, ClosedMeshInAnyOrderStaysConsistent) {
  std::vector<Tri> faces = octahedron();
  std::vector<std::size_t> order(faces.size());
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    HalfEdgeTopology t = with_vertices(6);
    for (std::size_t i : order) {
      auto added = add(t, faces[i]);
      ASSERT_TRUE(added) << "round " << round << " face " << i << ": " << error_name(added.error());
      ASSERT_EQ(broken_invariant(t), "") << "round " << round;
    }
    EXPECT_EQ(t.halfedges.size(), 24u);  // 12 edges
    for (const HalfEdge& e : t.halfedges) EXPECT_NE(e.face, NO_FACE);
  }
}

TEST(TopologyMeshData, AttributesFollowTheHalfEdges) {
  TopologyMeshData d;
  for (int i = 0; i < 4; ++i) d.add_vertex({float(i), 0, 0});
  EXPECT_EQ(d.topology.vertices, std::vector<std::uint32_t>(4, INVALID_INDEX));
  ASSERT_TRUE(d.add_triangle(0, 1, 2));
  ASSERT_TRUE(d.add_triangle(0, 2, 3));
  EXPECT_EQ(d.seam_flags.size(), 5u);
  EXPECT_EQ(d.uvs.size(), 10u);
  EXPECT_EQ(d.tangents.back(), kDefaultTangent);
  EXPECT_FALSE(d.add_triangle(0, 2, 3));
  EXPECT_EQ(d.uvs.size(), 10u);
}

TEST(TopologyMeshData, BackToTriangles) {
  TopologyMeshData d;
  d.add_vertex({0, 0, 0});
  d.add_vertex({2, 0, 0});
  d.add_vertex({0, 2, 0});
  d.add_vertex({4, 0, 0});  // collinear with 0 and 1
  ASSERT_TRUE(d.add_triangle(0, 1, 2));
  ASSERT_TRUE(d.add_triangle(1, 0, 3));
  // Corner attributes on the first face's half-edges (targets 1, 2, 0).
  d.uvs[0] = {0.5f, 0};
  d.normals[0] = {0, 1, 0};
  d.normals[2] = {0, 0, 1e-4f};  // too short: replaced by the face normal
  d.tangents.pop_back();         // the last half-edge has no tangent entry
  TriangleArrays out = to_triangle_arrays(std::move(d));
  ASSERT_EQ(out.indices.size(), 6u);
  // Faces start at the half-edge ending at their first corner.
  EXPECT_EQ(out.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 0, 3}));
  EXPECT_EQ(out.uvs[1], (mathlib::Vec2{0.5f, 0}));
  EXPECT_EQ(out.normals[1], (mathlib::Vec3{0, 1, 0}));
  EXPECT_EQ(out.normals[2], (mathlib::Vec3{0, 0, 1}));
  // The collinear face has no normal to fall back to.
  EXPECT_EQ(out.normals[3], (mathlib::Vec3{0, 0, 0}));
  EXPECT_EQ(out.tangents.size(), 6u);
  EXPECT_EQ(out.positions.size(), 4u);
}

}  // namespace
}  // namespace emesh::mesh
