#include "core/state/tool/symmetry.hpp"

#include <gtest/gtest.h>

#include "core/state/tool/tool_context.hpp"
#include "tool_fixtures.hpp"

namespace core::state::tool {
namespace {

using mathlib::Mat3;
using mathlib::Mat4;
using mathlib::Vec3;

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
  EXPECT_DEATH(flush_symmetry(context, Mat4{}), "assertion failed: edit.content == ViewportSceneContent::Uv2d");
}

}  // namespace
}  // namespace core::state::tool
