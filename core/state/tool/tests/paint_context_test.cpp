/*
 * Builds paint contexts from hand-made inputs and compares their images, dither flags, matrices
 * and stencil mapping with values worked out by hand. Sources holds one full set of inputs; a
 * PaintContext test alters the members it needs and then calls build, which passes them on
 * together. The order matters, because a context reflects its inputs at the time of the call, so a
 * later change to Sources needs a new build. The stencil test stands apart and calls
 * stencil_transform_of directly.
 */
#include "core/state/tool/paint_context.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/state/asset/asset_library.hpp"
#include "core/state/asset/tests/asset_fixture.hpp"
#include "filesys/testing/temp_tree.hpp"

namespace core::state::tool {
namespace {

using asset::fixture::HandServedLibrary;
using filesys::testing::TempTree;
using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;
using model::layer::DomainStorage;

struct Sources {
  // The three values differ so that a check on the chosen radius also tells which entry was
  // picked.
  std::array<Tracked<float>, 3> radius{Tracked<float>(0.1f), Tracked<float>(0.2f), Tracked<float>(0.3f)};
  Tracked<float> flow{0.8f};
  Tracked<float> opacity{0.5f};
  HandServedLibrary assets;
  model::DomainContainer domains;
  std::vector<ToolBlitSlot> views;
  model::layer::CanvasLayer layer;

