#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/model/surface/topology_mesh.hpp"
#include "fixtures.hpp"
#include "ruzazi-accel/uv.hpp"

namespace core::model::surface {
namespace {

using ruzazi_accel::uv::ExpandedGeometry;
using testing::Vec2;
using testing::Vec3;

std::optional<ExpandedGeometry> pad(const TriangleMesh& mesh, float width) {
  auto topology = TopologyMesh::build(mesh);
  EXPECT_TRUE(topology);
  return ruzazi_accel::uv::compute_expand_geometry(std::move(topology->data), topology->face_source_triangle, width);
}

// Distance from a point to the unit square [0, 1] x [0, 1] (0 inside).
float distance_to_unit_square(Vec2 p) {
  const float dx = std::max({0.0f - p.x, 0.0f, p.x - 1.0f});
  const float dy = std::max({0.0f - p.y, 0.0f, p.y - 1.0f});
  return std::sqrt(dx * dx + dy * dy);
}

TEST(PaddingSkirt, CounterClockwiseSquareGetsRoundCorners) {
  const float w = 0.05f;
  auto padded = pad(testing::uv_square(), w);
  ASSERT_TRUE(padded);
  // Every corner turns by 90 degrees outwards: a round join of 6 steps (7
  // outer vertices), 6 fan + 2 quad triangles per corner.
  EXPECT_EQ(padded->indices.size() / 3, 2u + 32u);
  EXPECT_EQ(padded->triangle_map.size(), 34u);
  ASSERT_EQ(padded->padding_outline.size(), 2u * 28u);
  for (const Vec2& p : padded->padding_outline) EXPECT_NEAR(distance_to_unit_square(p), w, 1e-5f);
  // Skirt triangles stand for the face beside the border they extend.
  for (std::size_t t = 2; t < padded->triangle_map.size(); ++t) EXPECT_LE(padded->triangle_map[t], 1u);
  // Inner skirt vertices lie on the border; outer ones 0.01 above the plane
  // (the faces' normal is +z), and every skirt corner's UV is w or less
  // away from the square.
  for (std::size_t c = 6; c < padded->indices.size(); ++c) {
    const Vec3 p = padded->positions[padded->indices[c]];
    EXPECT_TRUE(p.z == 0.0f || std::fabs(p.z - 0.01f) < 1e-7f) << p.z;
    EXPECT_LE(distance_to_unit_square(padded->uvs[c]), w + 1e-5f);
  }
}

TEST(PaddingSkirt, MirroredSquareGetsSharpCorners) {
  const float w = 0.05f;
  auto padded = pad(testing::uv_square(true), w);
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->indices.size() / 3, 2u + 8u);
  ASSERT_EQ(padded->padding_outline.size(), 2u * 4u);
  // Each outline point is a corner of the square grown by w.
  std::map<std::pair<int, int>, int> corners;
  for (const Vec2& p : padded->padding_outline) {
    EXPECT_NEAR(std::fabs(p.x - 0.5f), 0.5f + w, 1e-5f);
    EXPECT_NEAR(std::fabs(p.y - 0.5f), 0.5f + w, 1e-5f);
    ++corners[{p.x > 0.5f, p.y > 0.5f}];
  }
  EXPECT_EQ(corners.size(), 4u);
}

TEST(PaddingSkirt, ClosedContinuousMeshHasNoSkirt) {
  // A closed octahedron whose UVs are all the same: no border, no seam.
  std::vector<Vec3> p = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  std::vector<std::uint32_t> idx = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
  const TriangleMesh closed = testing::triangle_mesh(p, idx, std::vector<Vec2>(idx.size(), Vec2{0.5f, 0.5f}));
  auto padded = pad(closed, 0.01f);
  ASSERT_TRUE(padded);
  EXPECT_TRUE(padded->padding_outline.empty());
  EXPECT_EQ(padded->indices, idx);
  EXPECT_EQ(padded->positions, p);
  EXPECT_EQ(padded->triangle_map, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(PaddingSkirt, DegenerateFaceLiftsStraightUp) {
  // A triangle whose 3D corners are collinear, with an ordinary UV triangle.
  const TriangleMesh m =
      testing::triangle_mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2}, {{0, 0}, {1, 0}, {0, 1}});
  auto padded = pad(m, 0.01f);
  ASSERT_TRUE(padded);
  for (std::size_t c = 3; c < padded->indices.size(); ++c) {
    const Vec3 p = padded->positions[padded->indices[c]];
    EXPECT_TRUE(p.z == 0.0f || std::fabs(p.z - 0.01f) < 1e-7f);
    EXPECT_EQ(p.y, 0.0f);
  }
}

TEST(PaddingSkirt, GridWithSeamPadsBothIslands) {
  auto padded = pad(testing::grid(4, true), 0.01f);
  ASSERT_TRUE(padded);
  // Two islands, each a 2 x 4 rectangle of quads: four convex corners each.
  std::size_t round_corners = 0;
  for (std::size_t i = 0; i + 1 < padded->padding_outline.size(); i += 2) {
    const Vec2 d = padded->padding_outline[i + 1] - padded->padding_outline[i];
    // Arc segments are short (15 degrees of a 0.01 radius).
    if (mathlib::length(d) < 0.003f) ++round_corners;
  }
  EXPECT_EQ(round_corners, 2u * 4u * 6u);
  EXPECT_EQ(padded->triangle_map.size(), padded->indices.size() / 3);
  for (std::uint32_t s : padded->triangle_map) EXPECT_LT(s, 32u);
}

}  // namespace
}  // namespace core::model::surface
