#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "duviraza/image/load.hpp"
#include "image_files.hpp"

namespace duviraza::image {
namespace {

using test_files::append_le16;
using test_files::append_le32;
using test_files::Bytes;

// Takes the footprint a decode asks admission for, and admits it or not.
class RecordingGate final : public DecodeGate {
 public:
  explicit RecordingGate(bool admits = true) : admits_(admits) {}
  bool admit(const DecodeFootprint& footprint) override {
    asked = footprint;
    return admits_;
  }
  std::optional<DecodeFootprint> asked;

 private:
  bool admits_;
};

// The bitmap header of a BMP file, of any of its sizes.
struct BmpHeader {
  std::uint32_t size = 40;  // 12: the sizes and bits take 16 bits each, nothing follows
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;  // 3: bit fields, 6: bit fields with alpha
  std::array<std::uint32_t, 4> masks = {};  // red, green, blue, alpha: for headers of 52 bytes and more
  std::uint32_t width = 2;
  std::int32_t height = 2;  // negative: the top row stored first
};

// A BMP: the header `h` (zeros past the fields it names), for a 40-byte
// header with bit fields the three masks after it (four with alpha), the
// palette's entries (3 bytes each after a 12-byte header, else 4), and the
// rows as given (bottom row first unless the height is negative, each
// padded to 4 bytes).
Bytes bmp_of(const BmpHeader& h, const std::vector<std::array<std::uint8_t, 3>>& palette, const Bytes& rows) {
  Bytes dib;
  append_le32(dib, h.size);
  if (h.size == 12) {
    for (std::uint32_t v : {h.width, static_cast<std::uint32_t>(h.height), 1u, std::uint32_t{h.bits}})
      append_le16(dib, v);
  } else {
    append_le32(dib, h.width);
    append_le32(dib, static_cast<std::uint32_t>(h.height));
    append_le16(dib, 1);
    append_le16(dib, h.bits);
    append_le32(dib, h.compression);
    append_le32(dib, static_cast<std::uint32_t>(rows.size()));
    append_le32(dib, 2835);
    append_le32(dib, 2835);
    append_le32(dib, static_cast<std::uint32_t>(palette.size()));
    append_le32(dib, 0);
    const std::size_t masks = h.size >= 56 || h.compression == 6 ? 4 : h.size >= 52 || h.compression == 3 ? 3 : 0;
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
// compressions it would take for pixels (JPEG, PNG). Each header of the
// sizes it reads decodes to its colours, and bit fields of 32 bits in any
// order to theirs. (Each 16-byte header follows a 40-byte one of the same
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
  // kRows32 read with red in the first byte and blue in the third.
  const std::array<mathlib::Vec4, 4> red_and_blue_swapped = {
      {{0, 0, 1, 1}, {1, 1, 1, 128 / 255.0f}, {1, 0, 0, 1}, {0, 1, 0, 1}}};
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
       red_and_blue_swapped},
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

// Where a channel lies in a pixel of 16 or 32 bits: `bits` bits from
// `shift` up; none: the channel is not stored.
struct Field {
  int shift = 0;
  int bits = 0;
  std::uint32_t largest() const { return static_cast<std::uint32_t>((std::uint64_t{1} << bits) - 1); }
  std::uint32_t mask() const { return largest() << shift; }
};
using Fields = std::array<Field, 4>;  // red, green, blue, alpha

std::array<std::uint32_t, 4> masks_of(const Fields& fields) {
  return {fields[0].mask(), fields[1].mask(), fields[2].mask(), fields[3].mask()};
}

constexpr Fields kXrgb8888 = {{{16, 8}, {8, 8}, {0, 8}, {}}};
constexpr Fields kArgb8888 = {{{16, 8}, {8, 8}, {0, 8}, {24, 8}}};
constexpr Fields kAbgr8888 = {{{0, 8}, {8, 8}, {16, 8}, {24, 8}}};
constexpr Fields kArgb2101010 = {{{20, 10}, {10, 10}, {0, 10}, {30, 2}}};
constexpr Fields kXrgb1555 = {{{10, 5}, {5, 5}, {0, 5}, {}}};
constexpr Fields kArgb1555 = {{{10, 5}, {5, 5}, {0, 5}, {15, 1}}};
constexpr Fields kRgb565 = {{{11, 5}, {5, 6}, {0, 5}, {}}};
constexpr Fields kArgb4444 = {{{8, 4}, {4, 4}, {0, 4}, {12, 4}}};

constexpr std::uint32_t kMaskedWidth = 3, kMaskedHeight = 2;

// The rows of a picture of 3 x 2 pixels of `bits` bits stored in `fields`,
// and the picture they show (top row first). Each channel of each pixel is
// a different share of its largest value, 0 and the largest among them; a
// channel not stored shows as opaque alpha. The bits outside every field
// hold `filler`, or noise. The rows are stored bottom row first unless
// `top_down`, each padded to 4 bytes.
struct MaskedPicture {
  Bytes rows;
  std::vector<mathlib::Vec4> picture;
};
MaskedPicture masked_picture(std::uint16_t bits, const Fields& fields, std::optional<std::uint32_t> filler,
                             bool top_down) {
  const std::size_t pixel_bytes = bits / 8u, row_bytes = (kMaskedWidth * pixel_bytes + 3) / 4 * 4;
  MaskedPicture out{Bytes(row_bytes * kMaskedHeight, 0), {}};
  std::uint32_t noise = 0x2545f491;
  for (std::uint32_t y = 0; y < kMaskedHeight; ++y) {
    const std::size_t stored = top_down ? y : kMaskedHeight - 1 - y;
    for (std::uint32_t x = 0; x < kMaskedWidth; ++x) {
      std::uint32_t pixel = 0, used = 0;
      mathlib::Vec4 shown{0, 0, 0, 1};
      for (int c = 0; c < 4; ++c) {
        const Field& f = fields[static_cast<std::size_t>(c)];
        if (f.bits == 0) continue;
        const std::uint64_t sevenths = ((y * kMaskedWidth + x) * 3 + static_cast<std::uint32_t>(c) * 5) % 8;
        const auto value = static_cast<std::uint32_t>(f.largest() * sevenths / 7);
        pixel |= value << f.shift;
        used |= f.mask();
        shown[c] = static_cast<float>(value) / static_cast<float>(f.largest());
      }
      noise = noise * 1664525u + 1013904223u;
      pixel |= (filler ? *filler : noise) & ~used;
      for (std::size_t i = 0; i < pixel_bytes; ++i)
        out.rows[stored * row_bytes + x * pixel_bytes + i] = static_cast<std::uint8_t>(pixel >> (8 * i));
      out.picture.push_back(shown);
    }
  }
  return out;
}

void expect_picture(const IrTexture& t, std::uint32_t width, std::uint32_t height,
                    std::span<const mathlib::Vec4> picture) {
  ASSERT_EQ(t.width, width);
  ASSERT_EQ(t.height, height);
  ASSERT_EQ(t.pixels.size(), picture.size());
  for (std::size_t i = 0; i < picture.size(); ++i)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(t.pixels[i][c], picture[i][c], 1e-6f) << i << " channel " << c;
}

// Pixels of 16 and 32 bits hold their colours in fields: those the masks
// of bit fields give, or without bit fields 5:5:5 and bytes of red, green
// and blue. Alpha comes from an alpha mask alone (of a header of 56 bytes
// or more, or bit fields with alpha): without one every pixel is opaque,
// whatever the bits outside the colours hold (zeros, as the 40-byte
// header's writers leave them, or anything). Each channel is its field's
// value over the largest it holds.
TEST(ImageLoadBmp, PixelsOf16And32BitsTakeAlphaFromAnAlphaMaskAlone) {
  struct Row {
    const char* name;
    BmpHeader header;
    Fields stored;  // where the pixels hold their channels
    std::optional<std::uint32_t> filler = std::nullopt;  // of the bits outside them; nothing: noise
    bool top_down = false;
  };
  const auto rgb8888 = masks_of(kXrgb8888), argb8888 = masks_of(kArgb8888);
  const auto argb4444 = masks_of(kArgb4444);
  const Row rows[] = {
      {"40 bytes, 32 bits uncompressed, the fourth byte 0", {.bits = 32}, kXrgb8888, 0},
      {"40 bytes, 32 bits uncompressed, the fourth byte noise", {.bits = 32}, kXrgb8888},
      {"40 bytes, 32 bits uncompressed, top row first", {.bits = 32}, kXrgb8888, std::nullopt, true},
      {"40 bytes, bit fields of 32 bits after it", {.bits = 32, .compression = 3, .masks = rgb8888}, kXrgb8888},
      {"52 bytes, bit fields of 32 bits", {.size = 52, .bits = 32, .compression = 3, .masks = rgb8888}, kXrgb8888},
      {"56 bytes, bit fields of 32 bits, alpha mask 0", {.size = 56, .bits = 32, .compression = 3, .masks = rgb8888},
       kXrgb8888},
      {"56 bytes, bit fields of 32 bits and alpha", {.size = 56, .bits = 32, .compression = 3, .masks = argb8888},
       kArgb8888},
      {"108 bytes, bit fields of 32 bits, alpha mask 0",
       {.size = 108, .bits = 32, .compression = 3, .masks = rgb8888}, kXrgb8888},
      {"108 bytes, bit fields of 32 bits and alpha", {.size = 108, .bits = 32, .compression = 3, .masks = argb8888},
       kArgb8888},
      {"124 bytes, bit fields of 32 bits, alpha mask 0",
       {.size = 124, .bits = 32, .compression = 3, .masks = rgb8888}, kXrgb8888},
      {"124 bytes, bit fields of 32 bits and alpha", {.size = 124, .bits = 32, .compression = 3, .masks = argb8888},
       kArgb8888},
      {"124 bytes, 32 bits uncompressed, alpha mask 0", {.size = 124, .bits = 32}, kXrgb8888},
      {"124 bytes, 32 bits uncompressed and an alpha mask",
       {.size = 124, .bits = 32, .masks = {0, 0, 0, 0xff000000}}, kArgb8888},
      {"40 bytes, bit fields of 32 bits with alpha after it",
       {.bits = 32, .compression = 6, .masks = argb8888}, kArgb8888},
      {"108 bytes, bit fields of red, green, blue and alpha bytes",
       {.size = 108, .bits = 32, .compression = 3, .masks = masks_of(kAbgr8888)}, kAbgr8888},
      {"124 bytes, bit fields of 10 bits a colour and 2 of alpha",
       {.size = 124, .bits = 32, .compression = 3, .masks = masks_of(kArgb2101010)}, kArgb2101010},
      {"40 bytes, 16 bits uncompressed: 5:5:5, the top bit noise", {.bits = 16}, kXrgb1555},
      {"40 bytes, bit fields of 5:6:5 after it", {.bits = 16, .compression = 3, .masks = masks_of(kRgb565)}, kRgb565},
      {"56 bytes, bit fields of 4:4:4:4 with alpha", {.size = 56, .bits = 16, .compression = 3, .masks = argb4444},
       kArgb4444},
      {"108 bytes, bit fields of 4:4:4:4 with alpha",
       {.size = 108, .bits = 16, .compression = 3, .masks = argb4444}, kArgb4444},
      {"124 bytes, bit fields of 4:4:4:4 with alpha, top row first",
       {.size = 124, .bits = 16, .compression = 3, .masks = argb4444}, kArgb4444, std::nullopt, true},
      {"124 bytes, bit fields of 1:5:5:5 with alpha",
       {.size = 124, .bits = 16, .compression = 3, .masks = masks_of(kArgb1555)}, kArgb1555},
      {"124 bytes, 16 bits uncompressed, masks of 5:6:5 in the header: 5:5:5 all the same",
       {.size = 124, .bits = 16, .masks = masks_of(kRgb565)}, kXrgb1555},
      {"124 bytes, bit fields of 5:6:5, an alpha mask past the 16 bits",
       {.size = 124, .bits = 16, .compression = 3, .masks = {0xf800, 0x07e0, 0x001f, 0xff000000}}, kRgb565},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const MaskedPicture picture = masked_picture(r.header.bits, r.stored, r.filler, r.top_down);
    BmpHeader header = r.header;
    header.width = kMaskedWidth;
    header.height = r.top_down ? -std::int32_t{kMaskedHeight} : std::int32_t{kMaskedHeight};
    const auto t = decode_image_rgba32f(bmp_of(header, {}, picture.rows), "x", false);
    EXPECT_TRUE(t.has_value());
    if (t) expect_picture(*t, kMaskedWidth, kMaskedHeight, picture.picture);
  }
}

// Pixels of 16 and 32 bits are read within the file and the limits: the
// last row needs its pixels, not its padding; a file without them, or
// without the masks after a 40-byte header of bit fields, is damaged. The
// gate is asked with the picture's float copy alone (no samples are held
// besides it), before any room is made for it, and refuses as damage.
TEST(ImageLoadBmp, PixelsOf16And32BitsAreReadWithinTheFileAndTheLimits) {
  const Bytes rows16 = masked_picture(16, kRgb565, 0, false).rows;  // rows of 8 bytes, 6 of pixels
  const Bytes rows32 = masked_picture(32, kXrgb8888, 0, false).rows;
  const BmpHeader bit_fields16 = {.bits = 16, .compression = 3, .masks = masks_of(kRgb565), .width = kMaskedWidth};
  const BmpHeader plain32 = {.bits = 32, .width = kMaskedWidth};
  Bytes masks_cut_short = bmp_of(bit_fields16, {}, {});
  masks_cut_short.resize(14 + 40 + 8);
  Bytes rows_past_the_end = bmp_of(plain32, {}, rows32);
  rows_past_the_end[10] = 0xff;  // the offset of the rows
  struct Row {
    const char* name;
    Bytes file;
    bool decodes;
  };
  const Row rows[] = {
      {"16 bits, the last row without its padding", bmp_of(bit_fields16, {}, Bytes(rows16.begin(), rows16.end() - 2)),
       true},
      {"16 bits, the last row cut short", bmp_of(bit_fields16, {}, Bytes(rows16.begin(), rows16.end() - 3)), false},
      {"32 bits, the last row cut short", bmp_of(plain32, {}, Bytes(rows32.begin(), rows32.end() - 1)), false},
      {"32 bits, the rows past the end of the file", rows_past_the_end, false},
      {"masks cut short after a 40-byte header", masks_cut_short, false},
      {"no columns", bmp_of({.bits = 32, .width = 0}, {}, rows32), false},
      {"no rows", bmp_of({.bits = 32, .width = kMaskedWidth, .height = 0}, {}, rows32), false},
      {"a negative width", bmp_of({.bits = 32, .width = 0xfffffffd}, {}, rows32), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RecordingGate gate;
    const auto t = decode_image_rgba32f(r.file, "x", false, gate);
    EXPECT_EQ(t.has_value(), r.decodes);
    EXPECT_EQ(gate.asked.has_value(), r.decodes);
    if (!t) {
      EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
    }
  }

  const Bytes file = bmp_of(plain32, {}, rows32);
  RecordingGate admitting;
  ASSERT_TRUE(decode_image_rgba32f(file, "x", false, admitting).has_value());
  ASSERT_TRUE(admitting.asked.has_value());
  EXPECT_EQ(*admitting.asked, (DecodeFootprint{kMaskedWidth * kMaskedHeight, 0, file.size()}));
  RecordingGate refusing(false);
  const auto refused = decode_image_rgba32f(file, "x", false, refusing);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), ImageLoadError::FormatCorrupt);
}

// The other pixels go to the codec library's reader, which reads them as
// they are meant: palettes of 1, 4 and 8 bits (after headers of every size
// it reads), 24 bits, rows stored top row first; and run-length pixels of
// 8 and 4 bits (to our own decoder, below) decode to their colours too.
TEST(ImageLoadBmp, PalettesRunLengthAnd24BitsDecodeToTheirColours) {
  struct Row {
    const char* name;
    Bytes file;
    std::array<mathlib::Vec4, 4> picture = kPicture;
  };
  // Rows of 4 bytes: index 1, 0 (bottom) and 0, 1 (top), a bit each.
  const Bytes rows1 = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
  const std::vector<std::array<std::uint8_t, 3>> black_and_white = {{0, 0, 0}, {255, 255, 255}};
  const std::array<mathlib::Vec4, 4> checks = {{{0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}}};
  // kRows8 in 4 bits an index.
  const Bytes rows4 = {0x12, 0, 0, 0, 0x30, 0, 0, 0};
  // kRows8 and kRows24 stored top row first.
  const Bytes rows8_top_down = {3, 0, 0, 0, 1, 2, 0, 0};
  const Bytes rows24_top_down = {0, 0, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
  // Runs of one pixel each, the end of the first row, the end of the
  // picture.
  const Bytes runs8 = {1, 1, 1, 2, 0, 0, 1, 3, 1, 0, 0, 1};
  // Runs of two pixels alternating between the halves of their byte.
  const Bytes runs4 = {2, 0x12, 0, 0, 2, 0x30, 0, 1};
  const Row rows[] = {
      {"1 bit", bmp_of({.bits = 1}, black_and_white, rows1), checks},
      {"4 bits", bmp_of({.bits = 4}, kPalette, rows4)},
      {"8 bits after a 52-byte header", bmp_of({.size = 52, .bits = 8}, kPalette, kRows8)},
      {"8 bits after a 56-byte header", bmp_of({.size = 56, .bits = 8}, kPalette, kRows8)},
      {"8 bits after a 124-byte header", bmp_of({.size = 124, .bits = 8}, kPalette, kRows8)},
      {"8 bits, top row first", bmp_of({.bits = 8, .height = -2}, kPalette, rows8_top_down)},
      {"24 bits, top row first", bmp_of({.height = -2}, {}, rows24_top_down)},
      {"24 bits after a 124-byte header", bmp_of({.size = 124}, {}, kRows24)},
      {"run-length of 8 bits", bmp_of({.bits = 8, .compression = 1}, kPalette, runs8)},
      {"run-length of 4 bits", bmp_of({.bits = 4, .compression = 2}, kPalette, runs4)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto t = decode_image_rgba32f(r.file, "x", false);
    EXPECT_TRUE(t.has_value());
    if (t) expect_picture(*t, 2, 2, r.picture);
  }
}

// ---------------------------------------------------------------- run-length

// Run-length pictures of 5 x 3 pixels: the palette's indices top row first
// and the colours they show, opaque (entries stored blue, green, red).
constexpr std::uint32_t kRunWidth = 5, kRunHeight = 3;
using RunIndices = std::array<std::uint8_t, kRunWidth * kRunHeight>;
using Palette = std::vector<std::array<std::uint8_t, 3>>;
const Palette kRunPalette = {{30, 20, 10}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {50, 100, 200}};

std::vector<mathlib::Vec4> colours_of(const RunIndices& indices, const Palette& palette) {
  std::vector<mathlib::Vec4> picture;
  for (const std::uint8_t i : indices) {
    const auto& c = palette.at(i);
    picture.push_back({c[2] / 255.0f, c[1] / 255.0f, c[0] / 255.0f, 1.0f});
  }
  return picture;
}

// A run-length BMP of 5 x 3 of `bits` (8: run-length of 8, 4: of 4) from
// its codes.
Bytes run_length_bmp(std::uint16_t bits, const Palette& palette, const Bytes& codes, const BmpHeader& base = {}) {
  BmpHeader h = base;
  h.bits = bits;
  h.compression = bits == 8 ? 1 : 2;
  h.width = kRunWidth;
  h.height = base.height < 0 ? -std::int32_t{kRunHeight} : std::int32_t{kRunHeight};
  return bmp_of(h, palette, codes);
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The picture most rows show, top row first as it is handed back: 1 1 1 2
// 3, then 4 4 0 3 3, and 2 2 2 2 1 at the bottom.
constexpr RunIndices kRunPicture = {1, 1, 1, 2, 3, 4, 4, 0, 3, 3, 2, 2, 2, 2, 1};
const Bytes kEndOfLine = {0, 0}, kEndOfBitmap = {0, 1};
// kRunPicture in runs of 8 bits, each row coded with its padding to 8
// bytes (runs of index 0 past its end), every row then ended, the last
// too, and then the bitmap: as ImageMagick and GraphicsMagick write it.
const Bytes kRuns8Bottom = {4, 2, 1, 1, 3, 0, 0, 0}, kRuns8Middle = {2, 4, 1, 0, 2, 3, 3, 0, 0, 0},
            kRuns8Top = {3, 1, 1, 2, 1, 3, 3, 0};
// kRunPicture in runs of 4 bits: pairs of indices taken in turn. The
// bottom row's last run goes past its end, where the half of its byte
// past the palette is not shown.
const Bytes kRuns4Bottom = {4, 0x22, 2, 0x1f, 0, 0}, kRuns4Middle = {2, 0x44, 1, 0x00, 2, 0x33, 0, 0},
            kRuns4Top = {3, 0x11, 2, 0x23};

// Run-length pixels are decoded by our own decoder: encoded runs, absolute
// runs padded to 16 bits, ends of line, deltas, the end of the bitmap,
// bottom row first, each index through the palette (grey or not), alpha 1.
// A run past its row's end is cut at it. Pixels the codes skip show the
// palette's first colour. The data may end the last row with an end of
// line, as common writers do, and may then end without the end of the
// bitmap; nothing after the last row is read. The codec library's reader
// refused each file that goes on after the last row, and wrote the rows of
// a grey palette past their ends.
TEST(ImageLoadBmp, RunLengthPixelsDecodeThroughThePalette) {
  const Palette greys = {{0, 0, 0}, {60, 60, 60}, {120, 120, 120}, {180, 180, 180}, {255, 255, 255}};
  // A palette of 256 greys, as writers give a grey picture.
  Palette ramp;
  for (int i = 0; i < 256; ++i) {
    const auto grey = static_cast<std::uint8_t>(i);
    ramp.push_back({grey, grey, grey});
  }
  struct Row {
    const char* name;
    Bytes file;
    RunIndices picture = kRunPicture;
    Palette palette = kRunPalette;
  };
  const Row rows[] = {
      {"8 bits, the last row ended, then the bitmap",
       run_length_bmp(8, kRunPalette, joined({kRuns8Bottom, kRuns8Middle, kRuns8Top, kEndOfLine, kEndOfBitmap}))},
      {"8 bits, the end of the bitmap after the last row",
       run_length_bmp(8, kRunPalette, joined({kRuns8Bottom, kRuns8Middle, kRuns8Top, kEndOfBitmap}))},
      {"8 bits, the last row ended, no end of the bitmap",
       run_length_bmp(8, kRunPalette, joined({kRuns8Bottom, kRuns8Middle, kRuns8Top, kEndOfLine}))},
      {"8 bits, the last row full, neither end",
       run_length_bmp(8, kRunPalette, joined({kRuns8Bottom, kRuns8Middle, kRuns8Top}))},
      {"8 bits, codes after the last row's end, one cut short",
       run_length_bmp(8, kRunPalette, joined({kRuns8Bottom, kRuns8Middle, kRuns8Top, kEndOfLine, {3, 4, 0, 5, 1}}))},
      {"8 bits after a 124-byte header",
       run_length_bmp(8, kRunPalette, joined({kRuns8Bottom, kRuns8Middle, kRuns8Top, kEndOfLine, kEndOfBitmap}),
                      {.size = 124})},
      {"8 bits, a palette of greys",
       run_length_bmp(8, greys, joined({kRuns8Bottom, kRuns8Middle, kRuns8Top, kEndOfLine, kEndOfBitmap})),
       kRunPicture, greys},
      {"8 bits, a palette of 256 greys",
       run_length_bmp(8, ramp, joined({kRuns8Bottom, kRuns8Middle, kRuns8Top, kEndOfLine, kEndOfBitmap})),
       kRunPicture, ramp},
      // 5 indices and a byte of padding; 3 and one; 4 and none.
      {"8 bits, absolute runs of odd and even lengths",
       run_length_bmp(8, kRunPalette,
                      {0, 5, 2, 2, 2, 2, 1, 0xee, 0, 0, 0, 3, 4, 4, 0, 0xee, 2, 3, 0, 0,  //
                       0, 4, 1, 1, 1, 2, 1, 3, 0, 1})},
      // Two pixels, a move of 2 right and 1 up, one pixel, the end of its
      // row, one pixel and the end of the bitmap.
      {"8 bits, a delta and early ends: the pixels skipped show the first colour",
       run_length_bmp(8, kRunPalette, {2, 2, 0, 2, 2, 1, 1, 3, 0, 0, 1, 1, 0, 1}),
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 2, 0, 0, 0}},
      {"8 bits, a delta past the last row ends the picture",
       run_length_bmp(8, kRunPalette, {5, 4, 0, 2, 0, 9, 1, 9}), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4}},
      {"4 bits, the last row ended, then the bitmap",
       run_length_bmp(4, kRunPalette, joined({kRuns4Bottom, kRuns4Middle, kRuns4Top, kEndOfLine, kEndOfBitmap}))},
      {"4 bits, the last row full, neither end",
       run_length_bmp(4, kRunPalette, joined({kRuns4Bottom, kRuns4Middle, kRuns4Top}))},
      {"4 bits, a palette of greys",
       run_length_bmp(4, greys, joined({kRuns4Bottom, kRuns4Middle, kRuns4Top, kEndOfLine, kEndOfBitmap})),
       kRunPicture, greys},
      // 5 indices in 3 bytes and one of padding (the last half unused); 3
      // in 2; 5 and a byte of padding.
      {"4 bits, absolute runs of odd lengths",
       run_length_bmp(4, kRunPalette,
                      {0, 5, 0x22, 0x22, 0x1f, 0xee, 0, 0, 0, 3, 0x44, 0x0f, 2, 0x33, 0, 0,  //
                       0, 5, 0x11, 0x12, 0x3f, 0xee, 0, 0, 0, 1})},
      {"4 bits, a delta",
       run_length_bmp(4, kRunPalette, {1, 0x1f, 0, 2, 3, 2, 1, 0x3f, 0, 1}),
       {0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto t = decode_image_rgba32f(r.file, "x", false);
    EXPECT_TRUE(t.has_value());
    if (t) expect_picture(*t, kRunWidth, kRunHeight, colours_of(r.picture, r.palette));
  }
}

// Run-length data is judged whole before the gate is asked and any room is
// made: a code cut short, data that ends before the last row is done
// without the end of the bitmap, an index past the palette (the codec
// library's reader took the last entry for it), a palette or rows past the
// end of the file, a picture stored top row first (run-length rows are
// stored bottom up), bits a pixel of another run-length are damage. So is
// a picture of more pixels than its data could reach at 255 x 255 pixels
// for 4 bytes (a delta's largest move): a few bytes declaring a huge
// picture would cost the time and memory of its floats. The gate is asked
// with the float copy alone, the decode's only buffer.
TEST(ImageLoadBmp, RunLengthDataIsJudgedWholeBeforeAnyRoomIsMade) {
  const Bytes whole = joined({kRuns8Bottom, kRuns8Middle, kRuns8Top, kEndOfLine, kEndOfBitmap});
  const Bytes two_rows = joined({kRuns8Bottom, kRuns8Middle});
  Bytes palette_past_the_end = run_length_bmp(8, kRunPalette, whole);
  palette_past_the_end[46] = 200;  // colours used
  Bytes rows_past_the_end = run_length_bmp(8, kRunPalette, whole);
  rows_past_the_end[12] = 1;  // the offset of the rows, plus 64 KiB
  // The data of a delta of 255 columns and 255 rows alone, 4 bytes: it
  // reaches a picture of 255 x 255 (and ends it), not one of 255 x 256.
  const Bytes delta = {0, 2, 255, 255};
  const Palette one = {{9, 9, 9}};
  struct Row {
    const char* name;
    Bytes file;
    std::uint64_t pixels = 0;  // 0: refused
  };
  const Row rows[] = {
      {"whole", run_length_bmp(8, kRunPalette, whole), kRunWidth * kRunHeight},
      // The codec library's reader wrote its rows of grey past their ends.
      {"64 x 2 of a palette of black and white",
       test_files::make_bmp(64, 2, 8, 1, {{0, 0, 0}, {255, 255, 255}}, {64, 0, 0, 0, 64, 1, 0, 1}), 128},
      {"a run cut short", run_length_bmp(8, kRunPalette, joined({two_rows, {3}})), 0},
      {"an absolute run cut short", run_length_bmp(8, kRunPalette, joined({two_rows, {0, 5, 1, 1, 1, 2}})), 0},
      {"a delta cut short", run_length_bmp(8, kRunPalette, joined({two_rows, {0, 2, 1}})), 0},
      {"an absolute run of 4 bits cut short", run_length_bmp(4, kRunPalette, {0, 5, 0x22, 0x22}), 0},
      {"data that ends before the last row", run_length_bmp(8, kRunPalette, two_rows), 0},
      {"data that ends in the last row", run_length_bmp(8, kRunPalette, joined({two_rows, {3, 1, 1, 2}})), 0},
      {"the last row full, the padding of its absolute run left out",
       run_length_bmp(8, kRunPalette, joined({two_rows, {3, 1, 0, 3, 1, 2, 3}})), kRunWidth * kRunHeight},
      {"an index of 8 bits past the palette",
       run_length_bmp(8, kRunPalette, joined({kRuns8Bottom, kRuns8Middle, {3, 1, 1, 2, 1, 5}, kEndOfBitmap})), 0},
      {"an index of 4 bits past the palette in an absolute run",
       run_length_bmp(4, kRunPalette, joined({{0, 3, 0x15, 0x00}, kEndOfBitmap})), 0},
      {"the palette past the end of the file", palette_past_the_end, 0},
      {"the rows past the end of the file", rows_past_the_end, 0},
      {"top row first", run_length_bmp(8, kRunPalette, whole, {.height = -1}), 0},
      {"run-length of 8 bits of 4 bits a pixel",
       bmp_of({.bits = 4, .compression = 1, .width = kRunWidth, .height = kRunHeight}, kRunPalette, whole), 0},
      {"run-length of 4 bits of 8 bits a pixel",
       bmp_of({.bits = 8, .compression = 2, .width = kRunWidth, .height = kRunHeight}, kRunPalette, whole), 0},
      {"255 x 255 reached by a delta", bmp_of({.bits = 8, .compression = 1, .width = 255, .height = 255}, one, delta),
       255 * 255},
      {"255 x 256 past a delta's reach", bmp_of({.bits = 8, .compression = 1, .width = 255, .height = 256}, one, delta),
       0},
      {"8192 x 8192 from the end of the bitmap",
       bmp_of({.bits = 8, .compression = 1, .width = 8192, .height = 8192}, one, kEndOfBitmap), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RecordingGate gate;
    const auto t = decode_image_rgba32f(r.file, "x", false, gate);
    EXPECT_EQ(t.has_value(), r.pixels > 0);
    if (!t) {
      EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
      EXPECT_FALSE(gate.asked.has_value());
    } else {
      EXPECT_EQ(gate.asked, (DecodeFootprint{r.pixels, 0, r.file.size()}));
    }
  }
}

}  // namespace
}  // namespace duviraza::image
