#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "duviraza/image/load.hpp"
#include "tiff_writer.hpp"

// Grey TIFFs decode to their grey, turned round where their white is 0, and
// to the alpha of their first extra sample where ExtraSamples names it one,
// whatever their depth, their compression and however many extra samples
// they store.
namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::TiffPicture;

constexpr std::uint32_t kWidth = 9, kHeight = 6;

bool is_float(const TiffPicture& p) { return p.sample_format == SAMPLEFORMAT_IEEEFP; }

// The largest sample of `p`'s integer depth.
std::uint32_t most(const TiffPicture& p) { return (std::uint32_t{1} << p.bits) - 1; }

// Sample `c` of pixel (x, y) of `p`, as the fraction of its range it
// stands for: spread over the whole range for the grey and the samples
// after the alpha, the alpha (c = 1) in the upper half, never 0. Of
// integer depths, a whole number of steps.
double sample_value(const TiffPicture& p, std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  const std::uint32_t spread = (x * 2654435761u + y * 40503u + c * 977u) >> 9;
  if (is_float(p)) return c == 1 ? 0.5 + spread % 8 / 16.0 : spread % 17 / 16.0;
  const std::uint32_t top = most(p);
  const std::uint32_t v = c == 1 ? top - spread % ((top + 1) / 2) : spread % (top + 1);
  return static_cast<double>(v) / top;
}

// `sample_value` as stored: a whole number of steps, or a float's bits.
std::uint32_t stored_sample(const TiffPicture& p, std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  const double v = sample_value(p, x, y, c);
  if (!is_float(p)) return static_cast<std::uint32_t>(v * most(p) + 0.5);
  const auto f = static_cast<float>(v);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// A picture of `kWidth` x `kHeight` in strips of 4 rows.
TiffPicture grey(std::uint16_t photometric, std::uint16_t bits, std::vector<std::uint16_t> extra,
                 std::uint16_t compression = COMPRESSION_NONE, std::uint16_t planar = PLANARCONFIG_CONTIG) {
  return TiffPicture{.width = kWidth,
                     .height = kHeight,
                     .channels = static_cast<std::uint16_t>(1 + extra.size()),
                     .bits = bits,
                     .photometric = photometric,
                     .compression = compression,
                     .planar = planar,
                     .rows_per_strip = 4,
                     .extra_samples = std::move(extra)};
}

TiffPicture float_grey(std::uint16_t photometric, std::vector<std::uint16_t> extra,
                       std::uint16_t compression = COMPRESSION_NONE, std::uint16_t planar = PLANARCONFIG_CONTIG) {
  TiffPicture p = grey(photometric, 32, std::move(extra), compression, planar);
  p.sample_format = SAMPLEFORMAT_IEEEFP;
  return p;
}

// The grey of pixel (x, y) of `p` as the file means it: turned round where
// white is 0 (the maximum less the value, 1 less a float).
double meant_grey(const TiffPicture& p, std::uint32_t x, std::uint32_t y) {
  const double v = sample_value(p, x, y, 0);
  return p.photometric == PHOTOMETRIC_MINISWHITE ? 1 - v : v;
}

// libtiff's RGBA interface reads the grey of integer depths as the file
// means it: the grey of a file of grey alone, of `p`'s depth and samples,
// as libtiff gives it, is `meant_grey` within its 8-bit steps (of 16-bit
// samples it keeps the high byte).
void expect_libtiff_reads_grey_so(const TiffPicture& p) {
  TiffPicture alone = grey(p.photometric, p.bits, {});
  const Bytes file = test_files::write_tiff(alone, [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    return stored_sample(p, x, y, c);
  });
  const std::vector<std::uint32_t> rgba = test_files::read_rgba_through_libtiff(file);
  ASSERT_EQ(rgba.size(), std::size_t{kWidth} * kHeight);
  const double step = p.bits > 8 ? 1.0 / 255 : 1e-9;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x)
      ASSERT_NEAR(TIFFGetR(rgba[std::size_t{y} * kWidth + x]) / 255.0, meant_grey(p, x, y), step)
          << "libtiff's grey of " << x << ", " << y;
}

