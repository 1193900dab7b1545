#include "core/model/texel_lookup.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace core::model {
namespace {

// One triangle whose corners make a cell's point (u, v, 0): V0 = (1, 0, 0),
// V1 = (0, 1, 0), V2 = the origin.
TriangleMesh unit_triangle() {
  TriangleMesh mesh;
  mesh.positions = SharedArray<mathlib::Vec3>({{1, 0, 0}, {0, 1, 0}, {0, 0, 0}});
  mesh.indices = SharedArray<std::uint32_t>({0, 1, 2});
  return mesh;
}

// A grid of `width` x `height` cells whose texel (c, r) shows the point
// ((c - width / 2 + 0.5) / 10, (r - height / 2 + 0.5) / 10, 0): the mirror
// planes x = 0 and y = 0 run through its middle, one texel step is 0.1.
std::vector<TexelCell> centred_cells(int width, int height) {
  std::vector<TexelCell> cells;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      cells.push_back({(c - width / 2.0f + 0.5f) / 10.0f, (r - height / 2.0f + 0.5f) / 10.0f, 0});
  return cells;
}

TEST(TexelLookup, SurfacePositionInterpolatesTheCoveringTriangle) {
  TriangleMesh mesh;
  mesh.positions = SharedArray<mathlib::Vec3>({{0, 0, 0}, {4, 0, 0}, {0, 8, 2}});
  mesh.indices = SharedArray<std::uint32_t>({0, 1, 2, 0, 1, 7});  // triangle 1 names a missing vertex
  std::vector<TexelCell> cells = {{0.25f, 0.5f, 0}, {}, {0.5f, 0.5f, 1}, {0.5f, 0.5f, 2}};
  TexelLookupGrid grid{2, cells};
  auto p = texel_surface_position(&grid, mesh, 0.9f, 0.2f);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (mathlib::Vec3{2, 2, 0.5f}));  // 0.25 V0 + 0.5 V1 + 0.25 V2
  EXPECT_FALSE(texel_surface_position(nullptr, mesh, 0, 0)) << "no grid";
  EXPECT_FALSE(texel_surface_position(&grid, mesh, 1, 0)) << "uncovered";
  EXPECT_FALSE(texel_surface_position(&grid, mesh, 0, 1)) << "vertex past the positions";
  EXPECT_FALSE(texel_surface_position(&grid, mesh, 1, 1)) << "triangle past the indices";
  EXPECT_FALSE(texel_surface_position(&grid, mesh, 0, 2)) << "below the grid";
  EXPECT_FALSE(texel_surface_position(&grid, mesh, -0.5f, 0)) << "negative";
  EXPECT_FALSE(texel_surface_position(&grid, mesh, NAN, 5e9f)) << "saturated";
}

TEST(TexelLookup, MirrorPlaneWithinTenTexelSteps) {
  TriangleMesh mesh = unit_triangle();
  std::vector<TexelCell> cells = centred_cells(32, 32);
  TexelLookupGrid grid{32, cells};
  SymmetryConfig x_only;  // axis X on, identity frame
  struct Row {
    const char* name;
    float x, y;
    std::optional<std::uint8_t> axis;
  };
  const Row rows[] = {
      {"beside the plane", 15, 3, 0},
      {"9.5 steps away", 6, 3, 0},
      {"10.5 steps away", 5, 3, std::nullopt},
      {"far side", 25, 3, 0},
      {"negative column", -1, 0, std::nullopt},
      {"negative row", 15, -1, std::nullopt},
      {"last row has no lower neighbour", 15, 31, std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(texel_near_mirror_plane(&grid, mesh, x_only, r.x, r.y), r.axis) << r.name;

  SymmetryConfig none = x_only;
  none.axis = {false, false, false};
  EXPECT_FALSE(texel_near_mirror_plane(&grid, mesh, none, 15, 15)) << "no axis switched on";

  SymmetryConfig x_and_y = x_only;
  x_and_y.axis = {true, true, false};
  EXPECT_EQ(texel_near_mirror_plane(&grid, mesh, x_and_y, 15, 15), 0) << "X answers before Y";
  SymmetryConfig y_only = x_only;
  y_only.axis = {false, true, false};
  EXPECT_EQ(texel_near_mirror_plane(&grid, mesh, y_only, 2, 15), 1);
  SymmetryConfig z_only = x_only;
  z_only.axis = {false, false, true};
  EXPECT_FALSE(texel_near_mirror_plane(&grid, mesh, z_only, 15, 15)) << "the surface never moves along Z";

  // The symmetry frame moved by 1.5 along X: the plane is now 15 steps off
  // texel 15 and 5 steps off texel 30.
  SymmetryConfig moved = x_only;
  moved.local_space.cols[3] = {1.5f, 0, 0, 1};
  EXPECT_FALSE(texel_near_mirror_plane(&grid, mesh, moved, 15, 3));
  EXPECT_EQ(texel_near_mirror_plane(&grid, mesh, moved, 30, 3), 0);
}

TEST(TexelLookup, NeighboursFollowTheRowMajorGrid) {
  TriangleMesh mesh = unit_triangle();
  std::vector<TexelCell> cells = centred_cells(4, 3);
  TexelLookupGrid grid{4, cells};
  SymmetryConfig x_only;
  // The last column's right neighbour is the next row's first texel.
  EXPECT_TRUE(texel_near_mirror_plane(&grid, mesh, x_only, 3, 0));
  // An uncovered neighbour gives none although the texel itself is covered.
  cells[2 + 4 * 1].triangle = TexelCell::kNoTriangle;
  EXPECT_FALSE(texel_near_mirror_plane(&grid, mesh, x_only, 1, 1));
  EXPECT_FALSE(texel_near_mirror_plane(&grid, mesh, x_only, 2, 0)) << "lower neighbour uncovered";
  EXPECT_TRUE(texel_near_mirror_plane(&grid, mesh, x_only, 1, 0));
  EXPECT_FALSE(texel_near_mirror_plane(nullptr, mesh, x_only, 1, 0));
}

}  // namespace
}  // namespace core::model
