/*
 * Tests the in-place cutting of faces into triangle fans. Each input corner is tagged with its own
 * number in three attribute arrays, so after the cut the test can read back which corner every
 * output corner came from. Further cases pin down what stays untouched: meshes already made of
 * triangles, absent attributes and invalid meshes.
 */
#include "scene-ir/mesh/topology.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace scene_ir {
namespace {

using namespace test;

// Attributes that name their corner, so the test can see where each went.
IrMesh with_corner_attributes(IrMesh m) {
  m.uvs.emplace();
  m.normals.emplace();
  m.tangents.emplace();
  for (std::size_t c = 0; c < m.indices.size(); ++c) {
    float f = static_cast<float>(c);
    m.uvs->push_back({f, 0});
    m.normals->push_back({0, f, 0});
    m.tangents->push_back({0, 0, f, 1});
  }
  m.face_materials.emplace();
  // Face 0 gets 10, face 1 gets 11, and so on; if face 1 is dropped, 10 and 12 remain.
  for (std::size_t f = 0; f < m.face_sizes.size(); ++f) m.face_materials->push_back(static_cast<std::uint8_t>(10 + f));
  return m;
}

TEST(FanTriangulation, CutsFacesIntoFansFromTheFirstCorner) {
  struct Row {
    const char* name;
    Faces faces;
    Faces expected_faces;
    std::vector<std::uint64_t> source_corners;  // where each output corner came from
    std::vector<std::uint8_t> materials;
  };
  // A face of n corners gives n - 2 triangles, each starting at the face's first corner. Source
  // numbers count input corners, not vertices. Faces below three corners vanish together with
  // their corners and material, so the triangle after a two-corner face continues at corner 5.
  const Row rows[] = {
      {"quad", {{0, 1, 2, 3}}, {{0, 1, 2}, {0, 2, 3}}, {0, 1, 2, 0, 2, 3}, {10, 10}},
      {"pentagon", {{4, 3, 2, 1, 0}}, {{4, 3, 2}, {4, 2, 1}, {4, 1, 0}}, {0, 1, 2, 0, 2, 3, 0, 3, 4}, {10, 10, 10}},
      {"two-corner face between triangles", {{0, 1, 2}, {3, 4}, {2, 3, 4}}, {{0, 1, 2}, {2, 3, 4}},
       {0, 1, 2, 5, 6, 7}, {10, 12}},
      {"lone one-corner face", {{0, 1, 2}, {3}}, {{0, 1, 2}}, {0, 1, 2}, {10}},
  };
  // All points coincide, as the fan depends on corner order alone; five are enough for the highest
  // index, 4.
  const std::vector<Vec3> positions(5);
  for (const Row& row : rows) {
    IrMesh m = with_corner_attributes(make_mesh(positions, row.faces));
    mesh::fan_triangulate_faces(m);
    EXPECT_EQ(faces_of(m), row.expected_faces) << row.name;
    ASSERT_EQ(m.uvs->size(), row.source_corners.size()) << row.name;
    ASSERT_EQ(m.normals->size(), row.source_corners.size()) << row.name;
    ASSERT_EQ(m.tangents->size(), row.source_corners.size()) << row.name;
    for (std::size_t c = 0; c < row.source_corners.size(); ++c) {
      float src = static_cast<float>(row.source_corners[c]);
      EXPECT_EQ((*m.uvs)[c], (Vec2{src, 0})) << row.name << " corner " << c;
      EXPECT_EQ((*m.normals)[c], (Vec3{0, src, 0})) << row.name << " corner " << c;
      EXPECT_EQ((*m.tangents)[c], (Vec4{0, 0, src, 1})) << row.name << " corner " << c;
    }
    EXPECT_EQ(*m.face_materials, row.materials) << row.name;
    // Vertices stay even when no face uses them any more, such as vertex 3 in the last row.
    EXPECT_EQ(m.positions.size(), 5u) << row.name;
  }
}

TEST(FanTriangulation, LeavesTrianglesAndAbsentAttributesAlone) {
  IrMesh triangles = make_mesh(std::vector<Vec3>(4), {{0, 1, 2}, {1, 3, 2}});
  const IrMesh before = triangles;
  // Kept to compare the storage address afterwards: equal contents alone would not reveal a
  // rebuild.
  const auto* data = triangles.indices.data();
  mesh::fan_triangulate_faces(triangles);
  EXPECT_EQ(triangles.indices, before.indices);
  EXPECT_EQ(triangles.indices.data(), data) << "an all-triangle mesh is not rebuilt";

  IrMesh implicit = make_mesh(std::vector<Vec3>(3), {{0, 1, 2, 0, 2, 1}});
  implicit.face_sizes.clear();  // empty face sizes: consecutive triangles
  mesh::fan_triangulate_faces(implicit);
  EXPECT_TRUE(implicit.face_sizes.empty());
  EXPECT_EQ(implicit.indices.size(), 6u);

  IrMesh quad = make_mesh(std::vector<Vec3>(4), {{0, 1, 2, 3}});
  mesh::fan_triangulate_faces(quad);
  EXPECT_EQ(quad.face_sizes, (std::vector<std::uint16_t>{3, 3}));
  EXPECT_FALSE(quad.uvs || quad.normals || quad.tangents || quad.face_materials || quad.colors);
}

TEST(FanTriangulation, InvalidMeshIsLeftUnchanged) {
  IrMesh m = make_mesh(std::vector<Vec3>(4), {{0, 1, 2, 3}});
  // Two uvs for four corners make the mesh invalid. A valid quad would become sizes 3 and 3, so
  // the remaining 4 shows that no cut took place.
  m.uvs.emplace(2);  // wrong length
  mesh::fan_triangulate_faces(m);
  EXPECT_EQ(m.face_sizes, (std::vector<std::uint16_t>{4}));
}

}  // namespace
}  // namespace scene_ir
