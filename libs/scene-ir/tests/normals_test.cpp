/*
 * Checks when per-corner normals are kept, computed or removed. Each row holds an input mesh and
 * the normals expected after compute_vertex_normals, and one loop runs the step on the mesh in
 * place and compares corner by corner. The rows cover three concerns: normals that are already
 * there, layouts that cannot be read as faces, and the averaging of face normals at shared
 * vertices.
 */
#include "scene-ir/mesh/normals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.hpp"

namespace scene_ir {
namespace {

using namespace test;

struct Row {
  std::string name;
  IrMesh mesh;
  std::optional<std::vector<Vec3>> expected;  // nullopt: normals absent afterwards
};

// Takes a list of any length, so rows can also supply a count that does not match the corners.
IrMesh with_normals(IrMesh m, std::vector<Vec3> n) {
  m.normals = std::move(n);
  return m;
}

IrMesh without_face_sizes(IrMesh m) {
  m.face_sizes.clear();
  return m;
}

std::vector<Row> rows() {
  // Component of the unit vector halfway between two perpendicular axes: (0, 1, 1) divided by sqrt
  // 2 is about (0, 0.707, 0.707).
  const float h = std::sqrt(0.5f);
  const IrMesh triangle = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  std::vector<Row> r;
  // The count decides, not the values: three normals for three corners stay, even one of length 5
  // and one of length 0.
  r.push_back({"normals kept even when not unit",
               with_normals(triangle, {{0, 0, 5}, {1, 0, 0}, {0, 0, 0}}),
               std::vector<Vec3>{{0, 0, 5}, {1, 0, 0}, {0, 0, 0}}});
  r.push_back({"wrong-length normals replaced", with_normals(triangle, {{1, 0, 0}}),
               std::vector<Vec3>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}});
  // The old normals must not survive when no new ones can be computed, or their wrong length would
  // remain in the mesh.
  r.push_back({"wrong-length normals and a bad layout end absent",
               with_normals(make_mesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1}}), {{1, 0, 0}}), std::nullopt});
  // Zero corners need zero normals, so this counts as success and not as a bad layout.
  r.push_back({"no corners: present and empty", IrMesh{}, std::vector<Vec3>{}});
  // Without face sizes the corners are read as triangles, and 7 is not a multiple of 3.
  r.push_back({"seven corners without face sizes",
               without_face_sizes(make_mesh({{0, 0, 0}}, {{0, 0, 0, 0, 0, 0, 0}})), std::nullopt});
  r.push_back({"counter-clockwise triangle", triangle, std::vector<Vec3>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}});
  r.push_back({"triangles without face sizes", without_face_sizes(triangle),
               std::vector<Vec3>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}});
  r.push_back({"planar quad is one face",
               make_mesh({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}),
               std::vector<Vec3>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}});
  // Floor (normal +z) and wall (normal +y) share the edge 0-1.
  r.push_back({"faces at 90 degrees average on the shared edge",
               make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 3, 1}}),
               std::vector<Vec3>{{0, h, h}, {0, h, h}, {0, 0, 1}, {0, h, h}, {0, 1, 0}, {0, h, h}}});
  // A large floor and a tiny wall: still the plain average, not area-weighted.
  r.push_back({"tiny face weighs like a big one",
               make_mesh({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 0.01f}, {0.01f, 0, 0}},
                         {{0, 1, 2}, {0, 3, 4}}),
               std::vector<Vec3>{{0, h, h}, {0, 0, 1}, {0, 0, 1}, {0, h, h}, {0, 1, 0}, {0, 1, 0}}});
  // At each vertex (0, 0, 1) and (0, 0, -1) add up to zero, which has no direction to normalise.
  r.push_back({"opposite windings cancel; corners keep their face normal",
               make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}}),
               std::vector<Vec3>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}}});
  // Vertices 1, 3 and 4 lie on one line, so the second face has no normal. Its corner at vertex 1
  // takes the first face's normal, while the other two have no other face and stay zero.
  r.push_back({"degenerate face contributes nothing",
               make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}},
                         {{0, 1, 2}, {1, 3, 4}}),
               std::vector<Vec3>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}}});
  // The sizes still match the index count, so the bad index 9 does not void the mesh as a bad
  // layout would.
  r.push_back({"index past the last position takes the face normal",
               make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 9}}),
               std::vector<Vec3>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}});
  r.push_back({"a two-corner face voids the whole mesh",
               make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1}}), std::nullopt});
  // One face of 4 corners is claimed, but there are 3 indices.
  r.push_back({"face sizes not summing to the index count", [] {
                 IrMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
                 m.face_sizes = {4};
                 return m;
               }(),
               std::nullopt});
  return r;
}

TEST(VertexNormals, ComputesOrKeepsPerCornerNormals) {
  // The vector returned by rows() lives until the loop ends. The reference is not const because
  // the step writes into row.mesh.
  for (Row& row : rows()) {
    mesh::compute_vertex_normals(row.mesh);
    if (!row.expected) {
      EXPECT_FALSE(row.mesh.normals.has_value()) << row.name;
      continue;
    }
    ASSERT_TRUE(row.mesh.normals.has_value()) << row.name;
    ASSERT_EQ(row.mesh.normals->size(), row.expected->size()) << row.name;
    for (std::size_t i = 0; i < row.expected->size(); ++i) {
      const Vec3 got = (*row.mesh.normals)[i], want = (*row.expected)[i];
      EXPECT_NEAR(got.x, want.x, 1e-6f) << row.name << " corner " << i;
      EXPECT_NEAR(got.y, want.y, 1e-6f) << row.name << " corner " << i;
      EXPECT_NEAR(got.z, want.z, 1e-6f) << row.name << " corner " << i;
    }
  }
}

}  // namespace
}  // namespace scene_ir
