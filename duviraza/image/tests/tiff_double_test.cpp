#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "duviraza/image/load.hpp"
#include "tiff_writer.hpp"

// TIFFs of 64-bit float samples decode to the doubles they store, narrowed
// to floats, in every layout and compression libtiff writes.
namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::StoredPieces;
using test_files::TiffPicture;

constexpr std::uint32_t kWidth = 21, kHeight = 18;

// Sample `c` of pixel (x, y): a double no float holds exactly, negative
// and past 1 among them; the alpha (c = 1 of grey, 3 of RGB) within 0 to 1.
double stored_double(std::uint32_t x, std::uint32_t y, std::uint32_t c, std::uint32_t alpha) {
  const double v = (x * 0.0123456789 + y * 0.0987654321 + c * 0.31) * (x % 3 == 0 ? -1.5 : 1.0);
  return c == alpha ? 0.25 + std::fmod(std::abs(v), 0.75) : v;
}

std::uint64_t bits_of(double d) {
  std::uint64_t b = 0;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// A picture of `kWidth` x `kHeight` of 64-bit floats.
TiffPicture doubles(std::uint16_t channels, std::uint16_t compression, std::uint16_t predictor = PREDICTOR_NONE,
                    std::uint32_t tile = 0, std::uint16_t planar = PLANARCONFIG_CONTIG) {
  TiffPicture p{.width = kWidth,
                .height = kHeight,
                .channels = channels,
                .bits = 64,
                .sample_format = SAMPLEFORMAT_IEEEFP,
                .photometric = static_cast<std::uint16_t>(channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK),
                .compression = compression,
                .planar = planar,
                .predictor = predictor,
                .rows_per_strip = tile ? 0u : 5u,
                .tile = tile};
  if (channels == 2 || channels == 4) p.extra_samples = {EXTRASAMPLE_UNASSALPHA};
  return p;
}

// The samples of every layout and compression decode to the doubles stored,
// as floats, colour apart from an unassociated alpha: in tiles (past the
// picture's right and bottom edges) and in compressed strips the codec
// library's reader gave every sample 0 (or samples of other pixels, and
// FLT_MAX) and reported success; it read uncompressed strips alone right.
TEST(ImageTiffDouble, SamplesDecodeToTheDoublesStored) {
  constexpr std::uint16_t kNone = COMPRESSION_NONE, kLzw = COMPRESSION_LZW, kDeflate = COMPRESSION_ADOBE_DEFLATE;
  constexpr std::uint16_t kFloatPredictor = PREDICTOR_FLOATINGPOINT, kApart = PLANARCONFIG_SEPARATE;
  struct Row {
    const char* name;
    TiffPicture picture;
  };
  const Row rows[] = {
      {"grey, uncompressed strips", doubles(1, kNone)},
      {"RGB, uncompressed strips", doubles(3, kNone)},
      {"grey, LZW strips", doubles(1, kLzw)},
      {"grey and alpha, Deflate strips", doubles(2, kDeflate)},
      {"RGB, Deflate strips", doubles(3, kDeflate)},
      {"RGBA, Deflate strips, float predictor", doubles(4, kDeflate, kFloatPredictor)},
      {"RGBA, LZW strips, float predictor", doubles(4, kLzw, kFloatPredictor)},
      {"RGB, PackBits strips", doubles(3, COMPRESSION_PACKBITS)},
      {"RGBA, LZW strips, planes apart", doubles(4, kLzw, PREDICTOR_NONE, 0, kApart)},
      {"RGB, Deflate strips, planes apart, float predictor", doubles(3, kDeflate, kFloatPredictor, 0, kApart)},
      {"grey, uncompressed tiles", doubles(1, kNone, PREDICTOR_NONE, 16)},
      {"RGB, uncompressed tiles", doubles(3, kNone, PREDICTOR_NONE, 16)},
      {"RGBA, LZW tiles", doubles(4, kLzw, PREDICTOR_NONE, 16)},
      {"grey and alpha, Deflate tiles, float predictor", doubles(2, kDeflate, kFloatPredictor, 16)},
      {"RGBA, Deflate tiles, planes apart", doubles(4, kDeflate, PREDICTOR_NONE, 16, kApart)},
      {"RGB, LZW tiles larger than the picture", doubles(3, kLzw, PREDICTOR_NONE, 32)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TiffPicture& p = r.picture;
    const std::uint32_t alpha = p.channels == 2 ? 1 : p.channels == 4 ? 3 : 99;
    const Bytes file = test_files::write_tiff(p, [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
      return bits_of(stored_double(x, y, c, alpha));
    });
    ASSERT_FALSE(file.empty());
    const auto t = decode_image_rgba32f(file, "x", false);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->width, kWidth);
    ASSERT_EQ(t->height, kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const auto as_float = [&](std::uint32_t c) { return static_cast<float>(stored_double(x, y, c, alpha)); };
        const bool rgb = p.channels >= 3;
        const mathlib::Vec4 e{as_float(0), as_float(rgb ? 1 : 0), as_float(rgb ? 2 : 0),
                              alpha < p.channels ? as_float(alpha) : 1.0f};
        const mathlib::Vec4& px = t->pixels[std::size_t{y} * kWidth + x];
        for (int c = 0; c < 4; ++c) ASSERT_EQ(px[c], e[c]) << x << ", " << y << " channel " << c;
      }
  }
}

// Doubles no float holds pass the reader's finite rule: past a float's
// reach the largest float of their sign, NaN 0, an infinity the largest
// float of its sign; a white-at-0 grey is 1 less its value.
TEST(ImageTiffDouble, DoublesPastAFloatsReachAreHeldFinite) {
  constexpr double kHuge = 1e300, kInf = std::numeric_limits<double>::infinity();
  const double values[] = {kHuge, -kHuge, std::numeric_limits<double>::quiet_NaN(), kInf, -kInf, 0.375};
  const float expected[] = {FLT_MAX, -FLT_MAX, 0.0f, FLT_MAX, -FLT_MAX, 0.375f};
  const float turned_round[] = {-FLT_MAX, FLT_MAX, 0.0f, -FLT_MAX, FLT_MAX, 0.625f};
  for (const std::uint16_t photometric : {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_MINISWHITE}) {
    SCOPED_TRACE(photometric == PHOTOMETRIC_MINISWHITE ? "white at 0" : "black at 0");
    TiffPicture p = doubles(1, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE, 16);
    p.width = 6;
    p.height = 1;
    p.photometric = photometric;
    const Bytes file = test_files::write_tiff(
        p, [&](std::uint32_t x, std::uint32_t, std::uint32_t) { return bits_of(values[x]); });
    const auto t = decode_image_rgba32f(file, "x", false);
    ASSERT_TRUE(t.has_value());
    for (std::uint32_t x = 0; x < 6; ++x) {
      const float e = photometric == PHOTOMETRIC_MINISWHITE ? turned_round[x] : expected[x];
      ASSERT_EQ(t->pixels[x].x, e) << x;
      ASSERT_EQ(t->pixels[x].w, 1.0f) << x;
    }
  }
}

// A damaged strip or tile of doubles is refused, as libtiff reports it.
TEST(ImageTiffDouble, DamagedPiecesAreFormatCorrupt) {
  for (const std::uint32_t tile : {0u, 16u}) {
    SCOPED_TRACE(tile ? "tiles" : "strips");
    const TiffPicture p = doubles(3, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_FLOATINGPOINT, tile);
    const auto sample = [](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
      return bits_of(stored_double(x, y, c, 99));
    };
    const StoredPieces intact = test_files::stored_pieces(test_files::write_tiff(p, sample));
    ASSERT_GE(intact.pieces.size(), 2u);
    ASSERT_TRUE(decode_image_rgba32f(test_files::write_tiff_of_pieces(p, intact), "x", false).has_value());
    StoredPieces damaged = intact;
    damaged.pieces[1].resize(damaged.pieces[1].size() / 2);
    const auto t = decode_image_rgba32f(test_files::write_tiff_of_pieces(p, damaged), "x", false);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
  }
}

}  // namespace
}  // namespace duviraza::image
