#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "duviraza/image/load.hpp"
#include "tiff_writer.hpp"

namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::TiffPicture;

// A colour as L*a*b* and as the sRGB it stands for, from published tables
// (Lindbloom's; Bradford's adaptation between D50 and sRGB's D65), and by
// the standard formulas for the greys: L* 50 is Y = (66 / 116)^3 = 0.18419,
// encoded 1.055 Y^(1 / 2.4) - 0.055 = 0.46632.
struct Colour {
  std::array<double, 3> lab;
  mathlib::Vec4 srgb;
};

const std::vector<Colour> kRelativeToD50 = {
    {{54.2917, 80.8125, 69.8851}, {1, 0, 0, 1}},    {{87.8181, -79.2873, 80.9902}, {0, 1, 0, 1}},
    {{29.5676, 68.2868, -112.0294}, {0, 0, 1, 1}},  {{100, 0, 0}, {1, 1, 1, 1}},
    {{0, 0, 0}, {0, 0, 0, 1}},                       {{50, 0, 0}, {0.46632f, 0.46632f, 0.46632f, 1}},
};
const std::vector<Colour> kRelativeToD65 = {
    {{53.2408, 80.0925, 67.2032}, {1, 0, 0, 1}},
    {{87.7347, -86.1827, 83.1793}, {0, 1, 0, 1}},
    {{32.2970, 79.1875, -107.8602}, {0, 0, 1, 1}},
    {{100, 0, 0}, {1, 1, 1, 1}},
};

// The stored sample `c` of `colour`: L* over the whole unsigned range, a*
// and b* signed, in units of 1/256 for 16 bits; a fourth sample, the
// alpha, 60 % of the range, by which L*, a* and b* are multiplied where
// it is `associated`.
std::uint32_t lab_sample(const Colour& colour, std::uint32_t c, std::uint16_t bits, bool associated = false) {
  const double most = bits == 16 ? 65535 : 255;
  const double share = associated ? 0.6 : 1.0;
  if (c == 0) return static_cast<std::uint32_t>(std::lround(colour.lab[0] * share / 100 * most));
  if (c == 3) return static_cast<std::uint32_t>(std::lround(0.6 * most));
  const long v = std::lround(colour.lab[c] * share * (bits == 16 ? 256 : 1));
  return static_cast<std::uint32_t>(v) & (bits == 16 ? 0xffffu : 0xffu);
}

