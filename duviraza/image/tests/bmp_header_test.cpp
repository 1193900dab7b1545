#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "duviraza/image/load.hpp"
#include "image_files.hpp"

namespace duviraza::image {
namespace {

using test_files::append_le16;
using test_files::append_le32;
using test_files::Bytes;

// The bitmap header of a BMP file, of any of its sizes.
struct BmpHeader {
  std::uint32_t size = 40;  // 12: the sizes and bits take 16 bits each, nothing follows
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::array<std::uint32_t, 4> masks = {};  // red, green, blue, alpha: for headers of 52 bytes and more
};

// A BMP of 2 x 2 pixels: the header `h` (zeros past the fields it names),
// for a 40-byte header with bit fields the three masks after it, the
// palette's entries (3 bytes each after a 12-byte header, else 4), and the
// rows as given (bottom row first, each padded to 4 bytes).
Bytes bmp_of(const BmpHeader& h, const std::vector<std::array<std::uint8_t, 3>>& palette, const Bytes& rows) {
  Bytes dib;
  append_le32(dib, h.size);
  if (h.size == 12) {
    for (std::uint32_t v : {2u, 2u, 1u, std::uint32_t{h.bits}}) append_le16(dib, v);
  } else {
    append_le32(dib, 2);
    append_le32(dib, 2);
    append_le16(dib, 1);
    append_le16(dib, h.bits);
    append_le32(dib, h.compression);
    append_le32(dib, static_cast<std::uint32_t>(rows.size()));
    append_le32(dib, 2835);
    append_le32(dib, 2835);
    append_le32(dib, static_cast<std::uint32_t>(palette.size()));
    append_le32(dib, 0);
    const std::size_t masks = h.size >= 56 ? 4 : h.size >= 52 || h.compression == 3 ? 3 : 0;
    for (std::size_t i = 0; i < masks; ++i) append_le32(dib, h.masks[i]);
    dib.resize(std::max<std::size_t>(dib.size(), h.size), 0);
  }
  for (const auto& c : palette) {
    dib.insert(dib.end(), c.begin(), c.end());
    if (h.size != 12) dib.push_back(0);
  }
  Bytes b = test_files::bytes_of("BM");
  append_le32(b, static_cast<std::uint32_t>(14 + dib.size() + rows.size()));
  append_le32(b, 0);
  append_le32(b, static_cast<std::uint32_t>(14 + dib.size()));
  b.insert(b.end(), dib.begin(), dib.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// Rows of 2 x 2 pixels of 24 bits (blue, green, red): the bottom row blue
// and green, the top row red and white.
const Bytes kRows24 = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
// The same in 16 bits of 5:6:5 (red in the top bits).
const Bytes kRows565 = {0x1f, 0x00, 0xe0, 0x07, 0x00, 0xf8, 0xff, 0xff};
// The same in 32 bits of blue, green, red and alpha, the white half clear.
const Bytes kRows32 = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
// Palette indices 1, 2 (bottom) and 3, 0 (top), a byte each.
const Bytes kRows8 = {1, 2, 0, 0, 3, 0, 0, 0};
const std::vector<std::array<std::uint8_t, 3>> kPalette = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
constexpr std::array<std::uint32_t, 4> kMasks565 = {0xf800, 0x07e0, 0x001f, 0};

// The picture top row first: red, white; blue, green.
const std::array<mathlib::Vec4, 4> kPicture = {{{1, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}}};

// The codec library's BMP reader reads bitmap headers of 12, 40, 52, 56,
// 108 and 124 bytes; of other sizes (OS/2 2.x's 16 and 64 among them) it
// reads nothing past the size and takes whatever its memory held for the
// width and height, so such files are refused before it sees them, as are
// compressions it would take for pixels (JPEG, PNG) and bit fields in an
// order it does not follow. Each header of the sizes it reads decodes to
// its colours. (Each 16-byte header follows a 40-byte one of the same
// size, whose reader's memory a later reader may be given.)
TEST(ImageLoadBmp, HeadersTheCodecReadsDecodeAndOthersAreRefused) {
  struct Row {
    const char* name;
    Bytes file;
    std::optional<std::array<mathlib::Vec4, 4>> picture;  // nothing: refused
  };
  // A header of 12 bytes has a palette entry for every value of its bits.
  std::vector<std::array<std::uint8_t, 3>> os2_palette = kPalette;
  os2_palette.resize(256, {0, 0, 0});
  Bytes header_cut_short = bmp_of({.size = 124}, {}, kRows24);
  header_cut_short.resize(14 + 60);
  std::array<mathlib::Vec4, 4> with_clear_white = kPicture;
  with_clear_white[1].w = 128 / 255.0f;
  const Row rows[] = {
      {"12 bytes (OS/2 1.x), 24 bits", bmp_of({.size = 12}, {}, kRows24), kPicture},
      {"12 bytes, a palette of 3-byte entries", bmp_of({.size = 12, .bits = 8}, os2_palette, kRows8), kPicture},
      {"40 bytes, 24 bits", bmp_of({}, {}, kRows24), kPicture},
      {"16 bytes (OS/2 2.x)", bmp_of({.size = 16}, {}, kRows24), std::nullopt},
      {"40 bytes, a palette", bmp_of({.bits = 8}, kPalette, kRows8), kPicture},
      {"40 bytes, bit fields of 5:6:5 after it",
       bmp_of({.bits = 16, .compression = 3, .masks = kMasks565}, {}, kRows565), kPicture},
      {"52 bytes, bit fields of 5:6:5", bmp_of({.size = 52, .bits = 16, .compression = 3, .masks = kMasks565}, {}, kRows565),
       kPicture},
      {"56 bytes, bit fields of 5:6:5 and no alpha",
       bmp_of({.size = 56, .bits = 16, .compression = 3, .masks = kMasks565}, {}, kRows565), kPicture},
      {"64 bytes (OS/2 2.x)", bmp_of({.size = 64}, {}, kRows24), std::nullopt},
      {"108 bytes, 24 bits", bmp_of({.size = 108}, {}, kRows24), kPicture},
      {"124 bytes, 32 bits of bit fields with alpha",
       bmp_of({.size = 124, .bits = 32, .compression = 3, .masks = {0xff0000, 0xff00, 0xff, 0xff000000}}, {},
              kRows32),
       with_clear_white},
      {"40 bytes again, 24 bits", bmp_of({}, {}, kRows24), kPicture},
      {"16 bytes again", bmp_of({.size = 16}, {}, kRows24), std::nullopt},
      {"20 bytes", bmp_of({.size = 20}, {}, kRows24), std::nullopt},
      {"a header past the end of the file", header_cut_short, std::nullopt},
      {"JPEG compression", bmp_of({.compression = 4}, {}, kRows24), std::nullopt},
      {"PNG compression", bmp_of({.compression = 5}, {}, kRows24), std::nullopt},
      {"bit fields of 24 bits", bmp_of({.compression = 3, .masks = {0xff0000, 0xff00, 0xff}}, {}, kRows24),
       std::nullopt},
      {"32 bits of bit fields of red, green, blue and alpha bytes",
       bmp_of({.size = 108, .bits = 32, .compression = 3, .masks = {0xff, 0xff00, 0xff0000, 0xff000000}}, {},
              kRows32),
       std::nullopt},
      {"rows cut short", bmp_of({}, {}, Bytes(kRows24.begin(), kRows24.end() - 1)), std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto t = decode_image_rgba32f(r.file, "x", false);
    EXPECT_EQ(t.has_value(), r.picture.has_value());
    if (!t) {
      EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
      continue;
    }
    if (!r.picture || t->width != 2 || t->height != 2) {
      ADD_FAILURE() << t->width << " x " << t->height;
      continue;
    }
    for (std::size_t i = 0; i < 4; ++i)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(t->pixels[i][c], (*r.picture)[i][c], 1e-6f) << i << " channel " << c;
  }
}

}  // namespace
}  // namespace duviraza::image
