#include "duviraza/image/declared_size.hpp"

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
// in `before`.
Bytes jpeg(std::uint8_t frame, std::uint16_t width, std::uint16_t height, std::uint8_t components, const Bytes& before) {
  Bytes b = {0xff, 0xd8};
  b.insert(b.end(), before.begin(), before.end());
  b.insert(b.end(), {0xff, frame, 0, static_cast<std::uint8_t>(8 + 3 * components), 8,
                     static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                     static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), components});
  for (std::uint8_t c = 1; c <= components; ++c) b.insert(b.end(), {c, 0x11, 0});
  b.insert(b.end(), {0xff, 0xda, 0, 8, 1, 1, 0, 0, 0x3f, 0, 0xff, 0xd9});
  return b;
}

TEST(DeclaredDecodedBytes, ReadFromTheHeaderOfEveryKindReadWhileOpening) {
  const Bytes app0 = {0xff, 0xe0, 0, 6, 'J', 'F', 'I', 'F'};
  const Bytes webp_lossy = bytes_of("RIFF\x24\x00\x00\x00WEBPVP8 \x18\x00\x00\x00\x30\x01\x00\x9d\x01\x2a\xff\x3f\x03\x00"sv);
  const Bytes webp_lossless = bytes_of("RIFF\x1a\x00\x00\x00WEBPVP8L\x0d\x00\x00\x00\x2f\x04\x40\x00\x10"sv);
  const Bytes webp_extended =
      bytes_of("RIFF\x22\x00\x00\x00WEBPVP8X\x0a\x00\x00\x00\x10\x00\x00\x00\x63\x00\x00\xc7\x00\x00"sv);
  struct Row {
    std::string name;
    ImageKind kind;
    Bytes file;
    std::optional<std::uint64_t> bytes;
  };
  const Row rows[] = {
      {"run-length BMP, grey palette: one byte a pixel", ImageKind::Bmp, tall_run_length_bmp(), 536870913},
      {"run-length BMP, a coloured entry: three", ImageKind::Bmp,
       make_bmp(1, 200000000, 8, 1, {{7, 7, 7}, {255, 0, 0}}, {0, 1}), 600000000},
      {"4-bit palette: three however grey", ImageKind::Bmp, make_bmp(3, 2, 4, 2, {{9, 9, 9}}, {0, 1}), 18},
      {"stored top row first", ImageKind::Bmp, make_bmp(5, -7, 24, 0, {}, {}), 105},
      {"BMP header cut short", ImageKind::Bmp, bytes_of("BM\x10\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00"sv),
       std::nullopt},
      {"baseline JPEG of three components", ImageKind::Jpeg, jpeg(0xc0, 640, 480, 3, app0), 640 * 480 * 3},
      {"progressive JPEG of one component", ImageKind::Jpeg, jpeg(0xc2, 13500, 13500, 1, app0),
       std::uint64_t{13500} * 13500},
      {"four components give three channels", ImageKind::Jpeg, jpeg(0xc0, 10, 10, 4, {}), 300},
      {"stray bytes and fill bytes before the frame", ImageKind::Jpeg,
       jpeg(0xc0, 2, 3, 3, {1, 2, 0xff, 0xff, 0xff, 0xe1, 0, 2}), 18},
      {"no frame before the scan", ImageKind::Jpeg,
       Bytes{0xff, 0xd8, 0xff, 0xda, 0, 8, 1, 1, 0, 0, 0x3f, 0, 0xff, 0xd9}, std::nullopt},
      {"lossy WebP: RGB", ImageKind::WebP, webp_lossy, std::uint64_t{16383} * 3 * 3},
      {"lossless WebP with alpha: RGBA", ImageKind::WebP, webp_lossless, 5 * 2 * 4},
      {"extended WebP with alpha: RGBA", ImageKind::WebP, webp_extended, 100 * 200 * 4},
      {"GIF screen: RGBA", ImageKind::Gif, bytes_of("GIF89a\x03\x00\x05\x00\x00\x00\x00"sv), 60},
      {"PNG readers open without the picture", ImageKind::Png, bytes_of("\x89PNG\r\n\x1a\n"sv), std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(declared_decoded_bytes(r.kind, r.file), r.bytes) << r.name;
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
