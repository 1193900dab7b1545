#include "core/state/editor/export_run.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>

#include "codec_samples.hpp"
#include "editor_test_support.hpp"

namespace editor_test {
namespace {

namespace fs = std::filesystem;
using application::notification::NotificationKind;
using core::model::ChannelPolicty;
using core::model::ExportChannel;
using core::model::ExportTexture;
using core::model::ImageFormat;
using core::model::LayerPolicy;
using core::model::ResultionPolicy;
using mathlib::Vec4;

// The colour of canvas pixel (x, y) of the test layer apart from alpha, and
// its alpha: bytes whose product is a whole byte too (every colour byte is
// a multiple of 15, every alpha 255, 255 / 3 or 255 / 5), so that every
// 8-bit format keeps the colour exactly both apart from alpha and
// multiplied by it.
Color straight_pixel(std::int32_t x, std::int32_t y) {
  const float alphas[] = {255, 85, 51};
  return {static_cast<float>(30 + 45 * x) / 255.0f, static_cast<float>(195 - 60 * y) / 255.0f, 90.0f / 255.0f,
          alphas[y] / 255.0f};
}
// The canvas pixel (x, y): colour multiplied by alpha, as colour canvases
// hold it.
Color layer_pixel(std::int32_t x, std::int32_t y) {
  const Color s = straight_pixel(x, y);
  const auto times_alpha = [&](float c) { return std::round(c * s.a * 255.0f) / 255.0f; };
  return {times_alpha(s.r), times_alpha(s.g), times_alpha(s.b), s.a};
}
// The height of canvas pixel (x, y).
float height_at(std::int32_t x, std::int32_t y) { return 0.125f * static_cast<float>(x) + 2.0f * static_cast<float>(y); }

// The entries of a ZIP archive: name and bytes.
std::map<std::string, std::vector<std::uint8_t>> unzip(const fs::path& archive) {
  std::map<std::string, std::vector<std::uint8_t>> out;
  int error = 0;
  zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::vector<std::uint8_t> bytes(st.size);
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    out[st.name] = std::move(bytes);
  }
  zip_close(z);
  return out;
}

class ExportRuns : public EditorTest {
 protected:
  // Domains: the mask, "Color" (ByteColor), "Height" (FloatChannel). One
  // texture set "Body" (reference 8 x 8) with one visible 4 x 3 layer
  // holding `layer_pixel` and `height_at`, and an opaque mask.
  void SetUp() override {
    EditorTest::SetUp();
    add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
    add_custom_domain("Height", CanvasFormat::FloatChannel, DomainUsage::Bump);
    auto layer = layer_of("L", 4, 3,
                          {DomainStorage::canvas(uniform_canvas(PixelKind::R8, 4, 3, grey(1))),
                           DomainStorage::canvas(canvas_of(PixelKind::Rgba8, 4, 3, layer_pixel)),
                           DomainStorage::canvas(canvas_of(PixelKind::R32F, 4, 3, [](std::int32_t x, std::int32_t y) {
                             return grey(height_at(x, y));
                           }))});
    model.texture_sets.push_back(set_of({std::move(layer)}, 0));
    model.texture_sets[0].name = "Body";
    model.texture_sets[0].reference_resolution = {8, 8};
  }

  // An active export texture of the test set, sized by its largest layer.
  ExportTexture& add_texture(std::string name, ImageFormat format, ChannelPolicty policy,
                             std::array<std::optional<ExportChannel>, 4> channels) {
    ExportTexture t;
    t.name_format = core::model::SharedText(std::move(name));
    t.file_format.set(format);
    t.channel_policy.set(policy);
    t.resolution_policy.set(ResultionPolicy::LargestLayer);
    t.active.set(true);
    t.channels = channels;
    model.export_profile.textures.push_back(std::move(t));
    return model.export_profile.textures.back();
  }
  void color_texture(std::string name, ImageFormat format) {
    add_texture(std::move(name), format, ChannelPolicty::RGBAChannels,
                {ExportChannel{1, 0}, ExportChannel{1, 1}, ExportChannel{1, 2}, ExportChannel{1, 3}});
  }
  void height_texture(std::string name, ImageFormat format) {
    add_texture(std::move(name), format, ChannelPolicty::SingleChannel, {ExportChannel{2, 0}});
  }
  filesys::SharedPath out_folder() {
    fs::create_directories(tmp_ / "out");
    return filesys::make_shared_path(tmp_ / "out");
  }

