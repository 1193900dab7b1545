#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfTiledOutputFile.h>
#include <gtest/gtest.h>
#include <half.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "duviraza/image/load.hpp"
#include "exr_memory.hpp"
#include "tiff_writer.hpp"

// Colour stored multiplied by alpha (OpenEXR's, a TIFF's of associated
// alpha) decodes to colour apart from alpha, as every other kind does;
// multiplied for a colour layer, it is the file's own again.
namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::ExrOutput;
using test_files::TiffPicture;

// ---------------------------------------------------------------- fixtures

// An OpenEXR file of one row of `pixels` stored as given, as half or float
// channels named `names` ("R", "G", "B", "A" or "Y", "A": grey is red of
// each pixel), in scanlines or in tiles of 2 x 1.
Bytes write_exr(const std::vector<mathlib::Vec4>& pixels, const std::vector<const char*>& names,
                Imf::PixelType type, bool tiled) {
  const int width = static_cast<int>(pixels.size());
  Imf::Header header(width, 1);
  header.compression() = Imf::ZIP_COMPRESSION;
  if (tiled) header.setTileDescription(Imf::TileDescription(2, 1, Imf::ONE_LEVEL));
  // The samples of each channel, a row apart; half or float alike.
  std::vector<std::vector<float>> floats(names.size(), std::vector<float>(pixels.size()));
  std::vector<std::vector<half>> halves(names.size(), std::vector<half>(pixels.size()));
  Imf::FrameBuffer frame;
  for (std::size_t c = 0; c < names.size(); ++c) {
    const int from = std::string(names[c]) == "A" ? 3 : static_cast<int>(c);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      floats[c][i] = pixels[i][from];
      halves[c][i] = half(pixels[i][from]);
    }
    header.channels().insert(names[c], Imf::Channel(type));
    char* base = type == Imf::HALF ? reinterpret_cast<char*>(halves[c].data())
                                   : reinterpret_cast<char*>(floats[c].data());
    const std::size_t size = type == Imf::HALF ? sizeof(half) : sizeof(float);
    frame.insert(names[c], Imf::Slice(type, base, size, size * pixels.size()));
  }
  ExrOutput out;
  if (tiled) {
    Imf::TiledOutputFile file(out, header, 0);
    file.setFrameBuffer(frame);
    file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
  } else {
    Imf::OutputFile file(out, header, 0);
    file.setFrameBuffer(frame);
    file.writePixels(1);
  }
  return out.bytes;
}

// A TIFF of one row of `pixels`, each channel's sample the nearest of
// `bits` bits (or the float itself, for 32).
Bytes write_tiff(TiffPicture p, const std::vector<mathlib::Vec4>& pixels) {
  p.width = static_cast<std::uint32_t>(pixels.size());
  p.height = 1;
  const double most = p.bits == 32 ? 1.0 : (1u << p.bits) - 1.0;
  return test_files::write_tiff(p, [&](std::uint32_t x, std::uint32_t, std::uint32_t c) -> std::uint32_t {
    const std::uint32_t from = p.channels == 2 && c == 1 ? 3 : c;
    const float v = pixels[x][static_cast<int>(from)];
    if (p.bits != 32) return static_cast<std::uint32_t>(std::lround(v * most));
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
  });
}

// The pixels as a file of `bits` a sample holds them (the nearest step).
std::vector<mathlib::Vec4> as_stored(const std::vector<mathlib::Vec4>& pixels, int bits) {
  const float most = static_cast<float>((1u << bits) - 1);
  std::vector<mathlib::Vec4> out;
  for (const mathlib::Vec4& px : pixels) {
    mathlib::Vec4 q;
    for (int c = 0; c < 4; ++c) q[c] = std::round(px[c] * most) / most;
    out.push_back(q);
  }
  return out;
}

// ---------------------------------------------------------------- the pixels

