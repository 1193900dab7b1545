#include "gizmo/gizmo/transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "draw/shape_draw_list.hpp"

namespace gizmo::gizmo {
namespace {

using mathlib::camera::Camera;
using mathlib::camera::Orthographic;
using mathlib::camera::Perspective;

constexpr float kPi = std::numbers::pi_v<float>;

// An orthographic camera 40 units wide over a 401 x 401 viewport, looking
// down -Z at the origin: world (x, y, 0) lands on pixel (200 + 10 x, 200 -
// 10 y) (NDC x / 20 mapped over 400 pixels), and a logical pixel is 40 / 401
// world units long.
GizmoView ortho_view(Vec2 pointer = {200, 200}) {
  GizmoView v;
  v.camera = Camera{{0, 0, 10}, {0, 0, -1}, {0, 1, 0}, 0.1f, 100.0f, Orthographic{40.0f}};
  v.pointer_present = true;
  v.pointer = pointer;
  v.viewport_size = {401, 401};
  v.scale = 1.0f;
  v.hit_factor = 1.0f;
  return v;
}

Vec2 pixel_of(float x, float y) { return {200.0f + 10.0f * x, 200.0f - 10.0f * y}; }

constexpr float kUnitsPerPixel = 40.0f / 401.0f;

GizmoTransform frame_at(Vec3 p, std::uint32_t axis = 0) {
  GizmoTransform t;
  t.matrix.cols[3] = {p.x, p.y, p.z, 1.0f};
  t.axis = axis;
  return t;
}

// A frame whose x axis is turned so that its dot product with the view
// direction (0, 0, -1) is exactly `d` (stored, not normalised again).
Vec3 axis_facing(float d) { return {std::sqrt(1.0f - d * d), 0.0f, -d}; }

void expect_near(Vec3 a, Vec3 b, float tol, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

// ---------------------------------------------------------------- conversions

TEST(GizmoMaths, WorldSizeOfAPixelLength) {
  GizmoView persp = ortho_view();
  // 90 degrees across 100 pixels (aspect 1): the frustum is 2 d wide at
  // depth d, so a pixel is 2 d / 100 long.
  persp.camera = Camera{{0, 0, 5}, {0, 0, -1}, {0, 1, 0}, 0.01f, 100.0f, Perspective{kPi / 2}};
  persp.viewport_size = {100, 100};
  EXPECT_NEAR(world_size(persp, 10.0f, {0, 0, 0}), 10.0f * 2.0f * 5.0f / 100.0f, 1e-5f);
  EXPECT_NEAR(world_size(persp, 10.0f, {3, 1, -5}), 10.0f * 2.0f * 10.0f / 100.0f, 1e-5f);
  persp.scale = 2.0f;
  EXPECT_NEAR(world_size(persp, 10.0f, {0, 0, 0}), 2.0f, 1e-5f);
  // Behind the camera, or at its depth, every length collapses.
  EXPECT_EQ(world_size(persp, 10.0f, {0, 0, 6}), 0.0f);
  EXPECT_EQ(world_size(persp, 10.0f, {1, 0, 5}), 0.0f);

  // Orthographic: the depth does not matter.
  const GizmoView ortho = ortho_view();
  EXPECT_NEAR(world_size(ortho, 100.0f, {0, 0, 0}), 100.0f * kUnitsPerPixel, 1e-5f);
  EXPECT_NEAR(world_size(ortho, 100.0f, {0, 0, -50}), 100.0f * kUnitsPerPixel, 1e-5f);

  GizmoView empty = ortho_view();
  empty.viewport_size = {0, 10};
  EXPECT_EQ(world_size(empty, 100.0f, {0, 0, 0}), 0.0f);
}

TEST(GizmoMaths, ProjectionToPixels) {
  const GizmoView v = ortho_view();
  const Vec2 p = project_to_pixels(v, {3, -2, 0});
  EXPECT_NEAR(p.x, 230.0f, 1e-3f);
  EXPECT_NEAR(p.y, 220.0f, 1e-3f);

  // A 1 x 1 viewport maps NDC with the factor 1.
  GizmoView one = v;
  one.viewport_size = {1, 1};
  const Vec2 q = project_to_pixels(one, {20, 0, 0});  // NDC x = 1
  EXPECT_NEAR(q.x, 1.0f, 1e-5f);
  EXPECT_NEAR(q.y, 0.5f, 1e-5f);

  // A point in the perspective camera's own plane has no position.
  GizmoView persp = v;
  persp.camera = Camera{{0, 0, 5}, {0, 0, -1}, {0, 1, 0}, 0.01f, 100.0f, Perspective{kPi / 2}};
  EXPECT_TRUE(std::isnan(project_to_pixels(persp, {1, 0, 5}).x));
  GizmoView flat = v;
  flat.viewport_size = {10, 0};
  EXPECT_TRUE(std::isnan(project_to_pixels(flat, {0, 0, 0}).y));
}

TEST(GizmoMaths, DistanceToASegment) {
  EXPECT_FLOAT_EQ(distance_to_segment({5, 3}, {0, 0}, {10, 0}), 3.0f);
  EXPECT_FLOAT_EQ(distance_to_segment({-3, 4}, {0, 0}, {10, 0}), 5.0f);  // before the start
  EXPECT_FLOAT_EQ(distance_to_segment({13, 4}, {0, 0}, {10, 0}), 5.0f);  // past the end
  EXPECT_FLOAT_EQ(distance_to_segment({3, 4}, {0, 0}, {0, 0}), 5.0f);    // a point
}

// ---------------------------------------------------------------- pick tests

TEST(GizmoPicking, EveryTestFailsWithoutAPointer) {
  GizmoView v = ortho_view(pixel_of(0, 0));
  v.pointer_present = false;
  const GizmoTransform t = frame_at({0, 0, 0}, 2);
  EXPECT_FALSE(gizmo_hit_test_a(12, v, {0, 0, 0}));
  EXPECT_FALSE(gizmo_hit_test_b(0, v, {0, 0, 0}));
  EXPECT_FALSE(gizmo_hit_test_c(140, 1, v, {0, 0, 0}));
  EXPECT_FALSE(gizmo_hit_test_d(0, 11, v, t));
  EXPECT_FALSE(RingHandle::hit_test(120, v, t));
}

TEST(GizmoPicking, HitFactorWidensAllButTheArrowsAndTheDisc) {
  // Each row puts the pointer 1.5 times a handle's tolerance away from it
  // (scale 1): a miss at hit factor 1, a hit at hit factor 2 except for the
  // arrows and the free-move disc.
  struct Row {
    const char* name;
    Vec2 pointer;
    bool (*test)(const GizmoView&);
    bool widens;
  };
  const Vec2 c = pixel_of(0, 0);
  const Row rows[] = {
      {"centre point", {c.x + 18, c.y},
       [](const GizmoView& v) { return gizmo_hit_test_a(12, v, {0, 0, 0}); }, true},
      {"screen ring", {c.x + 140 + 22.5f, c.y},
       [](const GizmoView& v) { return gizmo_hit_test_b(140, v, {0, 0, 0}); }, true},
      {"uniform-scale knob", {c.x + 160 * 0.70710677f + 16.5f, c.y - 160 * 0.70710677f},
       [](const GizmoView& v) { return gizmo_hit_test_d(160, 11, v, frame_at({0, 0, 0})); }, true},
      {"x square", {c.x + 160 * 40.0f / 401.0f * 10.0f, c.y + 15},
       [](const GizmoView& v) { return ScaleHandle::hit_test(160, 10, v, frame_at({0, 0, 0}, 0)); }, true},
      {"z ring", {c.x, c.y - 120 * 40.0f / 401.0f * 10.0f - 22.5f},
       [](const GizmoView& v) { return RingHandle::hit_test(120, v, frame_at({0, 0, 0}, 2)); }, true},
      {"x arrow", {c.x + 50, c.y + 22.5f},
       [](const GizmoView& v) {
         ArrowHandle a;
         a.first_distance = 100;
         a.second_distance = 20;
         return a.hit_test(v, {{0, 0, 0}, {1, 0, 0}});
       },
       false},
      {"free-move disc", {c.x + 150, c.y},
       [](const GizmoView& v) { return gizmo_hit_test_c(100, 1, v, {0, 0, 0}); }, false},
  };
  for (const Row& row : rows) {
    GizmoView v = ortho_view(row.pointer);
    EXPECT_FALSE(row.test(v)) << row.name;
    v.hit_factor = 2.0f;
    EXPECT_EQ(row.test(v), row.widens) << row.name;
  }
}

TEST(GizmoPicking, ScreenRingIsABandAroundItsRadius) {
  const Vec2 c = pixel_of(0, 0);
  const struct {
    float dx;
    bool hit;
  } rows[] = {{140, true}, {126, true}, {154, true}, {124, false}, {156, false}, {0, false}};
  for (const auto& row : rows) {
    EXPECT_EQ(gizmo_hit_test_b(140, ortho_view({c.x + row.dx, c.y}), {0, 0, 0}), row.hit) << row.dx;
  }
}

TEST(GizmoPicking, FreeMoveDiscNeedsItsEnableByte) {
  const GizmoView v = ortho_view(pixel_of(0, 0));
  EXPECT_TRUE(gizmo_hit_test_c(140, 1, v, {0, 0, 0}));
  EXPECT_FALSE(gizmo_hit_test_c(140, 0, v, {0, 0, 0}));
}

TEST(GizmoPicking, RingsArePickableOnlyNearlyFacingTheView) {
  // A ring about an axis with |a . forward| = d, pointer on the ring where
  // it crosses the screen's y axis (the ring's point (0, R, 0) lies in both
  // the ring's plane and the pointer's column).
  struct Row {
    float d;
    bool pickable;
  };
  const Row rows[] = {{0.0f, false}, {0.2f, false}, {0.5f, true}, {1.0f, true}};
  const float r = 120.0f * kUnitsPerPixel;
  for (const Row& row : rows) {
    GizmoTransform t = frame_at({0, 0, 0}, 0);
    t.matrix.cols[0] = {axis_facing(row.d).x, 0.0f, -row.d, 0.0f};
    EXPECT_EQ(RingHandle::hit_test(120, ortho_view(pixel_of(0, r)), t), row.pickable) << row.d;
  }
  // Inside the ring, away from its line: no hit.
  GizmoTransform t = frame_at({0, 0, 0}, 2);
  EXPECT_FALSE(RingHandle::hit_test(120, ortho_view(pixel_of(0, r / 2)), t));
  EXPECT_TRUE(RingHandle::hit_test(120, ortho_view(pixel_of(r * 0.6f, r * 0.8f)), t));
}

TEST(GizmoPicking, HandlesAlongTheViewAreHiddenAndUnpickable) {
  // At |a . forward| = 0.95 exactly the arrow and the square still count;
  // beyond it they are neither drawn nor picked.
  for (const float d : {0.95f, 0.96f, 1.0f}) {
    const bool shown = d <= 0.95f;
    const Vec3 dir = axis_facing(d);
    ArrowHandle arrow;
    arrow.first_distance = 100;
    arrow.second_distance = 20;
    const GizmoAxis axis{{0, 0, 0}, dir};
    const auto seg = ArrowHandle::screen_segment(100, 20, ortho_view(), axis);
    const Vec2 mid = (seg[0] + seg[1]) * 0.5f;
    EXPECT_EQ(arrow.hit_test(ortho_view(mid), axis), shown) << d;
    draw::ShapeDrawList list(draw::ShapeListKind::Viewport);
    arrow.draw(ortho_view(mid), list, axis);
    EXPECT_EQ(list.records().size(), shown ? 1u : 0u) << d;

    GizmoTransform t = frame_at({0, 0, 0}, 0);
    t.matrix.cols[0] = {dir.x, dir.y, dir.z, 0.0f};
    ScaleHandle square;
    square.offset = 160;
    square.size = 12;
    square.hovered_size = 14;
    square.hit_radius = 10;
    const std::optional<Vec2> at = ScaleHandle::screen_position(160, ortho_view(), t);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(ScaleHandle::hit_test(160, 10, ortho_view(*at), t), shown) << d;
    draw::ShapeDrawList squares(draw::ShapeListKind::Viewport);
    square.draw(ortho_view(*at), squares, t);
    EXPECT_EQ(squares.records().size(), shown ? 2u : 0u) << d;
  }
}

// ---------------------------------------------------------------- drawing

TEST(GizmoDrawing, ArrowAndSquareGrowUnderThePointer) {
  ArrowHandle arrow;
  arrow.first_distance = 100;
  arrow.second_distance = 20;
  arrow.color = 0xFF4646BE;
  const GizmoAxis x_axis{{0, 0, 0}, {1, 0, 0}};
  for (const auto& [pointer, width] : {std::pair{pixel_of(0, 0), 4u}, std::pair{Vec2{250, 214}, 6u}}) {
    draw::ShapeDrawList list(draw::ShapeListKind::Viewport);
    arrow.draw(ortho_view(pointer), list, x_axis);
    ASSERT_EQ(list.records().size(), 1u);
    EXPECT_EQ(list.records()[0].width, width);
    EXPECT_EQ(list.records()[0].outline_width, 2u);
    EXPECT_EQ(list.records()[0].color, 0xFF4646BEu);
    // The segment runs from 20 to 100 logical pixels out (in world units of
    // 40 / 401 per pixel, 10 screen pixels per unit).
    ASSERT_EQ(list.vertices().size(), 4u);
    EXPECT_NEAR(list.vertices()[0], 200.0f + 100.0f * kUnitsPerPixel * 10.0f, 1e-3f);
    EXPECT_NEAR(list.vertices()[2], 200.0f + 20.0f * kUnitsPerPixel * 10.0f, 1e-3f);
  }

  ScaleHandle square;
  square.offset = 160;
  square.size = 12;
  square.hovered_size = 14;
  square.hit_radius = 10;
  const GizmoTransform t = frame_at({0, 0, 0}, 0);
  GizmoView doubled = ortho_view();
  doubled.scale = 2.0f;  // the square sits 320 device pixels out
  const Vec2 centre = *ScaleHandle::screen_position(160, doubled, t);
  struct Row {
    Vec2 pointer;
    bool pressed;
    float side;
  };
  for (const Row& row : {Row{{0, 0}, false, 12}, Row{centre, false, 14}, Row{{0, 0}, true, 14}}) {
    square.drag_state = row.pressed ? HandleDrag::pressed() : HandleDrag{};
    draw::ShapeDrawList list(draw::ShapeListKind::Viewport);
    square.draw(doubled.with_pointer(row.pointer), list, t);
    ASSERT_EQ(list.records().size(), 2u);
    EXPECT_EQ(list.records()[0].draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Loop));
    EXPECT_EQ(list.records()[1].draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Quad));
    // The quad's placement scales the unit square by the side (device
    // pixels: logical side x scale 2) and centres it on the square's pixel.
    const auto& m = list.records()[1].xform_projection;
    EXPECT_FLOAT_EQ(m[0], 2 * row.side);
    EXPECT_NEAR(m[12] + row.side, centre.x, 1e-3f);
  }
}

// The symmetry-origin gizmo seen down -Z at the origin: the x and y arrows
// (z points at the camera), the z ring (x and y are seen edge-on) and the
// screen ring; the scale group is off. The handle under the pointer is the
// only one lit, even where pick areas overlap (the free-move disc covers the
// centre, the arrows and the z ring).
TEST(GizmoDrawing, SymmetryOriginGizmoLightsOnlyTheHoveredHandle) {
  const TransformGizmo preset = TransformGizmo::symmetry_origin();
  EXPECT_EQ(preset.rings[0].color, 0xFF4646BEu);  // (190, 70, 70, 255), red lowest
  EXPECT_EQ(preset.arrows[1].color, 0xFF509655u);
  EXPECT_EQ(preset.squares[2].color, 0xFFBE644Bu);
  EXPECT_EQ(preset.free_move.hovered_color, 0x0A0A0A0Au);
  const std::uint32_t clear = 0, grey = 0x0A0A0A0Au;
  struct Row {
    const char* name;
    Vec2 pointer;
    std::optional<GizmoHandle> pressed;
    std::uint32_t disc_color;
    std::uint32_t centre_width;
    std::uint32_t z_ring_width;
    std::uint32_t screen_ring_width;
    std::vector<std::uint32_t> arrow_widths;  // x then y
  };
  const Row rows[] = {
      {"away from the gizmo", {395, 5}, std::nullopt, clear, 6, 4, 4, {4, 4}},
      {"on the centre", {200, 200}, std::nullopt, clear, 8, 4, 4, {4, 4}},
      {"on the x arrow", {260, 200}, std::nullopt, clear, 6, 4, 4, {6, 4}},
      {"on the y arrow", {200, 140}, std::nullopt, clear, 6, 4, 4, {4, 6}},
      {"inside the disc only", {150, 250}, std::nullopt, grey, 6, 4, 4, {4, 4}},
      {"on the z ring", {200, 320}, std::nullopt, clear, 6, 6, 4, {4, 4}},
      {"on the screen ring", {50, 200}, std::nullopt, clear, 6, 4, 6, {4, 4}},
      {"the disc dragged, pointer away", {395, 5}, GizmoHandle::FreeMove, grey, 6, 4, 4, {4, 4}},
      {"the centre dragged, pointer on the disc", {150, 250}, GizmoHandle::Centre, grey, 8, 4, 4, {4, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    draw::ShapeDrawList scene(draw::ShapeListKind::Scene);
    draw::ShapeDrawList overlay(draw::ShapeListKind::Viewport);
    preset.draw(ortho_view(row.pointer), scene, overlay, frame_at({0, 0, 0}).matrix, row.pressed);
    // Scene: the disc, the centre point, the z ring, the screen ring.
    ASSERT_EQ(scene.records().size(), 4u);
    EXPECT_EQ(scene.records()[0].draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Points));
    EXPECT_EQ(scene.records()[0].width, 280u);
    EXPECT_EQ(scene.records()[0].color, row.disc_color);
    EXPECT_EQ(scene.records()[1].width, row.centre_width);
    EXPECT_LT(scene.records()[1].depth_test_bias, 0.0f);
    EXPECT_EQ(scene.records()[2].draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Circle));
    EXPECT_EQ(scene.records()[2].color, preset.rings[2].color);
    EXPECT_EQ(scene.records()[2].width, row.z_ring_width);
    EXPECT_EQ(scene.records()[3].draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Circle));
    EXPECT_EQ(scene.records()[3].color, preset.screen_ring.color);
    EXPECT_EQ(scene.records()[3].width, row.screen_ring_width);
    std::vector<std::uint32_t> arrows;
    for (const auto& r : overlay.records()) arrows.push_back(r.width);
    EXPECT_EQ(arrows, row.arrow_widths);
  }
}

