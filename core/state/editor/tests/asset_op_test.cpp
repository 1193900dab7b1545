/*
 * Drives the asset actions through the dispatcher: renaming, reloading and removing folders, then
 * using a picture as a tool slot, an environment, a reference image or a new layer. The fixture
 * writes small picture files, registers their folder as folder 0 and waits for the scan, so test
 * bodies can look entries up by name. Results are read from the model, from what the test host
 * recorded and from the undo history. The layer test also undoes and redoes its step, comparing
 * whole models.
 */
#include "core/state/editor/asset_op.hpp"

#include <gtest/gtest.h>

#include "editor_test_support.hpp"

namespace editor_test {
namespace {

namespace fs = std::filesystem;
using core::model::Background3d;
using core::model::ViewportSceneContent;
using core::state::asset::AssetKind;
using core::state::asset::fixture::find_entry;
using core::state::asset::fixture::wait_until_loaded;
using mathlib::Vec4;

class AssetOps : public EditorTest {
 protected:
  // A folder "pictures" holding a 2 x 2 colour picture "tiles.png" (rows
  // red green / blue white), an HDR picture "sky.exr" and a
  // grey one "grey.png", registered and scanned.
  void SetUp() override {
    EditorTest::SetUp();
    const fs::path folder = tmp_ / "pictures";
    fs::create_directories(folder);
    write_picture(folder / "tiles.png", picture_of(2, 2, [](std::uint32_t x, std::uint32_t y) {
                    const Vec4 colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
                    // Counts row by row: x = 0, y = 1 gives index 2, blue.
                    return colors[x + 2 * y];
                  }));
    // Red is 3 + x, so the four columns hold 3, 4, 5 and 6, all above what an ordinary picture can
    // store.
    write_picture(folder / "sky.exr",
                  picture_of(4, 2, [](std::uint32_t x, std::uint32_t) { return Vec4{3.0f + x, 0.5f, 0.25f, 1}; }),
                  duviraza::image::ImageFormat::Exr);
    write_picture(folder / "grey.png", picture_of(1, 1, [](auto, auto) { return Vec4{0.5f, 0.5f, 0.5f, 1}; }));
    dispatch(AddAssetFolder{filesys::make_shared_path(folder)});
    // Entries are looked up by name from here on, so the scan must be over; a failure here keeps
    // the test body from running.
    ASSERT_TRUE(wait_until_loaded(assets));
  }

  // The action's form of the listed entry `name`.
  AssetRef ref(std::string_view name) { return listed_asset(assets, 0, name); }

  // A document with a "Color" domain and a texture set of reference size
  // 8 x 4 linked to the active surface.
  void paintable_document() {
    add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
    // Two storages, one for each domain: the "Color" domain just added is index 1, which the layer
    // tests read.
    model.texture_sets.push_back(set_of({layer_of("Base", 8, 4, std::vector<DomainStorage>(2))}, 0));
    model.texture_sets[0].reference_resolution = {8, 4};
    model.surfaces.surfaces.push_back(surface_of("S"));
    model.surfaces.surfaces[0].texture_set_idx = 0;
    model.surfaces.active_surface_idx = 0;
  }

