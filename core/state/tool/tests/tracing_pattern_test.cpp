/*
 * Checks the geometry behind tracing patterns, from fitting a figure under the pointer to placing
 * dabs and drawing the guides. A PatternGuide is one figure of the repeating pattern, with four
 * floats whose meaning depends on its kind; fit produces it, project turns a point into a
 * parameter along it and point_at turns the parameter back into a point. Snapping uses the guide
 * kept in the pattern, or fits one on the spot if there is none, and can hold the parameter inside
 * a segment. The expected numbers are worked out by hand in pixels, mostly on a 100-pixel pattern.
 */
#include "core/state/tool/modules/tracing_pattern.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "draw/shape_draw_list.hpp"
#include "paint_fixtures.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;

// With these defaults the cells are square: at scale 100 and aspect 0.5 the quad lines lie at
// multiples of 100 on both axes, and the circles have radius 50 in both directions.
TracingPattern pattern(TracingPatternShape shape, float scale = 100.0f, float aspect = 0.5f) {
  TracingPattern p;
  p.enabled = Tracked<bool>(true);
  p.shape = Tracked<TracingPatternShape>(shape);
  p.scale = Tracked<float>(scale);
  p.aspect_ratio = Tracked<float>(aspect);
  return p;
}

// A failure is reported at these lines and not at the caller's, so the name is what identifies the
// case.
void expect_near(Vec2 a, Vec2 b, float tolerance, const std::string& name) {
  EXPECT_NEAR(a.x, b.x, tolerance) << name;
  EXPECT_NEAR(a.y, b.y, tolerance) << name;
}

TEST(TracingPattern, FitsTheNearestFigure) {
  struct Row {
    std::string name;
    TracingPatternShape shape;
    Vec2 p;
    PatternGuide expected;
  };
  const float h = 86.60254f;  // row spacing of the triangle grid, 100 x sqrt(3) / 2
  // A grid line holds the points with p1 * x + p2 * y = p0, so {100, 0, 1} is y = 100. From (30,
  // 120) that line is 20 away and x = 0 is 30 away; from (30, 30) both axes are 30 away and the
  // vertical one wins. For an ellipse the floats are the centre and the two radii.
  const std::vector<Row> rows = {
      {"lines", TracingPatternShape::Lines, {3, 4}, {PatternGuideKind::Line, 0, 3, 4, 0, 0}},
      {"waves", TracingPatternShape::Waves, {3, 4}, {PatternGuideKind::Wave, 0, 3, 4, 100, 100}},
      {"quads, equal distances: vertical", TracingPatternShape::Quads, {30, 30}, {PatternGuideKind::GridLine, 0, 0, 1, 0, 0}},
      {"quads, nearer a horizontal line", TracingPatternShape::Quads, {30, 120}, {PatternGuideKind::GridLine, 0, 100, 0, 1, 0}},
      {"circles", TracingPatternShape::Circles, {130, 40}, {PatternGuideKind::Ellipse, 0, 150, 50, 50, 50}},
      {"triangles, on a horizontal line", TracingPatternShape::Triangles, {37, 2 * h + 1}, {PatternGuideKind::GridLine, 0, 2 * h, 0, 1, 0}},
  };
  for (const Row& r : rows) {
    const PatternGuide g = pattern(r.shape).fit(r.p);
    EXPECT_EQ(g.kind, r.expected.kind) << r.name;
    // The offset can be 2h, about 173.2, where neighbouring floats are some 1.5e-5 apart, so it
    // needs a wider tolerance than the other three.
    EXPECT_NEAR(g.p0, r.expected.p0, 1e-3f) << r.name;
    EXPECT_NEAR(g.p1, r.expected.p1, 1e-6f) << r.name;
    EXPECT_NEAR(g.p2, r.expected.p2, 1e-6f) << r.name;
    EXPECT_NEAR(g.p3, r.expected.p3, 1e-6f) << r.name;
  }
  // A point on a slanted line of the triangle grid: the line through (0, 0)
  // and (50, h), whose normal is (-sqrt(3) / 100, 1 / 100) with offset 0.
  const PatternGuide slanted = pattern(TracingPatternShape::Triangles).fit({25, h / 2});
  EXPECT_EQ(slanted.kind, PatternGuideKind::GridLine);
  // This normal has length 0.02, not 1, so the offset is not a distance in pixels, and the
  // components need the tighter tolerance below.
  EXPECT_NEAR(slanted.p0, 0.0f, 1e-6f);
  EXPECT_NEAR(slanted.p1, -0.017320508f, 1e-7f);
  EXPECT_NEAR(slanted.p2, 0.01f, 1e-7f);

  // The parentheses around Vec2{1, 1} keep the macro from splitting its arguments at the comma
  // inside the braces.
  EXPECT_EQ(pattern(TracingPatternShape::Quads, 0.2f).cell_size(), (Vec2{1, 1})) << "cells at least a pixel";
}

