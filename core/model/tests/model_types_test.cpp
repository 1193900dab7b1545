/*
 * Checks the model's record types as values: what a freshly made record holds, how domain slots
 * and display sizes are derived, and what copying, moving and borrowing do. A test builds its own
 * records, and the table-driven ones make a new container per row, so no result leaks into the
 * next. Custom domains are numbered after the mask, which is index 0, and the slot tables rely on
 * this. Change stamps and run-time state stay out of equality, so tests read them directly where
 * they matter.
 */
#include "core/model/model.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <set>

#include "core/model/runtime_cell.hpp"

// Runtime state types of the higher layers, defined here the way core/render
// and the surface build define theirs.
namespace core::model {
// Sits in core::model rather than in the unnamed namespace below, where it would be a different
// type from the one the surface's runtime holder takes. The destructor writes through `releases`,
// so the pointer must be set before an instance is destroyed.
struct SurfaceRuntime {
  int* releases = nullptr;
  ~SurfaceRuntime() { ++*releases; }
};
}  // namespace core::model

namespace core::model {
namespace {

using mathlib::color::Color;

TEST(ModelTypes, EmptyModelHoldsTheMaskDomainAndOnePanel) {
  Model model = Model::make_empty();
  const Domain& mask = model.domains.mask;
  EXPECT_EQ(mask.name.str(), "Mask");
  EXPECT_EQ(mask.format, CanvasFormat::ByteChannel);
  EXPECT_EQ(mask.usage, DomainUsage::LayerMask);
  EXPECT_FALSE(mask.edit_enabled);
  EXPECT_TRUE(mask.stochastic_dithering);
  auto paint = mask.paint_color.try_borrow();
  ASSERT_TRUE(paint);
  // The extra parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the commas inside the braces.
  EXPECT_EQ((*paint)->primary->rgba, (Color{1, 1, 1, 1}));
  EXPECT_EQ((*paint)->secondary->rgba, (Color{0, 0, 0, 1}));
  EXPECT_TRUE(model.domains.custom.empty());
  EXPECT_FALSE(model.domains.display_color_override);
  // The mask counts as a domain, so zero custom domains still give 1.
  EXPECT_EQ(model.domains.count(), 1u);

  EXPECT_TRUE(model.texture_sets.empty());
  EXPECT_TRUE(model.surfaces.surfaces.empty());
  EXPECT_FALSE(model.surfaces.active_surface_idx);
  EXPECT_TRUE(model.references.images.empty());
  EXPECT_TRUE(model.export_profile.textures.empty());
  ASSERT_EQ(model.layout.panels.size(), 1u);
  EXPECT_EQ(model.layout.distribution, PanelDistribution::Single);
  EXPECT_EQ(model.layout.split_direction, PanelSplitDirection::Horizontal);
  EXPECT_EQ(*model.layout.split_ratio, 0.5f);
}

TEST(ModelTypes, NewPanelHoldsTheDocumentedDefaults) {
  Panel p = new_panel();
  EXPECT_EQ(p.content, ViewportSceneContent::Scene3d);
  const auto& cam = p.camera_3d.camera;
  EXPECT_EQ(cam.position, (mathlib::Vec3{0, 0, 5}));
  EXPECT_EQ(cam.forward, (mathlib::Vec3{0, 0, -1}));
  EXPECT_EQ(cam.up, (mathlib::Vec3{0, 1, 0}));
  EXPECT_EQ(cam.near, 0.01f);
  EXPECT_EQ(cam.far, 100.0f);
  // Stored as CA 3F 0E FA 35: 32 degrees in radians.
  ASSERT_TRUE(std::holds_alternative<mathlib::camera::Perspective>(cam.projection));
  // Compares bits, so even a last-place rounding difference fails: 32 × π / 180 is about 0.5585,
  // held as 0x3F0EFA35. The assertion above has to come first, because std::get throws when the
  // variant holds another projection.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(std::get<mathlib::camera::Perspective>(cam.projection).fov_y),
            0x3F0EFA35u);
  EXPECT_EQ(p.camera_3d.origin, (mathlib::Vec3{0, 0, 0}));
  EXPECT_FALSE(p.camera_3d.saved_projection.has_value());
  for (const ViewportCamera2D* c : {&p.camera_2d, &p.camera_reference_board}) {
    EXPECT_EQ(c->camera.position, (mathlib::Vec2{0, 0}));
    EXPECT_EQ(c->camera.up, (mathlib::Vec2{0, 1}));
    EXPECT_EQ(c->camera.size, 10.0f);
  }
  const Color grey{0.5f, 0.5f, 0.5f, 1.0f};
  const Scene3dPanelSettings& s3 = p.settings_3d;
  EXPECT_EQ(*s3.shading_mode, ShadingMode::Shaded);
  EXPECT_TRUE(*s3.use_normal_mapping);
  EXPECT_EQ(*s3.light_anchor, LightAnchor::Camera);
  EXPECT_EQ(*s3.shaded_light_intensity, 1.5f);
  EXPECT_EQ(*s3.shaded_ambient_intensity, 0.5f);
  EXPECT_EQ(*s3.shaded_specular, 1.0f);
  EXPECT_EQ(*s3.shaded_roughness, 0.6f);
  EXPECT_EQ(*s3.background, Background3d::Default);
  EXPECT_EQ(*s3.background_color, grey);
  EXPECT_EQ(*s3.hdri_intensity, 1.0f);
  EXPECT_EQ(*s3.wireframe_value, 0.1f);
  EXPECT_EQ(*s3.wireframe_opacity, 0.0f);
  const Scene2dPanelSettings& s2 = p.settings_2d;
  EXPECT_TRUE(*s2.use_pixel_grid);
  EXPECT_EQ(*s2.uv_wire_value, 0.1f);
  EXPECT_EQ(*s2.uv_wire_opacity, 0.4f);
  EXPECT_EQ(*s2.uv_padding_opacity, 0.5f);
  EXPECT_EQ(*s2.background, Background2d::Default);
  EXPECT_EQ(*s2.background_color, grey);
  EXPECT_EQ(*p.settings_reference_board.background, Background2d::Default);
  EXPECT_EQ(*p.settings_reference_board.background_color, grey);
}

TEST(ModelTypes, PanelsTakeSuccessiveIdsAndFreshStamps) {
  Panel a = new_panel();
  Panel b = new_panel();
  // Only the difference is checked, since panels made earlier in the same process may already have
  // moved the counter on.
  EXPECT_EQ(b.id_hash, a.id_hash + 1);
  // Every settings field of a new panel draws its own stamp.
  std::set<std::uint64_t> stamps = {a.settings_3d.shading_mode.stamp(), a.settings_2d.use_pixel_grid.stamp(),
                                    a.settings_reference_board.background.stamp(),
                                    b.settings_3d.shading_mode.stamp(), b.settings_2d.use_pixel_grid.stamp(),
                                    b.settings_reference_board.background.stamp()};
  // A set drops duplicates, so six entries mean that no two of the sampled stamps agree, either
  // within one panel or between the two.
  EXPECT_EQ(stamps.size(), 6u);
}

TEST(ModelTypes, NewExportTextureIsAnInactiveRgbaPngOfTextureSetZero) {
  ExportTexture t;
  EXPECT_FALSE(*t.active);
  EXPECT_EQ(*t.channel_policy, ChannelPolicty::RGBAChannels);
  EXPECT_EQ(*t.file_format, ImageFormat::Png);
  EXPECT_EQ(t.texture_set, 0u);
  EXPECT_EQ(*t.layer_policy, LayerPolicy::AllLayers);
  EXPECT_EQ(*t.layer_export_index, 0u);
  EXPECT_EQ(*t.resolution_policy, ResultionPolicy::TextureSet);
  // A zero override goes with the TextureSet policy expected above: a new texture carries no size
  // of its own.
  EXPECT_EQ(*t.resolution_override, (mathlib::UVec2{0, 0}));
  for (const auto& c : t.channels) EXPECT_FALSE(c);
}

TEST(ModelTypes, NewSurfaceSelectsAndShowsEveryTriangle) {
  TriangleMesh mesh;
  mesh.positions = SharedArray<mathlib::Vec3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  // Two triangles, (0, 1, 2) and (2, 1, 3), sharing the edge between vertices 1 and 2.
  mesh.indices = SharedArray<std::uint32_t>({0, 1, 2, 2, 1, 3});
  MeshSurface s = MeshSurface::make(mesh);
  // One state per triangle, not per index or vertex: 6 indices / 3 = 2 entries, both flags set in
  // each.
  EXPECT_EQ(s.source_triangle_states, (std::vector<TriangleState>{{1, 1}, {1, 1}}));
  EXPECT_TRUE(s.name.empty());
  EXPECT_FALSE(s.texture_set_idx);
  EXPECT_FALSE(s.normal_map);
  EXPECT_FALSE(s.visibility_mute);
  EXPECT_FALSE(s.visibility_solo);
  EXPECT_EQ(s.symmetry.local_space, mathlib::Mat4::identity());
  EXPECT_EQ(s.symmetry.uv_local_space, mathlib::Mat3::identity());
  EXPECT_EQ(s.symmetry.axis, (std::array<bool, 3>{true, false, false}));
  EXPECT_EQ(s.symmetry.uv_axis, (std::array<bool, 2>{false, false}));
  EXPECT_FALSE(s.runtime.has_value());
}

TEST(ModelTypes, UsageSlotsTakeTheFirstDomainOfEachUsage) {
  struct Row {
    const char* name;
    std::vector<DomainUsage> custom;
    std::array<std::optional<std::size_t>, 4> slots;  // colour, metalness, roughness, bump
  };
  using U = DomainUsage;
  // Slot values count the mask as 0, so custom[i] is i + 1. In the second row albedo is domain 2
  // and colour domain 3, and the colour slot takes 2 because albedo comes first. In the third,
  // metalness is at 2 and again at 5, and the earlier one wins.
  const Row rows[] = {
      {"none", {}, {}},
      {"albedo counts as colour", {U::Roughness, U::Albedo, U::Color}, {2, std::nullopt, 1, std::nullopt}},
      {"all four", {U::Bump, U::Metalness, U::Color, U::Roughness, U::Metalness}, {3, 2, 4, 1}},
  };
  for (const Row& row : rows) {
    DomainContainer domains;
    for (U usage : row.custom) domains.custom.push_back(Domain::make("d", CanvasFormat::ByteColor, usage));
    EXPECT_EQ(domains.find_usage_slots(), row.slots) << row.name;
  }
}

TEST(ModelTypes, DisplayColorOverrideTakesTheColourSlot) {
  struct Row {
    const char* name;
    std::optional<std::size_t> override_index;
    std::array<std::optional<std::size_t>, 4> slots;  // colour, metalness, roughness, bump
  };
  // Custom domains: colour, metalness, bump, roughness (indices 1 to 4).
  const Row rows[] = {
      {"none", std::nullopt, {1, 2, 4, 3}},
      {"the mask domain", 0, {0, std::nullopt, std::nullopt, 3}},
      {"a custom domain", 4, {4, std::nullopt, std::nullopt, 3}},
      {"past the last domain: ignored", 5, {1, 2, 4, 3}},
  };
  using U = DomainUsage;
  for (const Row& row : rows) {
    DomainContainer domains;
    for (U usage : {U::Color, U::Metalness, U::Bump, U::Roughness}) {
      domains.custom.push_back(Domain::make("d", CanvasFormat::ByteColor, usage));
    }
    // A valid override replaces the colour slot and empties metalness and roughness, while bump
    // stays at 3. With the mask and four custom domains the valid indices are 0 to 4, so 5 leaves
    // the slots as if no override were set.
    domains.display_color_override = row.override_index;
    EXPECT_EQ(domains.find_usage_slots(), row.slots) << row.name;
  }
}

TEST(ModelTypes, RuntimeStateBelongsToOneRecord) {
  // Declared before the surfaces so that it outlives them, since a SurfaceRuntime still held at
  // scope exit increments it.
  int releases = 0;
  MeshSurface a;
  auto runtime = std::make_unique<SurfaceRuntime>();
  runtime->releases = &releases;
  a.runtime.set(std::move(runtime));
  MeshSurface copy = a;  // a copy starts without run-time state
  EXPECT_FALSE(copy.runtime.has_value());
  EXPECT_EQ(copy, a);  // and compares equal: run-time state never counts
  // The move hands over the one runtime object without destroying it, so the count is still 0
  // afterwards.
  MeshSurface moved = std::move(a);
  EXPECT_TRUE(moved.runtime.has_value());
  EXPECT_EQ(releases, 0);
  // `copy` has no state to give, so the assignment leaves `moved` empty and destroys what it held,
  // exactly once.
  moved = copy;  // assigning over a record releases its state
  EXPECT_FALSE(moved.runtime.has_value());
  EXPECT_EQ(releases, 1);
}

TEST(ModelTypes, PaintColourCellRefusesConflictingBorrows) {
  Domain d = Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Color);
  {
    // The inner block ends this exclusive borrow; were it still alive, the shared borrows below
    // would be refused.
    auto writer = d.paint_color.try_borrow_mut();
    ASSERT_TRUE(writer);
    EXPECT_TRUE(d.paint_color.is_borrowed_mut());
    EXPECT_FALSE(d.paint_color.try_borrow());
    EXPECT_FALSE(d.paint_color.try_borrow_mut());
  }
  // Both shared borrows are kept in named variables so that they are still held when the exclusive
  // one is tried.
  auto r1 = d.paint_color.try_borrow();
  auto r2 = d.paint_color.try_borrow();
  EXPECT_TRUE(r1 && r2);
  EXPECT_FALSE(d.paint_color.try_borrow_mut());
}