// Colour multiplied by alpha: colour at half alpha (the straight colour
// twice it; the first exact in half floats), light brighter than its
// coverage (OpenEXR's emission: the straight colour above 1), light that
// covers nothing (alpha 0: no straight colour), an opaque pixel, colour at
// an alpha of no simple fraction.
const std::vector<mathlib::Vec4> kMultiplied = {
    {0.25f, 0.125f, 0.0625f, 0.5f}, {0.2f, 0.1f, 0.05f, 0.5f}, {1.5f, 0.75f, 0.25f, 0.25f},
    {0.375f, 0.25f, 0.125f, 0.0f},  {0.75f, 0.5f, 0.25f, 1.0f}, {0.2f, 0.1f, 0.05f, 0.6f},
};
// The same, grey, for files of grey and an alpha.
const std::vector<mathlib::Vec4> kMultipliedGrey = {
    {0.25f, 0.25f, 0.25f, 0.5f},     {0.2f, 0.2f, 0.2f, 0.5f},    {1.5f, 1.5f, 1.5f, 0.25f},
    {0.375f, 0.375f, 0.375f, 0.0f}, {0.75f, 0.75f, 0.75f, 1.0f}, {0.2f, 0.2f, 0.2f, 0.6f},
};

// The pixels integer samples can hold: all but the light brighter than its
// coverage.
std::vector<mathlib::Vec4> in_range(const std::vector<mathlib::Vec4>& pixels) {
  std::vector<mathlib::Vec4> out;
  std::copy_if(pixels.begin(), pixels.end(), std::back_inserter(out),
               [](const mathlib::Vec4& px) { return std::max({px.x, px.y, px.z}) <= 1; });
  return out;
}

std::vector<mathlib::Vec4> half_of(const std::vector<mathlib::Vec4>& pixels) {
  std::vector<mathlib::Vec4> out;
  for (const mathlib::Vec4& px : pixels)
    out.push_back({float(half(px.x)), float(half(px.y)), float(half(px.z)), float(half(px.w))});
  return out;
}

struct Row {
  const char* name;
  Bytes file;
  std::vector<mathlib::Vec4> stored;  // as the file holds them, colour multiplied by alpha
  float tolerance;                    // of the straight colour, against its exact value
};

std::vector<Row> multiplied_rows() {
  const TiffPicture rgba{.channels = 4, .extra_samples = {EXTRASAMPLE_ASSOCALPHA}};
  TiffPicture rgba16_planes_tiles = rgba;
  rgba16_planes_tiles.bits = 16;
  rgba16_planes_tiles.planar = PLANARCONFIG_SEPARATE;
  rgba16_planes_tiles.tile = 16;
  TiffPicture rgba_float = rgba;
  rgba_float.bits = 32;
  rgba_float.sample_format = SAMPLEFORMAT_IEEEFP;
  TiffPicture grey_alpha{
      .channels = 2, .photometric = PHOTOMETRIC_MINISBLACK, .extra_samples = {EXTRASAMPLE_ASSOCALPHA}};
  TiffPicture rgba_big_tiff = rgba;
  rgba_big_tiff.big_tiff = true;
  rgba_big_tiff.compression = COMPRESSION_LZW;
  // Half floats hold about three decimal digits.
  constexpr float kHalf = 2e-3f, kByte = 1e-6f;
  return {
      {"OpenEXR, half RGBA in scanlines", write_exr(kMultiplied, {"R", "G", "B", "A"}, Imf::HALF, false),
       half_of(kMultiplied), kHalf},
      {"OpenEXR, float RGBA in tiles", write_exr(kMultiplied, {"R", "G", "B", "A"}, Imf::FLOAT, true), kMultiplied,
       kByte},
      {"OpenEXR, half grey and alpha", write_exr(kMultipliedGrey, {"Y", "A"}, Imf::HALF, false),
       half_of(kMultipliedGrey), kHalf},
      {"TIFF of 8-bit RGBA", write_tiff(rgba, in_range(kMultiplied)), as_stored(in_range(kMultiplied), 8), kByte},
      {"TIFF of 16-bit RGBA, planes apart, in tiles", write_tiff(rgba16_planes_tiles, in_range(kMultiplied)),
       as_stored(in_range(kMultiplied), 16), kByte},
      {"TIFF of float RGBA", write_tiff(rgba_float, kMultiplied), kMultiplied, kByte},
      {"TIFF of 8-bit grey and alpha", write_tiff(grey_alpha, in_range(kMultipliedGrey)),
       as_stored(in_range(kMultipliedGrey), 8), kByte},
      {"BigTIFF of 8-bit RGBA, LZW", write_tiff(rgba_big_tiff, in_range(kMultiplied)),
       as_stored(in_range(kMultiplied), 8),
       kByte},
  };
}

