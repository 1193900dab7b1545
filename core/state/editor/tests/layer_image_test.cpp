#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/model/layer/layer.hpp"
#include "core/model/layer/layer_stack.hpp"
#include "core/state/editor/import_op.hpp"
#include "core/state/editor/layer_support.hpp"
#include "codec_samples.hpp"
#include "editor_test_support.hpp"

namespace editor_test {
namespace {

using application::notification::NotificationKind;
using mathlib::Vec4;

class LayerImages : public EditorTest {
 protected:
  // Domains: the mask, "Color" (ByteColor), "Height" (FloatColor),
  // "Rough" (ByteChannel), "Depth" (FloatChannel); one texture set with one
  // `width` x `height` layer whose storages are all Disabled.
  void document(std::int32_t width, std::int32_t height) {
    add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
    add_custom_domain("Height", CanvasFormat::FloatColor, DomainUsage::Bump);
    add_custom_domain("Rough", CanvasFormat::ByteChannel, DomainUsage::Roughness);
    add_custom_domain("Depth", CanvasFormat::FloatChannel, DomainUsage::Bump);
    model.texture_sets.push_back(set_of({layer_of("L", width, height, std::vector<DomainStorage>(5))}, 0));
  }
  DomainStorage& storage(std::size_t slot) { return model.texture_sets[0].layers[0].domain_storages[slot]; }
  const CanvasStorage& canvas(std::size_t slot) { return *storage(slot).canvas(); }

  // Domains "Color" (ByteColor) and "Albedo" (FloatColor); imports an OBJ
  // quad whose material's base colour is the picture `texture`, a file in
  // the test's folder, and expects one texture set of it.
  void import_quad_coloured_by(const std::string& texture) {
    add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
    add_custom_domain("Albedo", CanvasFormat::FloatColor, DomainUsage::Albedo);
    write_bytes(tmp_ / "quad.mtl", "newmtl Paint\nKd 1 1 1\nmap_Kd " + texture + "\n");
    write_bytes(tmp_ / "quad.obj",
                "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                "usemtl Paint\nf 1/1 2/2 3/3 4/4\n");
    dispatch(ImportScene{filesys::PersistentFile::file_system(tmp_ / "quad.obj")});
    ASSERT_EQ(model.texture_sets.size(), 1u);
  }
  // An active OpenEXR texture of the export profile, named `name`, of the
  // four channels of domain `domain` at the largest layer's size.
  void add_rgba_exr_export(const char* name, Index domain) {
    core::model::ExportTexture texture;
    texture.name_format = core::model::SharedText(name);
    texture.file_format.set(core::model::ImageFormat::Exr);
    texture.channel_policy.set(core::model::ChannelPolicty::RGBAChannels);
    texture.resolution_policy.set(core::model::ResultionPolicy::LargestLayer);
    texture.active.set(true);
    for (std::uint64_t c = 0; c < 4; ++c) texture.channels[c] = core::model::ExportChannel{domain, c};
    model.export_profile.textures.push_back(texture);
  }
  // The texel (3, 3) of the first layer of texture set `set` in `domain`.
  Color first_layer_texel(std::size_t set, Index domain) {
    const auto* canvas = model.texture_sets[set].layers.at(0).domain_storages.at(domain).canvas();
    EXPECT_NE(canvas, nullptr);
    return canvas ? canvas->get_pixel(3, 3) : Color{};
  }
};

// An opaque picture moves into a layer of its size pixel for pixel, its top
// row in the canvas's last row, and comes back out as the same bytes.
TEST_F(LayerImages, SameSizeImportIsExactAndExportGivesThePictureBack) {
  document(8, 8);
  storage(1) = DomainStorage::constant({0.1f, 0.2f, 0.3f, 1.0f});
  const auto picture = picture_of(8, 8, [](std::uint32_t x, std::uint32_t y) {
    return Vec4{static_cast<float>(x * 30) / 255.0f, static_cast<float>(y * 30) / 255.0f, 17.0f / 255.0f, 1.0f};
  });
  const Model before = model;
  dispatch(ImportImageToLayer{0, 0, 1, write_picture(tmp_ / "in.png", picture)});
  ASSERT_EQ(canvas(1).kind(), PixelKind::Rgba8);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) {
      const auto c = canvas(1).get_pixel(x, 7 - y);
      const auto& p = picture.pixels[x + 8 * y];
      EXPECT_EQ(core::model::layer::pack_color_rgba8(c),
                core::model::layer::pack_color_rgba8({p.x, p.y, p.z, p.w}))
          << x << "," << y;
    }
  EXPECT_EQ(last_label(), "Import Image to Layer");
  EXPECT_EQ(last_message(), "Image imported.");

