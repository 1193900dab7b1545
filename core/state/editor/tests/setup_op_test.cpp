/*
 * Checks how the choices of a document set-up become a model, and how that set-up is consumed,
 * skipped or refused. A test places an InitialDocumentSetup in editor.initial_setup, dispatches
 * NewDocument or SkipSetup, and compares domains, texture sets, surfaces, notifications and camera
 * framings. Success empties initial_setup, while a refused or failed creation leaves it in place
 * and the model as it was. The last test covers panel_content_box, which gives the box a panel's
 * camera should frame.
 */
#include "core/state/editor/setup_op.hpp"

#include <gtest/gtest.h>

#include "duviraza/scene/import.hpp"
#include "editor_test_support.hpp"

namespace editor_test {
namespace {

using application::notification::NotificationKind;
using core::model::TextureSetDisplayMode;
using mathlib::data::bvh::Aabb;

// Builds scenes from OBJ files written under tmp_, so they pass through the real importer, and
// puts set-ups straight into the editor state.
class SetupOps : public EditorTest {
 protected:
  // The scene of an OBJ file: a quad from (0, 0, 0) to (2, 1, 0), with the
  // material "Paint" when `material`.
  scene_ir::scene::IrScene quad_scene(bool material) {
    std::string obj = "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    if (material) {
      // The OBJ refers to the material file by its bare name, so both are written to the same
      // directory, and the material file has to exist before the scene is loaded.
      write_bytes(tmp_ / "paint.mtl", "newmtl Paint\nKd 0 0 1\n");
      obj += "mtllib paint.mtl\nusemtl Paint\n";
    }
    // Each corner is a position index and a texture coordinate index, both counted from 1. The
    // quad is two triangles that share the diagonal from corner 1 to corner 3.
    write_bytes(tmp_ / "quad.obj", obj + "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
    auto scene = duviraza::scene::load_scene_file(filesys::PersistentFile::file_system(tmp_ / "quad.obj"), false);
    EXPECT_TRUE(scene.has_value());
    // A failed load has already been recorded by the expectation above. The empty scene only
    // avoids reading a result that holds no value.
    return scene ? std::move(*scene) : scene_ir::scene::IrScene{};
  }
  // A set-up with the given choices.
  InitialDocumentSetup& setup(std::optional<scene_ir::scene::IrScene> scene, std::uint8_t domains = 0,
                              std::optional<mathlib::UVec2> resolution = std::nullopt, std::uint8_t display = 0) {
    auto& s = editor.initial_setup.emplace();
    s.scene = std::move(scene);
    s.domain_setup.set(domains);
    // The policy must be switched together with the size. Left alone, it yields the default of
    // 4096 by 4096.
    if (resolution) {
      s.resolution_policy.set(1);
      s.resolution.set(*resolution);
    }
    s.texture_set_display_policy.set(display);
    return s;
  }
  // Lists the custom domains only; the mask is kept apart from them in the model and never shows
  // up here.
  std::vector<std::string> domain_names() const {
    std::vector<std::string> out;
    for (const auto& d : model.domains.custom) out.push_back(d.name.str());
    return out;
  }
};

TEST_F(SetupOps, BasicPbrWithACustomResolution) {
  setup(quad_scene(false), 1, mathlib::UVec2{16, 8});
  // Leaves one undo step behind. Clearing the texture sets directly does not touch the history, so
  // the test starts with an old step to lose and no old texture set to confuse the counts.
  dispatch(CreateTextureSet{"Before"});
  model.texture_sets.clear();
  ASSERT_EQ(undo_count(), 1u);
  clear_notifications();
  dispatch(NewDocument{});
  EXPECT_FALSE(editor.initial_setup.has_value());
  EXPECT_EQ(domain_names(), (std::vector<std::string>{"Color", "Roughness", "Metallic"}));
  const auto& custom = model.domains.custom;
  EXPECT_EQ(custom[0].format, CanvasFormat::ByteColor);
  EXPECT_EQ(custom[0].usage, DomainUsage::Albedo);
  EXPECT_EQ(custom[1].format, CanvasFormat::ByteChannel);
  EXPECT_EQ(custom[1].usage, DomainUsage::Roughness);
  EXPECT_EQ(custom[2].usage, DomainUsage::Metalness);
  EXPECT_TRUE(custom[0].edit_enabled);
  EXPECT_FALSE(custom[1].edit_enabled);
  EXPECT_FALSE(custom[2].edit_enabled);

  ASSERT_EQ(model.surfaces.surfaces.size(), 1u);
  ASSERT_EQ(model.texture_sets.size(), 1u);
  const auto& set = model.texture_sets[0];
  EXPECT_EQ(set.name, "Texture Set");
  EXPECT_EQ(set.reference_resolution, (mathlib::UVec2{16, 8}));
  EXPECT_EQ(set.padding, 2u);
  EXPECT_EQ(set.active_layer_idx, 0u);
  EXPECT_EQ(set.display_mode, TextureSetDisplayMode::CpuDeferred);
  ASSERT_EQ(set.layers.size(), 1u);
  const auto& base = set.layers[0];
  EXPECT_EQ(base.name, "Base");
  EXPECT_EQ(base.resolution, (mathlib::IVec2{16, 8}));
  // There is one storage more than there are custom domains: custom domain i is found at index i +
  // 1. Only Color is enabled for editing, so only index 1 has a canvas, filled with opaque grey of
  // byte value 127.
  ASSERT_EQ(base.domain_storages.size(), 4u);
  EXPECT_TRUE(base.domain_storages[0].is_disabled());
  EXPECT_EQ(base.domain_storages[1], DomainStorage::canvas(uniform_canvas(PixelKind::Rgba8, 16, 8,
                                                                          {127 / 255.0f, 127 / 255.0f,
                                                                           127 / 255.0f, 1})));
  EXPECT_TRUE(base.domain_storages[2].is_disabled());
  EXPECT_TRUE(base.domain_storages[3].is_disabled());
  EXPECT_EQ(model.surfaces.surfaces[0].texture_set_idx, 0u);
  EXPECT_EQ(messages(), std::vector<std::string>{"Document created successfully"});
  // The history of the document from before cannot apply to this one.
  EXPECT_EQ(undo_count(), 0u);

  // The cameras frame the new surface.
  ASSERT_EQ(host.framings.size(), 1u);
  EXPECT_EQ(host.framings[0], (std::vector<std::optional<Aabb>>{Aabb{{0, 0, 0}, {2, 1, 0}}}));

  // With initial_setup empty, the second dispatch has nothing to build from and must not add
  // another texture set.
  dispatch(NewDocument{});
  EXPECT_EQ(model.texture_sets.size(), 1u) << "the set-up was consumed";
}

TEST_F(SetupOps, SingleColourAtTheDefaultResolution) {
  setup(quad_scene(false));
  dispatch(NewDocument{});
  EXPECT_EQ(domain_names(), std::vector<std::string>{"Color"});
  EXPECT_EQ(model.domains.custom[0].usage, DomainUsage::Color);
  ASSERT_EQ(model.texture_sets.size(), 1u);
  EXPECT_EQ(model.texture_sets[0].layers[0].resolution, (mathlib::IVec2{4096, 4096}));
}

// Surfaces whose material gave them a texture set keep it; the display
// policy reaches every texture set.
TEST_F(SetupOps, MaterialTextureSetsAreKeptAndTakeTheDisplayPolicy) {
  setup(quad_scene(true), 0, std::nullopt, 1);
  dispatch(NewDocument{});
  ASSERT_EQ(model.texture_sets.size(), 1u);
  // The default name is given to a set made for a surface that has none, so a different name shows
  // that the set came from the material.
  EXPECT_NE(model.texture_sets[0].name, "Texture Set");
  // Color is not enabled for editing here, unlike in the first test, where the set-up creates the
  // texture set and its base layer itself.
  EXPECT_FALSE(model.domains.custom[0].edit_enabled);
  EXPECT_EQ(model.texture_sets[0].display_mode, TextureSetDisplayMode::GpuForward);
}

TEST_F(SetupOps, WithoutASceneOnlyTheDomainsAreAdded) {
  setup(std::nullopt, 1);
  dispatch(NewDocument{});
  EXPECT_EQ(domain_names(), (std::vector<std::string>{"Color", "Roughness", "Metallic"}));
  EXPECT_TRUE(model.texture_sets.empty());
  // Without a scene there is no new surface to look at, so no camera request is made.
  EXPECT_TRUE(host.framings.empty());
  EXPECT_EQ(last_message(), "Document created successfully");
}

TEST_F(SetupOps, SceneThatCannotBeAddedPutsEverythingBack) {
  // 1e39 is beyond the largest finite float, about 3.4e38. The file itself still loads, as the
  // assertion below requires, so the failure comes later, when the scene is added to the model.
  write_bytes(tmp_ / "far.obj", "v 1e39 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  auto scene = duviraza::scene::load_scene_file(filesys::PersistentFile::file_system(tmp_ / "far.obj"), false);
  ASSERT_TRUE(scene.has_value());
  add_custom_domain("Kept", CanvasFormat::ByteColor, DomainUsage::Color);
  setup(std::move(*scene), 1);
  dispatch(NewDocument{});
  // The three domains of choice 1 must be gone again, and the domain from before the attempt must
  // still be there.
  EXPECT_EQ(domain_names(), std::vector<std::string>{"Kept"});
  ASSERT_TRUE(editor.initial_setup.has_value());
  // The scene has to be back in the set-up, not moved out of it by the failed attempt, so that the
  // user can try again.
  EXPECT_TRUE(editor.initial_setup->scene.has_value());
  EXPECT_EQ(editor.initial_setup->domain_setup.get(), 1);
  // The fixed prefix is 24 characters long; the reason after it is left open.
  EXPECT_EQ(last_message().substr(0, 24), "Could not import scene: ");
  EXPECT_EQ(kinds(), std::vector<NotificationKind>{NotificationKind::Error});
  EXPECT_TRUE(model.surfaces.surfaces.empty());
}

TEST_F(SetupOps, ResolutionNoCanvasMayHaveIsRefused) {
  setup(quad_scene(false), 0, mathlib::UVec2{70000, 70000});
  // A full copy, so the comparison catches a partial change anywhere in the model, such as domains
  // added before the size was checked.
  const Model before = model;
  dispatch(NewDocument{});
  EXPECT_EQ(model, before);
  EXPECT_TRUE(editor.initial_setup.has_value());
  EXPECT_EQ(messages(), std::vector<std::string>{"Texture set size 70000x70000 is too large"});
}

TEST_F(SetupOps, SkipDropsTheSceneAndLeavesOneColourDomain) {
  // Neither domain resembles the default one, so the result shows that the list is replaced and
  // not added to.
  add_custom_domain("A", CanvasFormat::FloatColor, DomainUsage::Color);
  add_custom_domain("B", CanvasFormat::ByteChannel, DomainUsage::Roughness);
  setup(quad_scene(false));
  dispatch(SkipSetup{});
  EXPECT_FALSE(editor.initial_setup.has_value());
  EXPECT_EQ(domain_names(), std::vector<std::string>{"Color"});
  EXPECT_EQ(model.domains.custom[0].format, CanvasFormat::ByteColor);
  EXPECT_EQ(model.domains.custom[0].usage, DomainUsage::Color);
  EXPECT_FALSE(model.domains.custom[0].edit_enabled);
  EXPECT_TRUE(model.surfaces.surfaces.empty());
  EXPECT_TRUE(messages().empty());
}

TEST_F(SetupOps, SkipWithoutASetUpChangesNothing) {
  add_custom_domain("A", CanvasFormat::FloatColor, DomainUsage::Color);
  add_custom_domain("B", CanvasFormat::ByteChannel, DomainUsage::Roughness);
  // Skipping a set-up leaves a Color domain that is not enabled for editing. A true flag here
  // would reveal it if any of that work ran without a set-up.
  model.domains.custom[0].edit_enabled = true;
  const Model before = model;
  dispatch(SkipSetup{});
  EXPECT_EQ(model, before);
  EXPECT_TRUE(model.domains.custom[0].edit_enabled);
  EXPECT_FALSE(editor.initial_setup.has_value());
  EXPECT_TRUE(messages().empty());
}

TEST_F(SetupOps, FramingBoxesByPanelContent) {
  model.layout.panels.push_back(core::model::new_panel());
  model.layout.panels.push_back(core::model::new_panel());
  model.layout.panels[1].content = core::model::ViewportSceneContent::Uv2d;
  model.layout.panels[2].content = core::model::ViewportSceneContent::ReferenceBoard;
  // Panel 0 shows the 3D scene and depends on a surface, whereas the UV view has a fixed unit box
  // centred on the origin. Index 3 is past the three panels and gives no box.
  EXPECT_FALSE(panel_content_box(model, 0).has_value()) << "no active surface";
  EXPECT_EQ(panel_content_box(model, 1), (Aabb{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}));
  EXPECT_FALSE(panel_content_box(model, 2).has_value()) << "no visible reference";
  EXPECT_FALSE(panel_content_box(model, 3).has_value());

  auto& images = model.references.images;
  // The first image spans x 5 to 5 + 10 * 2 = 25 and y 5 to 5 + 20 * 2 = 45. The hidden second one
  // is ignored. The third spans x 30 to 34 and y -10 to -6. Together they give (5, -10) to (34,
  // 45).
  images.push_back({core::model::SharedText("a"), {}, {10, 20}, true, {5, 5}, 2.0f, {}, {}});
  images.push_back({core::model::SharedText("b"), {}, {100, 100}, false, {-50, 0}, 1.0f, {}, {}});
  images.push_back({core::model::SharedText("c"), {}, {4, 4}, true, {30, -10}, 1.0f, {}, {}});
  EXPECT_EQ(panel_content_box(model, 2), (Aabb{{5, -10, 0}, {34, 45, 0}}));
}

}  // namespace
}  // namespace editor_test