TEST(TracingPattern, ProjectAndPointAtAgree) {
  struct Row {
    std::string name;
    PatternGuide guide;
    float t;
  };
  // The ellipse parameters stay between -pi and pi, because project returns an angle in that range
  // and a larger t would come back a full turn lower. The wave's 1.7 lies in the second period, so
  // project must keep whole periods.
  const std::vector<Row> rows = {
      {"line", {PatternGuideKind::Line, 0, 3, 4, 0, 0}, 17.5f},
      {"vertical line", {PatternGuideKind::Line, 1, 3, 4, 0, 0}, -6.0f},
      {"wave", {PatternGuideKind::Wave, 0, 10, 20, 40, 60}, 0.3f},
      {"vertical wave", {PatternGuideKind::Wave, 1, 10, 20, 40, 60}, 1.7f},
      {"grid line", {PatternGuideKind::GridLine, 0, 0.5f, -0.017320508f, 0.01f, 0}, 42.0f},
      {"ellipse", {PatternGuideKind::Ellipse, 0, 10, 20, 30, 50}, 2.0f},
      {"ellipse, third quadrant", {PatternGuideKind::Ellipse, 0, 10, 20, 30, 50}, -2.5f},
  };
  for (const Row& r : rows) EXPECT_NEAR(r.guide.project(r.guide.point_at(r.t)), r.t, 2e-3f) << r.name;

  // Wave points by hand: a quarter period up is a crest.
  expect_near(PatternGuide{PatternGuideKind::Wave, 0, 10, 20, 40, 60}.point_at(0.25f), {20, 35}, 1e-4f, "crest");
  // Both orientations reach (20, 35) here. The upright wave moves a quarter of 40 along x and
  // rises 60 / 4 = 15; the vertical one moves a quarter of 60 along y and swings 40 / 4 = 10
  // sideways.
  expect_near(PatternGuide{PatternGuideKind::Wave, 1, 10, 20, 40, 60}.point_at(0.25f), {20, 35}, 1e-4f,
              "vertical crest");
  // A point above a crest projects onto the crest.
  const auto [point, s] = closest_point_on_wave({20, 80}, {10, 20}, {40, 60});
  EXPECT_NEAR(s, 0.25f, 2e-3f);
  // An error of 2e-3 in s shifts the point by 2e-3 x 40 = 0.08 along x, hence the loose 0.1.
  expect_near(point, {20, 35}, 0.1f, "nearest to a point above the crest");
}