// TIFFs of CIE L*a*b* decode to the sRGB of their colours, relative to the
// white point the file names or, where it names none, D50 (libtiff's RGBA
// interface, which the codec library's reader used, was off by up to a
// third of the range: no adaptation of the white, a plain power curve), in
// strips and tiles alike, at 16 bits a sample or 8 (within what 8 bits
// keep of a* and b*: whole units, the steep foot of the sRGB curve making
// 0.04 of one), an alpha after the colour kept (colour stored multiplied
// by it, an associated alpha, divided first), whatever integer type the
// Photometric tag is written in (libtiff reads it from any), in classic
// TIFFs and BigTIFFs of either byte order (the directory is read here).
TEST(ImageLoadTiff, CielabDecodesToTheSrgbOfItsColours) {
  constexpr std::uint32_t kHeight = 20;
  struct Row {
    const char* name;
    TiffPicture picture;
    const std::vector<Colour>* colours;
    float tolerance;
    std::uint16_t photometric_type = TIFF_SHORT;
  };
  const auto lab = [](std::uint16_t bits, std::uint32_t tile, std::optional<std::array<float, 2>> white = {},
                      std::uint16_t channels = 3, std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA) {
    return TiffPicture{.channels = channels,
                       .bits = bits,
                       .photometric = PHOTOMETRIC_CIELAB,
                       .rows_per_strip = tile ? 0u : 8u,
                       .tile = tile,
                       .extra_samples = channels > 3 ? std::vector<std::uint16_t>{alpha} : std::vector<std::uint16_t>{},
                       .white_point = white};
  };
  const auto in_form = [](TiffPicture p, bool big_tiff, bool big_endian) {
    p.big_tiff = big_tiff;
    p.big_endian = big_endian;
    return p;
  };
  const std::array<float, 2> d65 = {0.3127f, 0.3290f};
  const Row rows[] = {
      {"16 bits, strips, no white point", lab(16, 0), &kRelativeToD50, 0.004f},
      {"16 bits, tiles, no white point", lab(16, 16), &kRelativeToD50, 0.004f},
      {"16 bits, strips, white point D65", lab(16, 0, d65), &kRelativeToD65, 0.004f},
      {"16 bits, tiles, white point D65", lab(16, 16, d65), &kRelativeToD65, 0.004f},
      {"16 bits with alpha", lab(16, 0, {}, 4), &kRelativeToD50, 0.004f},
      {"8 bits, strips", lab(8, 0), &kRelativeToD50, 0.04f},
      {"8 bits, tiles, white point D65", lab(8, 16, d65), &kRelativeToD65, 0.04f},
      {"16 bits, strips, Photometric a LONG", lab(16, 0), &kRelativeToD50, 0.004f, TIFF_LONG},
      {"16 bits, tiles, Photometric a BYTE", lab(16, 16), &kRelativeToD50, 0.004f, TIFF_BYTE},
      {"8 bits, strips, Photometric a signed LONG", lab(8, 0), &kRelativeToD50, 0.04f, TIFF_SLONG},
      {"16 bits with an associated alpha", lab(16, 0, {}, 4, EXTRASAMPLE_ASSOCALPHA), &kRelativeToD50, 0.004f},
      {"8 bits, tiles, with an associated alpha", lab(8, 16, {}, 4, EXTRASAMPLE_ASSOCALPHA), &kRelativeToD50,
       0.04f},
      {"Motorola's order, 16 bits, white point D65, Photometric a LONG", in_form(lab(16, 0, d65), false, true),
       &kRelativeToD65, 0.004f, TIFF_LONG},
      {"BigTIFF, 16 bits, strips, white point D65", in_form(lab(16, 0, d65), true, false), &kRelativeToD65,
       0.004f},
      {"BigTIFF of Motorola's order, 8 bits, tiles, white point D65", in_form(lab(8, 16, d65), true, true),
       &kRelativeToD65, 0.04f},
      {"BigTIFF, 16 bits with alpha, Photometric a LONG8", in_form(lab(16, 0, {}, 4), true, false),
       &kRelativeToD50, 0.004f, TIFF_LONG8},
      {"BigTIFF of Motorola's order, 16 bits, Photometric a signed LONG8", in_form(lab(16, 16), true, true),
       &kRelativeToD50, 0.004f, TIFF_SLONG8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::vector<Colour>& colours = *r.colours;
    TiffPicture picture = r.picture;
    picture.width = static_cast<std::uint32_t>(colours.size());
    picture.height = kHeight;
    const Bytes file = test_files::with_tag_type(
        test_files::write_tiff(picture, [&](std::uint32_t x, std::uint32_t, std::uint32_t c) {
          return lab_sample(colours[x], c, picture.bits,
                            picture.extra_samples == std::vector<std::uint16_t>{EXTRASAMPLE_ASSOCALPHA});
        }),
        TIFFTAG_PHOTOMETRIC, r.photometric_type);
    ASSERT_FALSE(file.empty());
    const auto t = decode_image_rgba32f(file, "x", false);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->width, picture.width);
    ASSERT_EQ(t->height, kHeight);
    for (std::uint32_t y = 0; y < kHeight; y += kHeight - 1)
      for (std::uint32_t x = 0; x < picture.width; ++x) {
        mathlib::Vec4 expected = colours[x].srgb;
        if (picture.channels > 3)
          expected.w = static_cast<float>(lab_sample(colours[x], 3, picture.bits)) /
                       (picture.bits == 16 ? 65535.0f : 255.0f);
        for (int c = 0; c < 4; ++c)
          EXPECT_NEAR(t->pixels[std::size_t{y} * picture.width + x][c], expected[c], r.tolerance)
              << "colour " << x << ", row " << y << ", channel " << c;
      }
  }
}