  // In list order, so one comparison checks both names and positions.
  std::vector<std::string> folder_names() const {
    std::vector<std::string> out;
    for (const auto& f : assets.folders) out.push_back(f.name.str());
    return out;
  }
};

// ---------------------------------------------------------------------------
// Folders

TEST_F(AssetOps, RenameRemoveAndReloadFolders) {
  for (const char* name : {"b", "c"}) {
    fs::create_directories(tmp_ / name);
    dispatch(AddAssetFolder{filesys::make_shared_path(tmp_ / name)});
  }
  ASSERT_TRUE(wait_until_loaded(assets));
  dispatch(RenameAssetDirectory{0, "Mine"});
  // Index 3 is one past the three folders, so this must change no name.
  dispatch(RenameAssetDirectory{3, "Nothing"});
  EXPECT_EQ(folder_names(), (std::vector<std::string>{"Mine", "b", "c"}));

  // Reloading moves the folder to the end under its own name again; the
  // selection stays the same number.
  dispatch(SelectAssetFolder{1});
  dispatch(ReloadAssetDirectory{0});
  EXPECT_EQ(folder_names(), (std::vector<std::string>{"b", "c", "pictures"}));
  // Number 1 was "b" before the reload and is "c" after it.
  EXPECT_EQ(assets.selected_folder, 1u);
  ASSERT_TRUE(wait_until_loaded(assets));
  EXPECT_NE(find_entry(assets, 2, "tiles.png"), nullptr) << "scanned anew";

  // Removes "b" below the selected "c", so the number must drop from 1 to 0 to stay on the same
  // folder.
  dispatch(RemoveAssetDirectory{0});
  EXPECT_EQ(assets.selected_folder, 0u) << "the selected folder moved down";
  // Now the selected folder itself goes, and "pictures", which moves into its place, must not
  // inherit the selection.
  dispatch(RemoveAssetDirectory{0});
  EXPECT_FALSE(assets.selected_folder.has_value()) << "the selected folder went";
  dispatch(RemoveAssetDirectory{5});
  EXPECT_EQ(folder_names(), std::vector<std::string>{"pictures"});
  // Folder changes belong to the asset list, not the document: no undo step and no notification.
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_TRUE(messages().empty());
}

// ---------------------------------------------------------------------------
// Using an asset

TEST_F(AssetOps, ToolSlotsGoThroughTheActiveTool) {
  const AssetRef tiles = ref("tiles.png");
  // The four usages stand in slot order, so they must reach the host as slots 0 to 3, each with
  // the asset's id.
  for (auto usage : {AssetUsage::PaintColor, AssetUsage::BrushAlpha, AssetUsage::StencilInfluence,
                     AssetUsage::TriplanarInfluence})
    dispatch(UseAsset{tiles, usage});
  EXPECT_EQ(host.tool_slots_set, (std::vector<std::pair<std::uint8_t, std::uint64_t>>{
                                     {0, tiles.id}, {1, tiles.id}, {2, tiles.id}, {3, tiles.id}}));
  dispatch(SetAssetSlot{2});
  EXPECT_EQ(host.tool_slots_cleared, std::vector<std::uint8_t>{2});
}

TEST_F(AssetOps, ViewportHdriTakesHdrPicturesAndAlwaysShowsTheEnvironment) {
  model.layout.panels.push_back(core::model::new_panel());
  model.layout.panels[1].content = ViewportSceneContent::Uv2d;
  dispatch(UseAsset{ref("tiles.png"), AssetUsage::ViewportHdri});
  EXPECT_TRUE(host.environments.empty()) << "an ordinary picture is no environment";
  // The background switches even though the picture was refused as an environment.
  EXPECT_EQ(model.layout.panels[0].settings_3d.background.get(), Background3d::Environment);
  EXPECT_EQ(model.layout.panels[1].settings_3d.background.get(), Background3d::Default) << "not a 3D panel";

  dispatch(UseAsset{ref("sky.exr"), AssetUsage::ViewportHdri});
  ASSERT_EQ(host.environments.size(), 1u);
  const auto& e = host.environments[0];
  EXPECT_EQ(e.width, 4u);
  EXPECT_EQ(e.height, 2u);
  EXPECT_EQ(e.processing, EnvironmentProcessing{});
  // Pixel 3 ends the first row: 3 + 3 = 6, showing that values above 1 reach the host unclamped.
  EXPECT_EQ(e.pixels[3], (Vec4{6.0f, 0.5f, 0.25f, 1}));
}

TEST_F(AssetOps, NewReferenceNamedAfterTheAsset) {
  dispatch(UseAsset{ref("tiles.png"), AssetUsage::NewImageReference});
  ASSERT_EQ(model.references.images.size(), 1u);
  const auto& r = model.references.images[0];
  EXPECT_EQ(r.name.str(), "tiles.png");
  EXPECT_EQ(r.resolution, (mathlib::UVec2{2, 2}));
  EXPECT_EQ(r.pixels, (std::vector<core::model::U8Color>{
                          {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}));
  EXPECT_EQ(model.layout.panels.size(), 2u);
  EXPECT_EQ(model.layout.panels[1].content, ViewportSceneContent::ReferenceBoard);
  ASSERT_FALSE(host.framings.empty());
  EXPECT_TRUE(host.framings.back()[1].has_value()) << "the board frames the new reference";

  // An HDR asset's values above 1 are stored as 255.
  dispatch(UseAsset{ref("sky.exr"), AssetUsage::NewImageReference});
  // The source pixel is (3, 0.5, 0.25): 3 is clamped to 1, 127.5 becomes 128 and 63.75 becomes 64,
  // so the conversion rounds instead of truncating.
  EXPECT_EQ(model.references.images[1].pixels[0], (core::model::U8Color{255, 128, 64, 255}));
  EXPECT_EQ(undo_count(), 0u);
}

// The picture is scaled up by nearest neighbour into a layer at the
// reference resolution, its top row in the canvas's last rows.
TEST_F(AssetOps, NewLayerFromAPicture) {
  paintable_document();
  const Model before = model;
  dispatch(UseAsset{ref("tiles.png"), AssetUsage::NewLayer});
  const auto& set = model.texture_sets[0];
  ASSERT_EQ(set.layers.size(), 2u);
  const auto& layer = set.layers[1];
  EXPECT_EQ(layer.name, "Layer 2");
  EXPECT_EQ(layer.resolution, (mathlib::IVec2{8, 4}));
  EXPECT_EQ(set.active_layer_idx, 1u);
  // Only the colour domain receives the picture; the other storage of the new layer stays
  // disabled.
  EXPECT_TRUE(layer.domain_storages[0].is_disabled());
  const auto* canvas = layer.domain_storages[1].canvas();
  ASSERT_NE(canvas, nullptr);
  const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};
  // Each picture pixel covers 4 x 2 canvas pixels and the rows are flipped. Canvas (7, 2) comes
  // from column 7 / 4 = 1 and row (3 - 2) / 2 = 0, green; (4, 0) comes from column 1 and row 3 / 2
  // = 1, white.
  EXPECT_EQ(canvas->get_pixel(0, 3), red);
  EXPECT_EQ(canvas->get_pixel(7, 2), green);
  EXPECT_EQ(canvas->get_pixel(3, 1), blue);
  EXPECT_EQ(canvas->get_pixel(4, 0), white);
  EXPECT_EQ(last_label(), "Add Layer");
  EXPECT_TRUE(messages().empty());
  // Copied before the undo, so that the redo can be compared with the exact result of the action.
  const Model after = model;
  undo();
  EXPECT_EQ(model, before);
  redo();
  EXPECT_EQ(model, after);
}

// The asset is found by its id in a scanned folder; the name it carries is
// never joined onto a folder, so it cannot lead outside one.
TEST_F(AssetOps, TheScannedEntryDecidesWhichFileIsRead) {
  paintable_document();
  write_picture(tmp_ / "secret.png", picture_of(1, 1, [](auto, auto) { return Vec4{0, 0, 0, 1}; }));
  // The id stays that of "tiles.png"; only the carried name is changed to point outside the
  // folder.
  AssetRef forged = ref("tiles.png");
  forged.name = filesys::make_shared_path("../secret.png");
  dispatch(UseAsset{forged, AssetUsage::NewLayer});
  ASSERT_EQ(model.texture_sets[0].layers.size(), 2u);
  // Red is the top left pixel of "tiles.png"; the black of "secret.png" would show here if the
  // name had been followed.
  EXPECT_EQ(model.texture_sets[0].layers[1].domain_storages[1].canvas()->get_pixel(0, 3), (Color{1, 0, 0, 1}));
}

TEST_F(AssetOps, UnknownAssetsAndDocumentsWithoutAColourDomainDoNothing) {
  paintable_document();
  AssetRef unknown = ref("tiles.png");
  unknown.id += 1;
  const Model before = model;
  for (auto usage : {AssetUsage::NewImageReference, AssetUsage::NewLayer}) dispatch(UseAsset{unknown, usage});
  AssetRef not_a_picture = ref("tiles.png");
  // The id still matches a scanned entry, so the kind alone must stop the action.
  not_a_picture.kind = 3;
  dispatch(UseAsset{not_a_picture, AssetUsage::NewLayer});
  EXPECT_EQ(model, before);
  // Kept out of the loop above because this usage does change the model: the background switches
  // even when the asset is not found.
  dispatch(UseAsset{unknown, AssetUsage::ViewportHdri});
  EXPECT_EQ(model.layout.panels[0].settings_3d.background.get(), Background3d::Environment);
  EXPECT_TRUE(host.environments.empty());

  // Mask, roughness and metalness only: no colour domain to put it in.
  model = before;
  // Turns the only colour domain into roughness and adds metalness as a third domain, leaving the
  // picture no place to go.
  model.domains.custom[0].usage = DomainUsage::Roughness;
  add_custom_domain("Metallic", CanvasFormat::ByteChannel, DomainUsage::Metalness);
  // Keeps one storage per domain in the existing layers after the third domain was added.
  for (auto& l : model.texture_sets[0].layers) l.domain_storages.resize(3);
  const Model plain = model;
  dispatch(UseAsset{ref("grey.png"), AssetUsage::NewLayer});
  EXPECT_EQ(model, plain);
  EXPECT_EQ(undo_count(), 0u);
  const auto root = application::history::HistoryFolder::root().value();
  // An undo count of 0 would not reveal snapshot files left by an abandoned step, so the history
  // folder itself must be absent or empty.
  EXPECT_TRUE(!fs::exists(root) || fs::is_empty(root)) << "no undo data left behind";
}

}  // namespace
}  // namespace editor_test
