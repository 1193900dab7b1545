/*
 * Tests mesh validity, default scene instances, corner comparison and prepare-error text, largely
 * through tables of named cases. Where a table edits a mesh, its loop copies a shared base mesh,
 * lets the row's callback change the copy, then compares one result with the row's expected value.
 * No row therefore sees another row's edits, and the row name is printed on failure to tell which
 * case broke.
 */
#include "scene-ir/scene/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "fixtures.hpp"
#include "scene-ir/mesh/prepare_error.hpp"
#include "scene-ir/mesh/repair.hpp"

namespace scene_ir {
namespace {

using namespace test;
using mesh::IrMesh;

TEST(IrMesh, IsValidFollowsTheArrayRules) {
  struct Row {
    const char* name;
    // Edits the copy in place; a row may also replace the whole mesh, as the empty-mesh rows do.
    std::function<void(IrMesh&)> change;
    bool valid;
  };
  // Four vertices and four corners, so an array of length 4 fits whether it is counted per vertex
  // or per corner. The highest allowed index is 3.
  const IrMesh quad = make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
  const Row rows[] = {
      {"empty mesh", [](IrMesh& m) { m = IrMesh{}; }, true},
      {"empty mesh, uvs present and empty", [](IrMesh& m) { m = IrMesh{}; m.uvs.emplace(); }, true},
      {"empty mesh, one colour", [](IrMesh& m) { m = IrMesh{}; m.colors.emplace(1); }, false},
      {"quad", [](IrMesh&) {}, true},
      {"quad with three indices", [](IrMesh& m) { m.indices.pop_back(); }, false},
      {"index equal to vertex count", [](IrMesh& m) { m.indices[2] = 4; }, false},
      {"index one below vertex count", [](IrMesh& m) { m.indices[2] = 3; }, true},
      {"face materials one too many", [](IrMesh& m) { m.face_materials = std::vector<std::uint8_t>{0, 0}; }, false},
      {"face materials one per face", [](IrMesh& m) { m.face_materials = std::vector<std::uint8_t>{7}; }, true},
      {"faces of size 2 and 0 besides", [](IrMesh& m) {
         // The sizes become 4, 2 and 0, which sum to 6 and match the four old indices plus the two
         // pushed next.
         m.face_sizes.push_back(2), m.face_sizes.push_back(0);
         m.indices.push_back(0), m.indices.push_back(1);
       }, true},
      {"uvs per corner", [](IrMesh& m) { m.uvs.emplace(4); }, true},
      {"uvs per vertex short", [](IrMesh& m) { m.uvs.emplace(3); }, false},
      {"normals wrong length", [](IrMesh& m) { m.normals.emplace(5); }, false},
      {"tangents per corner", [](IrMesh& m) { m.tangents.emplace(4); }, true},
      {"tangents wrong length", [](IrMesh& m) { m.tangents.emplace(0); }, false},
      {"colours per vertex", [](IrMesh& m) { m.colors.emplace(4); }, true},
      {"colours wrong length", [](IrMesh& m) { m.colors.emplace(3); }, false},
      {"face sizes overflow back to the index count", [](IrMesh& m) {
         // 65537 faces of 65535 corners plus one of 5 sum to 2^32 + 4, which
         // a 32-bit sum would mistake for the index count 4.
         m.face_sizes.assign(65537, 65535);
         // 65537 * 65535 is 2^32 - 1, so this last face is what carries the sum past the 32-bit
         // limit.
         m.face_sizes.push_back(5);
       }, false},
      {"NaN position is still valid", [](IrMesh& m) { m.positions[0].x = NAN; }, true},
  };
  for (const auto& row : rows) {
    IrMesh m = quad;
    row.change(m);
    EXPECT_EQ(m.is_valid(), row.valid) << row.name;
  }
}

TEST(IrScene, SetDefaultInstancesMakesOneIdentityInstancePerMesh) {
  scene::IrScene s;
  s.meshes = {make_mesh({}, {}, "a"), make_mesh({}, {}, "b"), make_mesh({}, {}, "c")};
  // Stale instances, out of mesh order and with other names, show that the call replaces the list
  // instead of adding to it.
  s.instances = {{mathlib::Mat4{}, 2, "x"}, {mathlib::Mat4{}, 0, "y"}};
  s.instances[0].transform.at(0, 3) = 5;
  s.set_default_instances();
  // Fatal on mismatch, because the loop below indexes three instances.
  ASSERT_EQ(s.instances.size(), 3u);
  const char* names[] = {"a", "b", "c"};
  for (std::uint64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.instances[i].mesh, i);
    EXPECT_EQ(s.instances[i].name, names[i]);
    EXPECT_EQ(s.instances[i].transform, mathlib::Mat4::identity());
  }
  scene::IrScene empty;
  // With no meshes, even an instance that was already there must go.
  empty.instances.push_back({});
  empty.set_default_instances();
  EXPECT_TRUE(empty.instances.empty());
}

TEST(CornersEqual, ComparesVertexAndPerCornerAttributes) {
  struct Row {
    const char* name;
    std::function<void(IrMesh&)> set;
    bool equal;
  };
  // Corners 0 and 1 both use vertex 0; corner 2 uses vertex 1.
  IrMesh base = make_mesh({{0, 0, 0}, {1, 0, 0}}, {{0, 0, 1}});
  // Only corners 0 and 1 are compared in the loop; the third uv, normal or tangent just fills the
  // array to one entry per corner.
  const Row rows[] = {
      {"no attributes", [](IrMesh&) {}, true},
      {"equal uvs", [](IrMesh& m) { m.uvs = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}}; }, true},
      {"NaN uv", [](IrMesh& m) { m.uvs = {{NAN, 0.5f}, {NAN, 0.5f}, {0, 0}}; }, false},
      {"+0 and -0", [](IrMesh& m) { m.uvs = {{0.0f, 0}, {-0.0f, 0}, {0, 0}}; }, true},
      {"tangent handedness differs", [](IrMesh& m) {
         // The normals are all equal, so the sign of the fourth tangent component is the only
         // difference between corners 0 and 1.
         m.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
         m.tangents = {{1, 0, 0, 1}, {1, 0, 0, -1}, {1, 0, 0, 1}};
       }, false},
      {"normals differ", [](IrMesh& m) { m.normals = {{0, 0, 1}, {0, 1, 0}, {0, 0, 1}}; }, false},
      {"colours are not compared", [](IrMesh& m) { m.colors = {{1, 0, 0, 1}, {0, 1, 0, 1}}; }, true},
  };
  for (const auto& row : rows) {
    IrMesh m = base;
    row.set(m);
    EXPECT_EQ(mesh::corners_equal(m, 0, 1), row.equal) << row.name;
  }
  EXPECT_FALSE(mesh::corners_equal(base, 0, 2)) << "different vertices";
}

