/*
 * Checks the outlines made from viewport shape states, both as bare points and as records in a
 * draw list, and how a pointer gesture builds those states. The table tests put a kind and a drag
 * into a state, ask for the outline and compare it point by point within 1e-4. The gesture test
 * runs the other way: it feeds a press and later pointer positions through the begin and add calls
 * and looks at the lasso points and drag they leave.
 */
#include "core/state/tool/viewport_shape.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "draw/shape_draw_list.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;

// The lasso points keep their default here, so a test of the lasso sets them itself.
ViewportShapeState shape_of(ViewportShapeKind kind, std::optional<ShapeDrag> drag, std::uint32_t points = 5,
                            float inner = 0.5f) {
  ViewportShapeState s;
  s.shape.set(kind);
  s.drag = drag;
  s.point_count.set(points);
  s.star_inner_radius.set(inner);
  return s;
}

// A failed size check returns from this helper alone: it keeps the loop from indexing past
// `expected`, while the caller goes on with its next row.
void expect_points(const std::vector<Vec2>& got, const std::vector<Vec2>& expected, const std::string& name) {
  ASSERT_EQ(got.size(), expected.size()) << name;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, expected[i].x, 1e-4f) << name << " point " << i;
    EXPECT_NEAR(got[i].y, expected[i].y, 1e-4f) << name << " point " << i;
  }
}

TEST(ViewportShapeOutline, ShapesFromTheirDrag) {
  struct Row {
    const char* name;
    ViewportShapeState state;
    std::vector<Vec2> expected;
  };
  // The polygon's radius is the drag's length and its first corner the drag's end: from (0, 10) a
  // quarter turn gives (-10, 0), and so on. The circle's drag of (0.6, 0.6) is about 0.85 long, so
  // it counts as under a pixel although its components add up to 1.2.
  const Row rows[] = {
      {"rectangle", shape_of(ViewportShapeKind::Rectangle, ShapeDrag{{2, 3}, {12, 8}}),
       {{2, 3}, {12, 3}, {12, 8}, {2, 8}}},
      {"rectangle dragged the other way", shape_of(ViewportShapeKind::Rectangle, ShapeDrag{{12, 8}, {2, 3}}),
       {{2, 3}, {12, 3}, {12, 8}, {2, 8}}},
      {"rectangle of zero size", shape_of(ViewportShapeKind::Rectangle, ShapeDrag{{4, 4}, {4, 4}}),
       {{4, 4}, {4, 4}, {4, 4}, {4, 4}}},
      {"square polygon pointing at the pointer", shape_of(ViewportShapeKind::Polygon, ShapeDrag{{0, 0}, {0, 10}}, 4),
       {{0, 10}, {-10, 0}, {0, -10}, {10, 0}}},
      {"polygon without corners", shape_of(ViewportShapeKind::Polygon, ShapeDrag{{0, 0}, {0, 10}}, 0), {}},
      {"star without corners", shape_of(ViewportShapeKind::Star, ShapeDrag{{0, 0}, {0, 10}}, 0), {}},
      {"circle under a pixel", shape_of(ViewportShapeKind::Circle, ShapeDrag{{0, 0}, {0.6f, 0.6f}}), {}},
      {"star under a pixel", shape_of(ViewportShapeKind::Star, ShapeDrag{{0, 0}, {0.9f, 0}}), {}},
      {"circle without a drag", shape_of(ViewportShapeKind::Circle, std::nullopt), {}},
      {"rectangle without a drag", shape_of(ViewportShapeKind::Rectangle, std::nullopt), {}},
  };
  for (const Row& row : rows) expect_points(viewport_shape_outline(row.state), row.expected, row.name);
}