TEST(ModelTypes, MovingADomainKeepsItsPaintStampsAndCopyingDrawsNewOnes) {
  Domain d = Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Color);
  // The borrow is a temporary that ends with this statement, so the domain is no longer borrowed
  // when it is moved.
  std::uint64_t stamp = (*d.paint_color.try_borrow())->primary.stamp();
  Domain moved = std::move(d);
  EXPECT_EQ((*moved.paint_color.try_borrow())->primary.stamp(), stamp);
  Domain copied = moved;
  EXPECT_NE((*copied.paint_color.try_borrow())->primary.stamp(), stamp);
  // Equality looks at the paint values and not at the stamps, which were just shown to differ.
  EXPECT_EQ(copied, moved);
}

// The display takes the largest layer width and height (or the reference
// resolution without layer pixels), its longer side capped at 2048.
TEST(ModelTypes, DisplaySizeFollowsTheLayersCappedAt2048) {
  struct Row {
    std::vector<mathlib::IVec2> layers;
    mathlib::UVec2 reference;
    mathlib::IVec2 display;
  };
  // Width and height are maximised separately: 300x100 with 100x400 gives 300x400. Scaling down
  // truncates, as 1000 × 2048 / 3000 = 682.67 becomes 682, but a side does not fall below 1:
  // 8192x1 would give 0.25 and yields 1. A 0x0 layer falls back to the reference, whereas -5x40
  // gives an empty display despite its 16x16 reference.
  const Row rows[] = {
      {{{1024, 512}}, {4096, 4096}, {1024, 512}},
      {{{300, 100}, {100, 400}}, {8, 8}, {300, 400}},
      {{}, {4096, 1024}, {2048, 512}},
      {{{0, 0}}, {1000, 3000}, {682, 2048}},
      {{{8192, 1}}, {1, 1}, {2048, 1}},
      {{{-5, 40}}, {16, 16}, {0, 0}},
      {{}, {0, 64}, {0, 0}},
  };
  for (const auto& r : rows) {
    TextureSet set;
    set.reference_resolution = r.reference;
    for (auto size : r.layers) {
      layer::CanvasLayer l;
      l.resolution = size;
      set.layers.push_back(l);
    }
    EXPECT_EQ(display_size(set), r.display) << r.display.x << "x" << r.display.y;
    // The tiles must take the same size that display_size reports, the empty 0x0 display included.
    refresh_display_tiles(set);
    EXPECT_EQ(set.display_tiles.size(), r.display);
  }
}

}  // namespace
}  // namespace core::model
