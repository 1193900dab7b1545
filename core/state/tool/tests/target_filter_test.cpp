#include "core/state/tool/target_filter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "paint_fixtures.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;

// A view of `w` x `h` pixels with no triangle anywhere.
ToolBlitSlot empty_view(int w, int h) {
  ToolBlitSlot v;
  v.resolution = {w, h};
  v.pixels.resize(static_cast<std::size_t>(w * h));
  return v;
}

ToolBlitPixel pick(std::uint32_t triangle) {
  ToolBlitPixel p;
  p.triangle = triangle;
  p.barycentric = {1, 0};
  return p;
}

// Triangle t of the fixture faces +z tilted about the x axis by `degrees`.
fixture::Tri tilted(float degrees, float x = 0) {
  const float a = degrees * std::numbers::pi_v<float> / 180.0f;
  return {{Vec3{x, 0, 0}, Vec3{x + 1, 0, 0}, Vec3{x, std::cos(a), std::sin(a)}}, {}};
}

TEST(CaptureInitialTargets, OneEntryPerViewFromItsPickRecords) {
  // Faces 0 and 1; face 1 has its normal along +y.
  const auto surface = fixture::make_surface({tilted(0), {{Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 0}}, {}}});
  std::vector<ToolBlitSlot> views = {empty_view(2, 2), empty_view(2, 2)};
  views[0].pixels[1] = pick(0);  // pixel (1, 0)
  views[1].pixels[1] = pick(1);
  views[0].pixels[2] = pick(1);  // pixel (0, 1), the next row's first

  SurfaceInfluenceProvider influence;
  influence.initial_triangles = {5u, 6u, 7u};  // an earlier stroke's
  capture_initial_targets(influence, views, SurfaceView::of(surface), {0.6f, 0.4f});  // rounds to (1, 0)
  ASSERT_EQ(influence.initial_triangles.size(), 2u);
  EXPECT_EQ(influence.initial_triangles[0], 0u);
  EXPECT_EQ(influence.initial_triangles[1], 1u);
  ASSERT_EQ(influence.initial_normals.size(), 2u);
  EXPECT_EQ(influence.initial_normals[0], (Vec3{0, 0, 1}));
  EXPECT_EQ(influence.initial_normals[1], (Vec3{0, 1, 0}));

  struct Row {
    std::string name;
    Vec2 pointer;
  };
  const Row empty[] = {
      {"background", {0.2f, 0.2f}},
      {"a column at the width is outside, not the next row", {2.0f, 0.0f}},
      {"below the records", {0.0f, 5.0f}},
      {"negative counts as 0 (background here)", {-3.0f, -0.2f}},
  };
  for (const Row& r : empty) {
    capture_initial_targets(influence, views, SurfaceView::of(surface), r.pointer);
    ASSERT_EQ(influence.initial_triangles.size(), 2u) << r.name;
    EXPECT_FALSE(influence.initial_triangles[0]) << r.name;
    EXPECT_FALSE(influence.initial_normals[0]) << r.name;
  }
}

TEST(ToolTargetFilter, EverySwitchedOnTestMustPass) {
  // Faces: 0 flat, 1 tilted 2 degrees, 2 tilted 3 degrees, 3 facing down;
  // islands (UV island, element): 0 (1, 1), 1 (1, 2), 2 (2, 2), 3 (3, 3);
  // face 2 not selected.
  auto surface = fixture::make_surface({tilted(0), tilted(2, 2), tilted(3, 4), tilted(180, 6)},
                                       {{1, 1}, {1, 2}, {2, 2}, {3, 3}});
  surface.source_triangle_states[2].selected = 0;
  const SurfaceView view = SurfaceView::of(surface);
  const PaintContext context = fixture::context_with_views(1);  // looks down -z

  using Switch = Tracked<bool> SurfaceInfluenceProvider::*;
  struct Row {
    std::string name;
    Switch on;  // null: use_initial_element
    std::vector<bool> accepted;  // faces 0 .. 3
  };
  const Row rows[] = {
      {"selection", &SurfaceInfluenceProvider::use_selection, {true, true, false, true}},
      {"initial polygon", &SurfaceInfluenceProvider::use_initial_polygon, {true, false, false, false}},
      {"initial island", &SurfaceInfluenceProvider::use_initial_island, {true, true, false, false}},
      {"initial element", nullptr, {true, false, false, false}},
      {"coplanar within 2 but not 3 degrees", &SurfaceInfluenceProvider::use_initial_coplanar, {true, true, false, false}},
      {"initial normal", &SurfaceInfluenceProvider::use_initial_normal, {true, true, true, false}},
      {"front facing", &SurfaceInfluenceProvider::use_front_facing, {true, true, true, false}},
  };
  for (const Row& r : rows) {
    SurfaceInfluenceProvider influence;
    influence.initial_triangles = {0u};
    influence.initial_normals = {Vec3{0, 0, 1}};
    if (r.on) {
      (influence.*r.on).set(true);
    } else {
      influence.use_initial_element.overwrite(true);
    }
    for (std::uint64_t t = 0; t < 4; ++t)
      EXPECT_EQ(ToolTargetFilter::accepts_triangle(influence, context, view, t), r.accepted[t]) << r.name << " " << t;
    // Nothing captured (or no view): the tests that need one reject all.
    SurfaceInfluenceProvider uncaptured = influence;
    uncaptured.initial_triangles = {std::nullopt};
    uncaptured.initial_normals = {std::nullopt};
    const PaintContext no_view;
    const bool needs_capture = r.on != &SurfaceInfluenceProvider::use_selection;
    EXPECT_EQ(ToolTargetFilter::accepts_triangle(uncaptured, no_view, view, 0), !needs_capture) << r.name;
  }
  // With nothing on, everything passes; past the selection list, nothing
  // is selected.
  EXPECT_TRUE(ToolTargetFilter::accepts_triangle(SurfaceInfluenceProvider{}, context, view, 3));
  SurfaceInfluenceProvider selection;
  selection.use_selection.set(true);
  EXPECT_FALSE(ToolTargetFilter::accepts_triangle(selection, context, view, 4));
}

TEST(ToolTargetFilter, EitherViewsCaptureOrFacingIsEnough) {
  const auto surface = fixture::make_surface({tilted(0), tilted(0, 2), tilted(90, 4)});
  SurfaceInfluenceProvider influence;
  influence.use_initial_polygon.set(true);
  influence.initial_triangles = {std::nullopt, 1u};
  PaintContext two = fixture::context_with_views(2);
  const SurfaceView view = SurfaceView::of(surface);
  EXPECT_FALSE(ToolTargetFilter::accepts_triangle(influence, two, view, 0));
  EXPECT_TRUE(ToolTargetFilter::accepts_triangle(influence, two, view, 1));

  // Face 2 is seen exactly edge-on from a view looking down -z: not facing.
  SurfaceInfluenceProvider front;
  front.use_front_facing.set(true);
  EXPECT_FALSE(ToolTargetFilter::accepts_triangle(front, fixture::context_with_views(1), view, 2));
  two.view_directions[1] = {0, 1, 0};  // the second view looks at it along +y
  EXPECT_TRUE(ToolTargetFilter::accepts_triangle(front, two, view, 2));
}

}  // namespace
}  // namespace core::state::tool
