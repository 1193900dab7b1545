#include "mathlib/utils/tessellation/contour.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace mathlib::utils::tessellation {
namespace {

// A contour corner: its position and one texture coordinate standing in for
// all its attributes (corners are interchangeable when these agree).
struct Corner {
  Vec3 p;
  float uv = 0;
};

// What a successful triangulation must cover: the number of triangles, their
// total area and their total area signed against `up` (which shows the
// orientation the contour gave each triangle).
struct Filled {
  std::size_t triangles;
  float area;
  float signed_area;
};

struct Row {
  std::string name;
  std::vector<Corner> corners;
  std::optional<ContourError> error;  // expected failure
  Filled filled{};                    // expected fill when no error
  Vec3 up{0, 0, 1};
};

std::vector<Corner> flat(std::initializer_list<Vec2> pts) {
  std::vector<Corner> out;
  for (Vec2 p : pts) out.push_back({{p.x, p.y, 0}});
  return out;
}

std::vector<Corner> with_uv(std::vector<Corner> c, std::size_t i, float uv) {
  c[i].uv = uv;
  return c;
}

ContourError error(ContourErrorKind kind, std::uint64_t corner = 0) { return {kind, corner}; }

// Figure eight through the origin: both loops counter-clockwise.
const auto kFigureEight = flat({{0, 0}, {2, 1}, {1, 2}, {0, 0}, {-2, -1}, {-1, -2}});
// Outer square, bridge in, hole reversed, bridge out.
const auto kBridgedHole = flat({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}});
// Two unit squares touching at (1, 1), visited twice.
const auto kTwoSquares = flat({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}});

std::vector<Corner> lifted_square(float lift) {
  // Closing duplicate of the first corner makes it a repeated-vertex contour.
  return {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, lift}}, {{0, 0, 0}}};
}

std::vector<Row> rows() {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Row> r;
  r.push_back({"two squares sharing a corner", kTwoSquares, {}, {4, 2, 2}});
  r.push_back({"figure eight, equal visits", kFigureEight, {}, {2, 3, 3}});
  r.push_back({"figure eight, different visits", with_uv(kFigureEight, 3, 1),
               error(ContourErrorKind::AmbiguousCorner, 3)});
  r.push_back({"square with bridged hole", kBridgedHole, {}, {8, 12, 12}});
  r.push_back({"twice around a triangle", flat({{0, 0}, {1, 0}, {0, 1}, {0, 0}, {1, 0}, {0, 1}}), {}, {1, 0.5f, 0.5f}});
  r.push_back({"figure eight, opposite loops", flat({{0, 0}, {2, 1}, {1, 2}, {0, 0}, {-1, -2}, {-2, -1}}), {}, {2, 3, 0}});
  r.push_back({"clockwise loop keeps its turn", flat({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}), {}, {2, 1, -1}});
  r.push_back({"figure eight in the plane x = 5",
               {{{5, 0, 0}}, {{5, 2, 1}}, {{5, 1, 2}}, {{5, 0, 0}}, {{5, -2, -1}}, {{5, -1, -2}}},
               {}, {2, 3, 3}, {1, 0, 0}});
  r.push_back({"lifted by 0.001", lifted_square(0.001f), error(ContourErrorKind::NonPlanar)});
  r.push_back({"lifted by 0.0000001", lifted_square(1e-7f), {}, {2, 1, 1}});
  r.push_back({"edge through corner", flat({{0, 0}, {2, 0}, {2, 2}, {1, 0}}), error(ContourErrorKind::EdgeThroughCorner)});
  r.push_back({"edges cross", flat({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), error(ContourErrorKind::EdgesCross)});
  r.push_back({"two points project onto one",
               {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}, {{0, 0, 1e-7f}}},
               error(ContourErrorKind::InconsistentProjection)});
  r.push_back({"doubled corner with different attributes", with_uv(flat({{0, 0}, {0, 0}, {1, 0}, {0, 1}}), 1, 1),
               error(ContourErrorKind::AmbiguousCorner, 1)});
  r.push_back({"doubled corner with equal attributes", flat({{0, 0}, {0, 0}, {1, 0}, {0, 1}}), {}, {1, 0.5f, 0.5f}});
  r.push_back({"collinear", flat({{0, 0}, {1, 0}, {3, 0}, {2, 0}}), {}, {0, 0, 0}});
  r.push_back({"one point", flat({{1, 1}, {1, 1}, {1, 1}}), {}, {0, 0, 0}});
  r.push_back({"two corners", flat({{0, 0}, {1, 0}}), {}, {0, 0, 0}});
  r.push_back({"empty", {}, {}, {0, 0, 0}});
  r.push_back({"retraced path", flat({{0, 0}, {1, 0}, {1, 1}, {1, 0}}), error(ContourErrorKind::NoFilledInterior)});
  r.push_back({"infinite corner wins over crossing",
               {{{0, 0, 0}}, {{2, 2, 0}}, {{2, 0, 0}}, {{0, 2, inf}}},
               error(ContourErrorKind::NonFinitePositions)});
  return r;
}

