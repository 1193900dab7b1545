/*
 * Checks the geometry used for painting in UV space: the offsets at skirt corners, the cutting of
 * triangles into small pieces, and the weights of points on their source triangles. The cutting
 * tests build meshes from corner UVs and copy those UVs into the positions, which lets them check
 * that both are cut alike. Expected piece counts follow from each cut halving the area, and
 * sources and order show which triangle a piece came from.
 */
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ruzazi-accel/barycentric.hpp"
#include "ruzazi-accel/tesselator.hpp"
#include "ruzazi-accel/uv.hpp"

namespace ruzazi_accel {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using tesselator::TesselTriangle;

TEST(SkirtJoin, CornerShapes) {
  const float s = std::sqrt(0.5f);
  struct Row {
    std::string name;
    Vec2 a, b;
    bool round;
    Vec2 offset;
  };
  // Inputs are unit normals. In the 135 degree row the bisector points at 67.5 degrees, (0.3827,
  // 0.9239); a full mitre would scale it by 1/cos 67.5 = 2.61, so the expected offset is twice the
  // bisector instead. The convex 45 degree row keeps its full mitre, 1/cos 22.5 = 1.08 times the
  // bisector.
  const std::vector<Row> rows = {
      {"straight run: offset is the normal", {0, 1}, {0, 1}, false, {0, 1}},
      {"convex 90 degree turn is round, offset the bisector", {0, 1}, {1, 0}, true, {s, s}},
      {"concave 90 degree turn is mitred by 1/cos 45", {1, 0}, {0, 1}, false, {1, 1}},
      {"concave 135 degree turn is clamped to twice the bisector", {1, 0}, {-s, s}, false, {0.76536686f, 1.847759f}},
      {"opposite normals (a spike): offset a, no join", {1, 0}, {-1, 0}, false, {1, 0}},
      {"convex 45 degree turn stays mitred", {0, 1}, {s, s}, false, {0.41421357f, 1.0f}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const uv::SkirtJoin join = uv::skirt_join(r.a, r.b);
    EXPECT_EQ(join.round, r.round);
    EXPECT_NEAR(join.offset.x, r.offset.x, 2e-4f);
    EXPECT_NEAR(join.offset.y, r.offset.y, 2e-4f);
  }
}

// Owns the arrays that the tesselator takes as spans. Indices and uvs hold three entries per
// triangle, map holds one.
struct Mesh {
  std::vector<Vec3> positions;
  std::vector<std::uint32_t> indices;
  std::vector<Vec2> uvs;
  std::vector<std::uint32_t> map;
};

// Triangles given by their corner UVs; each corner its own vertex at (u, v, 0).
Mesh uv_triangles(const std::vector<std::array<Vec2, 3>>& triangles) {
  Mesh m;
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    for (const Vec2& uv : triangles[t]) {
      // The index is taken before the push, so it names the vertex about to be added.
      m.indices.push_back(static_cast<std::uint32_t>(m.positions.size()));
      m.positions.push_back({uv.x, uv.y, 0});
      m.uvs.push_back(uv);
    }
    // The shift by 10 makes a source differ from its triangle's own index, so mixing up the two
    // would show.
    m.map.push_back(t + 10);
  }
  return m;
}

// A budget of 0 selects the default, which is 2^22 pieces for meshes as small as these.
std::vector<TesselTriangle> cut(const Mesh& m, std::uint64_t budget = 0) {
  return tesselator::tesselate_query_triangles(m.positions, m.indices, m.uvs, m.map, budget);
}

// The area is signed, positive for counter-clockwise corners, so comparing it with a positive
// value also checks the winding.
float uv_area(const TesselTriangle& t) { return mathlib::cross(t.uvs[1] - t.uvs[0], t.uvs[2] - t.uvs[0]) / 2; }

TEST(Tesselator, UnitSquareBecomesPiecesOfTheLargestArea) {
  const Mesh square = uv_triangles({{{{0, 0}, {1, 0}, {1, 1}}}, {{{0, 0}, {1, 1}, {0, 1}}}});
  const std::vector<TesselTriangle> pieces = cut(square);
  // Each half of the square has area 2^-1 and needs 14 halvings to reach 2^-15, giving 2^14 =
  // 16384 pieces per triangle.
  ASSERT_EQ(pieces.size(), 32768u);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The last triangle's pieces come first; winding kept.
    EXPECT_EQ(pieces[i].source, i < 16384 ? 11u : 10u);
    EXPECT_NEAR(uv_area(pieces[i]), tesselator::kMaxNormalizedArea, 1e-9f);
    // Positions follow the UVs they were cut with.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(pieces[i].positions[k], (Vec3{pieces[i].uvs[k].x, pieces[i].uvs[k].y, 0}));
    // One bad piece ends the loop, which spares the log thousands of repeated failures.
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(Tesselator, SmallAndFlatTrianglesStayWhole) {
  struct Row {
    std::string name;
    std::vector<std::array<Vec2, 3>> triangles;
    std::size_t pieces;
  };
  const float e = 1.0f / 128.0f;  // legs of 2^-7: area exactly 2^-15
  const std::vector<Row> rows = {
      {"area exactly 2^-15 is not cut", {{{{0, 0}, {1, 0}, {0, 1}}}, {{{0, 0}, {e, 0}, {0, e}}}}, 16384 + 1},
      {"all UVs equal: nothing is cut", {{{{0.3f, 0.3f}, {0.3f, 0.3f}, {0.3f, 0.3f}}}, {{{0.3f, 0.3f}, {0.3f, 0.3f}, {0.3f, 0.3f}}}}, 2},
      {"UVs on one line: nothing is cut", {{{{0, 0}, {1, 0}, {0.5f, 0}}}}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Mesh m = uv_triangles(r.triangles);
    const std::vector<TesselTriangle> pieces = cut(m);
    // The count must hold before pieces[0] is read below.
    ASSERT_EQ(pieces.size(), r.pieces);
    // The uncut triangle (the last, listed first) keeps its UVs.
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(pieces[0].uvs[k].x, r.triangles.back()[k].x, 1e-6f);
      EXPECT_NEAR(pieces[0].uvs[k].y, r.triangles.back()[k].y, 1e-6f);
    }
  }
}

TEST(Tesselator, UvsComeBackFromTheNormalisedSpace) {
  // Bounds (2, -1) .. (6, 3): the pieces' UVs lie in the original space.
  const Mesh m = uv_triangles({{{{2, -1}, {6, -1}, {2, 3}}}, {{{5.5f, 2.5f}, {5.51f, 2.5f}, {5.5f, 2.51f}}}});
  const std::vector<TesselTriangle> pieces = cut(m);
  // Piece 0 is the tiny triangle: its area of 0.00005 over the 4 x 4 bounds is about 0.000003 when
  // normalised, under the limit, so it stays whole and comes first.
  EXPECT_NEAR(pieces[0].uvs[1].x, 5.51f, 1e-5f);
  EXPECT_NEAR(pieces[0].uvs[2].y, 2.51f, 1e-5f);
  float total = 0;
  // Starts at 1 to leave the tiny triangle out of the sum.
  for (std::size_t i = 1; i < pieces.size(); ++i) total += uv_area(pieces[i]);
  EXPECT_NEAR(total, 8.0f, 1e-3f);  // the big triangle's area, 4 x 4 / 2
}

TEST(Tesselator, StackedTrianglesStayWithinTheBudget) {
  // Four triangles over the whole UV range would need 16384 pieces each.
  std::vector<std::array<Vec2, 3>> stacked(4, {{{0, 0}, {1, 0}, {0, 1}}});
  const std::vector<TesselTriangle> pieces = cut(uv_triangles(stacked), 1000);
  // Seven doublings take 16384 pieces down to 128 per triangle. One fewer would give 4 x 256 =
  // 1024, just over the budget.
  EXPECT_EQ(pieces.size(), 4u * 128u);  // the limit doubled until 4 x 2^k <= 1000
}

// A wavy strip of triangles with uneven UV sizes.
Mesh strip(std::uint32_t n) {
  std::vector<std::array<Vec2, 3>> tris;
  for (std::uint32_t i = 0; i < n; ++i) {
    const float x = float(i) / float(n);
    const float w = (1.0f + float(i % 7)) / float(n);
    tris.push_back({{{x, 0}, {x + w, 0.1f * float(i % 3)}, {x, 0.5f + 0.5f * std::sin(float(i))}}});
  }
  return uv_triangles(tris);
}

TEST(Tesselator, SameResultWhateverTheThreadCount) {
  // 5000 triangles span five chunks of 1024, so there is work to share between threads and an
  // order to restore when joining it.
  const Mesh m = strip(5000);
  std::vector<TesselTriangle> one, many;
  // The arena caps how many threads may take part in the parallel loops started inside it.
  tbb::task_arena(1).execute([&] { one = cut(m); });
  tbb::task_arena(8).execute([&] { many = cut(m); });
  ASSERT_EQ(one.size(), many.size());
  // Comparing bytes is stricter than comparing values: even +0.0 against -0.0 would count as a
  // difference.
  EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(TesselTriangle)), 0);
}

