#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "duviraza/image/load.hpp"
#include "tiff_writer.hpp"

// BigTIFF, TIFF of offsets and counts of 64 bits ("II+\0", "MM\0+"), is
// read as classic TIFF is, through the same reader and by the same checks.
// Its fixtures are written by libtiff itself, beside their classic twins.
namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::TiffPicture;
using test_files::TiffSample;

TiffPicture as_big_tiff(TiffPicture p, bool big_endian) {
  p.big_tiff = true;
  p.big_endian = big_endian;
  return p;
}

// Samples of little order (a pixel read from the wrong place shows),
// within `bits` bits.
TiffSample busy(std::uint16_t bits) {
  return [bits](std::uint32_t x, std::uint32_t y, std::uint32_t c) -> std::uint32_t {
    return (x * 3 + y * 5 + c * 60 + x * y % 7) % (1u << bits);
  };
}
// Smooth samples, which JPEG keeps close.
std::uint32_t smooth(std::uint32_t x, std::uint32_t y, std::uint32_t c) { return x * 2 + y * 2 + c * 40 + 20; }

// A BigTIFF decodes to what its classic twin (the same picture, tags and
// data) decodes to, bit for bit, in either byte order: strips and tiles,
// compressed or not, planes apart, 16-bit samples, extra samples, CMYK
// (converted here), a palette, 1-bit samples, and YCbCr of JPEG (libtiff's
// RGBA interface). It was refused as an unknown kind.
TEST(ImageLoadTiff, BigTiffsDecodeAsTheirClassicTwins) {
  constexpr std::uint32_t kWidth = 40, kHeight = 30;
  struct Row {
    const char* name;
    TiffPicture picture;
    TiffSample sample;
  };
  const auto picture = [](TiffPicture p) {
    p.width = kWidth;
    p.height = kHeight;
    if (p.tile == 0 && p.rows_per_strip == 0) p.rows_per_strip = 8;
    return p;
  };
  std::vector<std::array<std::uint16_t, 3>> palette;
  for (std::uint16_t i = 0; i < 16; ++i)
    palette.push_back({static_cast<std::uint16_t>(i * 4000), static_cast<std::uint16_t>(65535 - i * 4000),
                       static_cast<std::uint16_t>(i * 1000)});
  const Row rows[] = {
      {"RGB in strips", picture({}), busy(8)},
      {"16-bit grey in LZW tiles",
       picture({.channels = 1, .bits = 16, .photometric = PHOTOMETRIC_MINISBLACK, .compression = COMPRESSION_LZW,
                .tile = 16}),
       busy(16)},
      {"RGB of Deflate, planes apart",
       picture({.compression = COMPRESSION_ADOBE_DEFLATE, .planar = PLANARCONFIG_SEPARATE}), busy(8)},
      {"RGBA of PackBits", picture({.channels = 4, .compression = COMPRESSION_PACKBITS,
                                    .extra_samples = {EXTRASAMPLE_UNASSALPHA}}),
       busy(8)},
      {"CMYK in tiles", picture({.channels = 4, .photometric = PHOTOMETRIC_SEPARATED, .tile = 16}), busy(8)},
      {"4-bit palette",
       picture({.channels = 1, .bits = 4, .photometric = PHOTOMETRIC_PALETTE, .palette = palette}), busy(4)},
      {"1-bit CCITT group 4",
       picture({.channels = 1, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE, .compression = COMPRESSION_CCITTFAX4}),
       busy(1)},
      // JPEG's strips, subsampled, are of whole blocks of 16 rows.
      {"YCbCr of JPEG", picture({.compression = COMPRESSION_JPEG, .rows_per_strip = 16, .jpeg_from_rgb = true}),
       smooth},
  };
  for (const Row& r : rows) {
    const Bytes classic = test_files::write_tiff(r.picture, r.sample);
    ASSERT_FALSE(classic.empty()) << r.name;
    const auto expected = decode_image_rgba32f(classic, "x", false);
    ASSERT_TRUE(expected.has_value()) << r.name;
    for (const bool big_endian : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (big_endian ? ", Motorola's order" : ", Intel's order"));
      const Bytes big = test_files::write_tiff(as_big_tiff(r.picture, big_endian), r.sample);
      ASSERT_GE(big.size(), 4u);
      EXPECT_EQ(std::string(big.begin(), big.begin() + 4),
                big_endian ? std::string("MM\0+", 4) : std::string("II+\0", 4));
      const auto t = decode_image_rgba32f(big, "x", false);
      ASSERT_TRUE(t.has_value());
      ASSERT_EQ(t->width, expected->width);
      ASSERT_EQ(t->height, expected->height);
      EXPECT_EQ(std::memcmp(t->pixels.data(), expected->pixels.data(), t->pixels.size() * sizeof(mathlib::Vec4)), 0);
    }
  }
}

// A BigTIFF whose header or directory does not lie in the file is refused,
// as its classic twin is: cut in its directory (which libtiff writes
// last), its first directory's offset past the end (the header's 64 bits
// at 8, or 32 at 4 for the twin), or a header of offsets other than 8
// bytes. Untouched, each decodes.
TEST(ImageLoadTiff, BigTiffsWhoseDirectoryIsNotThereAreRefused) {
  struct Row {
    const char* name;
    void (*change)(Bytes& file, bool big_tiff);
    bool classic_too;
  };
  const Row rows[] = {
      {"cut in its directory", [](Bytes& f, bool) { f.resize(f.size() - 24); }, true},
      {"its first directory past the end",
       [](Bytes& f, bool big_tiff) {
         for (std::size_t i = 0; i < (big_tiff ? 8u : 4u); ++i) f.at((big_tiff ? 8 : 4) + i) = 0x7f;
       },
       true},
      {"offsets of 4 bytes", [](Bytes& f, bool) { f.at(4) = 4; }, false},
  };
  const TiffPicture picture{.width = 16, .height = 16, .compression = COMPRESSION_LZW, .rows_per_strip = 4};
  for (const Row& r : rows) {
    for (const bool big_tiff : {false, true}) {
      if (!big_tiff && !r.classic_too) continue;
      SCOPED_TRACE(std::string(r.name) + (big_tiff ? ", BigTIFF" : ", classic"));
      TiffPicture p = picture;
      p.big_tiff = big_tiff;
      Bytes file = test_files::write_tiff(p, busy(8));
      ASSERT_TRUE(decode_image_rgba32f(file, "x", false).has_value());
      r.change(file, big_tiff);
      const auto t = decode_image_rgba32f(file, "x", false);
      EXPECT_FALSE(t.has_value());
      if (!t) {
        EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
      }
    }
  }
}

}  // namespace
}  // namespace duviraza::image
