#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "duviraza/image/load.hpp"
#include "tiff_writer.hpp"

// A TIFF's extra samples are read as libtiff's RGBA interface reads them,
// whether its planes lie together or apart, and every colour model takes
// its colour samples first: no picture holds a sample the file did not
// give.
namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::TiffPicture;

// Two tiles across (libtiff's RGBA interface misplaces the samples of a
// tile past the picture's right edge).
constexpr std::uint32_t kWidth = 32, kHeight = 7;

// A byte's value for sample `c` of pixel (x, y), of every value over the
// picture.
std::uint64_t busy(std::uint32_t x, std::uint32_t y, std::uint32_t c) { return (x * 37 + y * 91 + c * 53) % 251; }

// That value as a sample of `bits`: 16 bits from its byte twice, floats
// of 32 and 64 bits the 16-bit sample's value (their bits).
std::uint64_t stored(std::uint64_t v, std::uint16_t bits) {
  if (bits == 8) return v;
  if (bits == 16) return v * 257;
  const double value = static_cast<double>(v * 257) / 65535;
  std::uint64_t out = 0;
  if (bits == 32) {
    const auto f = static_cast<float>(value);
    std::memcpy(&out, &f, sizeof f);
  } else {
    std::memcpy(&out, &value, sizeof value);
  }
  return out;
}

// `p` in samples of `bits`, floats of 32 and 64.
TiffPicture with_bits(TiffPicture p, std::uint16_t bits) {
  p.bits = bits;
  p.sample_format = bits >= 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT;
  return p;
}

// A TIFF of `p`, its samples `busy`'s values.
Bytes write(const TiffPicture& p) {
  return test_files::write_tiff(
      p, [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) { return stored(busy(x, y, c), p.bits); });
}

// The colour of pixel `i` of libtiff's RGBA interface's picture, and its
// alpha.
mathlib::Vec4 libtiff_pixel(const std::vector<std::uint32_t>& rgba, std::size_t i) {
  return {TIFFGetR(rgba[i]) / 255.0f, TIFFGetG(rgba[i]) / 255.0f, TIFFGetB(rgba[i]) / 255.0f,
          TIFFGetA(rgba[i]) / 255.0f};
}

// The decodes of `a` and `b`, plain and premultiplied, agree: both refused,
// or equal pictures.
void expect_same_decodes(const Bytes& a, const Bytes& b) {
  for (const bool premultiply : {false, true}) {
    SCOPED_TRACE(premultiply ? "premultiplied" : "apart from alpha");
    const auto ta = decode_image_rgba32f(a, "a", premultiply), tb = decode_image_rgba32f(b, "b", premultiply);
    ASSERT_EQ(ta.has_value(), tb.has_value());
    if (!ta) continue;
    ASSERT_EQ(ta->pixels.size(), tb->pixels.size());
    for (std::size_t i = 0; i < ta->pixels.size(); ++i)
      for (int c = 0; c < 4; ++c)
        ASSERT_NEAR(ta->pixels[i][c], tb->pixels[i][c], 2e-6f * (1 + tb->pixels[i][c]))
            << "pixel " << i << ", channel " << c;
  }
}