  // Expects `picture` to be the test layer's colour, apart from alpha or
  // multiplied by it, image row k holding canvas row 2 - k.
  static void expect_layer_colors(const scene_ir::scene::IrTexture& picture, bool multiplied, bool with_alpha,
                                  float tolerance, const std::string& what) {
    ASSERT_EQ(picture.width, 4u) << what;
    ASSERT_EQ(picture.height, 3u) << what;
    for (std::int32_t k = 0; k < 3; ++k)
      for (std::int32_t x = 0; x < 4; ++x) {
        const Color c = multiplied ? layer_pixel(x, 2 - k) : straight_pixel(x, 2 - k);
        const Vec4& p = picture.pixels[static_cast<std::size_t>(x + 4 * k)];
        EXPECT_NEAR(p.x, c.r, tolerance) << what << " " << x << "," << k;
        EXPECT_NEAR(p.y, c.g, tolerance) << what << " " << x << "," << k;
        EXPECT_NEAR(p.z, c.b, tolerance) << what << " " << x << "," << k;
        if (with_alpha) {
          EXPECT_NEAR(p.w, c.a, tolerance) << what << " " << x << "," << k;
        }
      }
  }
};

// Every format writes the composited layer upside up and reads back equal:
// exactly for PNG, TIFF and OpenEXR, within JPEG's loss for JPEG; the float
// domain keeps its values above 1 in OpenEXR and float TIFF. PNG, TIFF and
// JPEG hold colour apart from alpha, OpenEXR multiplied by it; the files
// are read with the codec library, samples as stored.
TEST_F(ExportRuns, EveryFormatReadsBackEqual) {
  color_texture("Base Color", ImageFormat::Png);
  color_texture("Color Jpeg", ImageFormat::Jpg);
  color_texture("Color Tiff", ImageFormat::Tiff);
  color_texture("Color Exr", ImageFormat::Exr);
  height_texture("Height", ImageFormat::Exr);
  height_texture("Height Tiff", ImageFormat::Tiff);
  const auto folder = out_folder();
  dispatch(ExportAllTextures{folder});
  EXPECT_EQ(messages(), std::vector<std::string>{"Exported 6 textures"});
  EXPECT_FALSE(editor.pending_file_share.has_value()) << "a chosen folder is not offered again";
  EXPECT_EQ(undo_count(), 0u);

  expect_layer_colors(read_stored_samples(*folder / "Base Color.png"), false, true, 1e-6f, "png");
  expect_layer_colors(read_stored_samples(*folder / "Color Jpeg.jpg"), false, false, 0.06f, "jpg");
  expect_layer_colors(read_stored_samples(*folder / "Color Tiff.tiff"), false, true, 1e-6f, "tiff");
  expect_layer_colors(read_stored_samples(*folder / "Color Exr.exr"), true, true, 1e-6f, "exr");
  for (const char* name : {"Height.exr", "Height Tiff.tiff"}) {
    const auto height = read_picture(*folder / name);
    ASSERT_EQ(height.pixels.size(), 12u) << name;
    for (std::int32_t k = 0; k < 3; ++k)
      for (std::int32_t x = 0; x < 4; ++x) {
        const float h = height_at(x, 2 - k);
        EXPECT_EQ(height.pixels[static_cast<std::size_t>(x + 4 * k)], (Vec4{h, h, h, 1})) << name << " " << x;
      }
  }
  // The float domain makes the PNG 16-bit; the colour one stays 8-bit.
  height_texture("Height16", ImageFormat::Png);
  dispatch(ExportOneTexture{6, folder});
  EXPECT_EQ(last_message(), "Exported texture");
  EXPECT_EQ(history_test::read_file(*folder / "Height16.png")[24], 16);
  EXPECT_EQ(history_test::read_file(*folder / "Base Color.png")[24], 8);
}

// Without a folder the files go to the temporary export folder: one file is
// offered as it is, several packed into "export.zip", whose entries read
// back as the files.
TEST_F(ExportRuns, WithoutAFolderTheFilesAreOffered) {
  color_texture("Base", ImageFormat::Png);
  height_texture("Height", ImageFormat::Exr);
  dispatch(ExportOneTexture{0, std::nullopt});
  ASSERT_TRUE(editor.pending_file_share.has_value());
  EXPECT_EQ(editor.pending_file_share->path().filename(), "Base.png");
  expect_layer_colors(read_stored_samples(editor.pending_file_share->path()), false, true, 1e-6f, "offered");

  dispatch(ExportAllTextures{std::nullopt});
  ASSERT_TRUE(editor.pending_file_share.has_value());
  const fs::path archive = editor.pending_file_share->path();
  EXPECT_EQ(archive.filename(), "export.zip");
  EXPECT_FALSE(fs::exists(archive.parent_path() / "Base.png.tmp"));
  const auto entries = unzip(archive);
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& [name, bytes] : entries) {
    EXPECT_EQ(bytes, history_test::read_file(archive.parent_path() / name)) << name;
  }
  EXPECT_EQ(last_message(), "Exported 2 textures");
}

