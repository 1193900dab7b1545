/*
 * Checks how a surface's symmetry frame is stored and how pointer gestures edit it. The flush
 * tests hand flush_symmetry a finished transform and look at what lands in the 3D frame, the UV
 * frame and standard output. The tool tests drive a press, drags and a release against a scene,
 * then read the frame back from scene.surface, which the context lets the tool write. What a
 * gesture needs between its steps is kept in the tool, so tests that look at a grab or an angle
 * stop before the release.
 */
#include "core/state/tool/symmetry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "core/model/model.hpp"
#include "core/state/history/history_recorder.hpp"
#include "core/state/tool/tool_context.hpp"
#include "core/state/tool/tool_controller.hpp"
#include "mathlib/camera/camera.hpp"
#include "tool_fixtures.hpp"

namespace core::state::tool {
namespace {

using gizmo::gizmo::GizmoHandle;
using mathlib::Mat3;
using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;

// Relies on a default Mat4 being the identity: only the last column, which holds the translation,
// is replaced.
Mat4 translation(float x, float y, float z) {
  Mat4 m;
  m.cols[3] = {x, y, z, 1};
  return m;
}

// A quarter turn about z, written out (x goes to y, y to -x).
Mat4 quarter_turn() {
  Mat4 m;
  m.cols[0] = {0, 1, 0, 0};
  m.cols[1] = {-1, 0, 0, 0};
  return m;
}

TEST(SymmetryFlush, AUvPanelAlsoWritesTheActiveSurfacesUvFrame) {
  const struct Case {
    const char* name;
    Mat4 transform;
    // The 2D part of the transform: the z row and z column are dropped and the translation moves
    // to the third column. In the third case a depth of 5 is printed in the line but is absent
    // here.
    Mat3 uv_frame;
    const char* line;
  } cases[] = {
      {"translation", translation(0.25f, -0.1f, 0.0f), Mat3{{{1, 0, 0}, {0, 1, 0}, {0.25f, -0.1f, 1}}},
       "Flushing symmetry to topology surface with transform: Mat4 { x_axis: Vec4(1.0, 0.0, 0.0, 0.0), y_axis: "
       "Vec4(0.0, 1.0, 0.0, 0.0), z_axis: Vec4(0.0, 0.0, 1.0, 0.0), w_axis: Vec4(0.25, -0.1, 0.0, 1.0) }\n"},
      {"quarter turn", quarter_turn(), Mat3{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
       "Flushing symmetry to topology surface with transform: Mat4 { x_axis: Vec4(0.0, 1.0, 0.0, 0.0), y_axis: "
       "Vec4(-1.0, 0.0, 0.0, 0.0), z_axis: Vec4(0.0, 0.0, 1.0, 0.0), w_axis: Vec4(0.0, 0.0, 0.0, 1.0) }\n"},
      {"the depth and exponent forms", translation(3e-7f, 1e20f, 5.0f), Mat3{{{1, 0, 0}, {0, 1, 0}, {3e-7f, 1e20f, 1}}},
       "Flushing symmetry to topology surface with transform: Mat4 { x_axis: Vec4(1.0, 0.0, 0.0, 0.0), y_axis: "
       "Vec4(0.0, 1.0, 0.0, 0.0), z_axis: Vec4(0.0, 0.0, 1.0, 0.0), w_axis: Vec4(3e-7, 1e20, 5.0, 1.0) }\n"},
  };
  for (const Case& c : cases) {
    fixture::Scene scene(fixture::grid(1, 0.0f), 4, 4);
    model::MeshSurface uv_view = fixture::make_surface(fixture::grid(1, 0.0f));
    // A frame that differs from each case's transform, so a flush that wrote the 3D frame of the
    // active surface as well would show up in the last check.
    const Mat4 active_frame = translation(7, 8, 9);
    scene.surface.symmetry.local_space = active_frame;
    ToolContext context = scene.context();
    context.content = model::ViewportSceneContent::Uv2d;
    context.paint_surface = &uv_view;
    testing::internal::CaptureStdout();
    flush_symmetry(context, c.transform);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.name;
    EXPECT_EQ(uv_view.symmetry.local_space, c.transform) << c.name;
    EXPECT_EQ(scene.surface.symmetry.uv_local_space, c.uv_frame) << c.name;
    EXPECT_EQ(scene.surface.symmetry.local_space, active_frame) << c.name << ": the 3D frame stays";
  }
}

TEST(SymmetryFlush, A3dPanelChangesOnlyTheFrame) {
  fixture::Scene scene(fixture::grid(1, 0.0f), 4, 4);
  // Taken before the flush, because the context gives access to this same surface and the flush
  // changes it in place.
  const Mat3 uv_frame = scene.surface.symmetry.uv_local_space;
  testing::internal::CaptureStdout();
  flush_symmetry(scene.context(), translation(0.5f, 0, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(scene.surface.symmetry.local_space, translation(0.5f, 0, 0));
  EXPECT_EQ(scene.surface.symmetry.uv_local_space, uv_frame);
}

TEST(SymmetryFlushDeathTest, ASeparatePaintSurfaceOutsideAUvPanelEndsTheProgram) {
  fixture::Scene scene(fixture::grid(1, 0.0f), 4, 4);
  model::MeshSurface other = fixture::make_surface(fixture::grid(1, 0.0f));
  ToolContext context = scene.context();
  context.paint_surface = &other;
  // The statement runs in a child process, so the abort does not end the test run. The text is a
  // regular expression matched against what the child writes to stderr.
  EXPECT_DEATH(flush_symmetry(context, Mat4{}), "assertion failed: edit.content == ViewportSceneContent::Uv2d");
}

// ---------------------------------------------------------------------------
// The symmetry origin tool

constexpr float kPi = 3.14159265f;

ToolPointerSample at(Vec2 p, PointerPhase phase) { return fixture::pointer(p.x, p.y, phase); }

// A 401 x 401 viewport through an orthographic camera eight units wide
// looking down -z: world (x, y, 0) shows at pixel (200 + 50 x, 200 - 50 y),
// one pixel is 0.02 units. The symmetry frame starts at the identity, so the
// gizmo sits at pixel (200, 200); its free-move disc covers 140 pixels
// around it.
struct SymmetryScene : fixture::Scene {
  mathlib::camera::Camera camera;
  SymmetryScene() : Scene(fixture::grid(1, 0.0f), 4, 4, model::layer::PixelKind::Rgba32F, {401, 401}) {
    camera.projection = mathlib::camera::Orthographic{8.0f};
    surface.symmetry.local_space = Mat4{};
  }
  // Hides the base version to add the camera. The context holds a pointer into this scene, so the
  // scene has to outlive it.
  ToolContext context() {
    ToolContext c = Scene::context();
    c.camera = &camera;
    return c;
  }
};

Vec3 origin(const model::MeshSurface& s) { return s.symmetry.local_space.cols[3].xyz(); }

// The tolerance of 1e-5 units is a 2000th of a pixel in SymmetryScene, so it absorbs float
// rounding but not a pointer error.
void expect_near(Vec3 a, Vec3 b, const char* name) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << name;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << name;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << name;
}

TEST(SymmetryTool, TheCentreAndTheArrowsMoveTheOrigin) {
  using Kind = SymmetryDragModifier::Kind;
  const struct Case {
    const char* name;
    SymmetryDragModifier modifier;
    // The first point is the press and the last the release, which repeats the last drag point.
    // From (200, 200) to (210, 190) is 10 pixels right and 10 up, so 0.2 units each way. Snapped
    // to 0.25, a drag to (210, 205) asks for (0.2, -0.1) and gives (0.25, 0). The arrow's 7 pixels
    // are 0.14, nearer to 0.25 than to 0.
    std::vector<Vec2> path;
    Vec3 origin;
  } cases[] = {
      {"the centre follows the pointer", {}, {{200, 200}, {205, 198}, {210, 190}, {210, 190}}, {0.2f, 0.2f, 0}},
      {"the whole motion counts, not the samples", {}, {{200, 200}, {210, 190}, {210, 190}}, {0.2f, 0.2f, 0}},
      {"precision halves it", {Kind::Precision, 0.5f, 0, 0}, {{200, 200}, {210, 190}, {210, 190}}, {0.1f, 0.1f, 0}},
      {"snapping to quarter units", {Kind::Snapping, 1, 0.25f, 0}, {{200, 200}, {210, 205}, {210, 205}}, {0.25f, 0, 0}},
      {"an arrow moves along its axis only", {}, {{260, 200}, {270, 230}, {270, 230}}, {0.2f, 0, 0}},
      {"an arrow snaps along its axis", {Kind::Snapping, 1, 0.25f, 0}, {{260, 200}, {267, 200}, {267, 200}},
       {0.25f, 0, 0}},
  };
  for (const Case& c : cases) {
    SymmetryScene scene;
    Tool tool = build_tool(ToolOptions::of_kind(12));
    // std::get yields a reference into the tool, so the modifier set here is the one the gesture
    // uses; it throws if the variant holds another tool.
    std::get<SymmetryTool>(tool).modifier = c.modifier;
    ToolStepResult result = fixture::run_gesture(tool, scene.context(), c.path);
    expect_near(origin(scene.surface), c.origin, c.name);
    // Moving the origin must leave the axes alone, with no turn or scale slipping into the frame.
    expect_near(scene.surface.symmetry.local_space.cols[0].xyz(), {1, 0, 0}, c.name);
    ASSERT_TRUE(result.recorder) << c.name;
    EXPECT_EQ(result.recorder->name(), "Modify Symmetry Origin") << c.name;
    EXPECT_FALSE(std::get<SymmetryTool>(tool).pressed) << c.name << ": idle after the release";
  }
}

TEST(SymmetryTool, ThePressPicksTheUniformKnobOnlyOffItsCrossLine) {
  // The knob sits on the origin (offset 0) with the centre point: a press on
  // the line through the origin across the knob's diagonal (d = 0) passes
  // the knob over, and the centre takes the press.
  const struct Case {
    const char* name;
    // The knob's diagonal runs up and to the right on screen, where y points down. (203, 197) is 3
    // right and 3 up, so d = 6 x 0.707 = 4.2; at (203, 203) the two parts cancel and d = 0.
    Vec2 pointer;
    std::optional<GizmoHandle> grabbed;
  } cases[] = {
      {"off the line", {203, 197}, GizmoHandle::UniformScale},
      {"on the line", {203, 203}, GizmoHandle::Centre},
      {"nothing there", {5, 5}, std::nullopt},
  };
  for (const Case& c : cases) {
    SymmetryScene scene;
    SymmetryTool tool;
    tool.gizmo.scale_group = true;
    tool.gizmo.uniform_scale.offset = 0.0f;
    // Pressed without a release, since the release would clear the handle that is compared next.
    symmetry_press(tool, scene.context(), c.pointer);
    EXPECT_EQ(tool.pressed, c.grabbed) << c.name;
  }
}

TEST(SymmetryTool, TheUniformKnobScalesDownToATenThousandthUnlessNegativeScaleIsAllowed) {
  // The knob at 160 px up and to the right; dragging it to the mirror point
  // through the origin asks for a factor of -1.
  const Vec2 knob{200 + 160 * 0.70710677f, 200 - 160 * 0.70710677f};
  const Vec2 mirrored{400 - knob.x, 400 - knob.y};
  for (bool negative : {false, true}) {
    SymmetryScene scene;
    Tool tool = build_tool(ToolOptions::of_kind(12));
    auto& s = std::get<SymmetryTool>(tool);
    s.gizmo.scale_group = true;
    s.allow_negative_scale = negative;
    // The path crosses the origin, where the factor is 0. The final -1 can only come out if the
    // factor is applied to the frame at the press, as a frame already scaled to 0 could not be
    // scaled back.
    fixture::run_gesture(tool, scene.context(), {knob, {200, 200}, mirrored, mirrored});
    const float factor = negative ? -1.0f : 1e-4f;
    // The tolerance is a tenth of the lower limit, so a factor of 0 fails where 1e-4 is expected.
    EXPECT_NEAR(scene.surface.symmetry.local_space.cols[0].x, factor, 1e-5f) << negative;
    EXPECT_NEAR(scene.surface.symmetry.local_space.cols[1].y, factor, 1e-5f) << negative;
    EXPECT_NEAR(scene.surface.symmetry.local_space.cols[2].z, factor, 1e-5f) << negative;
  }
}

TEST(SymmetryTool, TheScreenRingTurnsInStepsOfItsAngleStep) {
  // The screen ring lies 140 px around the origin's pixel; with a step of 15
  // degrees a turn of 22 degrees stores 15, one of 23 stores 30.
  const struct Case {
    float degrees;
    // The nearest whole step: 22 / 15 = 1.47 goes to 1, 23 / 15 = 1.53 to 2 and -8 / 15 = -0.53 to
    // -1.
    float stored;
  } cases[] = {{22, 15}, {23, 30}, {-8, -15}};
  for (const Case& c : cases) {
    SymmetryScene scene;
    Tool tool = build_tool(ToolOptions::of_kind(12));
    auto& s = std::get<SymmetryTool>(tool);
    s.view_ring_step = 15 * kPi / 180;
    const float a = c.degrees * kPi / 180;
    const Vec2 end{200 + 140 * std::cos(a), 200 + 140 * std::sin(a)};
    ToolSteps steps;
    const ToolContext context = scene.context();
    // The steps are sent one by one, not through run_gesture, because the stored angle is read
    // while the drag is still under way.
    dispatch_tool_step(tool, context, at({340, 200}, PointerPhase::Press), steps);
    ASSERT_EQ(s.pressed, GizmoHandle::ScreenRing) << c.degrees;
    dispatch_tool_step(tool, context, at(end, PointerPhase::Drag), steps);
    ASSERT_TRUE(s.view_ring_angle) << c.degrees;
    EXPECT_NEAR(*s.view_ring_angle, c.stored * kPi / 180, 1e-5f) << c.degrees;
    // Clockwise on screen (y down) is a turn about the viewing direction -z:
    // the x axis goes to (cos, -sin).
    const float r = c.stored * kPi / 180;
    expect_near(scene.surface.symmetry.local_space.cols[0].xyz(), {std::cos(r), -std::sin(r), 0}, "x axis");
    EXPECT_TRUE(dispatch_tool_step(tool, context, at(end, PointerPhase::Release), steps).recorder);
  }
}

// A 41 x 31 view whose pixel (x, y) shows the triangle (-1, -1, 0), (1,
// -1, 0), (-1, 1, 0) at world (0.02 + 0.01 (x - 10), 0.01 (10 - y), 0): the
// X mirror plane (x = 0) passes two pixels left of pixel (10, 10).
struct PlaneScene : fixture::Scene {
  // Writes the pick records by hand, so a press finds the surface without anything being rendered.
  PlaneScene()
      : Scene({fixture::Tri{{Vec3{-1, -1, 0}, Vec3{1, -1, 0}, Vec3{-1, 1, 0}}}}, 4, 4, model::layer::PixelKind::Rgba32F,
              {41, 31}) {
    surface.symmetry.axis = {true, false, false};
    surface.symmetry.local_space = Mat4{};
    for (int y = 0; y < 31; ++y)
      for (int x = 0; x < 41; ++x) {
        // Weights of the first two corners for the point (px, py).
        const float px = 0.02f + 0.01f * static_cast<float>(x - 10), py = 0.01f * static_cast<float>(10 - y);
        // Solves u A + v B + (1 - u - v) C for the point: x = 2v - 1 and y = 1 - 2u - 2v. Pixel
        // (10, 10) shows (0.02, 0), so v = 0.51 and u = -0.01; a negative weight simply carries on
        // the triangle's plane past its edge.
        const float v = (px + 1) / 2, u = (1 - py) / 2 - v;
        ToolBlitPixel& pixel = views[0].pixels[static_cast<std::size_t>(x + 41 * y)];
        pixel.triangle = 0;
        pixel.barycentric = {u, v};
      }
  }
};

TEST(SymmetryTool, AMirrorPlaneFollowsTheSurfaceAlongItsAxisOnly) {
  const struct Case {
    const char* name;
    // The plane moves by the pointer's travel and does not jump to it: 30 pixels of 0.01 give 0.3,
    // though the press was 0.02 off the plane. Pixel column 60 lies beyond the 41 columns, so the
    // 0.03 reached at column 13 stays.
    std::vector<Vec2> path;
    Vec3 origin;
  } cases[] = {
      {"0.3 along x", {{10.5f, 10.5f}, {40.5f, 10.5f}, {40.5f, 10.5f}}, {0.3f, 0, 0}},
      {"along the plane", {{10.5f, 10.5f}, {10.5f, 30.5f}, {10.5f, 30.5f}}, {0, 0, 0}},
      {"over empty space the last frame stays", {{10.5f, 10.5f}, {13.5f, 10.5f}, {60.5f, 10.5f}, {60.5f, 10.5f}},
       {0.03f, 0, 0}},
  };
  for (const Case& c : cases) {
    PlaneScene scene;
    Tool tool = build_tool(ToolOptions::of_kind(12));
    const ToolContext context = scene.context();  // no camera: no gizmo
    ToolStepResult result = fixture::run_gesture(tool, context, c.path);
    expect_near(origin(scene.surface), c.origin, c.name);
    // A step is recorded even where the drag ran along the plane and the origin came out
    // unchanged.
    EXPECT_TRUE(result.recorder) << c.name;
  }
  PlaneScene scene;
  SymmetryTool tool;
  symmetry_press(tool, scene.context(), {10.5f, 10.5f});
  EXPECT_EQ(tool.drag_kind, SymmetryDragKind::MirrorPlane);
  EXPECT_EQ(tool.plane_axis, 0);
  // The same tool is pressed again, so this also shows that a miss clears the drag kind left by
  // the press before.
  symmetry_press(tool, scene.context(), {30.5f, 10.5f});  // 0.22 from the plane: 22 pixel steps
  EXPECT_EQ(tool.drag_kind, SymmetryDragKind::None);
}

TEST(SymmetryTool, APressOnNothingLeavesNoStepAndAStillPressAnUnchangedOne) {
  SymmetryScene scene;
  // Moves the gizmo's centre to pixel 200 + 50 x 0.1 = 205, where the still press below lands.
  scene.surface.symmetry.local_space.cols[3] = {0.1f, 0, 0, 1};
  const model::SymmetryConfig before = scene.surface.symmetry;
  Tool tool = build_tool(ToolOptions::of_kind(12));
  ToolContext context = scene.context();
  context.active_surface_index = 0;
  EXPECT_FALSE(fixture::run_gesture(tool, context, {{5, 5}, {9, 9}, {9, 9}}).recorder) << "nothing under the pointer";
  EXPECT_EQ(scene.surface.symmetry, before);

  ToolStepResult still = fixture::run_gesture(tool, context, {{205, 200}, {205, 200}});  // on the centre, no motion
  ASSERT_TRUE(still.recorder);
  model::Model model;
  model.surfaces.surfaces.push_back(scene.surface);
  // Puts the model's frame out of step with the snapshot, so the comparison holds only if restore
  // really writes the old frame back.
  model.surfaces.surfaces[0].symmetry.local_space = Mat4{};
  history::HistoryTarget target{model};
  (void)still.recorder->restore(application::history::HistoryEntry::make("redo"), target);
  EXPECT_EQ(model.surfaces.surfaces[0].symmetry, before) << "the snapshot holds the state at the press";
}

}  // namespace
}  // namespace core::state::tool