TEST(TessellationContour, TriangulatesOrFailsAsExpected) {
  ContourWorkspace workspace;  // shared by every row: reuse after failures
  for (const Row& row : rows()) {
    std::vector<Vec3> positions;
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < row.corners.size(); ++i) {
      positions.push_back(row.corners[i].p);
      ids.push_back(100 + i);  // ids differ from positions on purpose
    }
    auto equal = [&](std::uint64_t a, std::uint64_t b) {
      return row.corners[a - 100].uv == row.corners[b - 100].uv && positions[a - 100] == positions[b - 100];
    };
    auto result = triangulate_contour(workspace, positions, ids, equal);
    if (row.error) {
      ASSERT_FALSE(result.has_value()) << row.name;
      EXPECT_EQ(result.error(), *row.error) << row.name << ": " << result.error().text();
      continue;
    }
    ASSERT_TRUE(result.has_value()) << row.name << ": " << result.error().text();
    EXPECT_EQ(result->size(), row.filled.triangles) << row.name;
    float area = 0, signed_area = 0;
    for (const auto& t : *result) {
      for (std::uint64_t k : t) ASSERT_LT(k, positions.size()) << row.name;
      Vec3 n = cross(positions[t[1]] - positions[t[0]], positions[t[2]] - positions[t[0]]);
      EXPECT_GT(length(n), 0.0f) << row.name << ": degenerate triangle";
      area += length(n) / 2;
      signed_area += dot(n, row.up) / 2;
    }
    EXPECT_NEAR(area, row.filled.area, 1e-5f) << row.name;
    EXPECT_NEAR(signed_area, row.filled.signed_area, 1e-5f) << row.name;
  }
}

TEST(TessellationContour, BridgedHoleLeavesTheHoleEmpty) {
  ContourWorkspace workspace;
  std::vector<Vec3> positions;
  std::vector<std::uint64_t> ids;
  for (std::size_t i = 0; i < kBridgedHole.size(); ++i) {
    positions.push_back(kBridgedHole[i].p);
    ids.push_back(i);
  }
  auto result = triangulate_contour(workspace, positions, ids, [](auto, auto) { return true; });
  ASSERT_TRUE(result.has_value());
  for (const auto& t : *result) {
    Vec3 g = (positions[t[0]] + positions[t[1]] + positions[t[2]]) / 3.0f;
    EXPECT_FALSE(g.x > 1 && g.x < 3 && g.y > 1 && g.y < 3) << "triangle inside the hole";
  }
}

TEST(TessellationContour, ErrorTexts) {
  struct TextRow {
    ContourError error;
    const char* text;
  };
  const TextRow texts[] = {
      {error(ContourErrorKind::NonFinitePositions), "contour has non-finite positions"},
      {error(ContourErrorKind::NonPlanar), "repeated-vertex contour is not planar"},
      {error(ContourErrorKind::EdgesCross), "contour edges cross"},
      {error(ContourErrorKind::EdgeThroughCorner), "contour edge passes through another corner"},
      {error(ContourErrorKind::AmbiguousCorner, 7), "cannot unambiguously preserve attributes at corner 7"},
      {error(ContourErrorKind::NoFilledInterior), "non-collinear contour has no filled interior"},
      {error(ContourErrorKind::InconsistentProjection), "contour cannot be projected consistently"},
  };
  for (const auto& t : texts) EXPECT_EQ(t.error.text(), t.text);
}

}  // namespace
}  // namespace mathlib::utils::tessellation

namespace mathlib::utils::tessellation {
namespace {

// Contours on a coarse grid hit every special case (shared points, collinear
// runs, touching and crossing edges). Whatever the outcome, triangles must
// name valid corners, have area, and come out the same from a workspace that
// has just seen a failure as from a fresh one.
TEST(TessellationContour, RandomGridContoursAreHandled) {
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  auto next = [&state](int n) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return static_cast<int>(state % static_cast<std::uint64_t>(n));
  };
  ContourWorkspace reused;
  int filled = 0, failed = 0;
  for (int round = 0; round < 3000; ++round) {
    const int n = 3 + next(10);
    std::vector<Vec3> positions;
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < n; ++i) {
      positions.push_back({static_cast<float>(next(4)), static_cast<float>(next(4)), 0});
      ids.push_back(static_cast<std::uint64_t>(i));
    }
    // Corners are interchangeable when their ids have the same parity.
    auto equal = [](std::uint64_t a, std::uint64_t b) { return a % 2 == b % 2; };
    auto got = triangulate_contour(reused, positions, ids, equal);
    ContourWorkspace fresh;
    auto want = triangulate_contour(fresh, positions, ids, equal);
    ASSERT_EQ(got.has_value(), want.has_value()) << "round " << round;
    if (!got) {
      EXPECT_EQ(got.error(), want.error()) << "round " << round;
      ++failed;
      continue;
    }
    ASSERT_EQ(got->size(), want->size()) << "round " << round;
    for (std::size_t t = 0; t < got->size(); ++t) {
      EXPECT_EQ((*got)[t], (*want)[t]) << "round " << round;
      for (std::uint64_t k : (*got)[t]) ASSERT_LT(k, positions.size());
      const auto& tri = (*got)[t];
      Vec3 normal = cross(positions[tri[1]] - positions[tri[0]], positions[tri[2]] - positions[tri[0]]);
      EXPECT_NE(normal.z, 0.0f) << "round " << round;
    }
    if (!got->empty()) ++filled;
  }
  // The grid produces plenty of both outcomes.
  EXPECT_GT(filled, 100);
  EXPECT_GT(failed, 100);
}

}  // namespace
}  // namespace mathlib::utils::tessellation