TEST_F(ExportRuns, WhatIsExportedAndWhatIsNot) {
  dispatch(ExportAllTextures{std::nullopt});
  EXPECT_TRUE(messages().empty()) << "an empty profile: nothing";

  color_texture("Off", ImageFormat::Png);
  model.export_profile.textures[0].active.set(false);
  dispatch(ExportAllTextures{out_folder()});
  EXPECT_EQ(messages(), std::vector<std::string>{"Exported 0 textures"});
  EXPECT_TRUE(fs::is_empty(tmp_ / "out"));

  clear_notifications();
  dispatch(ExportOneTexture{0, out_folder()});
  EXPECT_EQ(messages(), std::vector<std::string>{"Failed to export texture"});
  EXPECT_EQ(kinds(), std::vector<NotificationKind>{NotificationKind::Error});
  clear_notifications();
  dispatch(ExportOneTexture{1, out_folder()});
  EXPECT_TRUE(messages().empty()) << "an index out of range: nothing";
}

// A chosen folder that is not a folder is a failure, not an export into
// some other place reported as done.
TEST_F(ExportRuns, ChosenFolderThatIsNoFolderFails) {
  color_texture("Base", ImageFormat::Png);
  write_bytes(tmp_ / "plain", "x");
  for (const fs::path& chosen : {tmp_ / "plain", tmp_ / "gone"}) {
    clear_notifications();
    const auto folder = filesys::make_shared_path(chosen);
    dispatch(ExportAllTextures{folder});
    dispatch(ExportOneTexture{0, folder});
    EXPECT_EQ(messages(), std::vector<std::string>{"No directory selected for export"}) << chosen;
    EXPECT_EQ(kinds(), std::vector<NotificationKind>{NotificationKind::Error});
  }
  EXPECT_FALSE(editor.pending_file_share.has_value());
}

// A size whose pixels cannot be held is a failure, not the end of the
// program.
TEST_F(ExportRuns, SizesTooLargeToHoldFail) {
  auto& t = add_texture("Huge", ImageFormat::Png, ChannelPolicty::RGBChannels, {ExportChannel{1, 0}});
  t.resolution_policy.set(ResultionPolicy::Override);
  t.resolution_override.set(mathlib::UVec2{65535, 65535});
  EXPECT_EQ(prepare_export_job(model, t).error(), ExportJobError::TooLarge);
  dispatch(ExportOneTexture{0, out_folder()});
  dispatch(ExportAllTextures{out_folder()});
  EXPECT_EQ(messages(), (std::vector<std::string>{"Failed to export texture", "Failed to export textures"}));
  EXPECT_TRUE(fs::is_empty(tmp_ / "out"));
}