TEST(CornersEqualDeathTest, OutOfRangeCornerIsFatal) {
  // Three corners make 0 to 2 the accepted range, so corner 3 is the first one past the end. The
  // empty pattern matches any output: the test demands that the process dies, not a certain
  // message.
  IrMesh m = make_mesh({{0, 0, 0}}, {{0, 0, 0}});
  EXPECT_DEATH(mesh::corners_equal(m, 0, 3), "");
}

TEST(MeshPrepareError, TextNamesMeshFaceAndKind) {
  using mesh::ContourError;
  using mesh::ContourErrorKind;
  struct Row {
    mesh::MeshPrepareError error;
    const char* text;
  };
  // Without a face index the text leaves out the face part altogether. An index is printed as
  // stored, counting from zero, so face 0 reads "#0" and is not taken for a missing one.
  const Row rows[] = {
      {{std::nullopt, mesh::InvalidArrays{}, "Cube"}, "mesh 'Cube': invalid mesh arrays or positions"},
      {{12, ContourError{ContourErrorKind::EdgesCross}, "Body"}, "mesh 'Body', face #12: contour edges cross"},
      {{3, ContourError{ContourErrorKind::AmbiguousCorner, 7}, "M"},
       "mesh 'M', face #3: cannot unambiguously preserve attributes at corner 7"},
      {{0, mesh::ConflictingRedundantCorners{}, "A"}, "mesh 'A', face #0: redundant corners have conflicting attributes"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.error.text(), row.text);
}

}  // namespace
}  // namespace scene_ir
