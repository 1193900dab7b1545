#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "duviraza/image/load.hpp"
#include "tiff_writer.hpp"

// What a TIFF's samples mean is what libtiff's RGBA interface takes them
// for: its first extra sample is an alpha where it takes it for one, and a
// colour model it cannot read is refused.
namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::TiffPicture;

constexpr std::uint32_t kWidth = 11, kHeight = 7;

// Samples of every value over the picture, none of the extra samples 255.
std::uint64_t busy(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  return (x * 37 + y * 91 + c * 53) % 251;
}

// A picture of `kWidth` x `kHeight` in strips of 3 rows.
TiffPicture picture(std::uint16_t photometric, std::uint16_t channels, std::vector<std::uint16_t> extra,
                    std::uint16_t compression = COMPRESSION_NONE) {
  return TiffPicture{.width = kWidth,
                     .height = kHeight,
                     .channels = channels,
                     .photometric = photometric,
                     .compression = compression,
                     .rows_per_strip = 3,
                     .extra_samples = std::move(extra)};
}

// The first extra sample is the alpha where libtiff's RGBA interface takes
// it for one: where ExtraSamples names it an alpha, and of RGB where it
// names no kind (or the directory has no ExtraSamples: libtiff names the
// samples past the colour's so), an associated alpha. Grey, inks and
// L*a*b* with an extra sample of no kind named are opaque: the picture
// libtiff's RGBA interface gives, and that of the colour samples alone. A
// grey file of three samples without ExtraSamples read at the alpha of its
// second sample (0.157 for 40), a signed grey file's alpha went to -1,
// RGB of such an alpha was taken for colour apart from it (which libtiff
// takes for colour multiplied by it), and so was CMYK's fifth sample, and
// L*a*b*'s fourth, of no kind named.
TEST(ImageTiffSamples, TheFirstExtraSampleIsAnAlphaWhereLibtiffTakesItForOne) {
  // What the picture is compared with: libtiff's RGBA interface (all four
  // channels, its alpha alone where it gives grey as stored under an alpha
  // or reads a signed sample as unsigned, nothing where it cannot read the
  // file); an opaque one (but of JPEG, whose loss may differ), the picture
  // of the colour samples alone too.
  enum class Libtiff { kAll, kAlpha, kNothing };
  struct Row {
    const char* name;
    TiffPicture picture;
    Libtiff libtiff;
    bool opaque;
  };
  constexpr std::uint16_t kNone = EXTRASAMPLE_UNSPECIFIED, kAssociated = EXTRASAMPLE_ASSOCALPHA,
                          kApart = EXTRASAMPLE_UNASSALPHA;
  constexpr std::uint16_t kGrey = PHOTOMETRIC_MINISBLACK, kRgb = PHOTOMETRIC_RGB;
  TiffPicture signed_grey = picture(kGrey, 2, {kNone}, COMPRESSION_ADOBE_DEFLATE);
  signed_grey.sample_format = SAMPLEFORMAT_INT;
  signed_grey.planar = PLANARCONFIG_SEPARATE;
  TiffPicture deep_grey = picture(kGrey, 4, {kNone, kNone, kNone}, COMPRESSION_LZW);
  deep_grey.bits = 16;
  TiffPicture white_at_0 = picture(PHOTOMETRIC_MINISWHITE, 2, {kNone}, COMPRESSION_LZW);
  white_at_0.bits = 16;
  TiffPicture deep_rgb = picture(kRgb, 4, {kNone}, COMPRESSION_ADOBE_DEFLATE);
  deep_rgb.bits = 16;
  deep_rgb.rows_per_strip = 0;
  deep_rgb.tile = 16;
  TiffPicture jpeg_rgb = picture(kRgb, 4, {kNone}, COMPRESSION_JPEG);
  jpeg_rgb.rows_per_strip = 16;
  TiffPicture jpeg_grey = picture(kGrey, 2, {kNone}, COMPRESSION_JPEG);
  jpeg_grey.rows_per_strip = 16;
  const Row rows[] = {
      {"grey and a sample of no kind named", picture(kGrey, 2, {kNone}), Libtiff::kAll, true},
      {"grey and two samples, without ExtraSamples", picture(kGrey, 3, {}), Libtiff::kAll, true},
      {"signed grey and a sample of no kind named, planes apart, Deflate", signed_grey, Libtiff::kAlpha, true},
      {"16-bit grey and three samples of no kind named, LZW", deep_grey, Libtiff::kAll, true},
      {"16-bit grey whose white is 0 and a sample of no kind named, LZW", white_at_0, Libtiff::kAll, true},
      {"JPEG grey and a sample of no kind named", jpeg_grey, Libtiff::kAll, true},
      {"grey and an unassociated alpha", picture(kGrey, 2, {kApart}), Libtiff::kAlpha, false},
      {"RGB and a sample of no kind named", picture(kRgb, 4, {kNone}), Libtiff::kAll, false},
      {"RGB of four samples, without ExtraSamples", picture(kRgb, 4, {}, COMPRESSION_LZW), Libtiff::kAll, false},
      {"16-bit RGB and a sample of no kind named, Deflate tiles", deep_rgb, Libtiff::kAll, false},
      {"JPEG RGB and a sample of no kind named", jpeg_rgb, Libtiff::kAll, false},
      {"RGB and an unassociated alpha", picture(kRgb, 4, {kApart}), Libtiff::kAll, false},
      {"RGB, an associated alpha and a sample of no kind named", picture(kRgb, 5, {kAssociated, kNone}),
       Libtiff::kAll, false},
      {"CMYK and a sample of no kind named", picture(PHOTOMETRIC_SEPARATED, 5, {kNone}), Libtiff::kAll, true},
      {"CIE L*a*b* and a sample of no kind named", picture(PHOTOMETRIC_CIELAB, 4, {kNone}), Libtiff::kNothing,
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TiffPicture& p = r.picture;
    const auto sample = [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) -> std::uint64_t {
      const std::uint64_t v = busy(x, y, c);
      return p.bits == 16 ? v * 257 : v;
    };
    const Bytes file = test_files::write_tiff(p, sample);
    ASSERT_FALSE(file.empty());
    // Premultiplied, as libtiff's RGBA interface gives colour.
    const auto t = decode_image_rgba32f(file, "x", true);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->pixels.size(), std::size_t{kWidth} * kHeight);
    const std::vector<std::uint32_t> rgba = test_files::read_rgba_through_libtiff(file);
    ASSERT_EQ(rgba.empty(), r.libtiff == Libtiff::kNothing);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
      // libtiff keeps the high byte of 16 bits, and multiplies colour by an
      // unassociated alpha in 8-bit steps.
      const mathlib::Vec4 expected{TIFFGetR(rgba[i]) / 255.0f, TIFFGetG(rgba[i]) / 255.0f,
                                   TIFFGetB(rgba[i]) / 255.0f, TIFFGetA(rgba[i]) / 255.0f};
      for (int c = r.libtiff == Libtiff::kAll ? 0 : 3; c < 4; ++c)
        ASSERT_NEAR(t->pixels[i][c], expected[c], 1.001f / 255) << "pixel " << i << ", channel " << c;
    }
    for (const mathlib::Vec4& px : t->pixels) ASSERT_EQ(px.w == 1.0f, r.opaque);
    if (!r.opaque || p.compression == COMPRESSION_JPEG) continue;
    TiffPicture alone = p;
    alone.channels = static_cast<std::uint16_t>(p.channels - (p.extra_samples.empty() ? p.channels - 1 : 1));
    alone.extra_samples.clear();
    const auto colour = decode_image_rgba32f(test_files::write_tiff(alone, sample), "x", true);
    ASSERT_TRUE(colour.has_value());
    for (std::size_t i = 0; i < t->pixels.size(); ++i)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(t->pixels[i][c], colour->pixels[i][c]) << "pixel " << i << ", channel " << c;
  }
}

