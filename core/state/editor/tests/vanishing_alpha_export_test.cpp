#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include "codec_samples.hpp"
#include "editor_test_support.hpp"

// Colour under an alpha so small that colour divided by it passes a float's
// reach (0.5 over 1e-40) has no colour apart from alpha to recover: written
// apart from alpha it is the colour as stored, as the image reader keeps it,
// never infinity. An alpha of 0 still writes black.
namespace editor_test {
namespace {

using core::model::ChannelPolicty;
using core::model::ExportChannel;
using core::model::ExportTexture;
using core::model::ImageFormat;
using mathlib::Vec4;

class VanishingAlphaExports : public EditorTest {
 protected:
  // Domains: the mask, "Paint" (FloatColor); one texture set with one
  // 3 x 1 layer whose storages are Disabled.
  void SetUp() override {
    EditorTest::SetUp();
    add_custom_domain("Paint", CanvasFormat::FloatColor, DomainUsage::Color);
    model.texture_sets.push_back(set_of({layer_of("L", 3, 1, std::vector<DomainStorage>(2))}, 0));
  }
  CanvasStorage* paint() { return model.texture_sets[0].layers[0].domain_storages[1].canvas(); }

  // An active export texture of the paint domain's colour in `format`,
  // with its alpha in the fourth slot unless `policy` leaves it out.
  void add_texture(std::string name, ImageFormat format, ChannelPolicty policy) {
    ExportTexture t;
    t.name_format = core::model::SharedText(std::move(name));
    t.file_format.set(format);
    t.channel_policy.set(policy);
    t.resolution_policy.set(core::model::ResultionPolicy::LargestLayer);
    t.active.set(true);
    t.channels = {ExportChannel{1, 0}, ExportChannel{1, 1}, ExportChannel{1, 2}, ExportChannel{1, 3}};
    model.export_profile.textures.push_back(std::move(t));
  }
};

TEST_F(VanishingAlphaExports, ColourWhoseQuotientIsNotFiniteIsWrittenAsStored) {
  // An OpenEXR file's texels, colour multiplied by alpha: the colour layer
  // keeps them as the file holds them.
  const Vec4 stored[] = {{0.5f, 0.5f, 0.5f, 1e-40f}, {0.25f, 0.125f, 0.5f, 0.5f}};
  write_associated_samples(tmp_ / "faint.exr", picture_of(3, 1, [&](std::uint32_t x, std::uint32_t) {
                             return x < 2 ? stored[x] : Vec4{0, 0, 0, 0};
                           }));
  dispatch(ImportImageToLayer{0, 0, 1, filesys::PersistentFile::file_system(tmp_ / "faint.exr")});
  ASSERT_NE(paint(), nullptr);
  ASSERT_EQ(paint()->kind(), PixelKind::Rgba32F);
  for (std::uint32_t x = 0; x < 2; ++x)
    EXPECT_EQ(paint()->get_pixel(x, 0), (Color{stored[x].x, stored[x].y, stored[x].z, stored[x].w})) << x;
  // Colour where nothing covers: written black, as always.
  paint()->set_pixel(2, 0, {0.25f, 0.5f, 1.0f, 0.0f});

  struct Row {
    const char* file;
    Vec4 faint;  // the first pixel as written
    float tolerance;
  };
  const Row rows[] = {
      {"Float Tiff.tiff", {0.5f, 0.5f, 0.5f, 1e-40f}, 0.0f},
      {"Exr Rgb.exr", {0.5f, 0.5f, 0.5f, 1.0f}, 0.0f},
      // The layer's own picture, 16 bits a channel.
      {"layer.png", {0.5f, 0.5f, 0.5f, 0.0f}, 1.0f / 65535.0f},
  };
  add_texture("Float Tiff", ImageFormat::Tiff, ChannelPolicty::RGBAChannels);
  add_texture("Exr Rgb", ImageFormat::Exr, ChannelPolicty::RGBChannels);
  std::filesystem::create_directories(tmp_ / "out");
  dispatch(ExportAllTextures{filesys::make_shared_path(tmp_ / "out")});
  ASSERT_EQ(last_message(), "Exported 2 textures");
  dispatch(ExportLayerImage{0, 0, 1, filesys::PersistentFile::file_system(tmp_ / "out" / "layer.png")});
  ASSERT_EQ(last_message(), "Layer image exported");

  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    const auto back = read_stored_samples(tmp_ / "out" / r.file);
    ASSERT_EQ(back.pixels.size(), 3u);
    const bool with_alpha = std::string(r.file) != "Exr Rgb.exr";
    for (int c = 0; c < (with_alpha ? 4 : 3); ++c) {
      EXPECT_TRUE(std::isfinite(back.pixels[0][c])) << "channel " << c;
      EXPECT_NEAR(back.pixels[0][c], r.faint[c], r.tolerance) << "channel " << c;
      EXPECT_NEAR(back.pixels[1][c], (Vec4{0.5f, 0.25f, 1.0f, 0.5f})[c], std::max(r.tolerance, 1e-7f))
          << "channel " << c;
      EXPECT_EQ(back.pixels[2][c], 0.0f) << "channel " << c;
    }
  }
}

}  // namespace
}  // namespace editor_test