// The scale group, when on, draws the three squares (none seen head-on
// here, the z square points at the camera) and the knob after the arrows.
TEST(GizmoDrawing, TheScaleGroupDrawsItsSquaresAndKnobAfterTheArrows) {
  TransformGizmo g = TransformGizmo::symmetry_origin();
  g.scale_group = true;
  draw::ShapeDrawList scene(draw::ShapeListKind::Scene);
  draw::ShapeDrawList overlay(draw::ShapeListKind::Viewport);
  g.draw(ortho_view({395, 5}), scene, overlay, frame_at({0, 0, 0}).matrix, std::nullopt);
  // Two arrows, then an outline and a fill for the x and y squares and the
  // knob.
  ASSERT_EQ(overlay.records().size(), 2u + 3u * 2u);
  EXPECT_EQ(overlay.records()[2].color, g.squares[0].color);
  EXPECT_EQ(overlay.records()[4].color, g.squares[1].color);
  EXPECT_EQ(overlay.records()[6].color, g.uniform_scale.color);
  EXPECT_EQ(overlay.records()[7].draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Quad));
}

// ---------------------------------------------------------------- press order

TEST(GizmoPress, HandlesAreTriedInScaleTranslateRotateDiscOrder) {
  struct Row {
    const char* name;
    Vec2 pointer;
    bool scale_group;
    bool translate_group;
    float hit_factor;
    std::optional<GizmoHandle> expected;
  };
  const Vec2 c = pixel_of(0, 0);
  const float square = 160.0f * kUnitsPerPixel * 10.0f;  // the x square's screen offset
  const float knob = 160.0f * 0.70710677f;
  const Row rows[] = {
      {"centre before the disc", c, false, true, 1, GizmoHandle::Centre},
      {"disc when translation is off", c, false, false, 1, GizmoHandle::FreeMove},
      {"knob when scaling is on", {c.x + knob, c.y - knob}, true, true, 1, GizmoHandle::UniformScale},
      {"knob is nothing when scaling is off", {c.x + knob, c.y - knob}, false, true, 1, std::nullopt},
      {"square before the screen ring", {c.x + square, c.y}, true, true, 2, GizmoHandle::ScaleX},
      {"screen ring when scaling is off", {c.x + square, c.y}, false, true, 2, GizmoHandle::ScreenRing},
      {"arrow before the disc", {c.x + 50, c.y}, false, true, 1, GizmoHandle::ArrowX},
      {"z ring", {c.x, c.y - 120.0f * kUnitsPerPixel * 10.0f}, false, true, 1, GizmoHandle::RingZ},
  };
  for (const Row& row : rows) {
    TransformGizmo g = TransformGizmo::symmetry_origin();
    g.scale_group = row.scale_group;
    g.translate_group = row.translate_group;
    GizmoView v = ortho_view();
    v.hit_factor = row.hit_factor;
    EXPECT_EQ(g.hovered_handle(v.with_pointer(row.pointer), frame_at({0, 0, 0}).matrix), row.expected) << row.name;
    EXPECT_EQ(g.press(v, row.pointer.x, row.pointer.y, frame_at({0, 0, 0})), row.expected) << row.name;
    g.release();
    EXPECT_TRUE(g.rings[2].drag_state.is_idle() && g.squares[0].drag_state.is_idle() && !g.arrows[0].active);
  }
  // A handle switched off is passed over.
  TransformGizmo g = TransformGizmo::symmetry_origin();
  g.handle_enabled[static_cast<std::size_t>(GizmoHandle::Centre)] = false;
  EXPECT_EQ(g.press(ortho_view(), c.x, c.y, frame_at({0, 0, 0})), GizmoHandle::FreeMove);
}