  const auto out = filesys::PersistentFile::file_system(tmp_ / "out.png");
  dispatch(ExportLayerImage{0, 0, 1, out});
  EXPECT_EQ(last_message(), "Layer image exported");
  EXPECT_FALSE(editor.pending_file_share.has_value()) << "written where the user chose: not offered again";
  const auto back = read_picture(tmp_ / "out.png");
  ASSERT_EQ(back.pixels.size(), picture.pixels.size());
  for (std::size_t i = 0; i < back.pixels.size(); ++i)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(back.pixels[i][c], picture.pixels[i][c], 1e-6f) << i;

  const Model after = model;
  undo();
  EXPECT_EQ(model, before) << "the constant storage is back";
  redo();
  EXPECT_EQ(model, after);
}

// A colour canvas holds colour multiplied by alpha; the PNG it is exported
// to holds colour apart from alpha, so a picture with partial alpha comes
// back as it went in: within the rounding of the 8-bit canvas (half a step
// of the multiplied byte, scaled up by 1 / alpha: under 1.5 steps, so at
// most one byte, for alpha above a third) and exactly for opaque pixels.
// A transparent pixel keeps no colour.
TEST_F(LayerImages, PartlyTransparentPictureComesBackThroughAColourCanvas) {
  const float alphas[] = {255, 200, 128, 90, 0};
  const float colours[] = {0, 1, 17, 40, 70, 128, 200, 220, 254, 255};
  constexpr std::uint32_t kW = std::size(colours), kH = std::size(alphas);
  document(kW, kH);
  const auto picture = picture_of(kW, kH, [&](std::uint32_t x, std::uint32_t y) {
    const float c = colours[x], d = colours[kW - 1 - x];
    return Vec4{c / 255.0f, d / 255.0f, 40.0f / 255.0f, alphas[y] / 255.0f};
  });
  dispatch(ImportImageToLayer{0, 0, 1, write_picture(tmp_ / "soft.png", picture)});
  ASSERT_EQ(canvas(1).kind(), PixelKind::Rgba8);
  dispatch(ExportLayerImage{0, 0, 1, filesys::PersistentFile::file_system(tmp_ / "soft_out.png")});
  EXPECT_EQ(last_message(), "Layer image exported");

  // Compared as the file's bytes.
  const auto byte = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
  const auto back = read_stored_samples(tmp_ / "soft_out.png");
  ASSERT_EQ(back.pixels.size(), picture.pixels.size());
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      const Vec4& want = picture.pixels[x + kW * y];
      const Vec4& got = back.pixels[x + kW * y];
      const std::string at = std::to_string(x) + "," + std::to_string(y);
      EXPECT_EQ(byte(got.w), byte(want.w)) << at;
      const int tolerance = alphas[y] == 255 ? 0 : 1;
      for (int c = 0; c < 3; ++c) {
        if (alphas[y] == 0) EXPECT_EQ(byte(got[c]), 0) << at << " channel " << c;
        else EXPECT_NEAR(byte(got[c]), byte(want[c]), tolerance) << at << " channel " << c;
      }
    }
  // Half transparent (40, 70, 220) comes back as itself, not as (20, 35, 110).
  const auto pixel =
      picture_of(1, 1, [](auto, auto) { return Vec4{40 / 255.0f, 70 / 255.0f, 220 / 255.0f, 128 / 255.0f}; });
  dispatch(ImportImageToLayer{0, 0, 1, write_picture(tmp_ / "one.png", pixel)});
  dispatch(ExportLayerImage{0, 0, 1, filesys::PersistentFile::file_system(tmp_ / "one_out.png")});
  const auto one = read_stored_samples(tmp_ / "one_out.png");
  ASSERT_EQ(one.pixels.size(), std::size_t{kW} * kH);
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(byte(one.pixels[0][c]), byte(pixel.pixels[0][c]), 1) << c;
}

// Constant colours are stored multiplied too, in 8-bit and float colour
// domains alike, and come out apart from alpha; a channel domain comes out
// as it is stored.
TEST_F(LayerImages, ConstantAndFloatColoursAreExportedApartFromAlpha) {
  document(2, 1);
  storage(1) = DomainStorage::constant({0.25f, 0.125f, 0.0f, 0.5f});
  storage(2) = DomainStorage::canvas(uniform_canvas(PixelKind::Rgba32F, 2, 1, {0.1f, 0.05f, 0.2f, 0.25f}));
  storage(3) = DomainStorage::canvas(uniform_canvas(PixelKind::R8, 2, 1, grey(0.2f)));
  struct Row {
    const char* name;
    Index domain;
    Vec4 expected;
    float tolerance;
  };
  const Row rows[] = {
      // 0.5 of 255 is 127.5, rounded away from zero.
      {"constant", 1, {128 / 255.0f, 64 / 255.0f, 0, 128 / 255.0f}, 1e-6f},
      {"float canvas, 16-bit", 2, {0.4f, 0.2f, 0.8f, 0.25f}, 0.5f / 65535.0f},
      {"channel", 3, {51 / 255.0f, 51 / 255.0f, 51 / 255.0f, 1}, 1e-6f},
  };
  for (const auto& r : rows) {
    const auto path = tmp_ / (std::string(r.name) + ".png");
    dispatch(ExportLayerImage{0, 0, r.domain, filesys::PersistentFile::file_system(path)});
    const auto back = read_stored_samples(path);
    ASSERT_EQ(back.pixels.size(), 2u) << r.name;
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(back.pixels[1][c], r.expected[c], r.tolerance) << r.name << " " << c;
  }
}

// OpenEXR holds colour multiplied by alpha, as a TIFF whose alpha is
// marked associated does, and so does a colour layer: such a file goes into
// a float colour layer as it stands, and an OpenEXR export whose alpha is
// that domain's own writes it back as it stood, light above its alpha
// among it.
TEST_F(LayerImages, ColourMultipliedByAlphaInTheFileComesBackThroughAnOpenExrExport) {
  const Vec4 stored[] = {{0.2f, 0.1f, 0.05f, 0.5f},
                         {0.75f, 0.3f, 0.15f, 0.75f},
                         {1.5f, 0.25f, 0.0f, 0.5f},
                         {0.3f, 0.6f, 0.9f, 1.0f},
                         {0.0f, 0.0f, 0.0f, 0.0f}};
  constexpr std::uint32_t kW = std::size(stored);
  document(kW, 1);
  add_rgba_exr_export("Paint", 2);
  const auto picture = picture_of(kW, 1, [&](std::uint32_t x, std::uint32_t) { return stored[x]; });
  for (const char* name : {"stored.exr", "stored.tif"}) {
    write_associated_samples(tmp_ / name, picture);
    dispatch(ImportImageToLayer{0, 0, 2, filesys::PersistentFile::file_system(tmp_ / name)});
    ASSERT_EQ(canvas(2).kind(), PixelKind::Rgba32F) << name;
    for (std::uint32_t x = 0; x < kW; ++x)
      EXPECT_EQ(canvas(2).get_pixel(x, 0), (Color{stored[x].x, stored[x].y, stored[x].z, stored[x].w}))
          << name << " " << x;

    const auto folder = tmp_ / (std::string(name) + " export");
    std::filesystem::create_directories(folder);
    dispatch(ExportAllTextures{filesys::make_shared_path(folder)});
    ASSERT_EQ(last_message(), "Exported 1 textures") << name;
    const auto back = read_stored_samples(folder / "Paint.exr");
    ASSERT_EQ(back.pixels.size(), std::size_t{kW}) << name;
    for (std::uint32_t x = 0; x < kW; ++x) EXPECT_EQ(back.pixels[x], stored[x]) << name << " " << x;
  }
}

// A texel that covers nothing leaves the layers below as they are, from
// every kind of file: an OpenEXR's or an associated-alpha TIFF's colour
// under an alpha of 0 (light that covers nothing) is no colour of a colour
// layer, which would otherwise add it onto what lies below, as a PNG's
// colour under a transparent pixel is none. Byte and float layers alike.
TEST_F(LayerImages, TexelWithoutAlphaLeavesTheLayersBelow) {
  add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
  add_custom_domain("Height", CanvasFormat::FloatColor, DomainUsage::Bump);
  const Color below{0.2f, 0.3f, 0.4f, 1.0f};
  model.texture_sets.push_back(set_of({layer_of("Below", 1, 1, {{}, DomainStorage::constant(below),
                                                                 DomainStorage::constant(below)}),
                                       layer_of("Above", 1, 1, std::vector<DomainStorage>(3))},
                                      1));
  const auto texel = picture_of(1, 1, [](auto, auto) { return Vec4{0.5f, 0.5f, 1.0f, 0.0f}; });
  write_associated_samples(tmp_ / "light.exr", texel);
  write_associated_samples(tmp_ / "light.tif", texel);
  write_picture(tmp_ / "light.png", texel);
  for (const char* name : {"light.exr", "light.tif", "light.png"})
    for (const Index domain : {Index{1}, Index{2}}) {
      SCOPED_TRACE(std::string(name) + ", domain " + std::to_string(domain));
      dispatch(ImportImageToLayer{0, 1, domain, filesys::PersistentFile::file_system(tmp_ / name)});
      const auto* above = model.texture_sets[0].layers[1].domain_storages[domain].canvas();
      ASSERT_NE(above, nullptr);
      EXPECT_EQ(above->get_pixel(0, 0), (Color{0, 0, 0, 0}));
      const Color composite = core::model::layer::CanvasLayer::sample_uv(
          core::model::layer::LayerStackView::of_texture_set(model.texture_sets[0]), domain, 0.5f, 0.5f, 0, 0);
      EXPECT_NEAR(composite.r, below.r, 1e-6f);
      EXPECT_NEAR(composite.g, below.g, 1e-6f);
      EXPECT_NEAR(composite.b, below.b, 1e-6f);
      EXPECT_NEAR(composite.a, below.a, 1e-6f);
    }
}

// A float file's alpha past [0, 1] enters a colour layer within it: a
// texel of alpha 2, 1.5 or the largest float (an infinity once read)
// composites over a brown layer as the same colour at alpha 1 does, opaque
// in the file's colour apart from alpha (it once took the brown away: the
// layer showed green, and the largest alpha a see-through hole); one of
// alpha -0.5 leaves the brown as it is. An OpenEXR (colour held multiplied
// by alpha) and a TIFF of unassociated alpha, into byte and float colour
// layers; the float layer's OpenEXR export then holds the opaque colour.
TEST_F(LayerImages, AlphaPastUnitCompositesAsItsNearestCoverage) {
  add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
  add_custom_domain("Height", CanvasFormat::FloatColor, DomainUsage::Bump);
  const Color brown{0.5f, 0.4f, 0.3f, 1.0f};
  model.texture_sets.push_back(set_of({layer_of("Below", 1, 1, {{}, DomainStorage::constant(brown),
                                                                 DomainStorage::constant(brown)}),
                                       layer_of("Above", 1, 1, std::vector<DomainStorage>(3))},
                                      1));
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    const char* file;
    Vec4 stored;
    Vec4 at_one;  // the same picture at alpha 1; none (alpha 0) for a texel covering nothing
  };
  const Row rows[] = {
      {"alpha 2.exr", {0.4f, 1.2f, 1.6f, 2.0f}, {0.2f, 0.6f, 0.8f, 1.0f}},
      {"alpha 1.5.exr", {0.3f, 0.9f, 1.2f, 1.5f}, {0.2f, 0.6f, 0.8f, 1.0f}},
      // Colour multiplied by an infinite alpha: none apart from it.
      {"alpha inf.exr", {0.2f, 0.6f, 0.8f, inf}, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"alpha -0.5.exr", {-0.1f, -0.3f, -0.4f, -0.5f}, {0, 0, 0, 0}},
      {"alpha 2.tif", {0.2f, 0.6f, 0.8f, 2.0f}, {0.2f, 0.6f, 0.8f, 1.0f}},
      {"alpha inf.tif", {0.2f, 0.6f, 0.8f, inf}, {0.2f, 0.6f, 0.8f, 1.0f}},
      {"alpha -0.5.tif", {0.2f, 0.6f, 0.8f, -0.5f}, {0, 0, 0, 0}},
  };
  const auto composite = [&](Index domain) {
    return core::model::layer::CanvasLayer::sample_uv(
        core::model::layer::LayerStackView::of_texture_set(model.texture_sets[0]), domain, 0.5f, 0.5f, 0, 0);
  };
  for (const Row& row : rows) {
    const std::string name = row.file;
    const auto picture = picture_of(1, 1, [&](auto, auto) { return row.stored; });
    if (name.ends_with(".exr")) write_associated_samples(tmp_ / name, picture);
    else write_unassociated_samples(tmp_ / name, picture);
    write_unassociated_samples(tmp_ / ("one " + name + ".tif"), picture_of(1, 1, [&](auto, auto) { return row.at_one; }));
    for (const Index domain : {Index{1}, Index{2}}) {
      SCOPED_TRACE(name + ", domain " + std::to_string(domain));
      dispatch(ImportImageToLayer{0, 1, domain, filesys::PersistentFile::file_system(tmp_ / name)});
      const Color got = composite(domain);
      const Color texel = model.texture_sets[0].layers[1].domain_storages[domain].canvas()->get_pixel(0, 0);
      EXPECT_GE(texel.a, 0.0f);
      EXPECT_LE(texel.a, 1.0f);
      dispatch(ImportImageToLayer{0, 1, domain, filesys::PersistentFile::file_system(tmp_ / ("one " + name + ".tif"))});
      const Color want = composite(domain);
      if (row.at_one.w == 0.0f) {
        EXPECT_EQ(want, brown);
      }
      EXPECT_NEAR(got.r, want.r, 1e-6f);
      EXPECT_NEAR(got.g, want.g, 1e-6f);
      EXPECT_NEAR(got.b, want.b, 1e-6f);
      EXPECT_NEAR(got.a, want.a, 1e-6f);
    }
  }

