#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <gtest/gtest.h>
#include <half.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "duviraza/image/load.hpp"
#include "exr_memory.hpp"
#include "image_files.hpp"

// An OpenEXR picture's colour and alpha are the channels named so: depth,
// other layers and channels of the writer's own are no alpha, whatever
// their place among the channels.
namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::ExrOutput;

// ---------------------------------------------------------------- fixtures

// A channel's name and its half samples, one a pixel.
using Channel = std::pair<const char*, std::vector<float>>;

// An OpenEXR file of one row of half samples, its channels as given (OpenEXR
// stores them in the order of their names, whatever the order given).
Bytes write_exr(const std::vector<Channel>& channels) {
  const int width = static_cast<int>(channels.front().second.size());
  Imf::Header header(width, 1);
  header.compression() = Imf::ZIP_COMPRESSION;
  std::vector<std::vector<half>> samples;
  samples.reserve(channels.size());
  Imf::FrameBuffer frame;
  for (const auto& [name, values] : channels) {
    samples.emplace_back(values.begin(), values.end());
    header.channels().insert(name, Imf::Channel(Imf::HALF));
    frame.insert(name, Imf::Slice(Imf::HALF, reinterpret_cast<char*>(samples.back().data()), sizeof(half),
                                  sizeof(half) * values.size()));
  }
  ExrOutput out;
  {
    // OpenEXR writes the offsets of its chunks as the file closes.
    Imf::OutputFile file(out, header, 0);
    file.setFrameBuffer(frame);
    file.writePixels(1);
  }
  return out.bytes;
}

struct Row {
  const char* name;
  std::vector<Channel> channels;
  // As the file holds them: colour multiplied by alpha.
  std::vector<mathlib::Vec4> stored;
  // The layer OpenEXR's own reader of RGBA reads the same pixels from;
  // nothing where it reads otherwise.
  std::optional<std::string> as_openexr_reads_layer;
};

// Each row decodes to `stored`: apart from alpha (divided by it) without
// `premultiply`, as stored with it. Where OpenEXR's own reader of RGBA
// reads the same layer, `stored` is what it gives too.
void expect_rows_decode(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes file = write_exr(r.channels);
    ASSERT_FALSE(file.empty());
    if (r.as_openexr_reads_layer) {
      const std::vector<mathlib::Vec4> own = test_files::read_openexr_rgba(file, *r.as_openexr_reads_layer);
      ASSERT_EQ(own.size(), r.stored.size());
      for (std::size_t i = 0; i < own.size(); ++i)
        for (int c = 0; c < 4; ++c) ASSERT_EQ(own[i][c], r.stored[i][c]) << "OpenEXR's reader, pixel " << i;
    }
    for (const bool premultiply : {false, true}) {
      SCOPED_TRACE(premultiply ? "premultiplied" : "apart from alpha");
      const auto t = decode_image_rgba32f(file, "x", premultiply);
      ASSERT_TRUE(t.has_value());
      ASSERT_EQ(t->pixels.size(), r.stored.size());
      for (std::size_t i = 0; i < r.stored.size(); ++i) {
        const mathlib::Vec4& s = r.stored[i];
        const mathlib::Vec4 expected = premultiply || s.w == 0 ? s : mathlib::Vec4{s.x / s.w, s.y / s.w, s.z / s.w, s.w};
        for (int c = 0; c < 4; ++c)
          EXPECT_FLOAT_EQ(t->pixels[i][c], expected[c]) << "pixel " << i << ", channel " << c;
      }
    }
  }
}

// ---------------------------------------------------------------- tests

