#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/image_kind.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "image_files.hpp"

namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::bytes_of;
using test_files::make_bmp;
using namespace std::string_view_literals;

// The 74-byte run-length BMP a fuzzer found: one column of 536,870,913 rows
// under a palette of four black entries, and the end-of-picture code.
Bytes tall_run_length_bmp() { return make_bmp(1, 536870913, 8, 1, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 0, 1}); }

// A JPEG of `components` components and `width` x `height` whose frame
// header (`frame`, 0xC0 baseline or 0xC2 progressive) follows the segments
// in `before`; its one scan holds every component.
Bytes jpeg(std::uint8_t frame, std::uint16_t width, std::uint16_t height, std::uint8_t components, const Bytes& before) {
  Bytes b = {0xff, 0xd8};
  b.insert(b.end(), before.begin(), before.end());
  b.insert(b.end(), {0xff, frame, 0, static_cast<std::uint8_t>(8 + 3 * components), 8,
                     static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                     static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), components});
  for (std::uint8_t c = 1; c <= components; ++c) b.insert(b.end(), {c, 0x11, 0});
  b.insert(b.end(), {0xff, 0xda, 0, static_cast<std::uint8_t>(6 + 2 * components), components});
  for (std::uint8_t c = 1; c <= components; ++c) b.insert(b.end(), {c, 0});
  b.insert(b.end(), {0, 0x3f, 0, 0xff, 0xd9});
  return b;
}

TEST(DeclaredDecodedBytes, ReadFromTheHeaderOfEveryKindReadWhileOpening) {
  const Bytes app0 = {0xff, 0xe0, 0, 6, 'J', 'F', 'I', 'F'};
  const Bytes webp_lossy = bytes_of("RIFF\x24\x00\x00\x00WEBPVP8 \x18\x00\x00\x00\x30\x01\x00\x9d\x01\x2a\xff\x3f\x03\x00"sv);
  const Bytes webp_extended =
      bytes_of("RIFF\x22\x00\x00\x00WEBPVP8X\x0a\x00\x00\x00\x10\x00\x00\x00\x63\x00\x00\xc7\x00\x00"sv);
  // A lossy WebP's header declaring 16383 x 16383.
  Bytes webp_past_the_limits = webp_lossy;
  webp_past_the_limits.at(28) = 0xff;
  webp_past_the_limits.at(29) = 0x3f;
  // What libwebp's decoder holds besides its rows at most: its objects and
  // fixed tables, and the demuxer's entries.
  constexpr std::uint64_t kLibwebpObjects = 512 * 1024;
  struct Row {
    std::string name;
    ImageKind kind;
    Bytes file;
    std::optional<DeclaredPicture> picture;
    std::uint64_t reader_objects = 0;  // besides what `picture` names
  };
  const Row rows[] = {
      {"run-length BMP, grey palette: one byte a pixel", ImageKind::Bmp, tall_run_length_bmp(), DeclaredPicture{1, 536870913, 1}},
      {"run-length BMP, a coloured entry: three", ImageKind::Bmp,
       make_bmp(1, 200000000, 8, 1, {{7, 7, 7}, {255, 0, 0}}, {0, 1}), DeclaredPicture{1, 200000000, 3}},
      {"4-bit palette: three however grey", ImageKind::Bmp, make_bmp(3, 2, 4, 2, {{9, 9, 9}}, {0, 1}), DeclaredPicture{3, 2, 3}},
      {"stored top row first", ImageKind::Bmp, make_bmp(5, -7, 24, 0, {}, {}), DeclaredPicture{5, 7, 3}},
      {"BMP header cut short", ImageKind::Bmp, bytes_of("BM\x10\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00"sv),
       std::nullopt},
      // A JPEG's rows become floats as they come: no pixel is held in its
      // samples, only libjpeg's coefficients (64 of two bytes a block) of a
      // file of several scans, and a few rows.
      {"baseline JPEG of three components", ImageKind::Jpeg, jpeg(0xc0, 640, 480, 3, app0), DeclaredPicture{640, 480, 0}},
      {"progressive JPEG of one component", ImageKind::Jpeg, jpeg(0xc2, 13500, 13500, 1, app0),
       DeclaredPicture{13500, 13500, 0, 1688ull * 1688 * 64 * 2}},
      {"progressive JPEG of three components at full size", ImageKind::Jpeg, jpeg(0xc2, 8192, 8192, 3, app0),
       DeclaredPicture{8192, 8192, 0, 3ull * 1024 * 1024 * 64 * 2}},
      {"four components", ImageKind::Jpeg, jpeg(0xc0, 10, 10, 4, {}), DeclaredPicture{10, 10, 0}},
      {"fill bytes before the frame", ImageKind::Jpeg, jpeg(0xc0, 2, 3, 3, {0xff, 0xff, 0xff, 0xe1, 0, 2}),
       DeclaredPicture{2, 3, 0}},
      {"no frame before the scan", ImageKind::Jpeg,
       Bytes{0xff, 0xd8, 0xff, 0xda, 0, 8, 1, 1, 0, 0, 0x3f, 0, 0xff, 0xd9}, std::nullopt},
      // libwebp writes a lossy WebP's rows into the float copy's room,
      // holding a few rows of macroblocks besides; a lossless frame it
      // decodes into rows apart (4 bytes a pixel), given back once
      // they became floats. The demuxer refuses a file cut short.
      {"lossless WebP", ImageKind::WebP, test_files::make_lossless_webp_of_one_colour(100, 200, 1, 2, 3),
       DeclaredPicture{100, 200, 0, 100 * 200 * 4}, kLibwebpObjects},
      {"lossy WebP cut after its header", ImageKind::WebP, webp_lossy, std::nullopt},
      {"extended WebP without its frame", ImageKind::WebP, webp_extended, std::nullopt},
      {"WebP of a canvas past the limits: its frame is not read", ImageKind::WebP, webp_past_the_limits,
       DeclaredPicture{16383, 16383, 0}},
      {"GIF screen: RGBA", ImageKind::Gif, bytes_of("GIF89a\x03\x00\x05\x00\x00\x00\x00"sv), DeclaredPicture{3, 5, 4}},
      {"PNG readers open without the picture", ImageKind::Png, bytes_of("\x89PNG\r\n\x1a\n"sv), std::nullopt},
  };
  for (const Row& r : rows) {
    const auto found = declared_picture(r.kind, r.file);
    ASSERT_EQ(found.has_value(), r.picture.has_value()) << r.name;
    if (found) {
      EXPECT_EQ(found->width, r.picture->width) << r.name;
      EXPECT_EQ(found->height, r.picture->height) << r.name;
      EXPECT_EQ(found->pixel_bytes, r.picture->pixel_bytes) << r.name;
      // Rows besides: fewer than 64 of 4 bytes a pixel.
      EXPECT_GE(found->reader_bytes, r.picture->reader_bytes) << r.name;
      EXPECT_LT(found->reader_bytes, r.picture->reader_bytes + found->width * 64 * 4 + r.reader_objects) << r.name;
    }
  }
}