TEST(TracingPattern, SnapsOntoTheGuide) {
  TracingPattern off = pattern(TracingPatternShape::Quads);
  off.enabled = Tracked<bool>(false);
  EXPECT_EQ(off.snap({31, 47}, true), (Vec2{31, 47}));

  // Without a kept guide: onto the figure fitted there.
  expect_near(pattern(TracingPatternShape::Quads).snap({110, 150}, false), {100, 150}, 1e-4f, "fitted");

  // An ellipse guide with current parameter 3: a point at angle -3.1 is
  // angle 3.1832 after unwrapping, so a segment up to 3.15 clamps it there
  // (not down to the segment's 0).
  TracingPattern circles = pattern(TracingPatternShape::Circles);
  circles.guide = PatternGuide{PatternGuideKind::Ellipse, 0, 0, 0, 50, 50};
  circles.current = 3.0f;
  const Vec2 p{50 * std::cos(-3.1f), 50 * std::sin(-3.1f)};
  EXPECT_NEAR(circles.guide->project(p), -3.1f, 1e-3f);
  // -3.1 plus a full turn is 3.1832, only 0.18 from the current 3.0, whereas -3.1 itself is 6.1
  // away. Clamped without this step, the point would jump to the far side of the circle.
  EXPECT_NEAR(unwrap_angle(-3.1f, 3.0f), 3.1831853f, 1e-5f);
  circles.segment = std::pair{0.0f, 3.15f};
  expect_near(circles.snap(p, false), {50 * std::cos(3.15f), 50 * std::sin(3.15f)}, 1e-3f, "unwrapped and clamped");

  // The exact centre of an ellipse with rx < ry snaps to (x + rx, y).
  TracingPattern centre = pattern(TracingPatternShape::Circles);
  // From the centre the nearest points are (13, 20) and (7, 20), both 3 away against 5 along y;
  // the tie goes to the positive side.
  centre.guide = PatternGuide{PatternGuideKind::Ellipse, 0, 10, 20, 3, 5};
  expect_near(centre.snap({10, 20}, false), {13, 20}, 1e-5f, "centre");
}

TEST(TracingPattern, StopAtEndpointsKeepsTheStrokeBetweenTwoCrossings) {
  TracingPattern quads = pattern(TracingPatternShape::Quads);
  quads.stop_at_endpoints = Tracked<bool>(true);
  const PatternGuide vertical = quads.fit({110, 150});  // the line x = 100
  // The parameter passed in selects the cell: y = 150 lies between the crossings with y = 100 and
  // y = 200, and those two bound the segment.
  const auto range = quads.endpoint_segment(vertical, vertical.project({110, 150}));
  ASSERT_TRUE(range);
  expect_near(vertical.point_at(range->first), {100, 100}, 1e-4f, "quads from");
  expect_near(vertical.point_at(range->second), {100, 200}, 1e-4f, "quads to");

  TracingPattern triangles = pattern(TracingPatternShape::Triangles);
  triangles.stop_at_endpoints = Tracked<bool>(true);
  const float h = 86.60254f;
  const PatternGuide row = triangles.fit({37, 2 * h});  // an even row: crossings at multiples of 100
  const auto cut = triangles.endpoint_segment(row, row.project({37, 2 * h}));
  ASSERT_TRUE(cut);
  // Which way the parameter runs along the row is left open, so the two ends are compared through
  // min and max.
  const float x0 = row.point_at(cut->first).x, x1 = row.point_at(cut->second).x;
  EXPECT_NEAR(std::min(x0, x1), 0.0f, 1e-3f);
  EXPECT_NEAR(std::max(x0, x1), 100.0f, 1e-3f);

  TracingPattern lines = pattern(TracingPatternShape::Lines);
  lines.stop_at_endpoints = Tracked<bool>(true);
  EXPECT_FALSE(lines.endpoint_segment(lines.fit({1, 2}), 0.0f)) << "not a grid shape";
}