// Grey, a directory without PhotometricInterpretation (grey to libtiff)
// and RGB, planes together and apart, of every count of samples and of
// extra samples ExtraSamples names (none, all of those after the colour's,
// fewer, which libtiff counts as extra samples, giving them the kinds named
// in order, and more, eating into the colour's), the first of each kind
// (and an alpha after one of no kind), read as libtiff's RGBA interface
// reads the 8- and 16-bit samples, and 32- and 64-bit floats as the 16-bit
// file of their values. A grey of one sample and one extra sample took
// each pixel's alpha from the next pixel's grey, the last past the decoded
// samples (libtiff: opaque grey); a grey of three extra samples or more of
// no kind named in planes apart was opaque (libtiff: the second plane an
// associated alpha); a grey whose ExtraSamples names fewer samples than
// follow the grey, the first an alpha (RGBA without
// PhotometricInterpretation among them), took the second sample for its
// alpha (libtiff: opaque grey). Where libtiff cannot show a grey's alpha
// that ExtraSamples names (planes together of other than one extra sample
// of a byte), the reader shows it where ExtraSamples names every sample
// after the grey: the colour is libtiff's, the alpha the second sample.
TEST(ImageTiffExtraSamples, ReadAsLibtiffReadsThemWithPlanesTogetherOrApart) {
  enum class Model { kGrey, kMissing, kRgb };
  struct Layout {
    std::uint16_t compression;
    std::uint32_t rows_per_strip;
    std::uint32_t tile;
  };
  const Layout layouts[] = {{COMPRESSION_LZW, 0, 16}, {COMPRESSION_ADOBE_DEFLATE, 3, 0}};
  int files = 0, read = 0;
  for (const Model model : {Model::kGrey, Model::kMissing, Model::kRgb})
    for (const std::uint16_t planar : {PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE}) {
      const int colour = model == Model::kRgb ? 3 : 1;
      for (int spp = colour; spp <= colour + 4; ++spp) {
        // The lists of ExtraSamples: none; the first of each kind, the
        // others of no kind named; an alpha after one of no kind.
        std::vector<std::vector<std::uint16_t>> lists = {{}};
        for (int count = 1; count <= spp && count <= 4; ++count) {
          for (const std::uint16_t first :
               {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNASSALPHA}) {
            std::vector<std::uint16_t> kinds(static_cast<std::size_t>(count), EXTRASAMPLE_UNSPECIFIED);
            kinds[0] = first;
            lists.push_back(kinds);
          }
          if (count >= 2) {
            std::vector<std::uint16_t> kinds(static_cast<std::size_t>(count), EXTRASAMPLE_UNSPECIFIED);
            kinds[1] = EXTRASAMPLE_UNASSALPHA;
            lists.push_back(kinds);
          }
        }
        for (const std::vector<std::uint16_t>& kinds : lists) {
          const Layout& layout = layouts[files++ % 2];
          TiffPicture p{.width = kWidth,
                        .height = kHeight,
                        .channels = static_cast<std::uint16_t>(spp),
                        .photometric = static_cast<std::uint16_t>(model == Model::kRgb ? PHOTOMETRIC_RGB
                                                                                       : PHOTOMETRIC_MINISBLACK),
                        .compression = layout.compression,
                        .planar = planar,
                        .rows_per_strip = layout.rows_per_strip,
                        .tile = layout.tile,
                        .extra_samples = kinds};
          const auto file_of = [&](std::uint16_t bits) {
            const Bytes file = write(with_bits(p, bits));
            return model == Model::kMissing ? test_files::without_photometric(file) : file;
          };
          std::string name = std::string(model == Model::kGrey ? "grey" : model == Model::kRgb ? "RGB" : "none") +
                             ", planes " + (planar == PLANARCONFIG_SEPARATE ? "apart" : "together") + ", " +
                             std::to_string(spp) + " samples, ExtraSamples";
          for (const std::uint16_t k : kinds) name += " " + std::to_string(k);
          if (kinds.empty()) name += " none";
          SCOPED_TRACE(name);
          // Each file is judged apart: a failing one leaves the others checked.
          [&] {
            // libtiff's RGBA interface gives grey of planes together as
            // stored, under an alpha too, which it shows of a byte a
            // sample and one extra sample alone; the reader shows it
            // wherever ExtraSamples names the extra samples and the first
            // an alpha, its grey as stored kept multiplied by an associated
            // alpha or apart from an unassociated one.
            const bool grey_together = model != Model::kRgb && !(planar == PLANARCONFIG_SEPARATE && spp > 1);
            const bool first_alpha = !kinds.empty() && kinds[0] != EXTRASAMPLE_UNSPECIFIED;
            const bool alpha_named = first_alpha && static_cast<int>(kinds.size()) == spp - 1;
            for (const std::uint16_t bits : {8, 16}) {
              SCOPED_TRACE(std::to_string(bits) + " bits");
              const Bytes file = file_of(bits);
              ASSERT_FALSE(file.empty());
              const std::vector<std::uint32_t> rgba = test_files::read_rgba_through_libtiff(file);
              const auto plain = decode_image_rgba32f(file, "x", false);
              const auto premultiplied = decode_image_rgba32f(file, "x", true);
              ASSERT_EQ(plain.has_value(), !rgba.empty());
              ASSERT_EQ(premultiplied.has_value(), !rgba.empty());
              if (rgba.empty()) continue;
              ++read;
              ASSERT_EQ(plain->pixels.size(), rgba.size());
              const bool libtiff_alpha = grey_together && first_alpha && bits == 8 && spp == 2;
              const bool alpha = libtiff_alpha || (grey_together && alpha_named);
              const IrTexture& as_stored = alpha && kinds[0] == EXTRASAMPLE_ASSOCALPHA ? *premultiplied : *plain;
              for (std::size_t i = 0; i < rgba.size(); ++i) {
                const mathlib::Vec4 expected = libtiff_pixel(rgba, i);
                if (grey_together) {
                  const auto x = static_cast<std::uint32_t>(i % kWidth), y = static_cast<std::uint32_t>(i / kWidth);
                  for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(as_stored.pixels[i][c], expected[c], 1.001f / 255)
                        << "pixel " << i << ", channel " << c;
                  ASSERT_EQ(expected.w, libtiff_alpha ? static_cast<float>(busy(x, y, 1)) / 255 : 1.0f)
                      << "pixel " << i;
                  ASSERT_NEAR(as_stored.pixels[i].w, alpha ? static_cast<float>(busy(x, y, 1)) / 255 : 1.0f, 1e-6f)
                      << "pixel " << i;
                  continue;
                }
                // libtiff gives colour multiplied by alpha, an unassociated
                // alpha's in 8-bit steps.
                for (int c = 0; c < 4; ++c)
                  ASSERT_NEAR(premultiplied->pixels[i][c], expected[c], 1.001f / 255)
                      << "pixel " << i << ", channel " << c;
              }
            }
          }();
          // Floats, which libtiff's RGBA interface does not read: as the
          // 16-bit file of their values.
          for (const std::uint16_t bits : {32, 64}) {
            SCOPED_TRACE(std::to_string(bits) + " bits");
            expect_same_decodes(file_of(bits), file_of(16));
          }
        }
      }
    }
  // Most of them are read.
  EXPECT_GT(read, files);
}

