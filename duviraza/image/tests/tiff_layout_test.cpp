#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "duviraza/image/load.hpp"
#include "image_files.hpp"
#include "tiff_writer.hpp"

// TIFFs of the layouts and colour models the codec library's reader
// handles apart (many channels, planes stored apart, CMYK, tiles) decode
// to their samples.
namespace duviraza::image {
namespace {

using test_files::Bytes;

// A grey TIFF's first channel is its grey and its second (its first extra
// sample) its alpha where ExtraSamples names it one (else the picture is
// opaque), however many it stores and whether in strips or tiles, as the
// codec reads a band of rows at a time.
TEST(ImageLoad, GreyTiffsOfManyChannelsGiveTheirGreyAndAlpha) {
  const auto sample = [](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    return static_cast<std::uint8_t>((x * 7 + y * 13 + c * 29) % 256);
  };
  using test_files::TiffLayout;
  struct Row {
    const char* name;
    TiffLayout layout;
  };
  const Row rows[] = {
      {"7 channels in strips of 4 rows",
       {.width = 40, .height = 30, .channels = 7, .rows_per_strip = 4, .alpha = true}},
      {"7 channels in one strip", {.width = 40, .height = 30, .channels = 7, .alpha = true}},
      {"5 channels in tiles of 16", {.width = 40, .height = 30, .channels = 5, .tile = 16, .alpha = true}},
      {"64 channels in strips of 3 rows",
       {.width = 40, .height = 30, .channels = 64, .rows_per_strip = 3, .alpha = true}},
      {"grey and alpha", {.width = 40, .height = 30, .channels = 2, .rows_per_strip = 7, .alpha = true}},
      {"7 channels of no kind named, in strips of 4 rows",
       {.width = 40, .height = 30, .channels = 7, .rows_per_strip = 4}},
      {"grey and a channel of no kind named", {.width = 40, .height = 30, .channels = 2, .rows_per_strip = 7}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto t =
        decode_image_rgba32f(test_files::make_multichannel_tiff(r.layout, sample), "x", false);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->width, r.layout.width);
    ASSERT_EQ(t->height, r.layout.height);
    for (std::uint32_t y = 0; y < r.layout.height; ++y) {
      for (std::uint32_t x = 0; x < r.layout.width; ++x) {
        const auto v = [&](std::uint32_t c) {
          return static_cast<float>(sample(x, y, c)) / 255.0f;
        };
        const mathlib::Vec4 expected{v(0), v(0), v(0), r.layout.alpha ? v(1) : 1.0f};
        for (int c = 0; c < 4; ++c)
          ASSERT_NEAR(t->pixels[y * r.layout.width + x][c], expected[c], 1e-6f) << x << ", " << y;
      }
    }
  }
}

// The pixels of `t` against `expected(x, y)`, channel by channel.
void expect_pixels(const IrTexture& t, std::uint32_t width, std::uint32_t height,
                   const std::function<mathlib::Vec4(std::uint32_t, std::uint32_t)>& expected, float tolerance) {
  ASSERT_EQ(t.width, width);
  ASSERT_EQ(t.height, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const mathlib::Vec4 e = expected(x, y);
      for (int c = 0; c < 4; ++c)
        ASSERT_NEAR(t.pixels[std::size_t{y} * width + x][c], e[c], tolerance) << x << ", " << y << " channel " << c;
    }
  }
}

// A TIFF whose planes are stored apart decodes whole however large its
// strips: the codec reads such strips whole only (libtiff cannot read a row
// out of the middle of a compressed strip of one plane after a row of
// another), so its bands are whole strips, larger than a band or smaller.
TEST(ImageLoad, TiffsWithPlanesStoredApartDecodeWhateverTheirStrips) {
  constexpr std::uint32_t kSide = 1024;
  const auto sample = [](std::uint32_t x, std::uint32_t y, std::uint32_t c) -> std::uint32_t {
    return (x * 3 + y * 5 + c * 70 + (x * y) % 7) % 256;
  };
  struct Row {
    const char* name;
    std::uint16_t compression;
    std::uint32_t rows_per_strip;
  };
  // 1024 rows of 3 KiB a plane: 3 MiB a strip of the three planes; 16
  // rows: 48 KiB.
  const Row rows[] = {
      {"LZW, one strip of 3 MiB", COMPRESSION_LZW, 1024},
      {"LZW, strips of 48 KiB", COMPRESSION_LZW, 16},
      {"Deflate, one strip of 3 MiB", COMPRESSION_ADOBE_DEFLATE, 1024},
      {"Deflate, strips of 48 KiB", COMPRESSION_ADOBE_DEFLATE, 16},
      {"PackBits, strips of 1.5 MiB", COMPRESSION_PACKBITS, 512},
      {"PackBits, strips of 48 KiB", COMPRESSION_PACKBITS, 16},
      {"uncompressed, strips of 1.5 MiB", COMPRESSION_NONE, 512},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes file = test_files::write_tiff({.width = kSide,
                                               .height = kSide,
                                               .compression = r.compression,
                                               .planar = PLANARCONFIG_SEPARATE,
                                               .rows_per_strip = r.rows_per_strip},
                                              sample);
    ASSERT_FALSE(file.empty());
    const auto t = decode_image_rgba32f(file, "x", false);
    ASSERT_TRUE(t.has_value());
    expect_pixels(*t, kSide, kSide, [&](std::uint32_t x, std::uint32_t y) {
      const auto v = [&](std::uint32_t c) { return static_cast<float>(sample(x, y, c)) / 255.0f; };
      return mathlib::Vec4{v(0), v(1), v(2), 1};
    }, 1e-6f);
  }
}

// A CMYK TIFF decodes to what its inks leave of white, (1 - C)(1 - K) and so
// on, in strips or tiles, whatever its compression or planes (the codec's
// tile reader wrote four samples a pixel into room for three, past the end
// of the buffer); a sample after the inks is the alpha (its inks were shown
// as red, green and blue).
TEST(ImageLoad, CmykTiffsDecodeToWhatTheirInksLeaveOfWhite) {
  constexpr std::uint32_t kWidth = 40, kHeight = 30;
  struct Row {
    const char* name;
    test_files::TiffPicture picture;
    float tolerance;
  };
  const auto cmyk = [](std::uint32_t tile, std::uint16_t compression, std::uint16_t bits = 8,
                       std::uint16_t planar = PLANARCONFIG_CONTIG, std::vector<std::uint16_t> extra = {}) {
    return test_files::TiffPicture{.width = kWidth,
                                   .height = kHeight,
                                   .channels = static_cast<std::uint16_t>(4 + extra.size()),
                                   .bits = bits,
                                   .photometric = PHOTOMETRIC_SEPARATED,
                                   .compression = compression,
                                   .planar = planar,
                                   .rows_per_strip = tile ? 0u : 8u,
                                   .tile = tile,
                                   .extra_samples = std::move(extra)};
  };
  const Row rows[] = {
      {"strips", cmyk(0, COMPRESSION_NONE), 1e-6f},
      {"strips, LZW", cmyk(0, COMPRESSION_LZW), 1e-6f},
      {"tiles", cmyk(16, COMPRESSION_NONE), 1e-6f},
      {"tiles, LZW", cmyk(16, COMPRESSION_LZW), 1e-6f},
      {"tiles, Deflate", cmyk(16, COMPRESSION_ADOBE_DEFLATE), 1e-6f},
      {"tiles, JPEG", cmyk(16, COMPRESSION_JPEG), 0.05f},
      {"tiles of 16-bit samples", cmyk(16, COMPRESSION_NONE, 16), 1e-6f},
      {"tiles, planes stored apart", cmyk(16, COMPRESSION_NONE, 8, PLANARCONFIG_SEPARATE), 1e-6f},
      {"tiles larger than the picture", cmyk(48, COMPRESSION_LZW), 1e-6f},
      {"strips, with alpha", cmyk(0, COMPRESSION_LZW, 8, PLANARCONFIG_CONTIG, {EXTRASAMPLE_UNASSALPHA}), 1e-6f},
      {"tiles, with alpha", cmyk(16, COMPRESSION_NONE, 8, PLANARCONFIG_CONTIG, {EXTRASAMPLE_UNASSALPHA}), 1e-6f},
      {"tiles, planes apart, with alpha",
       cmyk(16, COMPRESSION_NONE, 8, PLANARCONFIG_SEPARATE, {EXTRASAMPLE_UNASSALPHA}), 1e-6f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const float most = r.picture.bits == 16 ? 65535.0f : 255.0f;
    // Smooth inks, so that JPEG keeps them close.
    const auto ink = [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
      const float v = static_cast<float>((x * 2 + y * 3 + c * 40) % 160 + 20) / 255.0f;
      return static_cast<std::uint32_t>(std::lround(v * most));
    };
    const Bytes file = test_files::write_tiff(r.picture, ink);
    ASSERT_FALSE(file.empty());
    const auto t = decode_image_rgba32f(file, "x", false);
    ASSERT_TRUE(t.has_value());
    expect_pixels(*t, kWidth, kHeight, [&](std::uint32_t x, std::uint32_t y) {
      const auto left = [&](std::uint32_t c) { return 1.0f - static_cast<float>(ink(x, y, c)) / most; };
      const float alpha = r.picture.channels > 4 ? static_cast<float>(ink(x, y, 4)) / most : 1.0f;
      return mathlib::Vec4{left(0) * left(3), left(1) * left(3), left(2) * left(3), alpha};
    }, r.tolerance);
  }
  // Inks past CMYK and an alpha have no colour to show: refused.
  test_files::TiffPicture six_inks = cmyk(16, COMPRESSION_NONE);
  six_inks.channels = 6;
  six_inks.extra_samples = {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED};
  const Bytes file = test_files::write_tiff(six_inks, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 90u; });
  ASSERT_FALSE(file.empty());
  EXPECT_FALSE(decode_image_rgba32f(file, "x", false).has_value());
}

// The other colour models and layouts that the codec's tile reader converts
// itself decode in tiles as they do in strips: YCbCr (of JPEG), palettes,
// 1-bit samples, extra samples and planes stored apart, tiles running past
// the picture's right and bottom edges; CIE L*a*b*, converted here. Tiles of
// uncompressed YCbCr that are not a whole number of KiB (16 x 16 x 3
// bytes), which libtiff's RGBA interface cannot read from a file it does
// not map ("Invalid tile byte count"), are refused, never read past.
TEST(ImageLoad, TiledTiffsDecodeAsTheirStrips) {
  constexpr std::uint32_t kWidth = 40, kHeight = 30;
  const auto smooth = [](std::uint32_t x, std::uint32_t y, std::uint32_t c) -> std::uint32_t {
    return x * 2 + y * 2 + c * 40 + 20;
  };
  const auto index = [](std::uint32_t bits) {
    return [bits](std::uint32_t x, std::uint32_t y, std::uint32_t) -> std::uint32_t {
      return (x / 3 + y) % (1u << bits);
    };
  };
  std::vector<std::array<std::uint16_t, 3>> palette;
  for (std::uint16_t i = 0; i < 256; ++i)
    palette.push_back({static_cast<std::uint16_t>(i * 257), static_cast<std::uint16_t>((255 - i) * 257),
                       static_cast<std::uint16_t>((i * 7 % 256) * 257)});
  struct Row {
    const char* name;
    test_files::TiffPicture picture;
    test_files::TiffSample sample;
    float tolerance;  // negative: the tiles are refused
  };
  const Row rows[] = {
      {"YCbCr by JPEG", {.compression = COMPRESSION_JPEG, .jpeg_from_rgb = true}, smooth, 0.05f},
      {"8-bit palette", {.channels = 1, .photometric = PHOTOMETRIC_PALETTE, .palette = palette}, index(8), 1e-6f},
      {"4-bit palette",
       {.channels = 1, .bits = 4, .photometric = PHOTOMETRIC_PALETTE,
        .palette = std::vector(palette.begin(), palette.begin() + 16)},
       index(4), 1e-6f},
      {"1-bit", {.channels = 1, .bits = 1, .photometric = PHOTOMETRIC_MINISBLACK}, index(1), 1e-6f},
      {"RGB with alpha and an extra sample",
       {.channels = 5, .extra_samples = {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED}}, smooth, 1e-6f},
      {"grey of 16 bits with an extra sample",
       {.channels = 2, .bits = 16, .photometric = PHOTOMETRIC_MINISBLACK,
        .extra_samples = {EXTRASAMPLE_UNSPECIFIED}},
       [](std::uint32_t x, std::uint32_t y, std::uint32_t c) -> std::uint32_t { return x * 1500 + y * 700 + c * 9; },
       1e-6f},
      {"RGB, planes stored apart", {.planar = PLANARCONFIG_SEPARATE}, smooth, 1e-6f},
      {"RGB, planes stored apart, LZW", {.compression = COMPRESSION_LZW, .planar = PLANARCONFIG_SEPARATE}, smooth,
       1e-6f},
      {"CIELab", {.photometric = PHOTOMETRIC_CIELAB}, smooth, 1e-6f},
      {"YCbCr, uncompressed", {.photometric = PHOTOMETRIC_YCBCR}, smooth, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    test_files::TiffPicture in_strips = r.picture;
    in_strips.width = kWidth;
    in_strips.height = kHeight;
    in_strips.rows_per_strip = 16;  // JPEG strips are whole rows of blocks of 16
    test_files::TiffPicture in_tiles = in_strips;
    in_tiles.rows_per_strip = 0;
    in_tiles.tile = 16;
    const Bytes strips_file = test_files::write_tiff(in_strips, r.sample);
    const Bytes tiles_file = test_files::write_tiff(in_tiles, r.sample);
    ASSERT_FALSE(strips_file.empty());
    ASSERT_FALSE(tiles_file.empty());
    const auto strips = decode_image_rgba32f(strips_file, "x", false);
    const auto tiles = decode_image_rgba32f(tiles_file, "x", false);
    ASSERT_TRUE(strips.has_value());
    if (r.tolerance < 0) {
      ASSERT_FALSE(tiles.has_value());
      EXPECT_EQ(tiles.error(), ImageLoadError::FormatCorrupt);
      continue;
    }
    ASSERT_TRUE(tiles.has_value());
    expect_pixels(*tiles, kWidth, kHeight,
                  [&](std::uint32_t x, std::uint32_t y) { return strips->pixels[std::size_t{y} * kWidth + x]; },
                  r.tolerance);
  }
}


// A TIFF without BitsPerSample holds samples of 1 bit, as TIFF and libtiff
// take it, and decodes as its twin that names them so, in strips and
// tiles (past the picture's right edge), planes together and apart, and as
// libtiff's RGBA interface reads it. The codec library's reader took its
// samples for bytes: it gave another picture in strips, and in tiles read
// each tile past what libtiff decoded into it, a picture of whatever its
// buffer held (another at each decode).
TEST(ImageLoad, TiffsWithoutBitsPerSampleDecodeAsSamplesOfOneBit) {
  constexpr std::uint32_t kWidth = 40, kHeight = 21;
  const auto sample = [](std::uint32_t x, std::uint32_t y, std::uint32_t c) -> std::uint64_t {
    return (x * 3 + y * 5 + c + (x * y) % 7) % 3 == 0;
  };
  struct Row {
    const char* name;
    test_files::TiffPicture picture;
    bool as_rgba;  // libtiff's RGBA interface reads it
  };
  const auto bilevel = [](std::uint16_t photometric, std::uint16_t compression, std::uint32_t tile) {
    return test_files::TiffPicture{.width = kWidth,
                                   .height = kHeight,
                                   .channels = 1,
                                   .bits = 1,
                                   .photometric = photometric,
                                   .compression = compression,
                                   .rows_per_strip = tile ? 0u : 8u,
                                   .tile = tile};
  };
  // (Compressed strips of such samples in planes apart the codec library's
  // reader cannot read at all.)
  test_files::TiffPicture grey_alpha_apart = bilevel(PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0);
  grey_alpha_apart.channels = 2;
  grey_alpha_apart.planar = PLANARCONFIG_SEPARATE;
  grey_alpha_apart.extra_samples = {EXTRASAMPLE_UNASSALPHA};
  test_files::TiffPicture grey_alpha_tiles = grey_alpha_apart;
  grey_alpha_tiles.compression = COMPRESSION_ADOBE_DEFLATE;
  grey_alpha_tiles.planar = PLANARCONFIG_CONTIG;
  grey_alpha_tiles.rows_per_strip = 0;
  grey_alpha_tiles.tile = 16;
  const Row rows[] = {
      {"white at 0, uncompressed strips", bilevel(PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 0), true},
      {"white at 0, CCITT Group 4 strips", bilevel(PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0), true},
      // libtiff's writer gives uncompressed tiles of samples of fewer bits
      // than a byte more bytes than they hold, which its RGBA interface
      // refuses to read.
      {"black at 0, uncompressed tiles", bilevel(PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 16), false},
      {"white at 0, LZW tiles", bilevel(PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW, 16), true},
      {"grey and an alpha, planes apart, uncompressed strips", grey_alpha_apart, false},
      {"grey and an alpha, Deflate tiles", grey_alpha_tiles, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    test_files::TiffPicture without_tag = r.picture;
    without_tag.bits_tag = false;
    const Bytes named = test_files::write_tiff(r.picture, sample);
    const Bytes file = test_files::write_tiff(without_tag, sample);
    ASSERT_FALSE(named.empty());
    ASSERT_FALSE(file.empty());
    const auto twin = decode_image_rgba32f(named, "x", false);
    ASSERT_TRUE(twin.has_value());
    for (int decode = 0; decode < 3; ++decode) {
      const auto t = decode_image_rgba32f(file, "x", false);
      ASSERT_TRUE(t.has_value());
      expect_pixels(*t, kWidth, kHeight,
                    [&](std::uint32_t x, std::uint32_t y) { return twin->pixels[std::size_t{y} * kWidth + x]; }, 0);
    }
    if (!r.as_rgba) continue;
    const std::vector<std::uint32_t> rgba = test_files::read_rgba_through_libtiff(file);
    ASSERT_EQ(rgba.size(), std::size_t{kWidth} * kHeight);
    expect_pixels(*twin, kWidth, kHeight, [&](std::uint32_t x, std::uint32_t y) {
      const std::uint32_t v = rgba[std::size_t{y} * kWidth + x];
      return mathlib::Vec4{TIFFGetR(v) / 255.0f, TIFFGetG(v) / 255.0f, TIFFGetB(v) / 255.0f, TIFFGetA(v) / 255.0f};
    }, 0);
  }
}

}  // namespace
}  // namespace duviraza::image
