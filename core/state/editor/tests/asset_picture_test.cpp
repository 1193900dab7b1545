// A picture of the asset library used as a new layer or a new reference
// gives what importing its file gives: the asset's file goes through the
// imports' own decode and pixel rule, not through the image cache's forms
// made for brushes and the environment.
#include <gtest/gtest.h>

#include "codec_samples.hpp"
#include "core/state/editor/asset_op.hpp"
#include "editor_test_support.hpp"

namespace editor_test {
namespace {

namespace fs = std::filesystem;
using application::notification::NotificationKind;
using core::model::layer::pack_color_rgba8;
using core::state::asset::fixture::wait_until_loaded;
using mathlib::Vec4;

// The decal's alpha by column, as the bytes its PNG holds.
constexpr float kDecalAlpha[] = {0, 1, 64, 128, 191, 255, 255, 255};

class AssetPictures : public EditorTest {
 protected:
  // A folder "pictures", registered and scanned, holding:
  // - "decal.png": 8 x 2, white, alpha by column `kDecalAlpha` (listed as
  //   grey);
  // - "glass.exr": 3 x 1, colour held multiplied by alpha 0, 0.25 and 0.5
  //   (the first pixel light without coverage, the last above 1);
  // - "deep.png": 4 x 2, 16 bits a channel, colours and alphas no 8-bit
  //   value holds exactly (listed as colour).
  void SetUp() override {
    EditorTest::SetUp();
    folder_ = tmp_ / "pictures";
    fs::create_directories(folder_);
    write_picture(folder_ / "decal.png",
                  picture_of(8, 2, [](std::uint32_t x, std::uint32_t) { return Vec4{1, 1, 1, kDecalAlpha[x] / 255}; }));
    write_associated_samples(folder_ / "glass.exr", picture_of(3, 1, [](std::uint32_t x, std::uint32_t) {
                               const Vec4 pixels[] = {{0.3f, 0.6f, 0.9f, 0}, {0.05f, 0.1f, 0.2f, 0.25f},
                                                      {0.5f, 0.25f, 2.0f, 0.5f}};
                               return pixels[x];
                             }));
    write_picture(folder_ / "deep.png",
                  picture_of(4, 2,
                             [](std::uint32_t x, std::uint32_t y) {
                               const float k = static_cast<float>(x + 4 * y);
                               return Vec4{(1000 + 7001 * k) / 65535, (60001 - 5003 * k) / 65535, 0.0123f * k,
                                           (20000 + 6007 * k) / 65535};
                             }),
                  duviraza::image::ImageFormat::Png, /*high=*/true);
    dispatch(AddAssetFolder{filesys::make_shared_path(folder_)});
    ASSERT_TRUE(wait_until_loaded(assets));
  }

  // The action's form of the listed entry `name`.
  AssetRef ref(std::string_view name) { return listed_asset(assets, 0, name); }

  // A new document with a colour domain "Color" of `format` and a texture
  // set of reference size 8 x 4, holding an 8 x 4 layer "Base", linked to
  // the active surface.
  void paintable_document(CanvasFormat format) {
    model = Model::make_empty();
    add_custom_domain("Color", format, DomainUsage::Color);
    model.texture_sets.push_back(set_of({layer_of("Base", 8, 4, std::vector<DomainStorage>(2))}, 0));
    model.texture_sets[0].reference_resolution = {8, 4};
    model.surfaces.surfaces.push_back(surface_of("S"));
    model.surfaces.surfaces[0].texture_set_idx = 0;
    model.surfaces.active_surface_idx = 0;
  }

  filesys::PersistentFile file(std::string_view name) const {
    return filesys::PersistentFile::file_system(folder_ / name);
  }