// ---------------------------------------------------------------- dragging

TEST(GizmoDrag, ArrowFollowsThePointerAlongItsAxis) {
  ArrowHandle arrow;
  arrow.first_distance = 100;
  arrow.second_distance = 20;
  GizmoAxis axis{{0, 0, 0}, {1, 0, 0}};
  const Vec2 press = pixel_of(0.5f, 0.1f);
  EXPECT_EQ(arrow.press(ortho_view(), press.x, press.y, axis), PressResult::Started);
  EXPECT_NEAR(arrow.start_offset, 0.5f, 1e-4f);
  const Vec2 to = pixel_of(2.0f, -0.3f);
  arrow.drag(ortho_view(), to.x, to.y, axis);
  expect_near(axis.origin, {1.5f, 0, 0}, 1e-4f, "moved by the pointer's travel along x");
  // Absolute drags: the same pointer gives the same origin again.
  arrow.drag(ortho_view(), to.x, to.y, axis);
  expect_near(axis.origin, {1.5f, 0, 0}, 1e-4f, "repeated");

  // A ray parallel to the axis finds the line's own origin, so the origin
  // goes back by the start offset.
  GizmoView side = ortho_view();
  side.camera = Camera{{10, 0, 0}, {-1, 0, 0}, {0, 1, 0}, 0.1f, 100.0f, Orthographic{40.0f}};
  arrow.drag(side, 200, 200, axis);
  expect_near(axis.origin, {-0.5f, 0, 0}, 1e-4f, "parallel ray");

  // A miss does not start, and a drag without a press moves nothing.
  ArrowHandle idle = arrow;
  idle.active = false;
  EXPECT_EQ(idle.press(ortho_view(), 0, 0, axis), PressResult::NotHit);
  GizmoAxis still{{0, 0, 0}, {1, 0, 0}};
  idle.drag(ortho_view(), to.x, to.y, still);
  expect_near(still.origin, {0, 0, 0}, 0, "idle");
}

