/*
 * Exercises the symmetry operations of a surface by dispatching actions and reading back its 3D
 * frame, its UV frame and its axis flags. Frames are stored by columns: the leading columns are
 * the axes and the last one is the origin, which is why the tests compare columns separately.
 * Starting frames are written straight into the model, so only dispatched actions count as undo
 * steps.
 */
#include "core/state/editor/surface_symmetry_op.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "editor_test_support.hpp"

namespace editor_test {
namespace {

using mathlib::Mat4;
using mathlib::Vec3;
using mathlib::Vec4;

class SymmetryOps : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // Two triangles: (0,0,0) (1,0,0) (0,1,0) and (1,0,0) (2,0,0) (1,1,0).
    model.surfaces.surfaces.push_back(surface_of("S", 2));
    model.surfaces.active_surface_idx = 0;
  }
  // This refers into the surface list, so fetch it again after anything that may replace or
  // reallocate the surfaces.
  core::model::SymmetryConfig& symmetry() { return model.surfaces.surfaces[0].symmetry; }
};

void expect_near(const Vec4& a, const Vec4& b, const char* what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1e-6f) << what << " component " << i;
}

// Surface axes accept 0 to 2 and UV axes 0 to 1. An index just past either range, or a surface
// that does not exist, must leave both the flags and the history untouched.
TEST_F(SymmetryOps, AxisFlagsAndTheirRange) {
  struct Row {
    EditorAction action;
    std::array<bool, 3> axis;
    std::array<bool, 2> uv_axis;
    bool recorded;
  };
  const Row rows[] = {
      {SetSymmetry{0, 2, true}, {true, false, true}, {false, false}, true},
      {SetSymmetry{0, 0, false}, {false, false, false}, {false, false}, true},
      {SetSymmetry{0, 3, true}, {true, false, false}, {false, false}, false},
      {SetUvSymmetry{0, 1, true}, {true, false, false}, {false, true}, true},
      {SetUvSymmetry{0, 2, true}, {true, false, false}, {false, false}, false},
      {SetSymmetry{1, 1, true}, {true, false, false}, {false, false}, false},
  };
  for (const auto& r : rows) {
    // Each row starts from the default flags, where only the first surface axis is on, and from an
    // empty history, so the expected step count is 0 or 1.
    symmetry() = core::model::SymmetryConfig{};
    history.clear();
    dispatch(r.action);
    EXPECT_EQ(symmetry().axis, r.axis);
    EXPECT_EQ(symmetry().uv_axis, r.uv_axis);
    EXPECT_EQ(undo_count(), r.recorded ? 1u : 0u);
  }
  // Messages are not cleared between rows, so this covers the accepted and the refused actions
  // together.
  EXPECT_TRUE(messages().empty());
}

// A frame turned 90 degrees about Y keeps its axes when its origin moves to
// the mean vertex position (5, 2, 0) / 6; a frame scaled by 2 comes out with
// unit axes, since only its rotation survives.
TEST_F(SymmetryOps, CentringKeepsTheRotationOnly) {
  // The origin (7, 8, 9) is far from the mean, so an origin left in place would be noticed.
  Mat4 turned;
  turned.cols[0] = {0, 0, -1, 0};
  turned.cols[1] = {0, 1, 0, 0};
  turned.cols[2] = {1, 0, 0, 0};
  turned.cols[3] = {7, 8, 9, 1};
  symmetry().local_space = turned;
  const Model before = model;
  dispatch(CenterSymmetryOrigin{0});
  const Mat4& m = symmetry().local_space;
  for (int c = 0; c < 3; ++c) expect_near(m.cols[c], turned.cols[c], "axis");
  // All six stored corners count, including (1,0,0) twice: x sums to 0+1+0+1+2+1 = 5 and y to 2.
  // Merging equal positions would give (4/5, 2/5) instead.
  expect_near(m.cols[3], {5.0f / 6.0f, 2.0f / 6.0f, 0, 1}, "origin");
  EXPECT_EQ(last_label(), "Center Symmetry Origin");
  undo();
  EXPECT_EQ(model, before);

  Mat4 scaled;
  for (int c = 0; c < 3; ++c) scaled.cols[c][c] = 2.0f;
  symmetry().local_space = scaled;
  dispatch(CenterSymmetryOrigin{0});
  for (int c = 0; c < 3; ++c) expect_near(symmetry().local_space.cols[c], Mat4::identity().cols[c], "unit axis");
}