  // The largest alpha of a TIFF, exported: opaque, the file's colour.
  dispatch(ImportImageToLayer{0, 1, 2, filesys::PersistentFile::file_system(tmp_ / "alpha inf.tif")});
  add_rgba_exr_export("Height", 2);
  std::filesystem::create_directories(tmp_ / "out");
  dispatch(ExportAllTextures{filesys::make_shared_path(tmp_ / "out")});
  ASSERT_EQ(last_message(), "Exported 1 textures");
  const auto back = read_stored_samples(tmp_ / "out" / "Height.exr");
  ASSERT_EQ(back.pixels.size(), 1u);
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(back.pixels[0][c], (Vec4{0.2f, 0.6f, 0.8f, 1.0f})[c], 1e-6f) << c;
}

// A scene's texture whose alpha passes 1 fills a colour layer as the same
// picture imported does: opaque in its colour apart from alpha (it once
// gave the colour doubled at alpha 2).
TEST_F(LayerImages, SceneTextureAlphaPastOneEntersAsOpaque) {
  write_unassociated_samples(tmp_ / "texel.tif", picture_of(1, 1, [](auto, auto) { return Vec4{0.2f, 0.6f, 0.8f, 2.0f}; }));
  import_quad_coloured_by("texel.tif");
  if (HasFatalFailure()) return;
  const auto pixel = [&](std::size_t set, Index domain) { return first_layer_texel(set, domain); };
  const float b = core::model::layer::kByteToUnit;
  EXPECT_EQ(pixel(0, 1), (Color{51 * b, 153 * b, 204 * b, 255 * b}));
  EXPECT_EQ(pixel(0, 2), (Color{0.2f, 0.6f, 0.8f, 1.0f}));
  model.texture_sets.push_back(set_of({layer_of("L", 4, 4, std::vector<DomainStorage>(3))}, 0));
  for (const Index domain : {Index{1}, Index{2}}) {
    dispatch(ImportImageToLayer{1, 0, domain, filesys::PersistentFile::file_system(tmp_ / "texel.tif")});
    EXPECT_EQ(pixel(0, domain), pixel(1, domain)) << domain;
  }
}