TEST(GizmoDrag, ScaleSquareScalesItsAxisAndNeverThroughZeroUnlessAllowed) {
  ScaleHandle square;
  square.offset = 160;
  square.hit_radius = 10;
  GizmoTransform t = frame_at({0, 0, 0}, 0);
  const Vec2 at = *ScaleHandle::screen_position(160, ortho_view(), t);
  ASSERT_EQ(square.press(ortho_view(), at.x, at.y, t), PressResult::Started);
  EXPECT_NEAR(square.start_distance, 160.0f * kUnitsPerPixel, 1e-4f);
  struct Row {
    const char* name;
    float to_x;
    bool allow_negative;
    float factor;
  };
  const float d = 160.0f * kUnitsPerPixel;
  const Row rows[] = {
      {"further out", 1.2f * d, false, 1.2f},
      {"closer in", 0.5f * d, false, 0.5f},
      {"at the centre", 0, false, 1e-4f},
      {"through the centre", -d, false, 1e-4f},
      {"through the centre, negative allowed", -d, true, -1.0f},
  };
  for (const Row& row : rows) {
    GizmoTransform moved = t;
    moved.allow_negative_scale = row.allow_negative;
    const Vec2 p = pixel_of(row.to_x, 0.7f);
    square.drag(ortho_view(), p.x, p.y, moved);
    EXPECT_NEAR(moved.matrix.cols[0].x, row.factor, 1e-3f) << row.name;
    EXPECT_EQ(moved.matrix.cols[1], t.matrix.cols[1]) << row.name;
    EXPECT_EQ(moved.matrix.cols[3], t.matrix.cols[3]) << row.name;
  }

  // A square at the gizmo's centre (offset 0): pressed on it, the start
  // distance is 0 and nothing starts.
  ScaleHandle at_centre;
  at_centre.hit_radius = 10;
  const Vec2 c = pixel_of(0, 0);
  EXPECT_EQ(at_centre.press(ortho_view(), c.x, c.y, t), PressResult::NotStarted);
  EXPECT_TRUE(at_centre.drag_state.is_idle());
}

