#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <gtest/gtest.h>
#include <half.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "duviraza/image/load.hpp"
#include "exr_memory.hpp"
#include "tiff_writer.hpp"

// OpenEXR and float TIFF may store NaN and infinities; the reader gives only
// finite samples: NaN becomes 0, an infinity the largest finite value of its
// sign of the type the channel is stored in (65504 for half, FLT_MAX for
// float). Colour divided by alpha afterwards stays finite.
namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::TiffPicture;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr float kHalfMax = 65504.0f;

// ---------------------------------------------------------------- fixtures

// One row of `pixels` as OpenEXR scanlines: colour channels R, G, B of
// `colour` type and A of `alpha` type, samples as given.
Bytes write_exr(const std::vector<mathlib::Vec4>& pixels, Imf::PixelType colour, Imf::PixelType alpha) {
  const int width = static_cast<int>(pixels.size());
  Imf::Header header(width, 1);
  header.compression() = Imf::ZIP_COMPRESSION;
  const char* names[] = {"R", "G", "B", "A"};
  std::vector<std::vector<float>> floats(4, std::vector<float>(pixels.size()));
  std::vector<std::vector<half>> halves(4, std::vector<half>(pixels.size()));
  Imf::FrameBuffer frame;
  for (int c = 0; c < 4; ++c) {
    const Imf::PixelType type = c == 3 ? alpha : colour;
    const auto k = static_cast<std::size_t>(c);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      floats[k][i] = pixels[i][c];
      halves[k][i] = half(pixels[i][c]);
    }
    header.channels().insert(names[c], Imf::Channel(type));
    char* base = type == Imf::HALF ? reinterpret_cast<char*>(halves[k].data()) : reinterpret_cast<char*>(floats[k].data());
    const std::size_t size = type == Imf::HALF ? sizeof(half) : sizeof(float);
    frame.insert(names[c], Imf::Slice(type, base, size, size * pixels.size()));
  }
  test_files::ExrOutput out;
  {
    // The file is whole once its writer is gone: the chunks' offsets come
    // last.
    Imf::OutputFile file(out, header, 0);
    file.setFrameBuffer(frame);
    file.writePixels(1);
  }
  return out.bytes;
}

// One row of `pixels` as a TIFF of float samples (of 32 bits, or halves of
// 16) of RGBA, or grey (red) and alpha, its alpha an extra sample of kind
// `extra`.
Bytes write_float_tiff(const std::vector<mathlib::Vec4>& pixels, std::uint16_t bits, std::uint16_t channels,
                       std::uint16_t extra) {
  TiffPicture p{.width = static_cast<std::uint32_t>(pixels.size()),
                .height = 1,
                .channels = channels,
                .bits = bits,
                .sample_format = SAMPLEFORMAT_IEEEFP,
                .photometric = channels == 2 ? std::uint16_t{PHOTOMETRIC_MINISBLACK} : std::uint16_t{PHOTOMETRIC_RGB},
                .extra_samples = {extra}};
  return test_files::write_tiff(p, [&](std::uint32_t x, std::uint32_t, std::uint32_t c) -> std::uint32_t {
    const float v = pixels[x][channels == 2 && c == 1 ? 3 : static_cast<int>(c)];
    if (bits == 16) return half(v).bits();
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
  });
}

// ---------------------------------------------------------------- the pixels

// NaN, +inf and -inf in colour and in alpha, alone and together.
const std::vector<mathlib::Vec4> kStored = {
    {kNan, 0.5f, 0.25f, 1.0f}, {kInf, 0.5f, 0.25f, 1.0f}, {-kInf, 0.5f, 0.25f, 1.0f}, {0.5f, 0.5f, 0.25f, kNan},
    {0.5f, 0.25f, 0.0f, kInf}, {0.5f, 0.25f, 0.0f, -kInf}, {kNan, kNan, kNan, kNan},  {kInf, kInf, -kInf, kInf},
};