// A scene's base colour texture enters a colour layer as the same picture
// imported into it does: an OBJ whose map_Kd texel is (0.8, 0.4, 0.2) at
// alpha 0.5 gives a canvas of (0.4, 0.2, 0.1, 0.5), and the layer exports
// the texel back (it once gave (0.8, 0.4, 0.2, 0.5) as the canvas, which
// exported as (1.0, 0.8, 0.4, 0.5)).
TEST_F(LayerImages, SceneTextureEntersAColourLayerAsItsPictureImportedDoes) {
  const Vec4 texel{0.8f, 0.4f, 0.2f, 0.5f};
  const auto picture = write_picture(tmp_ / "texel.tif", picture_of(1, 1, [&](auto, auto) { return texel; }),
                                     duviraza::image::ImageFormat::Tiff, true);
  import_quad_coloured_by("texel.tif");
  if (HasFatalFailure()) return;
  const auto pixel = [&](std::size_t set, Index domain) { return first_layer_texel(set, domain); };
  const float b = core::model::layer::kByteToUnit;
  EXPECT_EQ(pixel(0, 1), (Color{102 * b, 51 * b, 26 * b, 128 * b}));
  EXPECT_EQ(pixel(0, 2), (Color{0.4f, 0.2f, 0.1f, 0.5f}));

  // The same picture imported into a layer of its own.
  model.texture_sets.push_back(set_of({layer_of("L", 4, 4, std::vector<DomainStorage>(3))}, 0));
  for (const Index domain : {Index{1}, Index{2}}) {
    dispatch(ImportImageToLayer{1, 0, domain, picture});
    EXPECT_EQ(pixel(0, domain), pixel(1, domain)) << domain;
  }

  // Exported, the float layer gives the texel back, within 16-bit steps.
  dispatch(ExportLayerImage{0, 0, 2, filesys::PersistentFile::file_system(tmp_ / "scene.png")});
  const auto back = read_stored_samples(tmp_ / "scene.png");
  ASSERT_EQ(back.pixels.size(), std::size_t{2048} * 2048);
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(back.pixels[5][c], texel[c], 0.5f / 65535.0f) << c;
}