  // With the mask these two make three domains, in the order mask, Color, Rough; the tests rely on
  // that order and count.
  Sources() {
    domains.custom.push_back(model::Domain::make("Color", model::CanvasFormat::ByteColor, model::DomainUsage::Color));
    domains.custom.push_back(model::Domain::make("Rough", model::CanvasFormat::ByteChannel, model::DomainUsage::Roughness));
  }
  PaintContext build(PaintContextTool tool = {}, const model::layer::CanvasLayer* active = nullptr) {
    return build_paint_context({radius, flow, opacity, assets.library, tool, domains, views, {640, 480},
                                {{10, -4}, 0.5f, 100.0f}, model::ViewportSceneContent::Uv2d, active});
  }
};

TEST(PaintContext, WithoutAssetSlotsThereAreNoImages) {
  Sources s;
  const PaintContext c = s.build();
  EXPECT_EQ(c.color_images.size(), 3u);
  for (const auto& image : c.color_images) EXPECT_EQ(image, nullptr);
  EXPECT_EQ(c.brush_alpha, nullptr);
  EXPECT_EQ(c.stencil_image, nullptr);
  EXPECT_EQ(c.triplanar_image, nullptr);
  EXPECT_EQ(c.overlay_texture, nullptr);
  EXPECT_TRUE(c.dither.empty());
  EXPECT_FALSE(c.alpha_lock);
  // The global values are copies with stamps of their own; the radius is
  // the panel kind's.
  EXPECT_EQ(*c.flow, 0.8f);
  EXPECT_NE(c.flow.stamp(), s.flow.stamp());
  EXPECT_EQ(c.brush_radius_value(), 0.2f);
  EXPECT_EQ(c.viewport_size, (mathlib::IVec2{640, 480}));
}

TEST(PaintContext, SlotsResolveToSharedImagesOneColourImagePerDomain) {
  TempTree tree;
  // The two files differ in size, 2 x 2 and 3 x 1, so an image's size alone tells which slot it
  // came from.
  tree.file("Assets/tip.png", asset::fixture::farbfeld_fill(2, 2, {200, 200, 200, 255}));
  tree.file("Assets/paint.png", asset::fixture::farbfeld_fill(3, 1, {250, 10, 10, 255}));
  Sources s;
  s.assets.library.add_folder(filesys::make_shared_path(tree / "Assets"));
  // The lookups below are dereferenced unchecked, so the test must stop here if loading does not
  // finish.
  ASSERT_TRUE(asset::fixture::wait_until_loaded(s.assets.library));
  AssetSlots slots = AssetSlots::four();
  slots.set(AssetSlotKind::BrushAlpha, AssetSlot::of(*asset::fixture::find_entry(s.assets.library, 0, "tip.png")));
  slots.set(AssetSlotKind::ColorImage, AssetSlot::of(*asset::fixture::find_entry(s.assets.library, 0, "paint.png")));
  const PaintContext c = s.build({&slots, AssetSlotKind::StencilInfluence});
  ASSERT_NE(c.brush_alpha, nullptr);
  EXPECT_EQ(c.brush_alpha->size(), (mathlib::UVec2{2, 2}));
  ASSERT_EQ(c.color_images.size(), 3u);
  ASSERT_NE(c.color_images[0], nullptr);
  EXPECT_EQ(c.color_images[0]->size(), (mathlib::UVec2{3, 1}));
  // Compares pointers, not texels: the domains must share one image rather than hold equal copies.
  EXPECT_EQ(c.color_images[1], c.color_images[0]);
  EXPECT_EQ(c.color_images[2], c.color_images[0]);
  EXPECT_EQ(c.stencil_image, nullptr);  // the stencil slot is empty
  EXPECT_EQ(c.overlay_texture, nullptr) << "the overlay's slot is empty";
}

TEST(PaintContext, DitheringFollowsTheLayersEditableCanvasDomains) {
  Sources s;
  s.domains.mask.edit_enabled = true;
  s.domains.custom[0].edit_enabled = true;
  s.domains.custom[0].stochastic_dithering = false;
  s.domains.custom[1].edit_enabled = true;
  model::layer::CanvasLayer layer;
  layer.alpha_lock = true;
  // Storages line up with the domains by index. The mask is editable too, but its constant storage
  // keeps it out of the dither list.
  layer.domain_storages = {DomainStorage::constant({1, 1, 1, 1}),
                           DomainStorage::canvas(*model::layer::Canvas::create(model::CanvasFormat::ByteColor, 1, 1)),
                           DomainStorage::canvas(*model::layer::Canvas::create(model::CanvasFormat::ByteChannel, 1, 1))};
  PaintContext c = s.build({}, &layer);
  EXPECT_EQ(c.dither, (std::vector<std::uint8_t>{0, 1}));  // the mask holds no canvas
  EXPECT_TRUE(c.alpha_lock);
  // A domain that is not editable loses its entry instead of getting a 0, so positions in dither
  // count editable canvases, not domains.
  s.domains.custom[1].edit_enabled = false;
  EXPECT_EQ(s.build({}, &layer).dither, (std::vector<std::uint8_t>{0}));
}

TEST(PaintContext, ViewsGiveTheirMatricesAndViewingDirections) {
  Sources s;
  ToolBlitSlot a, b;
  // b: a camera at (0, 0, 5) looking down -x (its third view row is +x).
  b.view.cols[0] = {0, 0, 1, 0};
  b.view.cols[2] = {-1, 0, 0, 0};
  // Makes the order of the product matter: projection * view has -2 at row 0, column 2, while view
  // * projection would leave -1 there.
  b.projection.at(0, 0) = 2.0f;
  s.views = {a, b};
  const PaintContext c = s.build();
  ASSERT_EQ(c.view_projections.size(), 2u);
  EXPECT_EQ(c.view_projections[0], Mat4::identity());
  EXPECT_EQ(c.view_projections[1], b.projection * b.view);
  // A direction is the negated third row of the view matrix: (0, 0, 1) for the identity, (1, 0, 0)
  // for b.
  EXPECT_EQ(c.view_directions[0], (Vec3{-0.0f, -0.0f, -1}));
  EXPECT_EQ(c.view_directions[1], (Vec3{-1, -0.0f, -0.0f}));
}

TEST(StencilTransform, MovesTurnsAndScalesTheStencilOntoMinusOneToOne) {
  struct Row {
    std::string name;
    StencilPlacement placement;
    Vec2 pixel;     // offset from the viewport centre
    Vec2 expected;  // stencil coordinates
  };
  const float quarter = std::numbers::pi_v<float> / 2;
  const Row rows[] = {
      {"centre of the stencil", {{10, -4}, 0, 100}, {10, -4}, {0, 0}},
      {"its right edge", {{10, -4}, 0, 100}, {60, -4}, {1, 0}},
      {"a quarter turn maps down onto x", {{0, 0}, quarter, 2}, {0, 1}, {1, 0}},
      {"and right onto minus y", {{0, 0}, quarter, 2}, {1, 0}, {0, -1}},
  };
  for (const Row& r : rows) {
    // The mapping subtracts the centre, turns back by the angle and divides by half the size: (60
    // - 10) / 50 = 1 for the right edge.
    const mathlib::Mat3 m = stencil_transform_of(r.placement);
    const float x = m.at(0, 0) * r.pixel.x + m.at(0, 1) * r.pixel.y + m.at(0, 2);
    const float y = m.at(1, 0) * r.pixel.x + m.at(1, 1) * r.pixel.y + m.at(1, 2);
    // A tolerance is needed because the cosine of a float quarter turn is not exactly zero.
    EXPECT_NEAR(x, r.expected.x, 1e-6f) << r.name;
    EXPECT_NEAR(y, r.expected.y, 1e-6f) << r.name;
  }
}

}  // namespace
}  // namespace core::state::tool