  fs::path folder_;
};

// Every pixel of canvas `got` equals that of `want`, bit for bit; a
// difference is shown at its first pixel, with the number of pixels that
// differ.
void expect_same_canvas(const CanvasStorage& got, const CanvasStorage& want, const std::string& what) {
  ASSERT_EQ(got.kind(), want.kind()) << what;
  ASSERT_EQ(got.width(), want.width()) << what;
  ASSERT_EQ(got.height(), want.height()) << what;
  std::uint64_t differing = 0;
  for (std::uint64_t y = 0; y < got.height(); ++y)
    for (std::uint64_t x = 0; x < got.width(); ++x) {
      if (got.get_pixel(x, y) == want.get_pixel(x, y)) continue;
      if (differing++ == 0) {
        EXPECT_EQ(got.get_pixel(x, y), want.get_pixel(x, y)) << what << " at " << x << "," << y;
      }
    }
  EXPECT_EQ(differing, 0u) << what << ": pixels that differ";
}

// The new layer's colour canvas is the canvas that importing the asset's
// file into a layer of the same size makes, in 8-bit and float colour
// domains alike: a grey decal keeps its alpha, an OpenEXR its alpha and its
// colour multiplied by it, a 16-bit picture its precision.
TEST_F(AssetPictures, NewLayerIsTheCanvasTheLayerImportMakes) {
  struct Row {
    const char* asset;
    CanvasFormat format;
  };
  const Row rows[] = {
      {"decal.png", CanvasFormat::ByteColor}, {"decal.png", CanvasFormat::FloatColor},
      {"glass.exr", CanvasFormat::ByteColor}, {"glass.exr", CanvasFormat::FloatColor},
      {"deep.png", CanvasFormat::ByteColor},  {"deep.png", CanvasFormat::FloatColor},
  };
  for (const Row& row : rows) {
    const std::string what = std::string(row.asset) + (row.format == CanvasFormat::ByteColor ? " bytes" : " floats");
    paintable_document(row.format);
    dispatch(UseAsset{ref(row.asset), AssetUsage::NewLayer});
    const auto& set = model.texture_sets[0];
    ASSERT_EQ(set.layers.size(), 2u) << what;
    EXPECT_EQ(last_label(), "Add Layer") << what;
    dispatch(ImportImageToLayer{0, 0, 1, file(row.asset)});
    const auto* imported = set.layers[0].domain_storages[1].canvas();
    const auto* used = set.layers[1].domain_storages[1].canvas();
    ASSERT_TRUE(imported && used) << what;
    expect_same_canvas(*used, *imported, what);
  }
}

// Known values of the new layer itself: the decal's alpha column by column
// over the whole height, no colour where it is transparent; the OpenEXR's
// alphas, its transparent pixel without its light.
TEST_F(AssetPictures, NewLayerKeepsTheAlphaOfGreyAndOpenExrPictures) {
  paintable_document(CanvasFormat::ByteColor);
  dispatch(UseAsset{ref("decal.png"), AssetUsage::NewLayer});
  ASSERT_EQ(model.texture_sets[0].layers.size(), 2u);
  const auto& decal = *model.texture_sets[0].layers[1].domain_storages[1].canvas();
  for (std::uint64_t x = 0; x < 8; ++x)
    for (std::uint64_t y = 0; y < 4; ++y) {
      const float a = kDecalAlpha[x] / 255;
      EXPECT_EQ(pack_color_rgba8(decal.get_pixel(x, y)), pack_color_rgba8({a, a, a, a})) << x << "," << y;
    }

  paintable_document(CanvasFormat::FloatColor);
  dispatch(UseAsset{ref("glass.exr"), AssetUsage::NewLayer});
  ASSERT_EQ(model.texture_sets[0].layers.size(), 2u);
  const auto& glass = *model.texture_sets[0].layers[1].domain_storages[1].canvas();
  EXPECT_EQ(glass.get_pixel(0, 0), (Color{0, 0, 0, 0}));
  EXPECT_EQ(glass.get_pixel(4, 0), (Color{0.05f, 0.1f, 0.2f, 0.25f}));
  EXPECT_EQ(glass.get_pixel(7, 3), (Color{0.5f, 0.25f, 2.0f, 0.5f}));
}

// The new reference holds what importing the asset's file as a reference
// holds: alpha kept for grey and OpenEXR pictures, colour multiplied by it.
TEST_F(AssetPictures, NewReferenceIsWhatTheReferenceImportMakes) {
  for (const char* asset : {"decal.png", "glass.exr", "deep.png"}) {
    model = Model::make_empty();
    dispatch(UseAsset{ref(asset), AssetUsage::NewImageReference});
    dispatch(ImportReferenceImage{file(asset)});
    const auto& images = model.references.images;
    ASSERT_EQ(images.size(), 2u) << asset;
    EXPECT_EQ(images[0].name.str(), asset);
    EXPECT_EQ(images[0].resolution, images[1].resolution) << asset;
    EXPECT_EQ(images[0].pixels, images[1].pixels) << asset;
  }
  // The decal's alpha 0.5 and 1 as bytes, its white multiplied by them.
  model = Model::make_empty();
  dispatch(UseAsset{ref("decal.png"), AssetUsage::NewImageReference});
  ASSERT_EQ(model.references.images.size(), 1u);
  EXPECT_EQ(model.references.images[0].pixels[3], (core::model::U8Color{128, 128, 128, 128}));
  EXPECT_EQ(model.references.images[0].pixels[7], (core::model::U8Color{255, 255, 255, 255}));
}

// An asset whose file has gone or changed since its folder was scanned, or
// whose folder was removed, makes no layer and no reference, records no
// step and says so, as importing such a file does.
TEST_F(AssetPictures, AnAssetWithoutItsPictureMakesNothingAndSaysSo) {
  enum class Spoil { RemoveFile, OverwriteFile, RemoveFolder };
  struct Row {
    const char* name;
    Spoil spoil;
  };
  const Row rows[] = {
      {"file removed", Spoil::RemoveFile},
      {"file no longer a picture", Spoil::OverwriteFile},
      {"folder removed", Spoil::RemoveFolder},
  };
  paintable_document(CanvasFormat::ByteColor);
  for (const Row& row : rows) {
    // A folder of its own, whose decal has an id of its own.
    const fs::path folder = tmp_ / row.name;
    fs::create_directories(folder);
    fs::copy_file(folder_ / "decal.png", folder / "decal.png");
    dispatch(AddAssetFolder{filesys::make_shared_path(folder)});
    ASSERT_TRUE(wait_until_loaded(assets));
    const AssetRef decal = listed_asset(assets, assets.folders.size() - 1, "decal.png");
    switch (row.spoil) {
      case Spoil::RemoveFile:
        fs::remove(folder / "decal.png");
        break;
      case Spoil::OverwriteFile:
        write_bytes(folder / "decal.png", "\x89PNG\r\n");
        break;
      case Spoil::RemoveFolder:
        dispatch(RemoveAssetDirectory{assets.folders.size() - 1});
        break;
    }

    const Model before = model;
    clear_notifications();
    dispatch(UseAsset{decal, AssetUsage::NewLayer});
    EXPECT_EQ(model, before) << row.name;
    EXPECT_EQ(undo_count(), 0u) << row.name;
    EXPECT_EQ(messages(), std::vector<std::string>{"Failed to import image from decal.png: FormatCorrupt"})
        << row.name;
    EXPECT_EQ(kinds(), std::vector<NotificationKind>{NotificationKind::Error}) << row.name;

    clear_notifications();
    dispatch(UseAsset{decal, AssetUsage::NewImageReference});
    EXPECT_TRUE(model.references.images.empty()) << row.name;
    EXPECT_EQ(messages(), std::vector<std::string>{"Failed to import reference image"}) << row.name;
    EXPECT_EQ(kinds(), std::vector<NotificationKind>{NotificationKind::Error}) << row.name;
  }
}

}  // namespace
}  // namespace editor_test
