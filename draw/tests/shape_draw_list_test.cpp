/*
 * Checks, on the CPU alone, the records and points that the shape list and the image list build. A
 * test sets a view, pushes entries, then reads the stored data back or carries points through a
 * record's own matrix to see where they land. The view is set before the pushes because it applies
 * to the shapes that follow. Calls that break a builder's rules run in death tests, which match
 * the message the program ends with.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "draw/image_draw_list.hpp"
#include "draw/shape_canvas_shapes.hpp"
#include "draw/shape_draw_list.hpp"

namespace draw {
namespace {

using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;

// The 32-bit little-endian words of a record, as the GPU reads them.
std::vector<std::uint32_t> words_of(const ParamsData& p) {
  // 28 words of 4 bytes are the record's 112 bytes; a field added to the record must change this
  // size too, or the copy overruns.
  std::vector<std::uint32_t> w(28);
  std::memcpy(w.data(), &p, sizeof(p));
  return w;
}

// Comparing bits is stricter than comparing floats: 0.0 and -0.0 differ here.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

ShapeDrawList viewport_list(std::uint32_t w, std::uint32_t h, float scale) {
  ShapeDrawList list(ShapeListKind::Viewport);
  list.set_view(ViewportView{w, h, scale});
  return list;
}

Vec4 apply(const std::array<float, 16>& m, Vec4 p) {
  return Mat4::from_cols_array(m.data()) * p;
}

TEST(ShapeDrawList, ALineRecordWordByWord) {
  ShapeDrawList list = viewport_list(100, 50, 1.5f);
  const Vec2 pts[] = {{10, 20}, {30, 40}};
  list.push_lines({pts, 3, 1, 0x80402010u});
  ASSERT_EQ(list.records().size(), 1u);
  const std::vector<std::uint32_t> w = words_of(list.records()[0]);
  // The viewport transform of a 100 x 50 view at scale 1.5, column-major.
  const float m[16] = {2 * 1.5f / 150, 0, 0, 0, 0, -2 * 1.5f / 75, 0, 0, 0, 0, 0.75f, 0, -1, 1, 0.5f, 1};
  // The first 16 words are the matrix. Its scale factors come to 3 / 150 = 0.02 and -3 / 75 =
  // -0.04, the same as for logical units, since the display scale cancels out.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(w[i], bits(m[i])) << "matrix word " << i;
  const std::vector<std::uint32_t> tail = {0x80402010u, 0, 2, 3, 5, 2, bits(0.0f), 2, 1, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint32_t>(w.begin() + 16, w.end()), tail)
      << "colour, base vertex, count, mode 3, width 3 x 1.5 = 4.5 -> 5, outline 1.5 -> 2, bias, 2 triangles, snap";
  EXPECT_EQ(list.vertices(), (std::vector<float>{10, 20, 30, 40}));
  EXPECT_EQ(list.record_bytes().size(), 112u);
  EXPECT_TRUE(list.changed);
  // A logical point lands at (2x / width - 1, 1 - 2y / height, 0.5).
  const Vec4 clip = apply(list.records()[0].xform_projection, {10, 20, 0, 1});
  // x: 0.02 * 10 - 1 = -0.8; y: 1 - 0.04 * 20 = 0.2.
  EXPECT_NEAR(clip.x, -0.8f, 1e-6f);
  EXPECT_NEAR(clip.y, 0.2f, 1e-6f);
  EXPECT_NEAR(clip.z, 0.5f, 1e-6f);
}

TEST(ShapeDrawList, BuildersAndTheirCounts) {
  const Vec2 two[] = {{0, 0}, {4, 4}};
  const Vec2 three[] = {{0, 0}, {4, 0}, {4, 4}};
  struct Row {
    const char* name;
    std::function<void(ShapeDrawList&)> build;
    std::uint32_t mode, count, triangles, snap, points;
  };
  // A segment or a point takes two triangles: an open polyline of 3 points has 2 segments and so
  // 4, a closed one 3 segments and 6, a rectangle's outline 4 sides and 8. A circle stores no
  // points; its count is 3 vertices for each of 512 triangles, four to each of the loop's 128
  // segments. A radius of 0 still gives the full record.
  const Row rows[] = {
      {"lines of 2 points", [&](ShapeDrawList& l) { l.push_lines({two, 1, 0, 1}); }, 3, 2, 2, 1, 2},
      {"closed polyline of 3", [&](ShapeDrawList& l) { l.push_polyline({three, 1, 0, 1, true, true}); }, 2, 3, 6, 1, 3},
      {"open polyline of 3", [&](ShapeDrawList& l) { l.push_polyline({three, 1, 0, 1, false, false}); }, 1, 3, 4, 0, 3},
      {"points", [&](ShapeDrawList& l) { l.push_points({three, 4, 1, 1}); }, 4, 3, 6, 1, 3},
      {"circle", [&](ShapeDrawList& l) { l.push_circle({5, 5, 3, 1, 0, 1}); }, 0, 1536, 512, 1, 0},
      {"circle of radius 0", [&](ShapeDrawList& l) { l.push_circle({5, 5, 0, 1, 0, 1}); }, 0, 1536, 512, 1, 0},
      {"rectangle outline", [&](ShapeDrawList& l) { l.push_rect_outline({1, 2, 3, 4, 1, 0, 1}); }, 2, 4, 8, 1, 4},
      {"filled rectangle", [&](ShapeDrawList& l) { l.push_filled_rect({1, 2, 3, 4, 1}); }, 5, 4, 2, 1, 4},
  };
  for (const Row& r : rows) {
    // A fresh list for each row keeps the tested shape at index 1.
    ShapeDrawList list = viewport_list(64, 64, 1.0f);
    const Vec2 first[] = {{9, 9}, {8, 8}};
    list.push_lines({first, 1, 0, 7});  // a shape before, so base vertices show
    r.build(list);
    ASSERT_EQ(list.records().size(), 2u) << r.name;
    const ParamsData& p = list.records()[1];
    EXPECT_EQ(p.draw_mode, r.mode) << r.name;
    EXPECT_EQ(p.vertex_count, r.count) << r.name;
    EXPECT_EQ(p._padding, r.triangles) << r.name;
    EXPECT_EQ(p.pixel_snap_enabled, r.snap) << r.name;
    // The two points of the line before it come first, so the base is 2 even for a circle, which
    // adds none of its own.
    EXPECT_EQ(p.base_vertex, 2u) << r.name;
    EXPECT_EQ(p.depth_test_bias, 0.0f) << r.name;
    EXPECT_EQ(list.point_count(), 2 + r.points) << r.name;
  }
  // The unit square of rectangles, and a filled one's zero widths.
  ShapeDrawList list = viewport_list(64, 64, 2.0f);
  list.push_filled_rect({10, 20, 30, 40, 1});
  // The points are the same for any rectangle; position and size live in the record's matrix.
  EXPECT_EQ(list.vertices(), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
  EXPECT_EQ(list.records()[0].width, 0u);
  EXPECT_EQ(list.records()[0].outline_width, 0u);
  // The unit square's far corner goes to (10 + 30, 20 + 40) = (40, 60), so clip (0.25, -0.875).
  // The display scale of 2 leaves this unchanged.
  const Vec4 corner = apply(list.records()[0].xform_projection, {1, 1, 0, 1});
  EXPECT_NEAR(corner.x, 2 * 40.0f / 64 - 1, 1e-6f) << "x + width";
  EXPECT_NEAR(corner.y, 1 - 2 * 60.0f / 64, 1e-6f) << "y + height";
  // A polyline of one point appends nothing.
  const Vec2 one[] = {{1, 1}};
  list.push_polyline({one, 1, 0, 1, false, true});
  // The one record left is the filled rectangle's.
  EXPECT_EQ(list.records().size(), 1u);
}

TEST(ShapeDrawList, DeviceWidths) {
  struct Row {
    std::uint32_t width;
    float scale;
    std::uint32_t device;
  };
  const Row rows[] = {
      {3, 1.5f, 5},  {1, 2.5f, 3},          {2, 1.25f, 3},     {0, 3.0f, 0},
      {4, 0.1f, 0},  {4294967295u, 2.0f, 4294967295u},     {7, -1.0f, 0},
      {7, std::numeric_limits<float>::quiet_NaN(), 0},
  };
  // Halves tell the rounding rule apart: 4.5 gives 5 and 2.5 gives 3, where rounding to even would
  // give 4 and 2. The largest width doubled stays at the 32-bit maximum instead of wrapping, and
  // negative or NaN products give 0.
  for (const Row& r : rows) EXPECT_EQ(device_width(r.width, r.scale), r.device) << r.width << " x " << r.scale;
}

TEST(ShapeDrawList, SceneShapesKeepTheirPointsAndPlaneInWorldSpace) {
  ShapeDrawList list(ShapeListKind::Scene);
  SceneView view{200, 100, mathlib::camera::Camera{}, 2.0f};
  list.set_view(view);
  const Vec3 pts[] = {{1, 2, 3}, {4, 5, 6}};
  list.push_segments_3d({pts, Mat4{}, 2, 1, -1.0f, 9});
  list.push_points_3d({pts, Mat4{}, 3, 0, 0.5f, 9});
  // Four floats a point, the last one 0. Both shapes append their own copy of the same two points.
  EXPECT_EQ(list.vertices(), (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0, 1, 2, 3, 0, 4, 5, 6, 0}));
  EXPECT_EQ(list.records()[0].depth_test_bias, -1.0f);
  EXPECT_EQ(list.records()[1].depth_test_bias, 0.5f);
  EXPECT_EQ(list.records()[1]._padding, 4u);
  // Logical width 3 at the view's display scale of 2.
  EXPECT_EQ(list.records()[1].width, 6u);

  // A point on the near plane in the view's middle lands at depth 1.
  const Vec4 near = apply(list.records()[0].xform_projection, {0, 0, 5 - 0.01f, 1});
  // The projection is a perspective one, so depth is read after dividing by w; being reversed, it
  // is 1 at the near plane.
  EXPECT_NEAR(near.z / near.w, 1.0f, 1e-4f);
  EXPECT_NEAR(near.x / near.w, 0.0f, 1e-6f);

  // Circles lie in the plane facing their normal, at their radius.
  struct Row {
    const char* name;
    Vec3 normal;
  };
  const Row rows[] = {
      {"world up: the xz plane", {0, 1, 0}},
      {"almost world up: the fixed frame", {0, 0.99999f, 0.0045f}},
      {"facing z", {0, 0, 1}},
      {"tilted", {1, 2, -2}},
  };
  for (const Row& r : rows) {
    ShapeDrawList circles(ShapeListKind::Scene);
    circles.set_view(view);
    circles.push_circle_3d({{1, 2, 3}, r.normal, 2.0f, 1, 0, 0.25f, 5});
    const ParamsData& p = circles.records()[0];
    EXPECT_EQ(p.vertex_count, 1536u);
    EXPECT_EQ(p._padding, 512u);
    EXPECT_EQ(p.depth_test_bias, 0.25f);
    EXPECT_EQ(circles.point_count(), 0u);
    // The record holds view times model, so the inverse of the view transform leaves the model
    // alone.
    const Mat4 model = mathlib::inverse(circles.view_transform()) * Mat4::from_cols_array(p.xform_projection.data());
    const bool fixed = std::fabs(r.normal.y) > 0.9999f;
    // For the almost upright normal the circle lies exactly in the xz plane. Measured against the
    // given normal, a point at radius 2 could be off by 2 * 0.0045 = 0.009, far beyond the
    // tolerance of 1e-4.
    const Vec3 n = fixed ? Vec3{0, 1, 0} : mathlib::normalize_or_zero(r.normal);
    for (float a : {0.0f, 1.0f, 2.5f}) {
      // Points of the unit circle in the model's xy plane; the model must carry them to distance 2
      // from the centre and at right angles to the normal.
      const Vec3 q = mathlib::transform_point(model, {std::sin(a), std::cos(a), 0});
      EXPECT_NEAR(mathlib::length(q - Vec3{1, 2, 3}), 2.0f, 1e-4f) << r.name;
      EXPECT_NEAR(mathlib::dot(q - Vec3{1, 2, 3}, n), 0.0f, 1e-4f) << r.name;
    }
  }
  const CircleFrame f = circle_frame({0, 0.99999f, 0.0045f});
  // Exact comparison works because the frame is a fixed one here: the normal's small z part leaves
  // no trace in it.
  EXPECT_EQ(f.t, (Vec3{1, 0, 0}));
  EXPECT_EQ(f.b, (Vec3{0, 0, 1}));
}

TEST(ShapeDrawListDeathTest, BrokenBuilderCallsEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Vec2 odd[] = {{0, 0}, {1, 1}, {2, 2}};
  EXPECT_DEATH(viewport_list(8, 8, 1).push_lines({odd, 1, 0, 1}),
               "ViewportLines requires a non-zero even number of points.");
  // Zero is even, so the empty list needs its own check besides the odd one.
  EXPECT_DEATH(viewport_list(8, 8, 1).push_lines({{}, 1, 0, 1}),
               "ViewportLines requires a non-zero even number of points.");
  EXPECT_DEATH(viewport_list(8, 8, 1).push_circle_3d({}), "push_circle_3d on a shape list of the other kind");
}

TEST(ImageDrawList, EntriesHoldARecordAndAReferenceEach) {
  ImageDrawList list;
  list.set_view({100, 100, 1.0f});
  const gfx::BindGroup texture;  // an empty handle stands for a texture here
  Mat4 model;
  // Scales the unit quad to 50 x 25 and moves its corner to (10, 20).
  model.cols[0].x = 50;
  model.cols[1].y = 25;
  model.cols[3] = {10, 20, 0, 1};
  list.push(texture, model, 0x80808080u);
  list.push(texture, Mat4{}, 0xFFFFFFFFu);
  EXPECT_EQ(list.textures().size(), 2u) << "the same texture twice: two references";
  ASSERT_EQ(list.draws().size(), 2u);
  EXPECT_EQ(list.draws()[1].texture, 1u);
  // A draw carries its own copy of the record, which must agree with the one in the uploaded
  // array.
  EXPECT_EQ(list.draws()[0].params, list.params()[0]);
  EXPECT_EQ(list.params()[0].color, 0x80808080u);
  // Two records of 80 bytes.
  EXPECT_EQ(list.param_bytes().size(), 160u);
  // Uv (0, 0) is the corner the transform maps from (0, 0): the quad's
  // top-left at (10, 20), its far corner at (60, 45).
  const Vec4 a = apply(list.params()[0].transform, {0, 0, 0, 1});
  const Vec4 b = apply(list.params()[0].transform, {1, 1, 0, 1});
  // In a 100 x 100 view, x 10 and 60 give -0.8 and 0.2; y 20 and 45 give 0.6 and 0.1, as y runs
  // down in the view and up in clip space.
  EXPECT_NEAR(a.x, -0.8f, 1e-6f);
  EXPECT_NEAR(a.y, 0.6f, 1e-6f);
  EXPECT_NEAR(b.x, 0.2f, 1e-6f);
  EXPECT_NEAR(b.y, 0.1f, 1e-6f);
  EXPECT_TRUE(list.changed);
}

TEST(ImageDrawListDeathTest, AnEntryOutsideTheTexturesEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ImageDrawList list;
  // Index 3 into a list that holds no textures.
  EXPECT_DEATH(list.texture_of(ImageDraw{{}, 3}), "Image draw entry names a texture outside its list");
}

}  // namespace
}  // namespace draw