// A channel the file does not name alpha is no alpha: depth beside colour
// or grey, a second colour, a layer's own alpha beside the picture's
// colour, a layer of a matte before the layer of colour. They were taken
// for alpha by their place (depth 8 multiplied colour 0.25 into 2).
TEST(ImageExrChannels, ChannelsNotNamedAlphaAreNoAlpha) {
  const std::vector<Row> rows = {
      {"R, G, B and depth",
       {{"R", {0.25f, 0.5f}}, {"G", {0.625f, 0.25f}}, {"B", {0.875f, 0.125f}}, {"Z", {8.0f, 0.5f}}},
       {{0.25f, 0.625f, 0.875f, 1}, {0.5f, 0.25f, 0.125f, 1}}, ""},
      {"grey and depth", {{"Y", {0.25f, 0.75f}}, {"Z", {8.0f, 0.5f}}},
       {{0.25f, 0.25f, 0.25f, 1}, {0.75f, 0.75f, 0.75f, 1}}, ""},
      {"red and green alone", {{"R", {0.25f, 0.75f}}, {"G", {0.5f, 0.125f}}},
       {{0.25f, 0.5f, 0, 1}, {0.75f, 0.125f, 0, 1}}, ""},
      {"R, G, B and the alpha of another layer",
       {{"R", {0.25f, 0.5f}}, {"G", {0.625f, 0.25f}}, {"B", {0.875f, 0.125f}}, {"mask.A", {0.5f, 0.25f}}},
       {{0.25f, 0.625f, 0.875f, 1}, {0.5f, 0.25f, 0.125f, 1}}, ""},
      {"layers alone: diffuse colour, specular red and alpha",
       {{"diffuse.R", {0.25f, 0.5f}},
        {"diffuse.G", {0.625f, 0.25f}},
        {"diffuse.B", {0.875f, 0.125f}},
        {"specular.R", {0.75f, 0.375f}},
        {"specular.A", {0.5f, 0.25f}}},
       {{0.25f, 0.625f, 0.875f, 1}, {0.5f, 0.25f, 0.125f, 1}}, "diffuse"},
      {"a layer of a matte before the layer of colour and alpha",
       {{"beauty.R", {0.125f, 0.25f}},
        {"beauty.G", {0.25f, 0.125f}},
        {"beauty.B", {0.375f, 0.0625f}},
        {"beauty.A", {0.5f, 0.25f}},
        {"aa_matte.A", {1.0f, 0.0f}}},
       {{0.125f, 0.25f, 0.375f, 0.5f}, {0.25f, 0.125f, 0.0625f, 0.25f}}, "beauty"},
      {"alpha alone: a matte", {{"A", {0.5f, 0.25f}}}, {{0, 0, 0, 0.5f}, {0, 0, 0, 0.25f}}, ""},
  };
  expect_rows_decode(rows);
}

// Layouts whose channels were already taken as they are named keep their
// colour and alpha: grey alone, grey and alpha, RGBA named in either case
// (OpenEXR stores channels in the order of their names: A, B, G, R),
// RGBA with channels of its own after it, one colour alone (grey), and
// coordinates X, Y, Z with no colour named (red, green and blue by place).
TEST(ImageExrChannels, NamedLayoutsKeepTheirColourAndAlpha) {
  const std::vector<Row> rows = {
      {"grey alone", {{"Y", {0.25f, 0.75f}}}, {{0.25f, 0.25f, 0.25f, 1}, {0.75f, 0.75f, 0.75f, 1}}, ""},
      {"grey and alpha", {{"Y", {0.125f, 0.375f}}, {"A", {0.5f, 0.75f}}},
       {{0.125f, 0.125f, 0.125f, 0.5f}, {0.375f, 0.375f, 0.375f, 0.75f}}, ""},
      {"RGBA", {{"R", {0.125f, 0.5f}}, {"G", {0.25f, 0.25f}}, {"B", {0.375f, 0.0f}}, {"A", {0.5f, 1.0f}}},
       {{0.125f, 0.25f, 0.375f, 0.5f}, {0.5f, 0.25f, 0.0f, 1}}, ""},
      {"rgba in small letters",
       {{"r", {0.125f, 0.5f}}, {"g", {0.25f, 0.25f}}, {"b", {0.375f, 0.0f}}, {"a", {0.5f, 1.0f}}},
       {{0.125f, 0.25f, 0.375f, 0.5f}, {0.5f, 0.25f, 0.0f, 1}}, std::nullopt},
      {"RGBA, depth and a normal",
       {{"R", {0.125f, 0.5f}},
        {"G", {0.25f, 0.25f}},
        {"B", {0.375f, 0.0f}},
        {"A", {0.5f, 1.0f}},
        {"Z", {8.0f, 2.0f}},
        {"N.x", {0.75f, 0.75f}}},
       {{0.125f, 0.25f, 0.375f, 0.5f}, {0.5f, 0.25f, 0.0f, 1}}, ""},
      {"green alone", {{"G", {0.25f, 0.75f}}}, {{0.25f, 0.25f, 0.25f, 1}, {0.75f, 0.75f, 0.75f, 1}}, std::nullopt},
      {"coordinates", {{"X", {0.25f, 0.75f}}, {"Y", {0.5f, 0.125f}}, {"Z", {0.0f, 1.0f}}},
       {{0.25f, 0.5f, 0, 1}, {0.75f, 0.125f, 1, 1}}, std::nullopt},
  };
  expect_rows_decode(rows);
}

}  // namespace
}  // namespace duviraza::image