// ---------------------------------------------------------------- tests

// Colour stored multiplied by alpha is divided by it: what is handed back
// is colour apart from alpha, as for every other kind (it was handed back
// as stored, and a colour layer multiplied it by alpha a second time).
// Light brighter than its coverage stays above 1, and a pixel without
// alpha keeps the colour the file stores, as a PNG's transparent pixel
// does.
TEST(ImageLoadAlpha, ColourStoredMultipliedByAlphaDecodesApartFromIt) {
  for (const Row& r : multiplied_rows()) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(r.file.empty());
    const auto t = decode_image_rgba32f(r.file, "x", false);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->pixels.size(), r.stored.size());
    for (std::size_t i = 0; i < r.stored.size(); ++i) {
      const mathlib::Vec4& s = r.stored[i];
      const mathlib::Vec4 straight = s.w == 0 ? s : mathlib::Vec4{s.x / s.w, s.y / s.w, s.z / s.w, s.w};
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(t->pixels[i][c], straight[c], r.tolerance * std::max(1.0f, std::fabs(straight[c])))
            << "pixel " << i << ", channel " << c;
    }
  }
}

// Asked for colour multiplied by alpha (a colour layer's), such a file gives
// back its own stored values, bit for bit, the colour of a pixel without
// alpha among them: an OpenEXR export of the layer writes the file again.
TEST(ImageLoadAlpha, ColourStoredMultipliedByAlphaPremultipliesToTheFilesOwn) {
  for (const Row& r : multiplied_rows()) {
    SCOPED_TRACE(r.name);
    const auto t = decode_image_rgba32f(r.file, "x", true);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->pixels.size(), r.stored.size());
    for (std::size_t i = 0; i < r.stored.size(); ++i)
      for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(t->pixels[i][c], r.stored[i][c]) << "pixel " << i << ", channel " << c;
  }
}

