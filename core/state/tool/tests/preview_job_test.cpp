#include "core/state/tool/preview_job.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/state/tool/paint_context.hpp"
#include "paint_fixtures.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::color::Color;
using model::layer::PixelKind;

// A w x 1 view over the x axis: pixel i shows face 0 at world (i, 0, 0)
// (barycentric (0, i / 8) of the triangle (0, 8, 0), (8, 0, 0), (0, 0, 0)),
// except pixel `background`; domain canvases: mask (R8) and colour (RGBA8)
// filled with `start`.
ToolBlitSlot row_view(int w, int background, Color start) {
  ToolBlitSlot v;
  v.resolution = {w, 1};
  v.pixels.resize(static_cast<std::size_t>(w));
  for (int i = 0; i < w; ++i) {
    if (i == background) continue;
    auto& p = v.pixels[static_cast<std::size_t>(i)];
    p.triangle = 0;
    p.barycentric = {0, static_cast<float>(i) / 8.0f};
    p.position = {static_cast<float>(i), 0, 0};
  }
  v.domain_canvases.canvases.push_back(fixture::canvas(PixelKind::R8, w, 1));
  v.domain_canvases.canvases.push_back(fixture::canvas(PixelKind::Rgba8, w, 1));
  for (int i = 0; i < w; ++i) v.domain_canvases.canvases[1].set_pixel(static_cast<std::uint64_t>(i), 0, start);
  return v;
}

struct DabScene {
  model::MeshSurface surface =
      fixture::make_surface({{{Vec3{0, 8, 0}, Vec3{8, 0, 0}, Vec3{0, 0, 0}}, {}, Vec3{0, 0, 1}}});
  SurfaceView view = SurfaceView::of(surface);
  PaintContext context = fixture::context_with_views(1);
  SurfaceInfluenceProvider influence;
  BrushFalloff falloff;
  SurfacePaintKernel kernel;
  BrushDab dab;
  std::vector<std::uint64_t> targets = {1};

  // A dab of radius 2.5 at world (2, 0, 0), colour green, flow 1.
  DabScene() {
    falloff.shape = Tracked<FalloffShape>(FalloffShape::Constant);
    place_dab(2, 2.5f, 1.0f, {0, 1, 0, 1});
  }
  // The dab at world (x, 0, 0), facing +z.
  void place_dab(float x, float radius, float flow, Color color) {
    DabSample s;
    s.position = {x, 0, 0};
    s.normal = {0, 0, 1};
    s.radius = radius;
    s.flow = flow;
    s.colors = {color};
    dab = *BrushDab::from_sample(s, surface);
  }
  PreviewJob job(ToolBlitSlot& slot) const {
    return {context, slot, view, targets, influence, std::span(&dab, 1), falloff, kernel};
  }
};