// Every colour model takes its colour samples first, whatever ExtraSamples
// names: where libtiff's RGBA interface reads such a file, the picture is
// what it reads (grey, a palette of one sample a pixel, inks and YCbCr of as
// many samples as their colour takes, or more), where it does not (RGB and
// CIE L*a*b* of fewer colour samples than three, YCbCr of four samples), the
// file is refused, and so is a palette of two samples a pixel, which libtiff
// reads but the codec library's reader does not. A grey of one sample and one
// extra sample, in 16-bit LZW strips and in tiles of 64-bit floats, took each
// pixel's alpha from the next pixel's grey and the last one's from past the
// decoded samples; CMYK of two extra samples, the first an alpha, took its
// fifth sample for an alpha (libtiff: opaque); L*a*b* of fewer than three
// colour samples read as three; a palette of two samples a pixel, which the
// codec library's reader takes for indices of other pixels (libtiff: opaque),
// gave the colours of other pixels.
TEST(ImageTiffExtraSamples, EveryColourModelTakesItsColourSamplesFirst) {
  const auto picture = [](std::uint16_t photometric, std::uint16_t channels, std::vector<std::uint16_t> extra) {
    return TiffPicture{.width = kWidth,
                       .height = kHeight,
                       .channels = channels,
                       .photometric = photometric,
                       .compression = COMPRESSION_LZW,
                       .rows_per_strip = 3,
                       .extra_samples = std::move(extra)};
  };
  constexpr std::uint16_t kNone = EXTRASAMPLE_UNSPECIFIED, kAssociated = EXTRASAMPLE_ASSOCALPHA,
                          kApart = EXTRASAMPLE_UNASSALPHA;
  constexpr std::uint16_t kGrey = PHOTOMETRIC_MINISBLACK, kInks = PHOTOMETRIC_SEPARATED;
  TiffPicture deep_grey = with_bits(picture(kGrey, 1, {kApart}), 16);
  TiffPicture double_grey = with_bits(picture(kGrey, 1, {kAssociated}), 64);
  double_grey.compression = COMPRESSION_ADOBE_DEFLATE;
  double_grey.rows_per_strip = 0;
  double_grey.tile = 16;
  TiffPicture white = with_bits(picture(PHOTOMETRIC_MINISWHITE, 2, {kNone, kApart}), 16);
  TiffPicture palette = picture(PHOTOMETRIC_PALETTE, 1, {kApart});
  for (std::uint16_t i = 0; i < 256; ++i)
    palette.palette.push_back({static_cast<std::uint16_t>(i * 257), static_cast<std::uint16_t>((255 - i) * 257),
                               static_cast<std::uint16_t>(i * 100)});
  TiffPicture palette_of_two = palette;
  palette_of_two.channels = 2;
  palette_of_two.extra_samples = {kApart, kNone};
  TiffPicture ycbcr = picture(PHOTOMETRIC_YCBCR, 3, {kApart});
  ycbcr.compression = COMPRESSION_NONE;
  TiffPicture ycbcr_alpha = ycbcr;
  ycbcr_alpha.channels = 4;
  TiffPicture jpeg = picture(PHOTOMETRIC_RGB, 3, {kApart});
  jpeg.compression = COMPRESSION_JPEG;
  jpeg.rows_per_strip = 16;
  jpeg.jpeg_from_rgb = true;
  struct Row {
    const char* name;
    TiffPicture picture;
    bool libtiff;  // libtiff's RGBA interface reads it
    bool read;     // the reader does, as libtiff's RGBA interface; else it is refused
  };
  const Row rows[] = {
      {"16-bit grey of one sample and an unassociated alpha", deep_grey, true, true},
      {"grey of one sample and an associated alpha, 64-bit floats in tiles", double_grey, true, true},
      {"16-bit grey whose white is 0, two samples, an unassociated alpha after one of no kind", white, true, true},
      {"grey of two samples, an associated alpha and one of no kind",
       with_bits(picture(kGrey, 2, {kNone, kAssociated}), 16), true, true},
      {"palette of one sample and an unassociated alpha", palette, true, true},
      {"palette of two samples, an unassociated alpha and one of no kind", palette_of_two, true, false},
      {"CMYK and an unassociated alpha", picture(kInks, 4, {kApart}), true, true},
      {"CMYK of five samples, an unassociated alpha and one of no kind", picture(kInks, 5, {kApart, kNone}), true,
       true},
      {"CMYK of four samples, four of no kind", picture(kInks, 4, {kNone, kNone, kNone, kNone}), true, true},
      {"YCbCr and an unassociated alpha", ycbcr, true, true},
      {"YCbCr of four samples and an unassociated alpha", ycbcr_alpha, false, false},
      {"YCbCr of JPEG and an unassociated alpha", jpeg, true, true},
      {"RGB and an unassociated alpha", picture(PHOTOMETRIC_RGB, 3, {kApart}), false, false},
      {"RGB of four samples, two unassociated alphas", picture(PHOTOMETRIC_RGB, 4, {kApart, kApart}), false, false},
      {"CIE L*a*b* and an unassociated alpha", picture(PHOTOMETRIC_CIELAB, 3, {kApart}), false, false},
      {"CIE L*a*b* of four samples, an unassociated alpha and one of no kind",
       picture(PHOTOMETRIC_CIELAB, 4, {kApart, kNone}), false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row is judged apart: a failing one leaves the others checked.
    [&] {
      const TiffPicture& p = r.picture;
      const Bytes file = write(p);
      ASSERT_FALSE(file.empty());
      // Floats, which libtiff's RGBA interface does not read, against the
      // 16-bit file of their values.
      const Bytes as_read = p.bits >= 32 ? write(with_bits(p, 16)) : file;
      const std::vector<std::uint32_t> rgba = test_files::read_rgba_through_libtiff(as_read);
      ASSERT_EQ(rgba.empty(), !r.libtiff);
      if (p.bits >= 32) expect_same_decodes(file, as_read);
      for (const bool premultiply : {false, true}) {
        SCOPED_TRACE(premultiply ? "premultiplied" : "apart from alpha");
        const auto t = decode_image_rgba32f(file, "x", premultiply);
        ASSERT_EQ(t.has_value(), r.read);
        if (!t) {
          EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
          continue;
        }
        ASSERT_EQ(t->pixels.size(), rgba.size());
        for (std::size_t i = 0; i < rgba.size(); ++i)
          for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(t->pixels[i][c], libtiff_pixel(rgba, i)[c], 1.001f / 255)
                << "pixel " << i << ", channel " << c;
      }
    }();
  }
}


// The samples of each pixel of a TIFF of 8-bit samples in planes apart, top
// row first, as libtiff's decoder gives them: a plane's strip row at a time,
// or its tiles. None when it cannot.
std::vector<std::uint8_t> planes_through_libtiff(const Bytes& file, std::uint16_t samples) {
  test_files::LibtiffReading in(file);
  if (!in.tif) return {};
  std::vector<std::uint8_t> out(std::size_t{in.width} * in.height * samples);
  const auto put = [&](const std::uint8_t* from, std::uint32_t x, std::uint32_t y, std::uint32_t columns,
                       std::uint16_t plane) {
    for (std::uint32_t i = 0; i < columns && x + i < in.width; ++i)
      out[(std::size_t{y} * in.width + x + i) * samples + plane] = from[i];
  };
  std::uint32_t tile_width = 0, tile_height = 0;
  if (!TIFFIsTiled(in.tif)) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize64(in.tif)));
    for (std::uint16_t plane = 0; plane < samples; ++plane)
      for (std::uint32_t y = 0; y < in.height; ++y) {
        if (TIFFReadScanline(in.tif, row.data(), y, plane) < 0) return {};
        put(row.data(), 0, y, in.width, plane);
      }
    return out;
  }
  TIFFGetField(in.tif, TIFFTAG_TILEWIDTH, &tile_width);
  TIFFGetField(in.tif, TIFFTAG_TILELENGTH, &tile_height);
  std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize64(in.tif)));
  for (std::uint16_t plane = 0; plane < samples; ++plane)
    for (std::uint32_t y0 = 0; y0 < in.height; y0 += tile_height)
      for (std::uint32_t x0 = 0; x0 < in.width; x0 += tile_width) {
        if (TIFFReadTile(in.tif, tile.data(), x0, y0, 0, plane) < 0) return {};
        for (std::uint32_t y = y0; y < std::min(in.height, y0 + tile_height); ++y)
          put(tile.data() + std::size_t{y - y0} * tile_width, x0, y, tile_width, plane);
      }
  return out;
}