// Two bounds, each apart: at most 512 MiB of samples as the reader gives
// them, and a float copy (16 bytes a pixel) of at most 2 GiB, 134,217,728
// pixels.
TEST(DecodeLimits, BoundTheSamplesAndTheFloatCopyApart) {
  struct Row {
    const char* name;
    std::uint64_t width, height, stored_pixel_bytes;
    bool fits;
  };
  const Row rows[] = {
      {"floats alone (QOI, PAM, farbfeld): 16384 x 8192, 2 GiB", 16384, 8192, 0, true},
      {"floats alone: one row more", 16384, 8193, 0, false},
      {"8-bit RGBA of 8192 x 8192: 256 MiB, floats 1 GiB", 8192, 8192, 4, true},
      {"8-bit RGB of 8192 x 8192 (JPEG)", 8192, 8192, 3, true},
      {"half RGBA of 8192 x 4096 (OpenEXR read whole)", 8192, 4096, 8, true},
      {"float RGB of 8192 x 4096 (Radiance HDR): 384 MiB", 8192, 4096, 12, true},
      {"float RGBA of 4096 x 8192: samples at 512 MiB", 4096, 8192, 16, true},
      {"float RGBA of 4096 x 8193: samples past", 4096, 8193, 16, false},
      {"16-bit RGBA of 8192 x 8192: samples at 512 MiB", 8192, 8192, 8, true},
      {"16-bit RGBA of 8192 x 8193", 8192, 8193, 8, false},
      {"8-bit grey of 16384 x 8192: floats at 2 GiB", 16384, 8192, 1, true},
      {"8-bit grey of 16384 x 8193: floats past, samples 128 MiB", 16384, 8193, 1, false},
      {"8-bit grey of 20000 x 20000: samples 381 MiB, floats 6 GiB", 20000, 20000, 1, false},
      {"a grey column of 134,217,728", 1, 134217728, 1, true},
      {"a grey column of 134,217,729", 1, 134217729, 1, false},
      {"8-bit RGB of 13000 x 13000", 13000, 13000, 3, false},
      {"no width", 0, 100, 4, false},
      {"no height", 100, 0, 4, false},
      {"sizes whose product passes 64 bits", 0xffffffffull, 0xffffffffull, 16, false},
      {"one pixel", 1, 1, 16, true},
  };
  for (const Row& r : rows) EXPECT_EQ(fits_decode_limit(r.width, r.height, r.stored_pixel_bytes), r.fits) << r.name;
}

// Readers of bands hold a band and their own buffers, not the picture: the
// samples held and the float copy are judged apart.
TEST(DecodeLimits, JudgeTheSamplesHeldAtOnce) {
  constexpr std::uint64_t kMiB = 1 << 20;
  struct Row {
    const char* name;
    DecodeFootprint footprint;
    bool fits;
  };
  const Row rows[] = {
      {"8192 x 8192 in bands of 2 MiB", {8192 * 8192, 2 * kMiB, 0}, true},
      {"16384 x 8192 in bands", {16384 * 8192, 2 * kMiB, 0}, true},
      {"16384 x 8193 in bands", {16384 * 8193, 2 * kMiB, 0}, false},
      {"buffers of 512 MiB", {4096, 512 * kMiB, 0}, true},
      {"buffers past 512 MiB", {4096, 512 * kMiB + 1, 0}, false},
      {"a file of 3 GiB counts towards neither", {4096, kMiB, 3072 * kMiB}, true},
      {"no pixels", {0, kMiB, 0}, false},
  };
  for (const Row& r : rows) EXPECT_EQ(fits_decode_limits(r.footprint), r.fits) << r.name;
}

TEST(DeclaredDecodedBytes, TheKindsWhoseReadersDecodeWhileOpening) {
  for (ImageKind kind : {ImageKind::Gif, ImageKind::Bmp, ImageKind::Jpeg, ImageKind::WebP})
    EXPECT_TRUE(reads_picture_at_open(kind)) << int(kind);
  for (ImageKind kind : {ImageKind::Png, ImageKind::Tiff, ImageKind::Dds, ImageKind::Ico, ImageKind::RadianceHdr,
                         ImageKind::OpenExr, ImageKind::Pnm})
    EXPECT_FALSE(reads_picture_at_open(kind)) << int(kind);
}

}  // namespace
}  // namespace duviraza::image