// The grey of a file whose white is 0 is turned round at every depth, and
// its alpha never: the codec library's reader turned round the alpha too
// of a byte or less (a stored 0.349 read 0.651), and the grey of none wider
// (16 bits and floats read as a negative), in every compression and with
// planes together or apart. Grey whose black is 0 is as stored.
TEST(ImageTiffGrey, GreyWhoseWhiteIs0IsTurnedRoundAndItsAlphaNever) {
  constexpr std::uint16_t kWhite = PHOTOMETRIC_MINISWHITE, kBlack = PHOTOMETRIC_MINISBLACK;
  constexpr std::uint16_t kAlpha = EXTRASAMPLE_UNASSALPHA, kApart = PLANARCONFIG_SEPARATE;
  TiffPicture tiles = grey(kWhite, 16, {kAlpha}, COMPRESSION_ADOBE_DEFLATE, kApart);
  tiles.tile = 16;
  struct Row {
    const char* name;
    TiffPicture picture;
  };
  const Row rows[] = {
      {"1 bit", grey(kWhite, 1, {})},
      {"1 bit with alpha, LZW", grey(kWhite, 1, {kAlpha}, COMPRESSION_LZW)},
      {"2 bits, Deflate", grey(kWhite, 2, {}, COMPRESSION_ADOBE_DEFLATE)},
      {"2 bits with alpha, PackBits", grey(kWhite, 2, {kAlpha}, COMPRESSION_PACKBITS)},
      {"4 bits, PackBits", grey(kWhite, 4, {}, COMPRESSION_PACKBITS)},
      {"4 bits with alpha, planes apart", grey(kWhite, 4, {kAlpha}, COMPRESSION_NONE, kApart)},
      {"8 bits, LZW", grey(kWhite, 8, {}, COMPRESSION_LZW)},
      {"8 bits with alpha", grey(kWhite, 8, {kAlpha})},
      {"8 bits with alpha, Deflate, planes apart", grey(kWhite, 8, {kAlpha}, COMPRESSION_ADOBE_DEFLATE, kApart)},
      {"16 bits", grey(kWhite, 16, {})},
      {"16 bits with alpha, LZW", grey(kWhite, 16, {kAlpha}, COMPRESSION_LZW)},
      {"16 bits with alpha, Deflate, planes apart, in tiles", tiles},
      {"floats", float_grey(kWhite, {})},
      {"floats with alpha, LZW", float_grey(kWhite, {kAlpha}, COMPRESSION_LZW)},
      {"floats with alpha, PackBits, planes apart", float_grey(kWhite, {kAlpha}, COMPRESSION_PACKBITS, kApart)},
      {"black at 0, 8 bits with alpha", grey(kBlack, 8, {kAlpha})},
      {"black at 0, 16 bits with alpha", grey(kBlack, 16, {kAlpha}, COMPRESSION_LZW)},
      {"black at 0, floats with alpha", float_grey(kBlack, {kAlpha})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TiffPicture& p = r.picture;
    if (!is_float(p)) expect_libtiff_reads_grey_so(p);
    const Bytes file = test_files::write_tiff(p, [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
      return stored_sample(p, x, y, c);
    });
    ASSERT_FALSE(file.empty());
    const auto t = decode_image_rgba32f(file, "x", false);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->width, kWidth);
    ASSERT_EQ(t->height, kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const double g = meant_grey(p, x, y), a = p.channels > 1 ? sample_value(p, x, y, 1) : 1.0;
        const mathlib::Vec4& px = t->pixels[std::size_t{y} * kWidth + x];
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(px[c], g, 1e-6) << x << ", " << y << " channel " << c;
        ASSERT_NEAR(px.w, a, 1e-6) << x << ", " << y << " alpha";
      }
  }
}