// `file`, a classic TIFF, whose PhotometricInterpretation (one SHORT) is
// `value` instead.
Bytes with_photometric(Bytes file, std::uint16_t value) {
  return test_files::with_entry_changed(std::move(file), TIFFTAG_PHOTOMETRIC, [=](std::uint8_t* entry, bool big) {
    entry[8] = static_cast<std::uint8_t>(big ? value >> 8 : value);
    entry[9] = static_cast<std::uint8_t>(big ? value : value >> 8);
  });
}

// Whether libtiff's RGBA interface says it can read `file`.
bool libtiff_reads(const Bytes& file) {
  test_files::LibtiffReading in(file);
  char message[1024] = {};
  return in.tif && TIFFRGBAImageOK(in.tif, message);
}

// A colour model the reader does not read is refused, as libtiff refuses
// it: values no writer uses, a mask, a colour filter array, L*a*b* of ICC's
// and ITU's encodings, and RGB of one or two samples, made by changing only
// that tag of a file that decodes. Grey, black or white at 0, decoded as
// black at 0 (a white at 0 so changed came out turned round), RGB of one
// sample as grey; each was a success. Every model the reader reads still
// decodes, as libtiff reads it.
TEST(ImageTiffSamples, AColourModelTheReaderDoesNotReadIsRefused) {
  const TiffPicture grey = picture(PHOTOMETRIC_MINISBLACK, 1, {});
  const TiffPicture white = picture(PHOTOMETRIC_MINISWHITE, 1, {}, COMPRESSION_LZW);
  const TiffPicture grey_alpha = picture(PHOTOMETRIC_MINISBLACK, 2, {EXTRASAMPLE_UNASSALPHA});
  const TiffPicture rgb = picture(PHOTOMETRIC_RGB, 3, {}, COMPRESSION_ADOBE_DEFLATE);
  std::vector<std::array<std::uint16_t, 3>> palette;
  for (std::uint16_t i = 0; i < 256; ++i)
    palette.push_back({static_cast<std::uint16_t>(i * 257), static_cast<std::uint16_t>((255 - i) * 257), 0});
  TiffPicture indexed = picture(PHOTOMETRIC_PALETTE, 1, {});
  indexed.palette = palette;
  TiffPicture ycbcr = picture(PHOTOMETRIC_RGB, 3, {}, COMPRESSION_JPEG);
  ycbcr.rows_per_strip = 16;
  ycbcr.jpeg_from_rgb = true;
  struct Row {
    const char* name;
    Bytes file;
    bool decodes;
  };
  const auto changed = [](const TiffPicture& p, std::uint16_t value) {
    return with_photometric(test_files::write_tiff(p, busy), value);
  };
  const Row rows[] = {
      {"grey as a mask (4)", changed(grey, PHOTOMETRIC_MASK), false},
      {"grey as 7", changed(grey, 7), false},
      {"white at 0 as 32", changed(white, 32), false},
      {"white at 0 as 65535", changed(white, 65535), false},
      {"grey and an alpha as 7", changed(grey_alpha, 7), false},
      {"grey as a colour filter array (32803)", changed(grey, PHOTOMETRIC_CFA), false},
      {"grey as linear raw (34892)", changed(grey, 34892), false},
      {"RGB as ICC's L*a*b* (9)", changed(rgb, PHOTOMETRIC_ICCLAB), false},
      {"RGB as ITU's L*a*b* (10)", changed(rgb, PHOTOMETRIC_ITULAB), false},
      {"RGB as 65535", changed(rgb, 65535), false},
      {"grey as RGB", changed(grey, PHOTOMETRIC_RGB), false},
      {"grey and an alpha as RGB", changed(grey_alpha, PHOTOMETRIC_RGB), false},
      {"grey", test_files::write_tiff(grey, busy), true},
      {"white at 0", test_files::write_tiff(white, busy), true},
      {"white at 0 from black at 0", changed(grey, PHOTOMETRIC_MINISWHITE), true},
      {"grey and an alpha", test_files::write_tiff(grey_alpha, busy), true},
      {"RGB", test_files::write_tiff(rgb, busy), true},
      {"palette", test_files::write_tiff(indexed, busy), true},
      {"CMYK", test_files::write_tiff(picture(PHOTOMETRIC_SEPARATED, 4, {}), busy), true},
      {"YCbCr of JPEG", test_files::write_tiff(ycbcr, busy), true},
      {"CIE L*a*b*", test_files::write_tiff(picture(PHOTOMETRIC_CIELAB, 3, {}), busy), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(r.file.empty());
    EXPECT_EQ(libtiff_reads(r.file), r.decodes);
    const auto t = decode_image_rgba32f(r.file, "x", false);
    EXPECT_EQ(t.has_value(), r.decodes);
    if (!t) {
      EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
    }
  }
}

// A directory that names no colour model is read as libtiff reads it: its
// first sample grey (white at 0 for the CCITT codes, else black at 0), the
// others extra samples, of which ExtraSamples may name the first an alpha.
// The codec library's reader took three samples for RGB, and 1-bit CCITT
// for black at 0.
TEST(ImageTiffSamples, ADirectoryWithoutAColourModelIsReadAsLibtiffReadsIt) {
  TiffPicture fax = picture(PHOTOMETRIC_MINISWHITE, 1, {}, COMPRESSION_CCITTFAX4);
  fax.bits = 1;
  fax.rows_per_strip = 0;
  struct Row {
    const char* name;
    TiffPicture picture;
  };
  const Row rows[] = {
      {"grey", picture(PHOTOMETRIC_MINISBLACK, 1, {}, COMPRESSION_LZW)},
      {"three samples", picture(PHOTOMETRIC_RGB, 3, {})},
      {"grey and an unassociated alpha", picture(PHOTOMETRIC_MINISBLACK, 2, {EXTRASAMPLE_UNASSALPHA})},
      {"1-bit CCITT Group 4", fax},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TiffPicture& p = r.picture;
    const auto sample = [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) -> std::uint64_t {
      return p.bits == 1 ? (x + y) % 3 == 0 : busy(x, y, c);
    };
    const Bytes file = test_files::without_photometric(test_files::write_tiff(p, sample));
    ASSERT_FALSE(file.empty());
    const std::vector<std::uint32_t> rgba = test_files::read_rgba_through_libtiff(file);
    const auto t = decode_image_rgba32f(file, "x", false);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(rgba.size(), t->pixels.size());
    for (std::size_t i = 0; i < rgba.size(); ++i) {
      // libtiff gives grey as stored under an alpha.
      const mathlib::Vec4 expected{TIFFGetR(rgba[i]) / 255.0f, TIFFGetG(rgba[i]) / 255.0f,
                                   TIFFGetB(rgba[i]) / 255.0f, TIFFGetA(rgba[i]) / 255.0f};
      for (int c = 0; c < 4; ++c)
        ASSERT_NEAR(t->pixels[i][c], expected[c], 1e-6f) << "pixel " << i << ", channel " << c;
    }
  }
}

}  // namespace
}  // namespace duviraza::image