TEST(NextPatternDab, LooksTheGuidePointUpAndKeepsTheSpacingOverBackground) {
  // Face 0 lies in the plane z = 0; a 4 x 2 view where pixels (0, 0),
  // (2, 0), (3, 0) and (0, 1) show it, pixel (i, 0) at the point (i, 0, 0).
  const auto surface =
      fixture::make_surface({{{Vec3{0, 4, 0}, Vec3{4, 0, 0}, Vec3{0, 0, 0}}, {}, Vec3{0, 0, 1}}});
  ToolBlitSlot view;
  view.resolution = {4, 2};
  view.pixels.resize(8);
  // Indices run row by row, four to a row, so 4 is pixel (0, 1). Index 1 gets no triangle and
  // stays background.
  for (int i : {0, 2, 3, 4}) {
    view.pixels[static_cast<std::size_t>(i)].triangle = 0;
    // The two numbers weigh the first and second corner and the third takes the rest: pixel 3 has
    // 0.75 of (4, 0, 0), which is the point (3, 0, 0).
    view.pixels[static_cast<std::size_t>(i)].barycentric = {0, 0.25f * static_cast<float>(i % 4)};
  }
  // Starting at (0.5, 0.5) with whole steps puts each guide point on a pixel centre: t = 1 gives
  // (1.5, 0.5) in pixel (1, 0).
  const PatternGuide line{PatternGuideKind::Line, 0, 0.5f, 0.5f, 0, 0};
  std::uint32_t counter = 0;
  std::optional<Vec3> previous;
  DabSample dab;
  // Step 4 over divisor 4: t = 1, 2, 3, 4 for counters 0 to 3.
  EXPECT_FALSE(next_pattern_dab(counter, line, 0, 4, 4, view, surface, previous, dab)) << "pixel (1, 0): background";
  // The counter moves on after a miss too, so the next call tries t = 2 instead of the same
  // background pixel again, and the dabs keep their places along the guide.
  EXPECT_EQ(counter, 1u);
  ASSERT_TRUE(next_pattern_dab(counter, line, 0, 4, 4, view, surface, previous, dab));
  EXPECT_EQ(dab.screen_position, (Vec2{2.5f, 0.5f}));
  EXPECT_EQ(dab.position, (Vec3{2, 0, 0}));
  EXPECT_EQ(dab.normal, (Vec3{0, 0, 1}));
  // The miss left previous empty, so the first dab has nothing to take a direction from.
  EXPECT_FALSE(dab.previous_position || dab.direction);
  ASSERT_TRUE(next_pattern_dab(counter, line, 0, 4, 4, view, surface, previous, dab));
  EXPECT_EQ(dab.previous_position, (Vec3{2, 0, 0}));
  // The direction runs from the previous dab at (2, 0, 0) to this one at (3, 0, 0).
  EXPECT_EQ(dab.direction, (Vec3{1, 0, 0}));
  EXPECT_EQ(previous, (Vec3{3, 0, 0}));
  // (4.5, 0.5) lies past the right edge; index 4 would be pixel (0, 1).
  EXPECT_FALSE(next_pattern_dab(counter, line, 0, 4, 4, view, surface, previous, dab));
  EXPECT_EQ(counter, 4u);
}

draw::ShapeDrawList viewport_list() {
  draw::ShapeDrawList list(draw::ShapeListKind::Viewport);
  list.set_view(draw::ViewportView{1000, 1000, 1.0f});
  return list;
}