// The finite samples the reader gives for `kStored`, colour as stored
// (multiplied by alpha, for a file that stores it so): `colour` and `alpha`
// the largest finite values of the types they are stored in.
std::vector<mathlib::Vec4> finite_stored(float colour, float alpha) {
  return {
      {0.0f, 0.5f, 0.25f, 1.0f}, {colour, 0.5f, 0.25f, 1.0f}, {-colour, 0.5f, 0.25f, 1.0f}, {0.5f, 0.5f, 0.25f, 0.0f},
      {0.5f, 0.25f, 0.0f, alpha}, {0.5f, 0.25f, 0.0f, -alpha}, {0.0f, 0.0f, 0.0f, 0.0f},    {colour, colour, -colour, alpha},
  };
}

// The same, colour stored multiplied by alpha taken apart from it: divided
// where the quotients are finite, as stored under an alpha of 0.
std::vector<mathlib::Vec4> finite_apart(float colour, float alpha) {
  return {
      {0.0f, 0.5f, 0.25f, 1.0f},
      {colour, 0.5f, 0.25f, 1.0f},
      {-colour, 0.5f, 0.25f, 1.0f},
      {0.5f, 0.5f, 0.25f, 0.0f},
      {0.5f / alpha, 0.25f / alpha, 0.0f, alpha},
      {-0.5f / alpha, -0.25f / alpha, 0.0f, -alpha},
      {0.0f, 0.0f, 0.0f, 0.0f},
      {colour / alpha, colour / alpha, -colour / alpha, alpha},
  };
}

// The same, colour stored apart from alpha multiplied by it (as a colour
// layer asks): a product past a float's reach is held to FLT_MAX.
std::vector<mathlib::Vec4> finite_multiplied(float colour, float alpha) {
  const auto held = [](double v) { return static_cast<float>(std::clamp<double>(v, -kFloatMax, kFloatMax)); };
  return {
      {0.0f, 0.5f, 0.25f, 1.0f},
      {colour, 0.5f, 0.25f, 1.0f},
      {-colour, 0.5f, 0.25f, 1.0f},
      {0.0f, 0.0f, 0.0f, 0.0f},
      {0.5f * alpha, 0.25f * alpha, 0.0f, alpha},
      {-0.5f * alpha, -0.25f * alpha, 0.0f, -alpha},
      {0.0f, 0.0f, 0.0f, 0.0f},
      {held(double{colour} * alpha), held(double{colour} * alpha), held(-double{colour} * alpha), alpha},
  };
}

// Grey files hold the red of each pixel in all three colour channels.
std::vector<mathlib::Vec4> as_grey(std::vector<mathlib::Vec4> pixels) {
  for (mathlib::Vec4& px : pixels) px.y = px.z = px.x;
  return pixels;
}

// ---------------------------------------------------------------- tests

struct Row {
  const char* name;
  Bytes file;
  std::vector<mathlib::Vec4> apart;       // decoded apart from alpha
  std::vector<mathlib::Vec4> multiplied;  // decoded multiplied by alpha
};

std::vector<Row> rows() {
  const std::vector<mathlib::Vec4> grey = as_grey(kStored);
  return {
      {"OpenEXR, half RGBA", write_exr(kStored, Imf::HALF, Imf::HALF), finite_apart(kHalfMax, kHalfMax),
       finite_stored(kHalfMax, kHalfMax)},
      {"OpenEXR, float RGBA", write_exr(kStored, Imf::FLOAT, Imf::FLOAT), finite_apart(kFloatMax, kFloatMax),
       finite_stored(kFloatMax, kFloatMax)},
      // Channels of two types, which the codec converts to float alike: each
      // keeps the largest value of its own.
      {"OpenEXR, half RGB and float alpha", write_exr(kStored, Imf::HALF, Imf::FLOAT),
       finite_apart(kHalfMax, kFloatMax), finite_stored(kHalfMax, kFloatMax)},
      {"TIFF of float RGBA, associated alpha", write_float_tiff(kStored, 32, 4, EXTRASAMPLE_ASSOCALPHA),
       finite_apart(kFloatMax, kFloatMax), finite_stored(kFloatMax, kFloatMax)},
      {"TIFF of float RGBA, unassociated alpha", write_float_tiff(kStored, 32, 4, EXTRASAMPLE_UNASSALPHA),
       finite_stored(kFloatMax, kFloatMax), finite_multiplied(kFloatMax, kFloatMax)},
      {"TIFF of half RGBA, unassociated alpha", write_float_tiff(kStored, 16, 4, EXTRASAMPLE_UNASSALPHA),
       finite_stored(kHalfMax, kHalfMax), finite_multiplied(kHalfMax, kHalfMax)},
      {"TIFF of float grey and associated alpha", write_float_tiff(grey, 32, 2, EXTRASAMPLE_ASSOCALPHA),
       as_grey(finite_apart(kFloatMax, kFloatMax)), as_grey(finite_stored(kFloatMax, kFloatMax))},
  };
}