// JPEG-compressed RGB of five samples or more in planes apart decodes to the
// samples libtiff's decoder gives, its first extra sample its alpha as
// libtiff's RGBA interface takes it (within a step, libtiff multiplying
// colour stored apart from alpha by it in 8-bit steps). The codec library's
// reader read them through libtiff's RGBA interface and copied five or six
// samples a pixel out of its four, past the end of its picture, and colour
// stored apart from alpha came back multiplied by it and divided again,
// off by libtiff's rounding.
TEST(ImageTiffExtraSamples, JpegRgbOfFiveSamplesInPlanesApartIsItsSamples) {
  constexpr std::uint32_t kSide = 24;
  struct Row {
    const char* name;
    std::uint16_t channels;
    std::vector<std::uint16_t> extra;
    std::uint32_t tile;
  };
  const Row rows[] = {
      {"an unassociated alpha and one of no kind, strips", 5, {EXTRASAMPLE_UNASSALPHA, 0}, 0},
      {"an unassociated alpha and two of no kind, tiles", 6, {EXTRASAMPLE_UNASSALPHA, 0, 0}, 16},
      {"an associated alpha and one of no kind, tiles", 5, {EXTRASAMPLE_ASSOCALPHA, 0}, 16},
      {"two of no kind, strips", 5, {0, 0}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TiffPicture p{.width = kSide,
                        .height = kSide,
                        .channels = r.channels,
                        .photometric = PHOTOMETRIC_RGB,
                        .compression = COMPRESSION_JPEG,
                        .planar = PLANARCONFIG_SEPARATE,
                        .rows_per_strip = r.tile ? 0u : 16u,
                        .tile = r.tile,
                        .extra_samples = r.extra};
    // Smooth samples, which JPEG keeps close; the alpha above the colour.
    const Bytes file = test_files::write_tiff(p, [](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
      return c == 3 ? 160 + (x + y) % 8 * 8 : 20 + c * 30 + (x * 2 + y) % 16;
    });
    ASSERT_FALSE(file.empty());
    const std::vector<std::uint8_t> samples = planes_through_libtiff(file, r.channels);
    const std::vector<std::uint32_t> rgba = test_files::read_rgba_through_libtiff(file);
    ASSERT_EQ(samples.size(), std::size_t{kSide} * kSide * r.channels);
    ASSERT_EQ(rgba.size(), std::size_t{kSide} * kSide);
    const bool associated = r.extra[0] == EXTRASAMPLE_ASSOCALPHA;
    // libtiff takes an extra sample of no kind named for an associated
    // alpha of a picture of four samples or more.
    const bool divided = associated || r.extra[0] == EXTRASAMPLE_UNSPECIFIED;
    for (const bool premultiply : {false, true}) {
      SCOPED_TRACE(premultiply ? "premultiplied" : "apart from alpha");
      const auto t = decode_image_rgba32f(file, "x", premultiply);
      ASSERT_TRUE(t.has_value());
      ASSERT_EQ(t->pixels.size(), rgba.size());
      for (std::size_t i = 0; i < rgba.size(); ++i) {
        const float a = samples[i * r.channels + 3] / 255.0f;
        for (int c = 0; c < 3; ++c) {
          const float stored = samples[i * r.channels + static_cast<std::size_t>(c)] / 255.0f;
          const float expected = premultiply == divided ? stored : premultiply ? stored * a : stored / a;
          ASSERT_NEAR(t->pixels[i][c], expected, 1e-6f) << "pixel " << i << ", channel " << c;
        }
        ASSERT_NEAR(t->pixels[i].w, a, 1e-6f) << "pixel " << i;
        if (!premultiply) continue;
        for (int c = 0; c < 4; ++c)
          ASSERT_NEAR(t->pixels[i][c], libtiff_pixel(rgba, i)[c], 1.001f / 255) << "pixel " << i << ", channel " << c;
      }
    }
  }
}

}  // namespace
}  // namespace duviraza::image
