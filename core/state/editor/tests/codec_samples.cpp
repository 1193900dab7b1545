/*
 * Moves small float pictures between memory and disk through OpenImageIO and reports each failure
 * to the running test. Reading and writing both set the library's unassociated-alpha attribute, so
 * that no step multiplies or divides colour by alpha behind the test's back. The two public
 * writers share one helper and differ only in the alpha mark they pass to it.
 */
#include "codec_samples.hpp"

#include <gtest/gtest.h>
#include <OpenImageIO/imageio.h>

#include <vector>

namespace editor_test {

scene_ir::scene::IrTexture read_stored_samples(const std::filesystem::path& path) {
  scene_ir::scene::IrTexture picture;
  OIIO::ImageSpec config;
  // Without this hint the library multiplies colour by alpha when it reads a file marked as
  // unassociated, and the stored values would be lost.
  config.attribute("oiio:UnassociatedAlpha", 1);
  auto in = OIIO::ImageInput::open(path.string(), &config);
  // An ASSERT cannot be used in a function that returns a value, so each check is an EXPECT
  // followed by its own return.
  EXPECT_TRUE(in) << path << ": " << OIIO::geterror();
  if (!in) return picture;
  const OIIO::ImageSpec& spec = in->spec();
  const int channels = spec.nchannels;
  EXPECT_TRUE(channels == 3 || channels == 4) << path;
  if (channels != 3 && channels != 4) return picture;
  std::vector<float> samples(static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(spec.height) *
                             static_cast<std::size_t>(channels));
  const bool read = in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, samples.data());
  EXPECT_TRUE(read) << path << ": " << in->geterror();
  if (!read) return picture;
  picture.width = static_cast<std::uint32_t>(spec.width);
  picture.height = static_cast<std::uint32_t>(spec.height);
  // Steps by whole pixels: a 2 x 1 RGB file has 6 samples and is read at i = 0 and 3.
  for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(channels))
    picture.pixels.push_back({samples[i], samples[i + 1], samples[i + 2], channels == 4 ? samples[i + 3] : 1.0f});
  return picture;
}

namespace {

void write_float_samples(const std::filesystem::path& path, const scene_ir::scene::IrTexture& picture,
                         bool associated) {
  OIIO::ImageSpec spec(static_cast<int>(picture.width), static_cast<int>(picture.height), 4, OIIO::TypeDesc::FLOAT);
  spec.alpha_channel = 3;
  spec.attribute("oiio:UnassociatedAlpha", associated ? 0 : 1);
  auto out = OIIO::ImageOutput::create(path.string());
  ASSERT_TRUE(out) << path << ": " << OIIO::geterror();
  ASSERT_TRUE(out->open(path.string(), spec)) << path << ": " << out->geterror();
  ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, picture.pixels.data())) << path << ": " << out->geterror();
  // Closing can still write data, so a failure may show only here.
  ASSERT_TRUE(out->close()) << path << ": " << out->geterror();
}

}  // namespace

void write_associated_samples(const std::filesystem::path& path, const scene_ir::scene::IrTexture& picture) {
  write_float_samples(path, picture, true);
}

void write_unassociated_samples(const std::filesystem::path& path, const scene_ir::scene::IrTexture& picture) {
  write_float_samples(path, picture, false);
}

}  // namespace editor_test
