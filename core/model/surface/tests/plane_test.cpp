/*
 * Checks the flat grid mesh made from column and row counts and a height, and the step that picks
 * those three numbers from a layer's resolution and its texture set. The grid is one unit wide and
 * centred on the origin in the xy plane; triangles share positions, while UVs, normals and
 * tangents are stored per corner. The last test runs both steps in order, feeding the chosen grid
 * to the mesh builder.
 */
#include "core/model/surface/plane_mesh.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core::model::surface {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;

TEST(PlaneMesh, TwoByTwo) {
  const TriangleMesh m = build_plane_mesh(2, 2, 1.0f);
  EXPECT_EQ(m.positions, SharedArray<Vec3>(std::vector<Vec3>{{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}}));
  EXPECT_EQ(m.indices, SharedArray<std::uint32_t>(std::vector<std::uint32_t>{0, 1, 3, 0, 3, 2}));
  // One UV per entry of the index list, not per position: corner 2 uses vertex 3, so it gets (1,
  // 1).
  EXPECT_EQ(m.uvs, SharedArray<Vec2>(std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(m.normals[5], (Vec3{0, 0, 1}));
  EXPECT_EQ(m.tangents[5], (mathlib::Vec4{1, 0, 0, 1}));
}

TEST(PlaneMesh, SizesAndHeights) {
  struct Row {
    std::string name;
    std::uint32_t nx, ny;
    float height;
    std::size_t vertices, triangles;
    float top;  // largest y
  };
  // Triangles number 2 * (nx - 1) * (ny - 1): for 8 x 4 that is 2 * 7 * 3 = 42.
  const std::vector<Row> rows = {
      {"a 2:1 texture set: half as tall", 2, 2, 0.5f, 4, 2, 0.25f},
      {"8 x 4 grid", 8, 4, 0.5f, 32, 42, 0.25f},
      {"height 0 counts as 1", 3, 3, 0.0f, 9, 8, 0.5f},
      {"negative height counts as 1", 2, 2, -2.0f, 4, 2, 0.5f},
      // One column or row would divide by zero: two are made instead.
      {"fewer than two columns", 1, 0, 1.0f, 4, 2, 0.5f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TriangleMesh m = build_plane_mesh(r.nx, r.ny, r.height);
    EXPECT_EQ(m.positions.size(), r.vertices);
    EXPECT_EQ(m.triangle_count(), r.triangles);
    EXPECT_EQ(m.positions[r.vertices - 1], (Vec3{0.5f, r.top, 0}));
    EXPECT_EQ(m.positions[0], (Vec3{-0.5f, -r.top, 0}));
    for (const Vec2& uv : m.uvs.span()) {
      EXPECT_GE(uv.x, 0.0f);
      EXPECT_LE(uv.y, 1.0f);
    }
  }
}

TEST(PlaneMesh, GridForALayer) {
  TextureSet set;
  set.reference_resolution = {4096, 2048};
  const PlaneGrid g = plane_grid_for({4096, 2048}, set);
  EXPECT_EQ(g.nx, 8u);
  EXPECT_EQ(g.ny, 4u);
  EXPECT_EQ(g.height, 0.5f);
  EXPECT_EQ(build_plane_mesh(g.nx, g.ny, g.height).triangle_count(), 42u);
  // Square makes the height 1 although the reference resolution is still 2:1.
  set.uv_aspect_ratio = TextureSetUvAspectRatio::Square;
  const PlaneGrid small = plane_grid_for({1024, 1024}, set);
  EXPECT_EQ(small.nx, 2u);
  EXPECT_EQ(small.ny, 2u);
  EXPECT_EQ(small.height, 1.0f);
}

}  // namespace
}  // namespace core::model::surface
