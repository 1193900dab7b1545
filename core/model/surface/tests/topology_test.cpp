/*
 * Checks the conversion of a triangle list into a half-edge mesh and back, and the line indices
 * for drawing its wires. The build first refuses arrays that do not fit together, then joins
 * triangles across edges they walk in opposite directions, copying vertices where a join is
 * impossible and skipping triangles that cannot be faces. Each face remembers its source triangle,
 * and edges where the UVs break are flagged as seams. The wire tests work on plain indices and
 * need no half-edge mesh.
 */
#include "core/model/surface/topology_mesh.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/surface/topology_mesh/wire_indices.hpp"
#include "fixtures.hpp"

namespace core::model::surface {
namespace {

using emesh::mesh::NO_FACE;
using testing::triangle_mesh;
using testing::Vec2;
using testing::Vec3;

// Positions only need to differ from one another; UVs are written per corner. Each index must be
// below vertex_count, since the lookup of p[i] is unchecked.
TriangleMesh flat(std::uint32_t vertex_count, std::vector<std::uint32_t> indices) {
  std::vector<Vec3> p;
  for (std::uint32_t v = 0; v < vertex_count; ++v) p.push_back({float(v), float(v % 3), float(v % 2)});
  std::vector<Vec2> uvs;
  for (std::uint32_t i : indices) uvs.push_back({p[i].x, p[i].y});
  return triangle_mesh(std::move(p), std::move(indices), std::move(uvs));
}

TEST(TopologyMesh, BuildsEveryTriangleItCanJoin) {
  struct Row {
    std::string name;
    TriangleMesh mesh;
    std::size_t faces;
    std::size_t vertices;
    std::vector<std::uint32_t> face_source_triangle;
    std::string diagnostics;
  };
  // Vertex counts show the splits: the fin adds copies of both edge ends (5 + 2 = 7), and so does
  // the edge walked twice from 0 to 1 (4 + 2 = 6).
  const std::vector<Row> rows = {
      {"no indices: vertices only", flat(3, {}), 0, 3, {}, ""},
      // Its corners still get vertices: the two at 0 form a group of their own.
      {"a repeated vertex is skipped", flat(4, {0, 1, 2, 0, 0, 3}), 1, 5, {0},
       "[TopologyMesh] skipped source triangle 1 while building topology mesh: TopologyFaceNonUniqueVertices\n"},
      {"a fin: the third triangle on an edge gets copies of its ends", flat(5, {0, 1, 2, 1, 0, 3, 0, 1, 4}), 3, 7,
       {0, 1, 2}, ""},
      {"an edge walked the same way by both triangles is not shared", flat(4, {0, 1, 2, 0, 1, 3}), 2, 6, {0, 1},
       ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ::testing::internal::CaptureStderr();
    auto built = TopologyMesh::build(r.mesh);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // A skipped triangle is reported on the error stream only; the build still succeeds with the
    // remaining faces.
    ASSERT_TRUE(built);
    EXPECT_EQ(err, r.diagnostics);
    EXPECT_EQ(built->data.topology.faces.size(), r.faces);
    EXPECT_EQ(built->data.positions.size(), r.vertices);
    EXPECT_EQ(built->face_source_triangle, r.face_source_triangle);
    if (r.faces == 0) {
      EXPECT_TRUE(built->data.topology.halfedges.empty());
    }
  }
}

// A damaged document can hold arrays that do not fit together; reading
// them unchecked would read past their ends.
TEST(TopologyMesh, RefusesMeshesWhoseArraysDoNotFit) {
  using Kind = SurfaceMeshError::Kind;
  TriangleMesh good = testing::uv_square();
  // Copies the good mesh for each row, so one row's damage does not reach the next. The row with
  // four indices also no longer matches the per-corner arrays, so it expects the whole-triangle
  // check to report first.
  auto with = [&](auto change) {
    TriangleMesh m = good;
    change(m);
    return m;
  };
  struct Row {
    std::string name;
    TriangleMesh mesh;
    Kind kind;
  };
  const std::vector<Row> rows = {
      {"an index past the positions",
       with([](TriangleMesh& m) { m.indices = SharedArray<std::uint32_t>(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 9}); }),
       Kind::IndexOutOfRange},
      {"an index count that is not whole triangles",
       with([](TriangleMesh& m) { m.indices = SharedArray<std::uint32_t>(std::vector<std::uint32_t>{0, 1, 2, 0}); }),
       Kind::IndexCountNotTriangles},
      {"short UVs", with([](TriangleMesh& m) { m.uvs = SharedArray<Vec2>(std::vector<Vec2>(5)); }), Kind::MissingUvs},
      {"short normals", with([](TriangleMesh& m) { m.normals = {}; }), Kind::MissingNormals},
      {"short tangents", with([](TriangleMesh& m) { m.tangents = SharedArray<mathlib::Vec4>(std::vector<mathlib::Vec4>(3)); }),
       Kind::MissingTangents},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto built = TopologyMesh::build(r.mesh);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().kind, r.kind);
  }
}

TEST(TopologyMesh, BackToTrianglesReproducesTheSource) {
  const TriangleMesh sphere = testing::uv_sphere(6, 8);
  auto built = TopologyMesh::build(sphere);
  ASSERT_TRUE(built);
  // The conversion consumes the topology mesh, so built must not be read after this.
  const TriangleMesh back = std::move(*built).to_triangle_mesh();
  // A closed, consistently wound sphere needs no split: same triangles, same
  // corner attributes, in source order.
  EXPECT_EQ(back.indices, sphere.indices);
  EXPECT_EQ(back.uvs, sphere.uvs);
  EXPECT_EQ(back.normals, sphere.normals);
  EXPECT_EQ(back.positions, sphere.positions);

  // The fin keeps its triangles; the third uses the copies 5 and 6.
  auto fin = TopologyMesh::build(flat(5, {0, 1, 2, 1, 0, 3, 0, 1, 4}));
  const TriangleMesh fin_back = std::move(*fin).to_triangle_mesh();
  // Triangle (0, 1, 4) comes back as (5, 6, 4): 5 is the copy of vertex 0 and 6 the copy of vertex
  // 1.
  EXPECT_EQ(fin_back.indices, SharedArray<std::uint32_t>(std::vector<std::uint32_t>{0, 1, 2, 1, 0, 3, 5, 6, 4}));
  EXPECT_EQ(fin_back.positions[5], fin_back.positions[0]);
}

TEST(TopologyMesh, SeamsFollowUvBreaks) {
  struct Row {
    std::string name;
    TriangleMesh mesh;
    int seams;
  };
  const std::vector<Row> rows = {
      {"grid without seam", testing::grid(4, false), 0},
      {"grid with a seam down the middle: one per row", testing::grid(4, true), 4},
      // The wrap of the longitude between the 5 vertex rings, and the 2 x 8
      // pole edges (every pole triangle has its own pole UV).
      {"sphere", testing::uv_sphere(6, 8), 4 + 16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto built = TopologyMesh::build(r.mesh);
    ASSERT_TRUE(built);
    int seams = 0;
    // Flags are 0 or 1 and count once per edge, not once per side: the seam down the four-row grid
    // sums to 4.
    for (std::uint8_t f : built->data.seam_flags) seams += f;
    EXPECT_EQ(seams, r.seams);
  }
}

TEST(WireIndices, OneSegmentPerDistinctEdge) {
  struct Row {
    std::string name;
    std::vector<std::uint32_t> indices;
    std::vector<std::uint32_t> wires;
  };
  // Wires name corners (places in the index list), not vertices. In the second row, triangle (2,
  // 1, 3) has corners 3, 4 and 5; its edge 2-1 is already drawn, leaving 4-5 and 5-3. In (0, 0,
  // 1), corners 0-1 have no length and 2-0 repeats 1-2, so one segment is left.
  const std::vector<Row> rows = {
      {"one triangle", {0, 1, 2}, {0, 1, 1, 2, 2, 0}},
      {"a shared edge is drawn once, from the first triangle", {0, 1, 2, 2, 1, 3}, {0, 1, 1, 2, 2, 0, 4, 5, 5, 3}},
      {"a repeated vertex: one segment", {0, 0, 1}, {1, 2}},
      {"no triangles", {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(build_wire_indices(r.indices, 4), r.wires);
  }
  // UV wires take just a triangle count and drop no shared edges, since two triangles can place
  // the same edge at different UVs: two triangles give six segments.
  EXPECT_EQ(build_uv_wire_indices(2), (std::vector<std::uint32_t>{0, 1, 1, 2, 2, 0, 3, 4, 4, 5, 5, 3}));
}

}  // namespace
}  // namespace core::model::surface