TEST_F(LayerImages, OtherSizesScaleByNearestNeighbour) {
  document(4, 1);
  const auto picture = picture_of(2, 1, [](std::uint32_t x, std::uint32_t) {
    return x == 0 ? Vec4{1, 0, 0, 1} : Vec4{0, 0, 1, 1};
  });
  dispatch(ImportImageToLayer{0, 0, 1, write_picture(tmp_ / "two.png", picture)});
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  EXPECT_EQ(canvas(1).get_pixel(0, 0), red);
  EXPECT_EQ(canvas(1).get_pixel(1, 0), red);
  EXPECT_EQ(canvas(1).get_pixel(2, 0), blue);
  EXPECT_EQ(canvas(1).get_pixel(3, 0), blue);
}

// Colour domains take pictures premultiplied, channel domains as they are
// (their red component only). The PNG holds colour apart from alpha.
TEST_F(LayerImages, PremultipliedForColourDomainsOnly) {
  document(1, 1);
  const auto file = write_picture(tmp_ / "half.png", picture_of(1, 1, [](auto, auto) { return Vec4{1, 0, 0, 0.6f}; }));
  dispatch(ImportImageToLayer{0, 0, 2, file});
  dispatch(ImportImageToLayer{0, 0, 3, file});
  dispatch(ImportImageToLayer{0, 0, 4, file});
  const Color multiplied = canvas(2).get_pixel(0, 0);
  EXPECT_NEAR(multiplied.r, 0.6f, 1e-6f);
  EXPECT_NEAR(multiplied.a, 0.6f, 1e-6f);
  EXPECT_EQ(multiplied.g, 0.0f);
  EXPECT_EQ(multiplied.b, 0.0f);
  EXPECT_EQ(canvas(3).kind(), PixelKind::R8);
  EXPECT_EQ(canvas(3).get_pixel(0, 0), (Color{1, 1, 1, 1}));
  EXPECT_EQ(canvas(4).kind(), PixelKind::R32F);
  EXPECT_EQ(canvas(4).get_pixel(0, 0), (Color{1, 1, 1, 1}));
  EXPECT_EQ(undo_count(), 3u);
}

