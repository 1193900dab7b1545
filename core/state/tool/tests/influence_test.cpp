#include "core/state/tool/modules/influence.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/state/tool/paint_context.hpp"
#include "paint_fixtures.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec3;

// A one-triangle surface whose corner normals are `n` (its face 0).
model::MeshSurface surface_with_normal(Vec3 n) {
  return fixture::make_surface({{{Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}, {}, n}});
}

TexelSample sample(Vec3 p = {}) {
  TexelSample t;
  t.position = p;
  t.barycentric = {0.2f, 0.3f};
  return t;
}

TEST(Influence, NoLimitOnIsExactlyOne) {
  const auto surface = surface_with_normal({1, 0, 0});
  PaintContext context = fixture::context_with_views();
  context.stencil_image = fixture::counting_image(2, 2);
  context.triplanar_image = fixture::counting_image(2, 2);
  SurfaceInfluenceProvider influence;
  influence.initial_normals = {Vec3{0, 1, 0}};
  EXPECT_EQ(Influence::weight_at(influence, context, SurfaceView::of(surface), 0, sample()), 1.0f);
  // Limits whose image is missing switch themselves off.
  influence.use_stencil.set(true);
  influence.use_triplanar.set(true);
  context.stencil_image = nullptr;
  context.triplanar_image = nullptr;
  EXPECT_EQ(Influence::weight_at(influence, context, SurfaceView::of(surface), 0, sample()), 1.0f);
}

TEST(Influence, FacingLimitsFadeByTheirThresholds) {
  const float c60 = 0.5f, s60 = std::sqrt(0.75f);
  struct Row {
    std::string name;
    bool front;           // else initial normal
    float threshold;
    Vec3 normal;          // of the surface; the view looks down -z, the initial normal is +z
    float expected;
  };
  const Row rows[] = {
      {"front, facing squarely", true, 0, {0, 0, 1}, 1.0f},
      {"front, at 60 degrees", true, 0, {s60, 0, c60}, 0.5f},
      {"front, edge-on", true, 0, {1, 0, 0}, 0.0f},
      {"front, facing away", true, 0, {0, 0, -1}, 0.0f},
      {"front, threshold 0.5 at 60 degrees", true, 0.5f, {s60, 0, c60}, 0.0f},
      {"front, threshold 1 aligned", true, 1, {0, 0, 1}, 1.0f},
      {"front, threshold 1 slightly off", true, 1, {0.05f, 0, 0.99875f}, 0.0f},
      {"initial, same normal", false, 0, {0, 0, 1}, 1.0f},
      {"initial, at 60 degrees", false, 0, {0, s60, c60}, 0.5f},
      {"initial, threshold 1 slightly off", false, 1, {0, 0.05f, 0.99875f}, 0.0f},
  };
  const PaintContext context = fixture::context_with_views();
  for (const Row& r : rows) {
    const auto surface = surface_with_normal(r.normal);
    SurfaceInfluenceProvider influence;
    influence.initial_normals = {Vec3{0, 0, 1}};
    (r.front ? influence.use_front_facing : influence.use_initial_normal).set(true);
    (r.front ? influence.front_facing_threshold : influence.initial_normal_threshold).set(r.threshold);
    EXPECT_NEAR(Influence::weight_at(influence, context, SurfaceView::of(surface), 0, sample()), r.expected, 1e-5f)
        << r.name;
  }
  // A view without a captured normal leaves the factor alone.
  const auto away = surface_with_normal({0, 0, -1});
  SurfaceInfluenceProvider influence;
  influence.use_initial_normal.set(true);
  influence.initial_normals = {std::nullopt, Vec3{0, 0, 1}};
  const PaintContext two = fixture::context_with_views(2);
  EXPECT_EQ(Influence::weight_at(influence, two, SurfaceView::of(away), 0, sample()), 1.0f);
  EXPECT_EQ(Influence::weight_at(influence, two, SurfaceView::of(away), 1, sample()), 0.0f);
}

TEST(Influence, TriplanarMaskOfAFaceAlongZReadsOnlyTheXyProjection) {
  // 2 x 2 mask with values 1, 2, 3, 4; the point (0.25, 0.75, 0.6) reads
  // (x, y) texel (0, 1) along z, but would read (1, 1) along x and (0, 1)
  // along y.
  const auto surface = surface_with_normal({0, 0, 1});
  PaintContext context = fixture::context_with_views();
  context.triplanar_image = fixture::counting_image(2, 2);
  SurfaceInfluenceProvider influence;
  influence.use_triplanar.set(true);
  influence.triplanar_scale.set(1.0f);
  influence.triplanar_fade.set(1.0f);
  EXPECT_EQ(Influence::weight_at(influence, context, SurfaceView::of(surface), 0, sample({0.25f, 0.75f, 0.6f})),
            3.0f / 255.0f);
  // Scale 2 repeats the mask twice per unit: 0.25 -> 0.5 picks column 1.
  influence.triplanar_scale.set(2.0f);
  EXPECT_EQ(Influence::weight_at(influence, context, SurfaceView::of(surface), 0, sample({0.25f, 0.75f, 0.6f})),
            4.0f / 255.0f);
  // The same weights paint colours: the colour along z alone.
  const auto c = sample_triplanar_color(*context.triplanar_image, {0, 0, 1}, 1.0f, 1.0f, {0.25f, 0.75f, 0.6f});
  EXPECT_NEAR(c.r, 3.0f / 255.0f, 1e-7f);
  // An even blend of x and y: the mean of their samples.
  const float h = std::sqrt(0.5f);
  const auto xy = sample_triplanar_color(*context.triplanar_image, {h, h, 0}, 1.0f, 1.0f, {0.25f, 0.75f, 0.6f});
  EXPECT_NEAR(xy.r, (4.0f + 3.0f) / 2.0f / 255.0f, 1e-6f);
  // No normal: nothing to weigh.
  EXPECT_EQ(sample_triplanar_color(*context.triplanar_image, {}, 1.0f, 1.0f, {}), (mathlib::color::Color{0, 0, 0, 1}));
}

TEST(Influence, TheStencilRepeatsAcrossTheViewport) {
  // Identity camera over a 2 x 2 viewport (a point at ndc x is x pixels
  // right of the centre) and a stencil of size 0.5 at the centre (stencil x
  // = 4 pixels): a 4 x 1 stencil (aspect 4) lands at u = x / 2 + 0.5.
  PaintContext context = fixture::context_with_views();
  context.stencil_transform = stencil_transform_of({{0, 0}, 0.0f, 0.5f});
  const auto stencil = fixture::counting_image(4, 1);
  context.stencil_image = stencil;
  const auto surface = surface_with_normal({0, 0, 1});
  SurfaceInfluenceProvider influence;
  influence.use_stencil.set(true);
  struct Row {
    std::string name;
    float ndc_x;
    std::uint32_t column;
  };
  const Row rows[] = {
      {"left edge", -1.0f, 0},
      {"centre", 0.0f, 2},
      {"u = 0.75", 0.5f, 3},
      {"u = 1 wraps to the first column", 1.0f, 0},
      {"u = 1.25 wraps to 0.25", 1.5f, 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(stencil_texel(context, 0, {r.ndc_x, 0, 0}, *stencil), (mathlib::UVec2{r.column, 0})) << r.name;
    EXPECT_EQ(Influence::weight_at(influence, context, SurfaceView::of(surface), 0, sample({r.ndc_x, 0, 0})),
              static_cast<float>(r.column + 1) / 255.0f)
        << r.name;
  }
}

}  // namespace
}  // namespace core::state::tool