TEST(GizmoDrag, RingTurnsTheFrameAboutItsAxisWithSnapping) {
  const float r = 120.0f * kUnitsPerPixel;
  struct Row {
    const char* name;
    float degrees;
    bool snap;
    float expected_degrees;
  };
  const Row rows[] = {
      {"quarter turn", 90, false, 90},
      {"clockwise", -40, false, -40},
      {"22 snaps down", 22, true, 15},
      {"23 snaps up", 23, true, 30},
      {"-23 snaps down", -23, true, -30},
  };
  for (const Row& row : rows) {
    RingHandle ring;
    ring.radius = 120;
    ring.snap_enabled = row.snap ? 1 : 0;
    ring.snap_step = 0.2617994f;
    GizmoTransform t = frame_at({1, 2, 0}, 2);
    t.matrix.cols[0] = {2, 0, 0, 0};  // a scaled x axis turns with the rest
    const Vec2 press = pixel_of(1 + r, 2);
    ASSERT_EQ(ring.press(ortho_view(), press.x, press.y, t), PressResult::Started) << row.name;
    const float a = row.degrees * kPi / 180.0f;
    const Vec2 to = pixel_of(1 + 3 * std::cos(a), 2 + 3 * std::sin(a));
    ring.drag(ortho_view(), to.x, to.y, t);
    const float e = row.expected_degrees * kPi / 180.0f;
    EXPECT_NEAR(ring.angle, e, 1e-4f) << row.name;
    EXPECT_EQ(ring.applied_snap, ring.snap_enabled) << row.name;
    expect_near(t.matrix.cols[0].xyz(), {2 * std::cos(e), 2 * std::sin(e), 0}, 1e-4f, row.name);
    expect_near(t.matrix.cols[1].xyz(), {-std::sin(e), std::cos(e), 0}, 1e-4f, row.name);
    expect_near(t.matrix.cols[3].xyz(), {1, 2, 0}, 1e-5f, row.name);
    EXPECT_EQ(t.matrix.cols[3].w, 1.0f);
  }
}