TEST_F(SymmetryOps, OriginToSelection) {
  auto& states = model.surfaces.surfaces[0].source_triangle_states;
  // Both flags are cleared explicitly so that the first two dispatches meet an empty selection.
  states[0].selected = 0;
  states[1].selected = 0;
  dispatch(TranslateSymmetryToSelection{0});
  dispatch(TranslateUvSymmetryToSelection{0});
  EXPECT_EQ(undo_count(), 0u) << "no selected triangle: nothing to move to";
  EXPECT_EQ(symmetry(), core::model::SymmetryConfig{});

  states[1].selected = 1;
  dispatch(TranslateSymmetryToSelection{0});
  dispatch(TranslateUvSymmetryToSelection{0});
  // Only the second triangle contributes: (1+2+1)/3 = 4/3 and (0+0+1)/3 = 1/3. The mean of the
  // whole mesh would be (5/6, 1/3).
  expect_near(symmetry().local_space.cols[3], {4.0f / 3.0f, 1.0f / 3.0f, 0, 1}, "the selected triangle's centroid");
  // UVs are the positions divided by 8.
  EXPECT_NEAR(symmetry().uv_local_space.cols[2].x, 4.0f / 24.0f, 1e-7f);
  EXPECT_NEAR(symmetry().uv_local_space.cols[2].y, 1.0f / 24.0f, 1e-7f);
  // The third component must stay 1 for the column to remain a position in the homogeneous 2D
  // frame.
  EXPECT_EQ(symmetry().uv_local_space.cols[2].z, 1.0f);
  EXPECT_EQ(last_label(), "UV Symmetry Origin to Selection");
}

TEST_F(SymmetryOps, ClearingRotationKeepsTheOriginAndClearingTranslationKeepsTheAxes) {
  // A quarter turn about Z whose third axis has length 2, so the test shows what happens to scale
  // as well as to rotation.
  Mat4 frame;
  frame.cols[0] = {0, 1, 0, 0};
  frame.cols[1] = {-1, 0, 0, 0};
  frame.cols[2] = {0, 0, 2, 0};
  frame.cols[3] = {3, 4, 5, 1};
  symmetry().local_space = frame;
  dispatch(ClearSymmetryTranslation{0});
  EXPECT_EQ(symmetry().local_space.cols[0], frame.cols[0]);
  // The length of 2 survives here, unlike when centring, which normalizes the axes.
  EXPECT_EQ(symmetry().local_space.cols[2], frame.cols[2]);
  EXPECT_EQ(symmetry().local_space.cols[3], (Vec4{0, 0, 0, 1}));

  // The frame is restored because the previous action zeroed its origin. Clearing the rotation
  // resets all three axes, so the scale of 2 goes too.
  symmetry().local_space = frame;
  dispatch(ClearSymmetryRotation{0});
  EXPECT_EQ(symmetry().local_space, (Mat4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}}}));
  EXPECT_EQ(undo_count(), 2u);
}

TEST_F(SymmetryOps, UvRotation) {
  symmetry().uv_local_space.cols[2] = {0.25f, 0.75f, 1.0f};
  // At 90 degrees the axes become (cos, sin) = (0, 1) and (-sin, cos) = (-1, 0), up to float
  // rounding.
  dispatch(SetUvSymmetryRotation{0, 90.0f});
  const auto& uv = symmetry().uv_local_space;
  EXPECT_NEAR(uv.cols[0].x, 0.0f, 1e-6f);
  EXPECT_NE(uv.cols[0].x, 0.0f) << "cos of the float angle is not exactly 0";
  EXPECT_EQ(uv.cols[0].y, 1.0f);
  EXPECT_EQ(uv.cols[1].x, -1.0f);
  EXPECT_NEAR(uv.cols[1].y, 0.0f, 1e-6f);
  EXPECT_EQ(uv.cols[2], (Vec3{0.25f, 0.75f, 1.0f})) << "the origin stays";
  EXPECT_EQ(last_label(), "Set UV Symmetry Rotation");

  dispatch(ClearUvSymmetryRotation{0});
  EXPECT_EQ(uv.cols[0], (Vec3{1, 0, 0}));
  EXPECT_EQ(uv.cols[1], (Vec3{0, 1, 0}));
  // The equality above cannot see this, because -0 and 0 compare equal; only the sign bit tells
  // them apart.
  EXPECT_TRUE(std::signbit(uv.cols[1].x)) << "the rotation by zero keeps the sign of -sin 0";
  EXPECT_EQ(uv.cols[2], (Vec3{0.25f, 0.75f, 1.0f}));

  dispatch(ClearUvSymmetryTranslation{0});
  EXPECT_EQ(uv.cols[2], (Vec3{0, 0, 1}));
}

TEST_F(SymmetryOps, SurfaceWithoutPositionsOrOutOfRangeRecordsNothing) {
  // Surface 1 exists but has no vertices to average, while index 2 lies past the end of the list;
  // both must end without a step.
  model.surfaces.surfaces.push_back(core::model::MeshSurface::make({}));
  dispatch(CenterSymmetryOrigin{1});
  dispatch(CenterSymmetryOrigin{2});
  dispatch(ClearUvSymmetryTranslation{2});
  EXPECT_EQ(undo_count(), 0u);
}

}  // namespace
}  // namespace editor_test