TEST(DrawPatternGuides, IdleLinesAndStrokeMarks) {
  draw::ShapeDrawList idle = viewport_list();
  draw_pattern_guides(pattern(TracingPatternShape::Lines), {400, 300}, true, &idle);
  ASSERT_EQ(idle.records().size(), 1u);
  EXPECT_EQ(idle.records()[0].color, 0xA6A6A6A6u);
  // The segment is centred on the pointer: 400 - 160 = 240 to 400 + 160 = 560, at the pointer's
  // own y.
  EXPECT_EQ(idle.vertices(), (std::vector<float>{240, 300, 560, 300})) << "one 320-pixel segment";

  // A stroke on the quad grid line x = 100 (no segment range): the guide,
  // then marks at the crossings within 160 pixels of the snapped pointer
  // (100, 150) in x and y.
  TracingPattern quads = pattern(TracingPatternShape::Quads);
  // The guide is kept as during a stroke, so drawing snaps the pointer from (110, 150) to (100,
  // 150) and centres the square there.
  quads.guide = quads.fit({110, 150});
  draw::ShapeDrawList stroke = viewport_list();
  draw_pattern_guides(quads, {110, 150}, false, &stroke);
  ASSERT_EQ(stroke.records().size(), 2u);
  EXPECT_EQ(stroke.records()[0].color, 0x47474747u);
  EXPECT_EQ(stroke.records()[1].color, 0xBFBFBFBFu);
  EXPECT_EQ(stroke.records()[1].vertex_count, 4u);
  // Vertices are a flat run of x, y pairs: four floats for the guide, then eight for the four
  // marks. The guide starts at 150 - 160 = -10, so it is cut to the pointer's square and not to
  // the view's edge.
  const std::vector<float> v = stroke.vertices();
  // The guide clipped to the square around (100, 150), then the marks.
  EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 4), (std::vector<float>{100, -10, 100, 310}));
  EXPECT_EQ(std::vector<float>(v.begin() + 4, v.end()), (std::vector<float>{100, 0, 100, 100, 100, 200, 100, 300}));

  TracingPattern off = pattern(TracingPatternShape::Lines);
  off.enabled = Tracked<bool>(false);
  draw::ShapeDrawList none = viewport_list();
  draw_pattern_guides(off, {1, 1}, true, &none);
  // This pattern is enabled and has a guide, so only the check for a missing list can keep the
  // call from drawing.
  draw_pattern_guides(quads, {1, 1}, true, nullptr);
  EXPECT_TRUE(none.records().empty());
}

TEST(DrawPatternGuides, EveryShapeDrawsAroundThePointer) {
  struct Row {
    std::string name;
    TracingPatternShape shape;
    std::size_t records;
  };
  const std::vector<Row> rows = {
      {"waves: one polyline of 81 points", TracingPatternShape::Waves, 1},
      {"quads: five vertical and five horizontal segments", TracingPatternShape::Quads, 10},
      {"circles: 5 x 5 ellipses", TracingPatternShape::Circles, 25},
  };
  for (const Row& r : rows) {
    draw::ShapeDrawList list = viewport_list();
    draw_pattern_guides(pattern(r.shape), {400, 300}, true, &list);
    EXPECT_EQ(list.records().size(), r.records) << r.name;
  }
  draw::ShapeDrawList waves = viewport_list();
  draw_pattern_guides(pattern(TracingPatternShape::Waves), {400, 300}, true, &waves);
  // The loop above counts records only, and a polyline is one record however many points it has,
  // so the points are checked here.
  EXPECT_EQ(waves.point_count(), 81u);

  // Triangles: every segment inside the 320-pixel square, in batches.
  draw::ShapeDrawList triangles = viewport_list();
  draw_pattern_guides(pattern(TracingPatternShape::Triangles, 20.0f), {400, 300}, true, &triangles);
  ASSERT_GT(triangles.records().size(), 1u) << "more than 64 segments at this scale";
  // A segment has two vertices, so a full batch of 64 segments has 128.
  for (const auto& r : triangles.records()) EXPECT_LE(r.vertex_count, 128u);
  const std::vector<float> v = triangles.vertices();
  for (std::size_t i = 0; i < v.size(); i += 2) {
    // The bounds are the pointer (400, 300) plus and minus 160 on each axis, with a little slack
    // for rounding where segments are cut.
    EXPECT_GE(v[i], 240.0f - 1e-3f);
    EXPECT_LE(v[i], 560.0f + 1e-3f);
    EXPECT_GE(v[i + 1], 140.0f - 1e-3f);
    EXPECT_LE(v[i + 1], 460.0f + 1e-3f);
  }
}

}  // namespace
}  // namespace core::state::tool