TEST(ImageFiniteSamples, NanAndInfinitiesBecomeFiniteByTheirStoredType) {
  for (const Row& r : rows()) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(r.file.empty());
    for (const bool premultiply : {false, true}) {
      SCOPED_TRACE(premultiply ? "multiplied by alpha" : "apart from alpha");
      const std::vector<mathlib::Vec4>& expected = premultiply ? r.multiplied : r.apart;
      const auto t = decode_image_rgba32f(r.file, "x", premultiply);
      ASSERT_TRUE(t.has_value());
      ASSERT_EQ(t->pixels.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i)
        for (int c = 0; c < 4; ++c) {
          EXPECT_TRUE(std::isfinite(t->pixels[i][c])) << "pixel " << i << ", channel " << c;
          EXPECT_FLOAT_EQ(t->pixels[i][c], expected[i][c]) << "pixel " << i << ", channel " << c;
        }
    }
  }
}

// Inks alike: a float CMYK TIFF's NaN and infinite inks and alpha become
// finite samples first, and the colour they leave of white, past a float's
// reach for inks far below 0, is held to FLT_MAX.
TEST(ImageFiniteSamples, InksAndTheirAlphaGiveFiniteColour) {
  struct Pixel {
    float stored[5];  // cyan, magenta, yellow, black, unassociated alpha
    mathlib::Vec4 decoded;
  };
  const Pixel pixels[] = {
      {{kNan, 0.0f, 0.0f, 0.0f, kNan}, {1.0f, 1.0f, 1.0f, 0.0f}},
      {{-kInf, 0.0f, 0.0f, -kInf, 1.0f}, {kFloatMax, kFloatMax, kFloatMax, 1.0f}},
      {{0.0f, 0.0f, 0.5f, 0.0f, kInf}, {1.0f, 1.0f, 0.5f, kFloatMax}},
      {{kInf, 0.0f, 0.0f, 0.0f, -kInf}, {-kFloatMax, 1.0f, 1.0f, -kFloatMax}},
  };
  TiffPicture p{.width = static_cast<std::uint32_t>(std::size(pixels)),
                .height = 1,
                .channels = 5,
                .bits = 32,
                .sample_format = SAMPLEFORMAT_IEEEFP,
                .photometric = PHOTOMETRIC_SEPARATED,
                .extra_samples = {EXTRASAMPLE_UNASSALPHA}};
  const Bytes file = test_files::write_tiff(p, [&](std::uint32_t x, std::uint32_t, std::uint32_t c) {
    std::uint32_t bits;
    std::memcpy(&bits, &pixels[x].stored[c], 4);
    return bits;
  });
  const auto t = decode_image_rgba32f(file, "x", false);
  ASSERT_TRUE(t.has_value());
  ASSERT_EQ(t->pixels.size(), std::size(pixels));
  for (std::size_t i = 0; i < std::size(pixels); ++i)
    for (int c = 0; c < 4; ++c) {
      EXPECT_TRUE(std::isfinite(t->pixels[i][c])) << "pixel " << i << ", channel " << c;
      EXPECT_FLOAT_EQ(t->pixels[i][c], pixels[i].decoded[c]) << "pixel " << i << ", channel " << c;
    }
}

}  // namespace
}  // namespace duviraza::image