TEST_F(LayerImages, ImportFailures) {
  document(2, 2);
  const Model before = model;
  write_bytes(tmp_ / "photo.png", "not a picture");
  dispatch(ImportImageToLayer{0, 0, 1, filesys::PersistentFile::file_system(tmp_ / "photo.png")});
  EXPECT_EQ(messages(), std::vector<std::string>{"Failed to import image from photo.png: FormatCorrupt"});
  EXPECT_EQ(kinds(), std::vector<NotificationKind>{NotificationKind::Error});

  // Indices that name nothing, and a slot past the domains: silent, and no
  // folder is left under "history".
  clear_notifications();
  const auto good = write_picture(tmp_ / "good.png", picture_of(1, 1, [](auto, auto) { return Vec4{1, 1, 1, 1}; }));
  dispatch(ImportImageToLayer{0, 1, 1, good});
  dispatch(ImportImageToLayer{1, 0, 1, good});
  dispatch(ImportImageToLayer{0, 0, 5, good});
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
  const auto root = application::history::HistoryFolder::root().value();
  EXPECT_TRUE(!std::filesystem::exists(root) || std::filesystem::is_empty(root));
}

// A picture without pixels has no pixel to clamp to: nothing is read from
// it and nothing written.
TEST(SampleImageNearest, PictureWithoutPixelsIsNeverRead) {
  auto canvas = uniform_canvas(PixelKind::Rgba8, 4, 4, {0.2f, 0.2f, 0.2f, 1});
  const auto copy = canvas;
  for (auto [w, h] : {std::pair{0u, 4u}, std::pair{4u, 0u}, std::pair{0u, 0u}}) {
    detail::sample_image_nearest(canvas, 4, 4, w, h, [](std::uint32_t, std::uint32_t) -> Color {
      ADD_FAILURE() << "read a picture without pixels";
      return {};
    });
  }
  EXPECT_EQ(canvas, copy);
}