TEST(PreviewJob, PaintsOnlyPixelsOnTheModelInsideTheDabThatTheFilterAccepts) {
  DabScene s;
  ToolBlitSlot slot = row_view(8, 3, Color{0, 0, 1, 1});
  // Pixels 0 to 4 lie within 2.5 of the centre (pixel 3 is background),
  // pixel 5 does not.
  for (std::uint32_t i = 0; i < 8; ++i) preview_pixel(s.job(slot), i, 0);
  preview_pixel(s.job(slot), 8, 0);  // past the right edge: nothing, not the next row
  const auto& c = slot.domain_canvases.canvases[1];
  const std::vector<Color> expected = {{0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                                       {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(c.get_pixel(i, 0), expected[i]) << i;
  EXPECT_EQ(slot.domain_canvases.canvases[0].get_pixel(0, 0), (Color{0, 0, 0, 1})) << "no target in the mask";

  // The filter refuses the triangle: nothing anywhere.
  DabScene refused;
  refused.influence.use_initial_polygon = Tracked<bool>(true);
  refused.influence.initial_triangles = {7u};
  ToolBlitSlot untouched = row_view(8, 3, Color{0, 0, 1, 1});
  for (std::uint32_t i = 0; i < 8; ++i) preview_pixel(refused.job(untouched), i, 0);
  for (std::uint32_t i = 0; i < 8; ++i)
    EXPECT_EQ(untouched.domain_canvases.canvases[1].get_pixel(i, 0), (Color{0, 0, 1, 1})) << i;
}

TEST(PreviewJob, AlphaLockKeepsTransparentPixelsTransparent) {
  DabScene s;
  s.context.alpha_lock = true;
  ToolBlitSlot slot = row_view(4, -1, Color{});
  slot.domain_canvases.canvases[1].set_pixel(1, 0, {0, 0, 0.5f, 0.5f});
  for (std::uint32_t i = 0; i < 4; ++i) preview_pixel(s.job(slot), i, 0);
  const auto& c = slot.domain_canvases.canvases[1];
  EXPECT_EQ(c.get_pixel(0, 0), (Color{})) << "transparent stays transparent";
  const Color kept = c.get_pixel(1, 0);
  EXPECT_NEAR(kept.a, 0.5f, 1.0f / 255.0f) << "the alpha stays";
  EXPECT_NEAR(kept.g, kept.a, 1.0f / 255.0f) << "the colour changes";
}

// The eraser under alpha lock over a float preview of the largest floats
// (a float file's infinities as read) leaves every pixel finite at its own
// alpha, as on the layer.
TEST(PreviewJob, AlphaLockedEraserKeepsTheLargestFloatsFinite) {
  constexpr float kMax = std::numeric_limits<float>::max();
  struct Row {
    const char* name;
    Color colour;
  };
  const Row rows[] = {
      {"white, opaque", {kMax, kMax, kMax, 1}},
      {"white at alpha 0.75", {kMax, kMax, kMax, 0.75f}},
      {"black below zero at alpha 0.5", {-kMax, -kMax, -kMax, 0.5f}},
      {"both signs at alpha 0.1", {kMax, -kMax, 0.5f, 0.1f}},
      {"white at alpha 1e-3", {kMax, kMax, kMax, 1e-3f}},
      {"white at alpha 1e-40", {kMax, kMax, kMax, 1e-40f}},
  };
  for (const Row& r : rows) {
    for (int step = 1; step <= 16; ++step) {
      DabScene s;
      s.context.alpha_lock = true;
      s.kernel.surface_operation = Tracked<SurfaceOperation>(SurfaceOperation::Erase);
      s.falloff.shape = Tracked<FalloffShape>(FalloffShape::Smooth);
      const float flow = static_cast<float>(step) / 16.0f;
      s.place_dab(4, 5.0f, flow, {0, 1, 0, 1});
      ToolBlitSlot slot = row_view(8, -1, Color{});
      auto& c = slot.domain_canvases.canvases[1];
      c = fixture::canvas(PixelKind::Rgba32F, 8, 1);
      for (std::uint32_t i = 0; i < 8; ++i) c.set_pixel(i, 0, r.colour);
      preview_columns(s.job(slot), 0, 8, 0, 1);
      for (std::uint32_t i = 0; i < 8; ++i) {
        const Color got = c.get_pixel(i, 0);
        EXPECT_TRUE(std::isfinite(got.r) && std::isfinite(got.g) && std::isfinite(got.b))
            << r.name << ", flow " << flow << ", pixel " << i << ": " << got.r << ", " << got.g << ", " << got.b;
        EXPECT_EQ(got.a, r.colour.a) << r.name << ", flow " << flow << ", pixel " << i;
      }
    }
  }
}

TEST(PreviewJob, ParallelColumnsGiveTheSerialResult) {
  DabScene s;
  s.place_dab(40, 30.0f, 0.5f, {0.2f, 0.4f, 0.6f, 0.8f});
  s.falloff.shape = Tracked<FalloffShape>(FalloffShape::Smooth);
  ToolBlitSlot serial = row_view(96, 50, Color{0.5f, 0, 0, 1});
  ToolBlitSlot parallel = serial;
  preview_columns(s.job(serial), 0, 96, 0, 1);
  // 96 x 32 pixels run on the pool; the viewport keeps its one row.
  const model::IRect rect{0, 0, 96, 32};
  preview_rects(s.job(parallel), std::span(&rect, 1), {96, 1});
  EXPECT_EQ(serial.domain_canvases.canvases[1], parallel.domain_canvases.canvases[1]);
  EXPECT_NE(serial.domain_canvases.canvases[1], row_view(96, 50, Color{0.5f, 0, 0, 1}).domain_canvases.canvases[1]);
}

}  // namespace
}  // namespace core::state::tool