TEST(ViewportShapeOutline, CircleAndStarPoints) {
  const auto circle = viewport_shape_outline(shape_of(ViewportShapeKind::Circle, ShapeDrag{{5, 5}, {5, 15}}));
  ASSERT_EQ(circle.size(), 32u);
  // The centre is the drag's start; the first point lies at angle 0, the
  // ninth a quarter turn on.
  expect_points({circle[0], circle[8], circle[16]}, {{15, 5}, {5, 15}, {-5, 5}}, "circle");

  // Five points, inner radius 0.5: ten points alternating between R and
  // R / 2, the first towards the pointer.
  const auto star = viewport_shape_outline(shape_of(ViewportShapeKind::Star, ShapeDrag{{0, 0}, {6, 8}}, 5, 0.5f));
  ASSERT_EQ(star.size(), 10u);
  expect_points({star[0]}, {{6, 8}}, "star tip");
  for (std::size_t k = 0; k < star.size(); ++k) {
    // The drag (6, 8) is 10 long, so even points lie at 10 and odd ones at 10 x 0.5 = 5.
    EXPECT_NEAR(mathlib::length(star[k]), k % 2 == 0 ? 10.0f : 5.0f, 1e-4f) << k;
    const float angle = std::atan2(star[k].y, star[k].x) - std::atan2(8.0f, 6.0f);
    // Ten points stand 2 pi / 10 apart. atan2 jumps by a whole turn at pi, so the difference is
    // folded by `remainder` before it is compared with 0.
    EXPECT_NEAR(std::remainder(angle - static_cast<float>(k) * 0.62831855f, 6.2831855f), 0.0f, 1e-4f) << k;
  }
}

TEST(ViewportShapeOutline, LassoNeedsThreePointsToDraw) {
  ViewportShapeState s;  // a lasso
  s.lasso_points = {{1, 1}, {5, 1}};
  draw::ShapeDrawList list(draw::ShapeListKind::Viewport);
  EXPECT_TRUE(viewport_shape_outline(s).empty());
  // Two points give no outline, and the draw call reports that by returning false and leaving the
  // list without a record.
  EXPECT_FALSE(draw_viewport_shape_outline(s, list));
  EXPECT_TRUE(list.records().empty());

  s.lasso_points.push_back({3, 4});
  expect_points(viewport_shape_outline(s), s.lasso_points, "lasso");
  EXPECT_TRUE(draw_viewport_shape_outline(s, list));
  ASSERT_EQ(list.records().size(), 1u);
  const draw::ParamsData& r = list.records()[0];
  EXPECT_EQ(r.draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Loop));
  EXPECT_EQ(r.vertex_count, 3u);
  EXPECT_EQ(r.width, 1u);
  EXPECT_EQ(r.outline_width, 2u);
  EXPECT_EQ(r.color, 0xFFFFFFFFu);
  EXPECT_EQ(r.pixel_snap_enabled, 1u);
  // Vertices are flat x, y pairs, six floats for three points; the first point is not repeated at
  // the end.
  EXPECT_EQ(list.vertices(), (std::vector<float>{1, 1, 5, 1, 3, 4}));
}

TEST(ViewportShapeGesture, TheLassoKeepsPointsMoreThanSixPixelsApartAndTwoPointShapesTheirEnd) {
  // In the lasso row (6, 0) lies exactly 6 from the press and is dropped, (6.1, 0.1) lies just
  // over 6 away and is kept, and (13, 0) is about 6.9 from that one.
  const struct Case {
    const char* name;
    ViewportShapeKind kind;
    std::vector<Vec2> pointer;  // the press first
    std::vector<Vec2> lasso;
    std::optional<ShapeDrag> drag;
  } cases[] = {
      {"lasso", ViewportShapeKind::Lasso, {{0, 0}, {6, 0}, {6.1f, 0.1f}, {13, 0}}, {{0, 0}, {6.1f, 0.1f}, {13, 0}},
       std::nullopt},
      {"rectangle", ViewportShapeKind::Rectangle, {{1, 2}, {40, 40}, {7, 9}}, {}, ShapeDrag{{1, 2}, {7, 9}}},
      {"a press alone", ViewportShapeKind::Circle, {{3, 3}}, {}, ShapeDrag{{3, 3}, {3, 3}}},
  };
  for (const Case& c : cases) {
    // The state starts with a leftover drag and lasso point, so a row passes only if beginning a
    // shape clears what its kind does not use.
    ViewportShapeState s = shape_of(c.kind, ShapeDrag{{9, 9}, {9, 9}});
    s.lasso_points = {{50, 50}};
    begin_viewport_shape(s, c.pointer[0]);
    for (std::size_t i = 1; i < c.pointer.size(); ++i) add_viewport_shape_point(s, c.pointer[i]);
    expect_points(s.lasso_points, c.lasso, c.name);
    // Compared on its own, because the check of the end points below is skipped when either drag
    // is absent.
    EXPECT_EQ(s.drag.has_value(), c.drag.has_value()) << c.name;
    if (s.drag && c.drag) {
      expect_points({s.drag->start, s.drag->end}, {c.drag->start, c.drag->end}, c.name);
    }
  }
}

}  // namespace
}  // namespace core::state::tool