TEST_F(LayerImages, ExportWritesSixteenBitsForFloatDomainsAndFailsWithoutPixels) {
  document(3, 2);
  storage(4) = DomainStorage::canvas(
      canvas_of(PixelKind::R32F, 3, 2, [](std::int32_t x, std::int32_t y) { return grey(0.1f * (x + 3 * y)); }));
  storage(1) = DomainStorage::constant({0.2f, 0.4f, 0.6f, 1.0f});
  dispatch(ExportLayerImage{0, 0, 4, filesys::PersistentFile::file_system(tmp_ / "depth.png")});
  dispatch(ExportLayerImage{0, 0, 1, filesys::PersistentFile::file_system(tmp_ / "color.png")});
  EXPECT_EQ(messages(), std::vector<std::string>{"Layer image exported"});

  // The PNG header: bit depth at byte 24, colour type at 25 (6, RGBA).
  const auto bytes = history_test::read_file(tmp_ / "depth.png");
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes[24], 16);
  EXPECT_EQ(bytes[25], 6);
  EXPECT_EQ(history_test::read_file(tmp_ / "color.png")[24], 8);
  const auto depth = read_picture(tmp_ / "depth.png");
  ASSERT_EQ(depth.width, 3u);
  // Picture row 0 is canvas row 1.
  EXPECT_NEAR(depth.pixels[0].x, 0.3f, 1e-4f);
  EXPECT_EQ(depth.pixels[0].x, depth.pixels[0].z);
  EXPECT_EQ(depth.pixels[0].w, 1.0f);
  const auto color = read_picture(tmp_ / "color.png");
  EXPECT_EQ(color.width * color.height, 6u);
  EXPECT_NEAR(color.pixels[5].y, 0.4f, 0.5f / 255.0f);

  struct Row {
    Index texture_set, layer, domain;
  };
  const Row failing[] = {{0, 0, 0}, {0, 0, 5}, {0, 1, 1}, {1, 0, 1}};
  for (const auto& r : failing) {
    clear_notifications();
    dispatch(ExportLayerImage{r.texture_set, r.layer, r.domain, filesys::PersistentFile::file_system(tmp_ / "x.png")});
    EXPECT_EQ(messages(), std::vector<std::string>{"Failed to export layer image"});
    EXPECT_EQ(kinds(), std::vector<NotificationKind>{NotificationKind::Error});
  }
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "x.png"));
  clear_notifications();
  dispatch(ExportLayerImage{0, 0, 1, filesys::PersistentFile::embedded("layer.png")});
  EXPECT_EQ(messages(), std::vector<std::string>{"Failed to export layer image"});
  EXPECT_EQ(undo_count(), 0u);
}

TEST_F(LayerImages, ActiveLayerImportIsSilent) {
  document(2, 2);
  const auto file = write_picture(tmp_ / "w.png", picture_of(1, 1, [](auto, auto) { return Vec4{1, 1, 1, 1}; }));
  dispatch(ImportImageToActiveLayer{1, file});
  EXPECT_TRUE(storage(1).is_disabled()) << "no active surface";
  model.surfaces.surfaces.push_back(surface_of("S"));
  model.surfaces.active_surface_idx = 0;
  dispatch(ImportImageToActiveLayer{1, file});
  EXPECT_TRUE(storage(1).is_disabled()) << "the active surface has no texture set";

  model.surfaces.surfaces[0].texture_set_idx = 0;
  dispatch(ImportImageToActiveLayer{1, file});
  ASSERT_NE(storage(1).canvas(), nullptr);
  EXPECT_EQ(canvas(1).get_pixel(1, 1), (Color{1, 1, 1, 1}));
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(undo_count(), 0u);
}

}  // namespace
}  // namespace editor_test