// The files could not be listed or packed: the run reports it.
TEST_F(ExportRuns, FailedHandOverIsReported) {
  const auto folder = out_folder();
  write_bytes(*folder / "a.png", "a");
  write_bytes(tmp_ / "secret", "s");
  fs::create_symlink(tmp_ / "secret", *folder / "b.png");
  editor.pending_file_share = filesys::PersistentFile::file_system(tmp_ / "old.png");
  EXPECT_FALSE(offer_export_files(editor, std::nullopt, folder));
  EXPECT_FALSE(editor.pending_file_share.has_value());
  EXPECT_TRUE(offer_export_files(editor, folder, folder)) << "a chosen folder offers nothing";
  fs::remove(*folder / "b.png");
  EXPECT_TRUE(offer_export_files(editor, std::nullopt, folder));
  EXPECT_EQ(editor.pending_file_share->path(), *folder / "a.png");
}

// ---------------------------------------------------------------------------
// Jobs

TEST_F(ExportRuns, SizeByPolicy) {
  auto& set = model.texture_sets[0];
  auto& t = add_texture("T", ImageFormat::Png, ChannelPolicty::RGBAChannels, {});
  struct Row {
    ResultionPolicy policy;
    std::vector<mathlib::IVec2> layers;
    mathlib::UVec2 size;
  };
  const Row rows[] = {
      {ResultionPolicy::TextureSet, {{4, 3}}, {8, 8}},
      {ResultionPolicy::Override, {{4, 3}}, {5, 7}},
      {ResultionPolicy::LargestLayer, {{4, 3}, {3, 4}, {5, 1}}, {4, 3}},
      {ResultionPolicy::LargestLayer, {{2, 2}, {1, 9}}, {1, 9}},
      {ResultionPolicy::LargestLayer, {}, {8, 8}},
      {ResultionPolicy::LargestLayer, {{0, 0}, {6, 0}}, {8, 8}},
  };
  t.resolution_override.set(mathlib::UVec2{5, 7});
  for (const auto& r : rows) {
    set.layers.clear();
    for (auto size : r.layers) set.layers.push_back(layer_of("L", size.x, size.y, std::vector<DomainStorage>(3)));
    t.resolution_policy.set(r.policy);
    const auto job = prepare_export_job(model, t);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ((mathlib::UVec2{job->width, job->height}), r.size);
    EXPECT_EQ(job->pixels.size(), std::size_t{r.size.x} * r.size.y);
  }
}

