/*
 * Checks the conversions of the 3D and 2D cameras between pixels, normalised device coordinates
 * (ndc) and world space against values worked out by hand. Most tests walk a table of rows, and a
 * row's name labels its failures. The 3D tests build their cameras with make_camera, whose fixed
 * near and far planes the expected depths rely on. Degenerate input, such as a zero forward, an up
 * parallel to the view or an empty viewport, has a definite expected answer in these tables
 * instead of a NaN.
 */
#include "mathlib/camera/camera.hpp"
#include "mathlib/camera/camera2d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace mathlib::camera {
namespace {

// Used as a vertical field of view of 90 degrees. Half of it has tangent 1, so the visible
// half-height at depth d is d itself, which keeps the expected numbers simple.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

void expect_vec_near(Vec3 got, Vec3 want, float tol, const std::string& name) {
  EXPECT_NEAR(got.x, want.x, tol) << name;
  EXPECT_NEAR(got.y, want.y, tol) << name;
  EXPECT_NEAR(got.z, want.z, tol) << name;
}


// Forward and up are stored as given, without normalising, so rows can pass zero or unnormalised
// vectors. Near 1 and far 10 enter the depth results: changing them breaks the projection rows.
Camera make_camera(Vec3 position, Vec3 forward, Vec3 up, ProjectionType projection) {
  Camera c;
  c.position = position;
  c.forward = forward;
  c.up = up;
  c.near = 1.0f;
  c.far = 10.0f;
  c.projection = projection;
  return c;
}

TEST(CameraPixel, PixelToNdc) {
  struct Row {
    const char* name;
    Vec2 pixel;
    Viewport viewport;
    Vec2 ndc;
  };
  // Pixel 0 maps to one edge and pixel size - 1 to the other, with y flipped so that the top is
  // +1. Odd sizes such as 101 therefore have an exact middle pixel, 50. In the width 1 row, y = 1
  // - 2 * 10 / 50 = 0.6. A size of 1 zeroes only its own axis, whereas a zero or negative size
  // zeroes both.
  const Row rows[] = {
      {"top-left", {0, 0}, {101, 51}, {-1, 1}},
      {"bottom-right", {100, 50}, {101, 51}, {1, -1}},
      {"centre", {50, 25}, {101, 51}, {0, 0}},
      {"outside is clamped", {-5, 70}, {101, 51}, {-1, -1}},
      {"far outside is clamped", {1e9f, -1e9f}, {101, 51}, {1, 1}},
      {"width 1 gives x 0", {7, 10}, {1, 51}, {0, 0.6f}},
      {"height 1 gives y 0", {25, 7}, {51, 1}, {0, 0}},
      {"width 0", {3, 3}, {0, 10}, {0, 0}},
      {"height 0", {3, 3}, {10, 0}, {0, 0}},
      {"negative size", {3, 3}, {-4, 10}, {0, 0}},
  };
  for (const Row& r : rows) {
    Vec2 got = pixel_to_ndc(r.pixel, r.viewport);
    EXPECT_NEAR(got.x, r.ndc.x, 1e-6f) << r.name;
    EXPECT_NEAR(got.y, r.ndc.y, 1e-6f) << r.name;
  }
  // A height of 0 gives aspect 1 and not a division by zero; other tests here lean on the same
  // rule.
  EXPECT_EQ((Viewport{10, 0}).aspect(), 1.0f);
}

// World units per pixel: an orthographic view 4 wide over 200 pixels; a
// 90-degree perspective (tan 45 = 1) from the origin down -Z, where a plane
// at depth d shows 2 d vertically and 2 d x aspect across.
TEST(CameraPixel, WorldUnitsPerPixel) {
  const Camera ortho = make_camera({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, Orthographic{4.0f});
  const Camera persp = make_camera({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, Perspective{kHalfPi});
  const Camera flat = make_camera({0, 0, 0}, {0, 0, 0}, {0, 1, 0}, Perspective{kHalfPi});
  struct Case {
    const char* name;
    // Held by reference, so the cameras above must outlive the table.
    const Camera& camera;
    Vec3 point;
    Viewport viewport;
    float want;
  };
  // Orthographic: 4 / 200 = 0.02 wherever the point is. Perspective at depth 10: 2 * 10 * 2 / 200
  // = 0.2, where depth is measured along the view axis, so the point's x = 3 does not matter.
  // Where no sensible scale exists, at or behind the camera plane, without width or without a
  // forward, the answer is 0.
  const Case cases[] = {
      {"orthographic", ortho, {5, 5, 5}, {200, 100}, 0.02f},
      {"perspective at depth 10, aspect 2", persp, {3, 0, -10}, {200, 100}, 0.2f},
      {"no height counts as aspect 1", persp, {0, 0, -10}, {200, 0}, 0.1f},
      {"point behind the camera", persp, {0, 0, 10}, {200, 100}, 0.0f},
      {"point on the camera plane", persp, {1, 0, 0}, {200, 100}, 0.0f},
      {"no width", persp, {0, 0, -10}, {0, 100}, 0.0f},
      {"no width, orthographic", ortho, {0, 0, -10}, {-3, 100}, 0.0f},
      {"zero forward", flat, {0, 0, -10}, {200, 100}, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(world_units_per_pixel(c.camera, c.point, c.viewport), c.want, 1e-6f) << c.name;
}

TEST(CameraBasis, ViewBasis) {
  struct Row {
    const char* name;
    Vec3 forward, up;
    ViewBasis expected;
  };
  // Right is forward x up, and up is then rebuilt perpendicular to both. If up is zero or parallel
  // to forward, world up takes its place; if that is parallel too, world x does: forward (0, -1,
  // 0) gives right (0, 0, 1) and up (1, 0, 0). Right and up come out at unit length, while forward
  // keeps the length it came with.
  const Row rows[] = {
      {"looking down -Z", {0, 0, -1}, {0, 1, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
      {"lengths do not matter, forward kept", {0, 0, -2}, {0, 3, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -2}}},
      {"zero up uses world up", {0, 0, -1}, {0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
      {"tilted up is re-orthogonalised", {0, 0, -1}, {0, 1, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
      {"looking along up falls back to world x", {0, -1, 0}, {0, 1, 0}, {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}}},
      {"looking up along world up", {0, 5, 0}, {0, 1, 0}, {{0, 0, -1}, {1, 0, 0}, {0, 5, 0}}},
      {"parallel to a tilted up uses world up", {1, 0, 0}, {2, 0, 0}, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}},
      {"zero forward", {0, 0, 0}, {0, 1, 0}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
  };
  for (const Row& r : rows) {
    Camera cam = make_camera({1, 2, 3}, r.forward, r.up, Perspective{1.0f});
    ViewBasis b = cam.view_basis();
    expect_vec_near(b.right, r.expected.right, 1e-6f, std::string(r.name) + " right");
    expect_vec_near(b.up, r.expected.up, 1e-6f, std::string(r.name) + " up");
    // Compared exactly, unlike the other two axes, because forward passes through unchanged.
    EXPECT_EQ(b.forward, r.expected.forward) << r.name;
  }
}

TEST(CameraMatrices, ViewMatrixMapsEyeSpace) {
  struct Row {
    const char* name;
    Vec3 position, forward, up;
    Vec3 world, view;
  };
  // Eye space looks down -Z, so a point ahead gets a negative z. With the camera at (1, 2, 3)
  // facing +X, world (4, 2, 3) is 3 ahead and becomes (0, 0, -3).
  const Row rows[] = {
      {"default view sees the origin 5 ahead", {0, 0, 5}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0}, {0, 0, -5}},
      {"ahead along +X", {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {4, 2, 3}, {0, 0, -3}},
      {"+Z is on the right when looking along +X", {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {1, 2, 4}, {1, 0, 0}},
      {"world up stays up", {1, 2, 3}, {2, 0, 0}, {0, 1, 0}, {1, 5, 3}, {0, 3, 0}},
      // Degenerate: up parallel to the view uses the basis fallback (right
      // +Z, up +X) instead of dividing by zero.
      {"up parallel to view, ahead", {0, 4, 0}, {0, -1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, -3}},
      {"up parallel to view, side", {0, 4, 0}, {0, -1, 0}, {0, 1, 0}, {0, 4, 2}, {2, 0, 0}},
      {"up parallel to view, up", {0, 4, 0}, {0, -1, 0}, {0, 1, 0}, {3, 4, 0}, {0, 3, 0}},
      {"zero up", {0, 0, 0}, {0, 0, -1}, {0, 0, 0}, {1, 0, -2}, {1, 0, -2}},
      {"zero forward keeps only the translation", {1, 2, 3}, {0, 0, 0}, {0, 1, 0}, {1, 2, 4}, {0, 0, 1}},
  };
  for (const Row& r : rows) {
    Camera cam = make_camera(r.position, r.forward, r.up, Perspective{1.0f});
    Mat4 view = cam.view_matrix();
    // A separate check, so that a NaN or infinity anywhere in the matrix shows up even if the one
    // sample point would not reveal it.
    EXPECT_TRUE(is_finite(view)) << r.name;
    expect_vec_near(transform_point(view, r.world), r.view, 1e-5f, r.name);
  }
}

TEST(CameraMatrices, ProjectionMapsFrustumCorners) {
  struct Row {
    const char* name;
    ProjectionType projection;
    Viewport viewport;
    Vec3 view_point;
    Vec3 ndc;  // after the perspective divide
  };
  // Depth runs from 0 at the near plane to 1 at the far plane. In perspective it is not linear: at
  // depth 5 it is 10 / 9 * (1 - 1 / 5) = 0.8889. The orthographic width is fixed at 4 and the
  // height follows from the aspect: 4 / 2 = 2, or 4 when a height of 0 counts as aspect 1.
  const Row rows[] = {
      {"perspective near plane is depth 0", Perspective{kHalfPi}, {200, 100}, {0, 0, -1}, {0, 0, 0}},
      {"perspective far plane is depth 1", Perspective{kHalfPi}, {200, 100}, {0, 0, -10}, {0, 0, 1}},
      // 90 degrees vertical, aspect 2: at depth 5 the view spans x +-10, y +-5.
      {"perspective top-right edge", Perspective{kHalfPi}, {200, 100}, {10, 5, -5}, {1, 1, 0.8888889f}},
      {"orthographic 4 wide, aspect 2, is 2 high", Orthographic{4}, {200, 100}, {2, 1, -1}, {1, 1, 0}},
      {"orthographic far plane", Orthographic{4}, {200, 100}, {-2, -1, -10}, {-1, -1, 1}},
      {"height 0 counts as aspect 1", Orthographic{4}, {200, 0}, {2, 2, -1}, {1, 1, 0}},
  };
  for (const Row& r : rows) {
    Camera cam = make_camera({}, {0, 0, -1}, {0, 1, 0}, r.projection);
    Vec4 clip = cam.projection_matrix(r.viewport) * Vec4{r.view_point.x, r.view_point.y, r.view_point.z, 1};
    expect_vec_near({clip.x / clip.w, clip.y / clip.w, clip.z / clip.w}, r.ndc, 1e-5f, r.name);
  }
  Camera cam = make_camera({0, 0, 5}, {0, 0, -1}, {0, 1, 0}, Perspective{kHalfPi});
  Viewport vp{100, 100};
  // The product applies the view first and then the projection. The exact comparison holds the
  // combined method to this same product.
  EXPECT_EQ(cam.view_projection_matrix(vp), cam.projection_matrix(vp) * cam.view_matrix());
}

TEST(CameraRays, OriginAndDirection) {
  struct Row {
    const char* name;
    Camera camera;
    Vec2 pixel;
    Viewport viewport;
    Vec3 origin, direction;
  };
  const float k = 0.57735027f;  // 1 / sqrt(3)
  // Perspective rays all start at the camera and have unit directions. Orthographic rays start at
  // a shifted position on the camera plane and keep forward as it is, length 3 in the top-left
  // row. Vertical offsets there are half of 4 / (201 / 101), that is 2 * 101 / 201, about 1.005.
  const Row rows[] = {
      {"perspective centre", make_camera({0, 0, 5}, {0, 0, -1}, {0, 1, 0}, Perspective{kHalfPi}), {50, 50},
       {101, 101}, {0, 0, 5}, {0, 0, -1}},
      {"perspective top-left corner at 45 degrees", make_camera({0, 0, 5}, {0, 0, -1}, {0, 1, 0},
                                                                  Perspective{kHalfPi}),
       {0, 0}, {101, 101}, {0, 0, 5}, {-k, k, -k}},
      {"perspective zero forward", make_camera({1, 1, 1}, {0, 0, 0}, {0, 1, 0}, Perspective{kHalfPi}),
       {0, 0}, {101, 101}, {1, 1, 1}, {0, 0, 0}},
      {"orthographic top-left", make_camera({0, 0, 0}, {0, 0, -3}, {0, 1, 0}, Orthographic{4}), {0, 0},
       {201, 101}, {-2, 2.0f * 101 / 201, 0}, {0, 0, -3}},
      {"orthographic bottom-right", make_camera({1, 1, 1}, {0, 0, -1}, {0, 1, 0}, Orthographic{4}),
       {200, 100}, {201, 101}, {3, 1 - 2.0f * 101 / 201, 1}, {0, 0, -1}},
      // Every pixel of an empty viewport is its centre; a zero width (aspect
      // 0) must not make the ray not a number.
      {"orthographic zero width", make_camera({1, 2, 3}, {0, 0, -1}, {0, 1, 0}, Orthographic{4}), {7, 7},
       {0, 101}, {1, 2, 3}, {0, 0, -1}},
      {"orthographic zero height", make_camera({1, 2, 3}, {0, 0, -1}, {0, 1, 0}, Orthographic{4}), {7, 7},
       {101, 0}, {1, 2, 3}, {0, 0, -1}},
      {"perspective zero width", make_camera({1, 2, 3}, {0, 0, -2}, {0, 1, 0}, Perspective{kHalfPi}), {7, 7},
       {0, 101}, {1, 2, 3}, {0, 0, -1}},
  };
  for (const Row& r : rows) {
    expect_vec_near(r.camera.ray_origin(r.pixel, r.viewport), r.origin, 1e-5f, r.name);
    expect_vec_near(r.camera.ray_direction(r.pixel, r.viewport), r.direction, 1e-5f, r.name);
  }
}

// The result lies on the pixel's ray at the depth of the given point, whose sideways position is
// ignored. Depth is measured along the view axis and not along the ray: in the corner row the ray
// travels 4 * sqrt(3), about 6.93, to reach depth 4. With a zero forward there is no depth, so the
// point comes back as it was.
TEST(CameraRays, PointAtDepth) {
  struct Row {
    const char* name;
    Camera camera;
    Vec3 point;
    Vec2 pixel;
    Vec3 expected;
  };
  const Viewport vp{101, 101};
  const Row rows[] = {
      // Depth 4 along -Z; the corner ray runs at 45 degrees in x and y.
      {"perspective corner", make_camera({}, {0, 0, -1}, {0, 1, 0}, Perspective{kHalfPi}), {0.3f, 0.2f, -4},
       {0, 0}, {-4, 4, -4}},
      {"perspective centre", make_camera({}, {0, 0, -2}, {0, 1, 0}, Perspective{kHalfPi}), {1, 1, -3},
       {50, 50}, {0, 0, -3}},  // an unnormalised forward gives the same depth
      {"orthographic corner", make_camera({}, {0, 0, -1}, {0, 1, 0}, Orthographic{4}), {7, 7, -3}, {0, 0},
       {-2, 2, -3}},
      {"zero forward returns the point", make_camera({}, {0, 0, 0}, {0, 1, 0}, Perspective{kHalfPi}),
       {7, 8, 9}, {0, 0}, {7, 8, 9}},
  };
  for (const Row& r : rows) expect_vec_near(r.camera.point_at_depth(r.point, r.pixel, vp), r.expected, 1e-4f, r.name);
  // An empty viewport puts the point on the view's axis.
  expect_vec_near(make_camera({1, 2, 0}, {0, 0, -1}, {0, 1, 0}, Orthographic{4}).point_at_depth({7, 7, -3}, {5, 5}, {0, 10}),
                  {1, 2, -3}, 1e-6f, "orthographic zero width");
}

TEST(CameraScreen, SpherePixelRect) {
  struct Row {
    const char* name;
    Camera camera;
    Viewport viewport;
    Vec3 centre;
    float radius;
    PixelRect expected;
  };
  const Camera persp = make_camera({}, {0, 0, -1}, {0, 1, 0}, Perspective{kHalfPi});
  // A rectangle is x, y, width, height, with its edges rounded outwards: 43.75 .. 56.25 becomes 43
  // .. 57, so x is 43 and the width 14. Clamping stops at the last pixel: in the partly visible
  // row 80.5 starts at 80 and the right edge is cut at 100, which leaves 20. A NaN radius gives
  // one pixel either side of the centre pixel 50. A centre on the eye plane has no projection and
  // gives the empty rectangle.
  const Row rows[] = {
      // At depth 4 a radius of 0.5 spans ndc +-0.125: pixels 43.75 .. 56.25.
      {"perspective in front", persp, {101, 101}, {0, 0, -4}, 0.5f, {43, 43, 14, 14}},
      {"sphere behind still yields a rectangle", persp, {101, 101}, {0, 0, 4}, 0.5f, {43, 43, 14, 14}},
      {"up parallel to the view", make_camera({0, 4, 0}, {0, -1, 0}, {0, 1, 0}, Perspective{kHalfPi}),
       {101, 101}, {0, 0, 0}, 0.5f, {43, 43, 14, 14}},
      // 4 x 2 world units on 200 x 100 pixels: x -1..1 is ndc -0.5..0.5.
      {"orthographic clamps to the viewport", make_camera({}, {0, 0, -1}, {0, 1, 0}, Orthographic{4}),
       {200, 100}, {0, 0, -5}, 1.0f, {49, 0, 101, 99}},
      // At depth 1 ndc is the world offset: x 0.61 .. 1.43 (clamped), y +-0.41.
      {"partly off screen", persp, {101, 101}, {1.02f, 0, -1}, 0.41f, {80, 29, 20, 42}},
      {"NaN radius falls back to the centre", persp, {101, 101}, {0, 0, -4}, NAN, {49, 49, 2, 2}},
      {"empty viewport", persp, {0, 100}, {0, 0, -4}, 0.5f, {0, 0, 0, 0}},
      {"sphere on the eye plane", persp, {101, 101}, {0, 0, 0}, 0.5f, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) EXPECT_EQ(r.camera.sphere_pixel_rect(r.viewport, r.centre, r.radius), r.expected) << r.name;
}

TEST(CameraScreen, SpherePixelRectWithMatrix) {
  const Camera persp = make_camera({}, {0, 0, -1}, {0, 1, 0}, Perspective{kHalfPi});
  const Viewport vp{101, 101};
  // Built once by the caller and passed in. The rows repeated from the test above expect the same
  // rectangles as the member function.
  const Mat4 m = persp.view_projection_matrix(vp);
  // The x-z and y-z circles reach nearer the eye but, sampled every 22.5
  // degrees, never beyond the facing circle's 0.125.
  EXPECT_EQ(sphere_pixel_rect_with_matrix(m, vp, {0, 0, -4}, 0.5f), (PixelRect{43, 43, 14, 14}));
  // An empty viewport yields a default rectangle, even though the matrix was built for a
  // different, valid viewport.
  EXPECT_EQ(sphere_pixel_rect_with_matrix(m, {0, 0}, {0, 0, -4}, 0.5f), (PixelRect{}));
  EXPECT_EQ(sphere_pixel_rect_with_matrix(m, vp, {0, 0, -4}, NAN), (PixelRect{49, 49, 2, 2}));
}

TEST(Camera2D, ProjectionAndRayOrigin) {
  // A centre of (10, 20), a width of 4 and +Y as screen up. The projection rows below map (2, 1)
  // to the corner (1, 1) despite that centre, so the matrix only scales by the half extents, 2 and
  // 1 at aspect 2, and does not move the centre to the origin.
  Camera2D cam{{10, 20}, 4.0f, {0, 1}};
  Mat4 proj = cam.projection_matrix({200, 100});
  expect_vec_near(transform_point(proj, {2, 1, 0}), {1, 1, 1}, 1e-6f, "half extents map to the edge");
  expect_vec_near(transform_point(proj, {-2, -1, 0.5f}), {-1, -1, 1.5f}, 1e-6f, "depth is z + 1");

  struct Row {
    const char* name;
    Vec2 up;
    Vec2 pixel;
    Vec3 expected;
  };
  const Viewport vp{201, 101};
  const float half_height = 2.0f * 101 / 201;  // (4 / aspect) / 2
  // Screen right is up turned a quarter clockwise, (up.y, -up.x). With up (1, 0) that is (0, -1),
  // so the right edge moves y from 20 to 20 - 2 = 18. A zero up makes both axes zero, and every
  // offset vanishes.
  const Row rows[] = {
      {"up +Y: right edge is +X", {0, 1}, {200, 50}, {12, 20, 0}},
      {"up +Y: top-left", {0, 1}, {0, 0}, {8, 20 + half_height, 0}},
      {"up +X: screen right is -Y", {1, 0}, {200, 50}, {10, 18, 0}},
      {"up +X: screen top is +X", {1, 0}, {100, 0}, {10 + half_height, 20, 0}},
      {"up is normalised", {0, 5}, {200, 50}, {12, 20, 0}},
      {"zero up collapses to the centre", {0, 0}, {0, 0}, {10, 20, 0}},
  };
  for (const Row& r : rows) {
    Camera2D c{{10, 20}, 4.0f, r.up};
    expect_vec_near(c.ray_origin(r.pixel, vp), r.expected, 1e-5f, r.name);
  }
  // Every pixel of an empty viewport is its centre, a zero width included.
  for (const Viewport empty : {Viewport{0, 101}, Viewport{101, 0}, Viewport{0, 0}, Viewport{-3, 5}})
    expect_vec_near(cam.ray_origin({7, 7}, empty), {10, 20, 0}, 0.0f, "empty viewport");
}

}  // namespace
}  // namespace mathlib::camera