// Grey with more than one extra sample is grey and its alpha, the first
// extra sample where ExtraSamples names it an alpha (of no kind named, it
// is none and the picture opaque), its colour divided by an associated
// alpha, or kept multiplied by it with `premultiply`; the samples after it
// are left out. The codec library's reader took three samples for red,
// green and blue and the picture for opaque. RGB with extra samples
// likewise takes its first for alpha, associated as ExtraSamples names it
// (the codec's reader names the last of several it calls alpha).
TEST(ImageTiffGrey, GreyWithSeveralExtraSamplesIsGreyAndItsAlpha) {
  constexpr std::uint16_t kWhite = PHOTOMETRIC_MINISWHITE, kBlack = PHOTOMETRIC_MINISBLACK;
  constexpr std::uint16_t kNone = EXTRASAMPLE_UNSPECIFIED, kAssociated = EXTRASAMPLE_ASSOCALPHA,
                          kApart = EXTRASAMPLE_UNASSALPHA;
  TiffPicture four = grey(kBlack, 8, {kApart, kNone, kNone}, COMPRESSION_LZW);
  four.tile = 16;
  const auto rgb = [](std::uint16_t bits, std::vector<std::uint16_t> extra) {
    TiffPicture p = grey(PHOTOMETRIC_RGB, bits, std::move(extra));
    p.channels = static_cast<std::uint16_t>(p.channels + 2);
    return p;
  };
  struct Row {
    const char* name;
    TiffPicture picture;
  };
  const Row rows[] = {
      {"8 bits, two of no kind named", grey(kBlack, 8, {kNone, kNone})},
      {"8 bits, unassociated and associated, planes apart, LZW",
       grey(kBlack, 8, {kApart, kAssociated}, COMPRESSION_LZW, PLANARCONFIG_SEPARATE)},
      {"8 bits, associated and of no kind named, Deflate",
       grey(kBlack, 8, {kAssociated, kNone}, COMPRESSION_ADOBE_DEFLATE)},
      {"16 bits, associated twice, planes apart",
       grey(kBlack, 16, {kAssociated, kAssociated}, COMPRESSION_NONE, PLANARCONFIG_SEPARATE)},
      {"16 bits, of no kind named and associated, PackBits",
       grey(kBlack, 16, {kNone, kAssociated}, COMPRESSION_PACKBITS)},
      {"16 bits, associated and unassociated, LZW", grey(kBlack, 16, {kAssociated, kApart}, COMPRESSION_LZW)},
      {"white at 0, 8 bits, unassociated and of no kind named", grey(kWhite, 8, {kApart, kNone})},
      {"white at 0, 16 bits, associated and of no kind named, planes apart, Deflate",
       grey(kWhite, 16, {kAssociated, kNone}, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_SEPARATE)},
      {"8 bits, three, in tiles, LZW", four},
      {"RGB, 8 bits, associated and unassociated", rgb(8, {kAssociated, kApart})},
      {"RGB, 16 bits, unassociated and associated", rgb(16, {kApart, kAssociated})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TiffPicture& p = r.picture;
    const bool is_rgb = p.photometric == PHOTOMETRIC_RGB;
    const std::uint32_t alpha = is_rgb ? 3 : 1;
    const bool associated = p.extra_samples.front() == kAssociated;
    const bool has_alpha = p.extra_samples.front() != kNone;
    // The colour sample of channel `c` of pixel (x, y); the alpha's sample
    // spread over the upper half.
    const auto value = [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
      return sample_value(p, x, y, c == alpha ? 1 : c == 1 ? alpha : c);
    };
    const Bytes file = test_files::write_tiff(p, [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
      return stored_sample(p, x, y, c == alpha ? 1 : c == 1 ? alpha : c);
    });
    ASSERT_FALSE(file.empty());
    if (!is_rgb) expect_libtiff_reads_grey_so(p);
    for (const bool premultiply : {false, true}) {
      SCOPED_TRACE(premultiply ? "premultiplied" : "apart from alpha");
      const auto t = decode_image_rgba32f(file, "x", premultiply);
      ASSERT_TRUE(t.has_value());
      ASSERT_EQ(t->width, kWidth);
      ASSERT_EQ(t->height, kHeight);
      for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
          const double a = has_alpha ? value(x, y, alpha) : 1.0;
          const mathlib::Vec4& px = t->pixels[std::size_t{y} * kWidth + x];
          for (std::uint32_t c = 0; c < 3; ++c) {
            const double stored = is_rgb ? value(x, y, c) : meant_grey(p, x, y);
            const double expected = premultiply == associated ? stored : premultiply ? stored * a : stored / a;
            ASSERT_NEAR(px[static_cast<int>(c)], expected, 1e-6 * (1 + expected))
                << x << ", " << y << " channel " << c;
          }
          ASSERT_NEAR(px.w, a, 1e-6) << x << ", " << y << " alpha";
        }
    }
  }
}

}  // namespace
}  // namespace duviraza::image