TEST_F(ExportRuns, ChannelsAndLayerChoice) {
  auto& t = add_texture("T", ImageFormat::Png, ChannelPolicty::RGBChannels, {ExportChannel{1, 0}});
  const Color c = straight_pixel(0, 2);
  struct Row {
    ChannelPolicty policy;
    LayerPolicy layers;
    std::size_t layer_index;
    std::array<std::optional<ExportChannel>, 4> channels;
    Vec4 top_left;
  };
  const Row rows[] = {
      {ChannelPolicty::RGBChannels, LayerPolicy::AllLayers, 0, {ExportChannel{1, 0}}, {c.r, 0, 0, 1}},
      {ChannelPolicty::RGBAChannels, LayerPolicy::AllLayers, 0, {std::nullopt, ExportChannel{1, 3}}, {0, c.a, 0, 0}},
      {ChannelPolicty::SingleChannel, LayerPolicy::AllLayers, 0, {ExportChannel{1, 1}}, {c.g, c.g, c.g, 1}},
      {ChannelPolicty::SingleChannel, LayerPolicy::AllLayers, 0, {std::nullopt, ExportChannel{1, 1}}, {0, 0, 0, 0}},
      {ChannelPolicty::RGBChannels, LayerPolicy::AllLayers, 0, {ExportChannel{1, 4}, ExportChannel{9, 0}}, {0, 0, 0, 1}},
      // The mask through the active layer (opaque), not under one layer.
      {ChannelPolicty::SingleChannel, LayerPolicy::AllLayers, 0, {ExportChannel{0, 0}}, {1, 1, 1, 1}},
      {ChannelPolicty::SingleChannel, LayerPolicy::SingleLayer, 0, {ExportChannel{0, 0}}, {0, 0, 0, 1}},
      {ChannelPolicty::RGBChannels, LayerPolicy::SingleLayer, 0, {ExportChannel{1, 2}}, {c.b, 0, 0, 1}},
      {ChannelPolicty::RGBChannels, LayerPolicy::SingleLayer, 1, {ExportChannel{1, 0}}, {0, 0, 0, 1}},
      {ChannelPolicty::RGBAChannels, LayerPolicy::SingleLayer, 1, {ExportChannel{1, 0}}, {0, 0, 0, 0}},
  };
  for (const auto& r : rows) {
    t.channel_policy.set(r.policy);
    t.layer_policy.set(r.layers);
    t.layer_export_index.set(r.layer_index);
    t.channels = r.channels;
    const auto job = prepare_export_job(model, t);
    ASSERT_TRUE(job.has_value());
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(job->pixels[0][i], r.top_left[i], 1e-6f) << static_cast<int>(r.policy) << " row, channel " << i;
  }

  // A hidden layer is not exported, alone or with the others.
  model.texture_sets[0].layers[0].visible = false;
  t.channel_policy.set(ChannelPolicty::RGBChannels);
  t.channels = {ExportChannel{1, 0}};
  for (auto layers : {LayerPolicy::SingleLayer, LayerPolicy::AllLayers}) {
    t.layer_policy.set(layers);
    EXPECT_EQ(prepare_export_job(model, t)->pixels[0], (Vec4{0, 0, 0, 1}));
  }
}