// Where alpha is 0, or so small that colour divided by it is not finite
// (FLT_MAX is about 3.4e38), there is no colour apart from alpha to
// recover: the pixel keeps the colour the file stores, all three channels
// alike, so that a normal or a channel's value read from it stays what the
// file holds and no finite sample decodes to infinity. An alpha that is
// merely small still divides. Asked for colour multiplied by alpha, every
// pixel is the file's own.
TEST(ImageLoadAlpha, ColourUnderAVanishingAlphaIsTheFilesOwn) {
  struct Pixel {
    mathlib::Vec4 stored;
    mathlib::Vec4 apart;  // the colour apart from alpha expected
  };
  const Pixel pixels[] = {
      {{0.5f, 0.5f, 1.0f, 0.0f}, {0.5f, 0.5f, 1.0f, 0.0f}},
      {{0.5f, 0.5f, 1.0f, 1e-40f}, {0.5f, 0.5f, 1.0f, 1e-40f}},
      // 4 / 1e-38 passes FLT_MAX while 1e-39 / 1e-38 does not: the pixel
      // is kept whole.
      {{1e-39f, 4.0f, 0.0f, 1e-38f}, {1e-39f, 4.0f, 0.0f, 1e-38f}},
      {{0.0f, 0.0f, 0.0f, 1e-40f}, {0.0f, 0.0f, 0.0f, 1e-40f}},
      {{2.5e-31f, 1.25e-31f, 0.0f, 1e-30f}, {0.25f, 0.125f, 0.0f, 1e-30f}},
      {{0.25f, 0.125f, 0.0625f, 0.5f}, {0.5f, 0.25f, 0.125f, 0.5f}},
  };
  std::vector<mathlib::Vec4> stored;
  for (const Pixel& p : pixels) stored.push_back(p.stored);
  TiffPicture rgba_float{.channels = 4, .extra_samples = {EXTRASAMPLE_ASSOCALPHA}};
  rgba_float.bits = 32;
  rgba_float.sample_format = SAMPLEFORMAT_IEEEFP;
  const std::pair<const char*, Bytes> files[] = {
      {"OpenEXR, float RGBA in scanlines", write_exr(stored, {"R", "G", "B", "A"}, Imf::FLOAT, false)},
      {"OpenEXR, float RGBA in tiles", write_exr(stored, {"R", "G", "B", "A"}, Imf::FLOAT, true)},
      {"TIFF of float RGBA", write_tiff(rgba_float, stored)},
  };
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(file.empty());
    const auto apart = decode_image_rgba32f(file, "x", false);
    const auto multiplied = decode_image_rgba32f(file, "x", true);
    ASSERT_TRUE(apart.has_value());
    ASSERT_TRUE(multiplied.has_value());
    ASSERT_EQ(apart->pixels.size(), std::size(pixels));
    ASSERT_EQ(multiplied->pixels.size(), std::size(pixels));
    for (std::size_t i = 0; i < std::size(pixels); ++i)
      for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(std::isfinite(apart->pixels[i][c])) << "pixel " << i << ", channel " << c;
        EXPECT_FLOAT_EQ(apart->pixels[i][c], pixels[i].apart[c]) << "pixel " << i << ", channel " << c;
        EXPECT_EQ(multiplied->pixels[i][c], pixels[i].stored[c]) << "pixel " << i << ", channel " << c;
      }
  }

  // Inks alike: a float CMYK TIFF's inks (0.5, 0.25, 0, 0.5) under an alpha
  // of 0 or 1e-40 stay as stored and leave (0.25, 0.375, 0.5) of white.
  TiffPicture cmyk_float{.channels = 5, .photometric = PHOTOMETRIC_SEPARATED,
                         .extra_samples = {EXTRASAMPLE_ASSOCALPHA}};
  cmyk_float.width = 2;
  cmyk_float.height = 1;
  cmyk_float.bits = 32;
  cmyk_float.sample_format = SAMPLEFORMAT_IEEEFP;
  const float inks[2][5] = {{0.5f, 0.25f, 0.0f, 0.5f, 0.0f}, {0.5f, 0.25f, 0.0f, 0.5f, 1e-40f}};
  const Bytes cmyk = test_files::write_tiff(cmyk_float, [&](std::uint32_t x, std::uint32_t, std::uint32_t c) {
    std::uint32_t bits;
    std::memcpy(&bits, &inks[x][c], 4);
    return bits;
  });
  const auto t = decode_image_rgba32f(cmyk, "x", false);
  ASSERT_TRUE(t.has_value());
  for (std::size_t i = 0; i < 2; ++i)
    for (int c = 0; c < 4; ++c)
      EXPECT_FLOAT_EQ(t->pixels[i][c], (mathlib::Vec4{0.25f, 0.375f, 0.5f, inks[i][4]})[c])
          << "inks " << i << ", channel " << c;
}