// ---------------------------------------------------------------- snapping

TEST(GizmoSnap, TranslationSnapsInTheViewPlaneOrAlongTheAxis) {
  const GizmoView v = ortho_view();  // right (1, 0, 0), up (0, 1, 0)
  const GizmoTransform start = frame_at({1, 1, 1});
  GizmoTransform moved = frame_at({1 + 1.3f, 1 - 0.2f, 1 + 7.0f});
  moved.matrix.cols[3].w = 0.5f;
  struct Row {
    const char* name;
    TranslationConstraint constraint;
    float step;
    Vec3 expected;
  };
  const Row rows[] = {
      {"view plane, step 0: depth dropped", {TranslationConstraint::kViewPlane, {}}, 0, {2.3f, 0.8f, 1}},
      {"view plane, step 0.5", {TranslationConstraint::kViewPlane, {}}, 0.5f, {2.5f, 1, 1}},
      {"axis x, step 0: across dropped", {0, {1, 0, 0}}, 0, {2.3f, 1, 1}},
      {"axis y, step 0.25", {0, {0, 1, 0}}, 0.25f, {1, 0.75f, 1}},
      {"infinite step is ignored", {0, {1, 0, 0}}, std::numeric_limits<float>::infinity(), {2.3f, 1, 1}},
  };
  for (const Row& row : rows) {
    const GizmoTransform out = snap_translation(v, start, moved, row.constraint, row.step);
    expect_near(out.position(), row.expected, 1e-5f, row.name);
    EXPECT_EQ(out.matrix.cols[3].w, 0.5f) << row.name;
  }
  // A view without a direction leaves the move as it is.
  GizmoView blind = v;
  blind.camera.forward = {0, 0, 0};
  EXPECT_EQ(snap_translation(blind, start, moved, {TranslationConstraint::kViewPlane, {}}, 1).matrix, moved.matrix);
}

}  // namespace
}  // namespace gizmo::gizmo
