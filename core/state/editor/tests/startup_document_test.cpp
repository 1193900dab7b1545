// The document the program starts with, built through the dispatcher from
// the assets made at build time.
#include <gtest/gtest.h>

#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/editor/setup_op.hpp"
#include "editor_test_support.hpp"

namespace editor_test {
namespace {

namespace fs = std::filesystem;
using application::notification::NotificationKind;

class StartupDocument : public EditorTest {
 protected:
  const fs::path assets_dir{QUODA_BUILD_ASSETS_DIR};

  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_TRUE(fs::is_directory(assets_dir / "demo")) << "the build makes the assets: " << assets_dir;
    // The part of the core state's post-action pass that builds surfaces.
    host.on_refresh = [this] { build_failures = core::model::surface::rebuild_surfaces(model).size(); };
  }
  std::size_t build_failures = 0;
};

TEST_F(StartupDocument, BuiltFromTheDemoAssets) {
  build_startup_document(ctx, assets_dir);
  EXPECT_EQ(host.refreshes, 18) << "eighteen actions, each followed by the post-action pass";
  for (const auto kind : kinds()) EXPECT_EQ(kind, NotificationKind::Info) << ::testing::PrintToString(messages());
  EXPECT_EQ(build_failures, 0u);

  // The mesh, whole, as one surface with its normal map.
  ASSERT_EQ(model.surfaces.surfaces.size(), 1u);
  auto& surface = model.surfaces.surfaces[0];
  EXPECT_EQ(surface.name, "") << "an imported surface has no name";
  EXPECT_GT(surface.source_mesh.triangle_count(), 0u);
  const auto* runtime = core::model::surface::find_surface_runtime(surface);
  ASSERT_NE(runtime, nullptr);
  EXPECT_FALSE(runtime->build_error.has_value());
  EXPECT_FALSE(runtime->visibility_query.source_triangles.empty()) << "the surface can be painted";
  const auto normal_map = read_picture(assets_dir / "demo/normal_map.jpg");
  ASSERT_TRUE(surface.normal_map.has_value());
  EXPECT_EQ(surface.normal_map->resolution, (mathlib::UVec2{normal_map.width, normal_map.height}));
  EXPECT_EQ(model.surfaces.active_surface_idx, 0u);

  // A colour domain being edited.
  ASSERT_EQ(model.domains.custom.size(), 1u);
  const auto& color = model.domains.custom[0];
  EXPECT_EQ(color.name.str(), "Color");
  EXPECT_EQ(color.format, CanvasFormat::ByteColor);
  EXPECT_EQ(color.usage, DomainUsage::Color);
  EXPECT_TRUE(color.edit_enabled);

  // The texture set with its mid-grey base and the colour picture above it.
  ASSERT_EQ(model.texture_sets.size(), 1u);
  const auto& set = model.texture_sets[0];
  EXPECT_EQ(set.name, "Dino Texture");
  EXPECT_EQ(set.padding, 2u);
  EXPECT_EQ(set.reference_resolution, (mathlib::UVec2{4096, 4096}));
  EXPECT_EQ(surface.texture_set_idx, 0u);
  ASSERT_EQ(set.layers.size(), 2u);
  EXPECT_EQ(set.active_layer_idx, 1u);
  const auto& base = set.layers[0];
  EXPECT_EQ(base.name, "Base");
  EXPECT_EQ(base.resolution, (mathlib::IVec2{4096, 4096}));
  EXPECT_TRUE(base.domain_storages[0].is_disabled());
  ASSERT_NE(base.domain_storages[1].constant_color(), nullptr);
  EXPECT_EQ(*base.domain_storages[1].constant_color(), (Color{0.5f, 0.5f, 0.5f, 1.0f}));

  const auto& picture_layer = set.layers[1];
  EXPECT_EQ(picture_layer.name, "Color");
  EXPECT_EQ(picture_layer.resolution, (mathlib::IVec2{4096, 4096}));
  const auto* canvas = picture_layer.domain_storages[1].canvas();
  ASSERT_NE(canvas, nullptr);
  ASSERT_EQ(canvas->kind(), PixelKind::Rgba8);
  // The picture's top-left pixel lands in the canvas's top-left corner (its
  // last row), the bottom-right one in the first row's last pixel.
  auto picture = duviraza::image::load_image_file(
      filesys::PersistentFile::file_system(assets_dir / "demo/color.webp"), true);
  ASSERT_TRUE(picture.has_value());
  const auto byte_of = [](const mathlib::Vec4& p) {
    return core::model::layer::pack_color_rgba8({p.x, p.y, p.z, p.w});
  };
  EXPECT_EQ(core::model::layer::pack_color_rgba8(canvas->get_pixel(0, 4095)), byte_of(picture->pixels.front()));
  EXPECT_EQ(core::model::layer::pack_color_rgba8(canvas->get_pixel(4095, 0)), byte_of(picture->pixels.back()));

  // The environment from the built-in HDR picture.
  ASSERT_EQ(host.environments.size(), 1u);
  const auto hdr = read_picture(assets_dir / "builtin/HDRI/machine_shop_01_1k.exr");
  EXPECT_EQ(host.environments[0].width, hdr.width);
  EXPECT_EQ(host.environments[0].height, hdr.height);
  EXPECT_EQ(host.environments[0].processing, EnvironmentProcessing{});

  // Every step after the mesh import can be taken back.
  EXPECT_EQ(undo_count(), 15u);
  EXPECT_EQ(history.undo_steps().front()->name(), "Import Surface Normal Map");
  undo(15);
  EXPECT_TRUE(model.texture_sets.empty());
  EXPECT_TRUE(model.domains.custom.empty());
  ASSERT_EQ(model.surfaces.surfaces.size(), 1u);
  EXPECT_EQ(model.surfaces.surfaces[0].name, "");
  EXPECT_FALSE(model.surfaces.surfaces[0].normal_map.has_value());
}

// A missing demonstration file sends no action, and neither does any file
// without a resource folder: the document is built from what there is, and
// nothing reports the files.
TEST_F(StartupDocument, MissingFilesSendNoActions) {
  for (const std::optional<fs::path>& assets : {std::optional(tmp_ / "no-assets"), std::optional<fs::path>()}) {
    SCOPED_TRACE(assets ? "a folder without the files" : "no resource folder");
    history.clear();
    model = core::model::Model::make_empty();
    host.refreshes = 0;
    clear_notifications();
    build_startup_document(ctx, assets);
    EXPECT_EQ(host.refreshes, 14) << "the fourteen actions that need no file";
    EXPECT_TRUE(model.surfaces.surfaces.empty());
    ASSERT_EQ(model.texture_sets.size(), 1u);
    EXPECT_EQ(model.texture_sets[0].name, "Dino Texture");
    ASSERT_EQ(model.texture_sets[0].layers.size(), 2u);
    EXPECT_EQ(std::string_view(model.texture_sets[0].layers[1].name), "Color");
    EXPECT_TRUE(host.environments.empty());
    for (const std::string& message : messages()) {
      for (const char* file : {"mesh.glb", "normal_map.jpg", "color.webp", "machine_shop_01_1k.exr"})
        EXPECT_EQ(message.find(file), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace editor_test
