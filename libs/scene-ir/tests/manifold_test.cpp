/*
 * Runs the non-manifold repair on small meshes and compares the faces, the appended vertices and
 * the untouched arrays with a table. Each row runs once without and once with vertex colours,
 * since both per-vertex arrays must grow together. A second test covers meshes that the repair has
 * to leave alone.
 */
#include "scene-ir/mesh/manifold.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fixtures.hpp"

namespace scene_ir {
namespace {

using namespace test;

// Distinct positions so that copies can be traced to their source vertex.
std::vector<Vec3> numbered_positions(std::size_t n) {
  std::vector<Vec3> p;
  for (std::size_t i = 0; i < n; ++i) p.push_back({static_cast<float>(i), static_cast<float>(i * i), 1});
  return p;
}

// A ring of four quads closed with a half twist: bottom vertices 0-3, top
// vertices 4-7; the closing quad meets the first along (4, 0) in the same
// direction.
Faces twisted_ring() { return {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 0, 7}}; }

// Faces in expected use the numbers after the repair: original vertices keep theirs, and copies
// count up from vertex_count in the order of copied_from.
struct Row {
  std::string name;
  std::size_t vertex_count;
  Faces faces;
  Faces expected;
  std::vector<std::uint64_t> copied_from;  // source vertex of each appended vertex
};

std::vector<Row> rows() {
  std::vector<Row> r;
  r.push_back({"consistent cube", 8, faces_of(cube()), faces_of(cube()), {}});
  // Both faces walk 0 to 1, so the second one moves to copies: 4 of vertex 0 and 5 of vertex 1.
  r.push_back({"flipped neighbour", 4, {{0, 1, 2}, {0, 1, 3}}, {{0, 1, 2}, {4, 5, 3}}, {0, 1}});
  // The first two faces alone would be consistent, but with a third on the edge they all come
  // apart: the first keeps 0 and 1, the second gets 5 and 7, the third 6 and 8.
  r.push_back({"fin of three triangles", 5, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}},
               {{0, 1, 2}, {7, 5, 3}, {6, 8, 4}}, {0, 0, 1, 1}});
  // Both quads at the bad edge get copies, 8 and 10 for the first, 9 and 11 for the closing one.
  // Vertices 0 and 4 stay in the list without a face.
  r.push_back({"twisted quad ring", 8, twisted_ring(),
               {{8, 1, 5, 10}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 11, 9, 7}}, {0, 0, 4, 4}});
  // The faces share a vertex but no edge, and only edges cause a split here.
  r.push_back({"bow-tie vertex", 5, {{0, 1, 2}, {0, 3, 4}}, {{0, 1, 2}, {0, 3, 4}}, {}});
  // The first face walks 0 to 1 and later 1 to 0. Its last walk counts, so a neighbour walking 0
  // to 1 is consistent, while in the next row one walking 1 to 0 is split off.
  r.push_back({"face walking edges twice, then the opposite way", 6, {{0, 1, 2, 1}, {0, 1, 5}},
               {{0, 1, 2, 1}, {0, 1, 5}}, {}});
  r.push_back({"face walking edges twice, then the same way", 6, {{0, 1, 2, 1}, {1, 0, 5}},
               {{0, 1, 2, 1}, {7, 6, 5}}, {0, 1}});
  return r;
}

TEST(NonManifoldRepair, SplitsVerticesOfBadEdges) {
  for (const Row& row : rows()) {
    for (bool colors : {false, true}) {
      IrMesh m = make_mesh(numbered_positions(row.vertex_count), row.faces);
      if (colors) {
        m.colors.emplace();
        for (std::size_t i = 0; i < row.vertex_count; ++i) m.colors->push_back({static_cast<float>(i), 0, 0, 1});
      }
      m.uvs.emplace(m.indices.size(), Vec2{0.25f, 0.5f});
      const IrMesh before = m;
      mesh::fix_non_manifold(m);
      EXPECT_EQ(faces_of(m), row.expected) << row.name;
      ASSERT_EQ(m.positions.size(), row.vertex_count + row.copied_from.size()) << row.name;
      for (std::size_t i = 0; i < row.copied_from.size(); ++i) {
        EXPECT_EQ(m.positions[row.vertex_count + i], before.positions[row.copied_from[i]]) << row.name;
        if (colors) {
          EXPECT_EQ((*m.colors)[row.vertex_count + i], (*before.colors)[row.copied_from[i]]) << row.name;
        }
      }
      EXPECT_EQ(m.colors.has_value(), colors) << row.name;
      if (colors) {
        EXPECT_EQ(m.colors->size(), m.positions.size()) << row.name;
      }
      EXPECT_EQ(m.uvs, before.uvs) << row.name << ": per-corner data untouched";
      EXPECT_EQ(m.face_sizes, before.face_sizes) << row.name;
    }
  }
}

TEST(NonManifoldRepair, EmptyAndInvalidMeshesAreUnchanged) {
  IrMesh empty;
  mesh::fix_non_manifold(empty);
  EXPECT_TRUE(empty.positions.empty());

  // Two equal faces walk their edges the same way, so there would be something to split if the
  // face sizes were present.
  IrMesh no_faces = make_mesh(numbered_positions(3), {{0, 1, 2}, {0, 1, 2}});
  no_faces.face_sizes.clear();
  const IrMesh before = no_faces;
  mesh::fix_non_manifold(no_faces);
  EXPECT_EQ(no_faces.indices, before.indices);
  EXPECT_EQ(no_faces.positions.size(), 3u);

  // Index past the vertex list: copying that vertex would read out of bounds.
  IrMesh broken = make_mesh(numbered_positions(3), {{0, 1, 2}, {0, 1, 7}});
  mesh::fix_non_manifold(broken);
  EXPECT_EQ(broken.positions.size(), 3u);
  EXPECT_EQ(faces_of(broken), (Faces{{0, 1, 2}, {0, 1, 7}}));
}

}  // namespace
}  // namespace scene_ir