// The TIFF variants that are refused with an error rather than read (the
// README lists the same): L*a*b* of ICC's and ITU's encodings, and of CIE's
// in samples of other than one or two bytes (of 1 bit, which the codec
// library's reader widens into bytes, it decoded) or of fewer than three
// channels (L* alone, L* and an alpha); YCbCr stored uncompressed in
// tiles whose bytes are not a whole number of KiB (libtiff's RGBA interface
// checks a tile's bytes against its read buffer, which it rounds up to a
// KiB); inks other than CMYK and an alpha; CMYK whose planes are stored
// apart in compressed strips of several rows; a palette of more than one
// sample a pixel (the codec library's reader takes its samples for the
// indices of other pixels). Their neighbours decode: CIE L*a*b* in tiles,
// uncompressed YCbCr in tiles of whole KiB and in strips, CMYK whose planes
// are stored apart in strips of a row or uncompressed, a palette of one
// sample a pixel.
TEST(ImageLoadTiff, TheVariantsRefusedAreFewAndNamed) {
  constexpr std::uint32_t kWidth = 40, kHeight = 30;
  struct Row {
    const char* name;
    TiffPicture picture;
    bool decodes;
  };
  const auto ycbcr = [](std::uint32_t tile) {
    return TiffPicture{.photometric = PHOTOMETRIC_YCBCR, .rows_per_strip = tile ? 0u : 8u, .tile = tile};
  };
  const auto cmyk_apart = [](std::uint16_t compression, std::uint32_t rows_per_strip) {
    return TiffPicture{.channels = 4,
                       .photometric = PHOTOMETRIC_SEPARATED,
                       .compression = compression,
                       .planar = PLANARCONFIG_SEPARATE,
                       .rows_per_strip = rows_per_strip};
  };
  const auto palette = [](std::uint16_t channels) {
    TiffPicture p{.channels = channels, .photometric = PHOTOMETRIC_PALETTE, .rows_per_strip = 8};
    for (std::uint16_t i = 0; i < 256; ++i)
      p.palette.push_back({static_cast<std::uint16_t>(i * 257), static_cast<std::uint16_t>((255 - i) * 257), 0});
    if (channels > 1) p.extra_samples.assign(channels - 1u, EXTRASAMPLE_UNSPECIFIED);
    return p;
  };
  const Row rows[] = {
      {"ICC L*a*b*", {.photometric = PHOTOMETRIC_ICCLAB, .rows_per_strip = 8}, false},
      {"ITU L*a*b*", {.photometric = PHOTOMETRIC_ITULAB, .rows_per_strip = 8}, false},
      {"CIE L*a*b* of 32-bit samples", {.bits = 32, .photometric = PHOTOMETRIC_CIELAB, .rows_per_strip = 8}, false},
      {"CIE L*a*b* of 1-bit samples", {.bits = 1, .photometric = PHOTOMETRIC_CIELAB, .rows_per_strip = 8}, false},
      {"CIE L* alone", {.channels = 1, .photometric = PHOTOMETRIC_CIELAB, .rows_per_strip = 8}, false},
      {"CIE L* and an alpha",
       {.channels = 2, .photometric = PHOTOMETRIC_CIELAB, .rows_per_strip = 8,
        .extra_samples = {EXTRASAMPLE_UNASSALPHA}},
       false},
      {"CIE L*a*b* in tiles", {.photometric = PHOTOMETRIC_CIELAB, .tile = 16}, true},
      {"uncompressed YCbCr in tiles of 16 (768 bytes)", ycbcr(16), false},
      {"uncompressed YCbCr in tiles of 48 (6912 bytes)", ycbcr(48), false},
      {"uncompressed YCbCr in tiles of 32 (3 KiB)", ycbcr(32), true},
      {"uncompressed YCbCr in tiles of 64 (12 KiB)", ycbcr(64), true},
      {"uncompressed YCbCr in strips", ycbcr(0), true},
      {"six inks",
       {.channels = 6,
        .photometric = PHOTOMETRIC_SEPARATED,
        .rows_per_strip = 8,
        .extra_samples = {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED}},
       false},
      {"CMYK in LZW strips of 8 rows, planes stored apart", cmyk_apart(COMPRESSION_LZW, 8), false},
      {"CMYK in Deflate strips of 8 rows, planes stored apart", cmyk_apart(COMPRESSION_ADOBE_DEFLATE, 8), false},
      {"CMYK in LZW strips of 1 row, planes stored apart", cmyk_apart(COMPRESSION_LZW, 1), true},
      {"CMYK in one LZW strip, planes stored apart", cmyk_apart(COMPRESSION_LZW, 30), false},
      {"CMYK in uncompressed strips of 8 rows, planes stored apart", cmyk_apart(COMPRESSION_NONE, 8), true},
      {"a palette of two samples a pixel", palette(2), false},
      {"a palette of one sample a pixel", palette(1), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TiffPicture picture = r.picture;
    picture.width = kWidth;
    picture.height = kHeight;
    const Bytes file = test_files::write_tiff(
        picture, [](std::uint32_t x, std::uint32_t y, std::uint32_t c) { return (x * 2 + y * 3 + c * 40) % 160 + 20; });
    ASSERT_FALSE(file.empty());
    const auto t = decode_image_rgba32f(file, "x", false);
    EXPECT_EQ(t.has_value(), r.decodes);
    if (!t) {
      EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
    }
  }
}

}  // namespace
}  // namespace duviraza::image