// Colour that other readers give multiplied by alpha is divided by it too:
// a JPEG-compressed RGBA TIFF is read through libtiff's RGBA interface,
// which multiplies colour stored apart from alpha by it, in 8-bit steps,
// whatever the codec library then says; a CMYK TIFF's inks stored
// multiplied by its alpha are divided before they become colour (and stay
// as stored where alpha is 0, as L*a*b* samples do); RGB's extra sample of
// no kind named is an associated alpha, as libtiff's RGBA interface takes
// it. A TIFF of colour apart from alpha keeps its colour as stored.
TEST(ImageLoadAlpha, OtherColourMultipliedByAlphaIsDividedToo) {
  struct Case {
    const char* name;
    TiffPicture picture;
    std::vector<std::uint32_t> samples;  // of each pixel, of the picture's bits each
    mathlib::Vec4 expected;
    float tolerance;
  };
  const auto tiff = [](std::uint16_t channels, std::uint16_t photometric, std::uint16_t compression,
                       std::uint16_t extra) {
    return TiffPicture{.width = 16,
                       .height = 16,
                       .channels = channels,
                       .photometric = photometric,
                       .compression = compression,
                       .extra_samples = {extra}};
  };
  TiffPicture lab16_alpha = tiff(4, PHOTOMETRIC_CIELAB, COMPRESSION_NONE, EXTRASAMPLE_ASSOCALPHA);
  lab16_alpha.bits = 16;
  constexpr float kByte = 1e-6f;
  const Case cases[] = {
      // Within 8-bit steps of libtiff's multiplication, and of JPEG's on a
      // picture of one colour.
      {"JPEG RGBA of unassociated alpha", tiff(4, PHOTOMETRIC_RGB, COMPRESSION_JPEG, EXTRASAMPLE_UNASSALPHA),
       {128, 64, 32, 128}, {128 / 255.0f, 64 / 255.0f, 32 / 255.0f, 128 / 255.0f}, 0.01f},
      {"JPEG RGBA of associated alpha", tiff(4, PHOTOMETRIC_RGB, COMPRESSION_JPEG, EXTRASAMPLE_ASSOCALPHA),
       {64, 32, 16, 128}, {0.5f, 0.25f, 0.125f, 128 / 255.0f}, 0.01f},
      // Straight inks (0.25, 0.5, 0.125, 0.125) at alpha 128: what they
      // leave of white is (1 - C)(1 - K) and so on.
      {"CMYK of associated alpha", tiff(5, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, EXTRASAMPLE_ASSOCALPHA),
       {32, 64, 16, 16, 128}, {0.65625f, 0.4375f, 0.765625f, 128 / 255.0f}, kByte},
      // Without alpha the inks stay as stored: (1 - 32/255)(1 - 16/255) and so on.
      {"CMYK of associated alpha, none", tiff(5, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, EXTRASAMPLE_ASSOCALPHA),
       {32, 64, 16, 16, 0}, {223 * 239 / 65025.0f, 191 * 239 / 65025.0f, 239 * 239 / 65025.0f, 0}, kByte},
      // And so do L*a*b* samples: L* 50 of 16 bits is the grey 0.46632
      // (Y = (66 / 116)^3, sRGB-encoded).
      {"CIE L*a*b* of associated alpha, none", lab16_alpha, {32768, 0, 0, 0}, {0.46632f, 0.46632f, 0.46632f, 0},
       0.004f},
      {"RGBA of unassociated alpha", tiff(4, PHOTOMETRIC_RGB, COMPRESSION_LZW, EXTRASAMPLE_UNASSALPHA),
       {128, 64, 32, 128}, {128 / 255.0f, 64 / 255.0f, 32 / 255.0f, 128 / 255.0f}, kByte},
      {"RGB and an unspecified extra sample", tiff(4, PHOTOMETRIC_RGB, COMPRESSION_LZW, EXTRASAMPLE_UNSPECIFIED),
       {64, 32, 16, 128}, {0.5f, 0.25f, 0.125f, 128 / 255.0f}, kByte},
      {"CMYK of unassociated alpha", tiff(5, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, EXTRASAMPLE_UNASSALPHA),
       {64, 128, 32, 32, 128}, {0.65625f, 0.4375f, 0.765625f, 128 / 255.0f}, 0.005f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Bytes file = test_files::write_tiff(k.picture, [&](std::uint32_t, std::uint32_t, std::uint32_t c) {
      return k.samples[c];
    });
    ASSERT_FALSE(file.empty());
    const auto t = decode_image_rgba32f(file, "x", false);
    ASSERT_TRUE(t.has_value());
    for (std::size_t i = 0; i < t->pixels.size(); i += 37)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(t->pixels[i][c], k.expected[c], k.tolerance) << "pixel " << i << ", channel " << c;
  }
}

}  // namespace
}  // namespace duviraza::image