TEST(Barycentric, WeightsOnTheSourceTriangle) {
  const std::vector<Vec3> source = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 1, 0}, {2, 2, 0}};
  // Corners 0, 3 and 4 lie on the line y = x, so the determinant is 2 * 8 - 4 * 4 = 0.
  const std::vector<std::uint32_t> indices = {0, 1, 2, 0, 3, 4};  // triangle 1 is degenerate
  struct Row {
    std::string name;
    std::uint32_t source_triangle;
    Vec3 point;
    Vec2 weights;
  };
  // Triangle 7 would need index 3 * 7 + 2 = 23, but the list has six entries.
  const std::vector<Row> rows = {
      {"first vertex", 0, {0, 0, 0}, {1, 0}},
      {"second vertex", 0, {2, 0, 0}, {0, 1}},
      {"third vertex", 0, {0, 2, 0}, {0, 0}},
      {"off the plane: its projection", 0, {0.5f, 0.5f, 3}, {0.5f, 0.25f}},
      {"degenerate source triangle", 1, {1, 1, 0}, {0, 0}},
      {"no such source triangle", 7, {1, 0, 0}, {0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // One source entry consumes three query corners, so the point is repeated and the first result
    // stands for all three.
    const std::vector<Vec3> query = {r.point, r.point, r.point};
    const std::vector<std::uint32_t> sources = {r.source_triangle};
    const std::vector<Vec2> w = barycentric::source_barycentrics(query, sources, source, indices);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_NEAR(w[0].x, r.weights.x, 1e-6f);
    EXPECT_NEAR(w[0].y, r.weights.y, 1e-6f);
  }
}

}  // namespace
}  // namespace ruzazi_accel