// A slot reading a colour domain's red, green or blue holds that colour
// divided by the domain's own composite alpha, in every policy and format
// and whatever the alpha slot holds; OpenEXR alone keeps it multiplied, and
// only beside that same domain's alpha. The alpha slot and channel domains
// hold what they read.
TEST_F(ExportRuns, ColourSlotsAreWrittenApartFromTheirDomainsAlpha) {
  add_custom_domain("Tint", CanvasFormat::FloatColor, DomainUsage::Color);
  auto& tint = model.texture_sets[0].layers[0].domain_storages.emplace_back(
      DomainStorage::canvas(uniform_canvas(PixelKind::Rgba32F, 4, 3, {0.1f, 0.2f, 0.05f, 0.25f})));
  const Color m = layer_pixel(0, 2), s = straight_pixel(0, 2);
  const float h = height_at(0, 2);
  const ExportChannel r{1, 0}, g{1, 1}, b{1, 2}, a{1, 3}, height{2, 0}, tint_b{3, 2}, tint_a{3, 3};
  const auto none = std::nullopt;
  struct Row {
    const char* name;
    ImageFormat format;
    ChannelPolicty policy;
    std::array<std::optional<ExportChannel>, 4> channels;
    Vec4 top_left;
  };
  using enum ChannelPolicty;
  const Row rows[] = {
      {"png", ImageFormat::Png, RGBAChannels, {r, g, b, a}, {s.r, s.g, s.b, s.a}},
      {"tiff", ImageFormat::Tiff, RGBAChannels, {r, g, b, a}, {s.r, s.g, s.b, s.a}},
      {"jpeg", ImageFormat::Jpg, RGBAChannels, {r, g, b, a}, {s.r, s.g, s.b, s.a}},
      {"exr beside its alpha", ImageFormat::Exr, RGBAChannels, {r, g, b, a}, {m.r, m.g, m.b, m.a}},
      {"exr rgb", ImageFormat::Exr, RGBChannels, {r, g, b}, {s.r, s.g, s.b, 1}},
      {"exr rgb, alpha slot unused", ImageFormat::Exr, RGBChannels, {r, g, b, a}, {s.r, s.g, s.b, 1}},
      {"exr single", ImageFormat::Exr, SingleChannel, {g}, {s.g, s.g, s.g, 1}},
      {"png single", ImageFormat::Png, SingleChannel, {b}, {s.b, s.b, s.b, 1}},
      {"png, height as alpha", ImageFormat::Png, RGBAChannels, {r, g, b, height}, {s.r, s.g, s.b, h}},
      {"exr, height as alpha", ImageFormat::Exr, RGBAChannels, {r, g, b, height}, {s.r, s.g, s.b, h}},
      {"exr, red as alpha", ImageFormat::Exr, RGBAChannels, {r, g, b, r}, {s.r, s.g, s.b, m.r}},
      {"exr, no alpha", ImageFormat::Exr, RGBAChannels, {r, g, b, none}, {s.r, s.g, s.b, 0}},
      {"exr, another domain's alpha", ImageFormat::Exr, RGBAChannels, {r, g, tint_b, tint_a}, {s.r, s.g, 0.05f, 0.25f}},
      {"png, another domain's alpha", ImageFormat::Png, RGBAChannels, {r, g, tint_b, tint_a}, {s.r, s.g, 0.2f, 0.25f}},
      {"alpha in every slot", ImageFormat::Png, RGBAChannels, {a, a, a, a}, {m.a, m.a, m.a, m.a}},
      {"channel domain", ImageFormat::Png, RGBChannels, {height, height, height}, {h, h, h, 1}},
  };
  auto& t = add_texture("T", ImageFormat::Png, RGBAChannels, {});
  for (const auto& row : rows) {
    t.file_format.set(row.format);
    t.channel_policy.set(row.policy);
    t.channels = row.channels;
    const auto job = prepare_export_job(model, t);
    ASSERT_TRUE(job.has_value()) << row.name;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(job->pixels[0][i], row.top_left[i], 1e-6f) << row.name << ", channel " << i;
  }

  // Divided for every alpha above 0, however small, as the viewport divides;
  // black where the composite is transparent.
  struct Faint {
    const char* name;
    Color stored;
    Vec4 top_left;
  };
  const Faint faint[] = {
      {"tiny alpha", {5e-6f, 0, 1e-5f, 1e-5f}, {0.5f, 0, 1, 1e-5f}},
      {"transparent", {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  t.file_format.set(ImageFormat::Exr);
  t.channels = {ExportChannel{3, 0}, ExportChannel{3, 1}, ExportChannel{3, 2}, a};
  for (const auto& row : faint) {
    tint = DomainStorage::constant(row.stored);
    const auto job = prepare_export_job(model, t);
    ASSERT_TRUE(job.has_value()) << row.name;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(job->pixels[0][i], row.top_left[i], 1e-6f) << row.name << ", channel " << i;
  }
}

TEST_F(ExportRuns, JobsOfInactiveOrOrphanedTexturesAndHighRange) {
  auto& t = add_texture("T", ImageFormat::Tiff, ChannelPolicty::SingleChannel,
                        {ExportChannel{1, 0}, ExportChannel{2, 0}});
  EXPECT_FALSE(prepare_export_job(model, t)->high_precision) << "slots past the policy's are not looked at";
  t.channel_policy.set(ChannelPolicty::RGBChannels);
  EXPECT_TRUE(prepare_export_job(model, t)->high_precision);
  t.channels = {ExportChannel{7, 0}};
  EXPECT_FALSE(prepare_export_job(model, t)->high_precision) << "a domain that does not exist does not count";

  t.texture_set = 1;
  EXPECT_EQ(prepare_export_job(model, t).error(), ExportJobError::NotExported);
  t.texture_set = 0;
  t.active.set(false);
  EXPECT_EQ(prepare_export_job(model, t).error(), ExportJobError::NotExported);
}

}  // namespace
}  // namespace editor_test
