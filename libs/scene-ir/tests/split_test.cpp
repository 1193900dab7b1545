#include "scene-ir/mesh/split.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures.hpp"

namespace scene_ir::mesh {
namespace {

using test::make_mesh;
using test::Vec2;
using test::Vec3;
using test::Vec4;

// Three faces over five vertices with materials 2, 0, 2 and a quad of
// material 1: every part renumbers its vertices in order of first use.
IrMesh four_faces() {
  IrMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}}, {{0, 1, 2}, {2, 3, 0}, {1, 4, 2}, {3, 2, 4, 0}});
  m.face_materials = std::vector<std::uint8_t>{2, 0, 2, 1};
  m.uvs = std::vector<Vec2>{};
  for (std::size_t c = 0; c < m.indices.size(); ++c) m.uvs->push_back({float(c), 0});
  m.colors = std::vector<Vec4>{{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 1}};
  return m;
}

TEST(SplitByMaterial, OnePartPerMaterialInMaterialOrder) {
  const std::vector<IrMesh> parts = split_by_material(four_faces());
  ASSERT_EQ(parts.size(), 3u);
  // Material 0: the face (2, 3, 0).
  EXPECT_EQ(parts[0].indices, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(parts[0].positions, (std::vector<Vec3>{{1, 1, 0}, {0, 1, 0}, {0, 0, 0}}));
  EXPECT_EQ(*parts[0].colors, (std::vector<Vec4>{{2, 0, 0, 1}, {3, 0, 0, 1}, {0, 0, 0, 1}}));
  EXPECT_EQ(*parts[0].uvs, (std::vector<Vec2>{{3, 0}, {4, 0}, {5, 0}}));
  EXPECT_EQ(*parts[0].face_materials, std::vector<std::uint8_t>{0});
  // Material 1: the quad keeps its size.
  EXPECT_EQ(parts[1].face_sizes, std::vector<std::uint16_t>{4});
  EXPECT_EQ(parts[1].indices, (std::vector<std::uint64_t>{0, 1, 2, 3}));
  // Material 2: faces 0 and 2 in mesh order, sharing vertices 1 and 2.
  EXPECT_EQ(parts[2].indices, (std::vector<std::uint64_t>{0, 1, 2, 1, 3, 2}));
  EXPECT_EQ(parts[2].positions.size(), 4u);
  EXPECT_EQ(*parts[2].uvs, (std::vector<Vec2>{{0, 0}, {1, 0}, {2, 0}, {6, 0}, {7, 0}, {8, 0}}));
  for (const IrMesh& p : parts) {
    EXPECT_TRUE(p.name.empty());
    EXPECT_TRUE(p.is_valid());
    EXPECT_FALSE(p.normals);  // absent stays absent
  }
}

TEST(SplitByMaterial, WithoutMaterialsTheMeshStaysWhole) {
  IrMesh m = four_faces();
  m.face_materials.reset();
  const std::vector<IrMesh> parts = split_by_material(m);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].indices, m.indices);
}

}  // namespace
}  // namespace scene_ir::mesh
