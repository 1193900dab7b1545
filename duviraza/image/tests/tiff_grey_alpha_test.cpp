#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "duviraza/image/load.hpp"
#include "tiff_writer.hpp"

// A JPEG-compressed TIFF of grey and extra samples decodes to its grey and
// alpha as libtiff decodes them.
namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::LibtiffReading;
using test_files::StoredPieces;
using test_files::TiffPicture;

// Grey of each pixel below half its alpha (so that grey stored multiplied
// by alpha stays below it through JPEG's loss), both smooth enough for
// JPEG to keep them close; extra samples after the alpha apart from both.
std::uint32_t grey_and_alpha(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  return c == 0 ? 10 + x % 8 * 8 + y % 8 * 4 : c == 1 ? 128 + y % 8 * 16 : 30 * c + x % 8 * 4;
}

// The samples of each pixel of a TIFF of `samples` 8-bit samples a pixel,
// planes together, top row first, as libtiff's decoder gives them: its
// strips a row at a time, or its tiles. None when it cannot.
std::vector<std::uint8_t> decode_through_libtiff(const Bytes& file, std::uint32_t samples) {
  LibtiffReading in(file);
  if (!in.tif) return {};
  const std::size_t row = std::size_t{in.width} * samples;
  std::vector<std::uint8_t> out(row * in.height);
  if (!TIFFIsTiled(in.tif)) {
    for (std::uint32_t y = 0; y < in.height; ++y)
      if (TIFFReadScanline(in.tif, out.data() + y * row, y, 0) < 0) return {};
    return out;
  }
  std::uint32_t tile_width = 0, tile_height = 0;
  TIFFGetField(in.tif, TIFFTAG_TILEWIDTH, &tile_width);
  TIFFGetField(in.tif, TIFFTAG_TILELENGTH, &tile_height);
  std::vector<std::uint8_t> tile(std::size_t{tile_width} * tile_height * samples);
  for (std::uint32_t y0 = 0; y0 < in.height; y0 += tile_height)
    for (std::uint32_t x0 = 0; x0 < in.width; x0 += tile_width) {
      if (TIFFReadTile(in.tif, tile.data(), x0, y0, 0, 0) < 0) return {};
      for (std::uint32_t y = y0; y < std::min(in.height, y0 + tile_height); ++y)
        for (std::uint32_t x = x0; x < std::min(in.width, x0 + tile_width); ++x)
          std::copy_n(tile.data() + (std::size_t{y - y0} * tile_width + (x - x0)) * samples, samples,
                      out.data() + y * row + std::size_t{x} * samples);
    }
  return out;
}

// Grey and the extra samples `extra` (EXTRASAMPLE_...), JPEG-compressed.
TiffPicture grey_alpha_jpeg(std::vector<std::uint16_t> extra) {
  return TiffPicture{.width = 8,
                     .height = 8,
                     .channels = static_cast<std::uint16_t>(1 + extra.size()),
                     .photometric = PHOTOMETRIC_MINISBLACK,
                     .compression = COMPRESSION_JPEG,
                     .extra_samples = std::move(extra)};
}

// Grey and alpha decode as libtiff's decoder gives them, as for every other
// compression: apart from alpha (divided by it where the file stores grey
// multiplied by it), multiplied by it with `premultiply` (as the file
// stores it, there); an extra sample of no kind named is no alpha, as
// libtiff's RGBA interface takes it; grey of a file whose white is 0 turned
// round, its alpha never; the first extra sample is the alpha, whatever
// follows it. The grey of two samples was read twice, once in place of the
// alpha: (g, g, g, g), and for an associated alpha, divided by itself,
// white; of four or more, its alpha was lost. libtiff's RGBA interface
// gives the same grey and alpha of two samples, the grey in all three
// colours and as stored whatever the alpha (it multiplies RGB colour stored
// apart from alpha, never grey), but misplaces the rows of a tile past the
// picture's right edge, and of more samples gives no alpha.
TEST(ImageTiffGreyAlpha, JpegGreyAndAlphaDecodeAsLibtiffDecodesThem) {
  struct Row {
    const char* name;
    TiffPicture picture;
    bool alpha;       // the first extra sample is the alpha; else the picture is opaque
    bool associated;  // grey stored multiplied by alpha
    bool as_rgba;     // libtiff's RGBA interface gives the same
  };
  const auto white_at_0 = [](TiffPicture p) {
    p.photometric = PHOTOMETRIC_MINISWHITE;
    return p;
  };
  TiffPicture tiles = grey_alpha_jpeg({EXTRASAMPLE_ASSOCALPHA});
  tiles.tile = 16;
  TiffPicture strips = grey_alpha_jpeg({EXTRASAMPLE_UNASSALPHA});
  strips.width = 24;
  strips.height = 20;
  strips.rows_per_strip = 8;
  TiffPicture more_in_tiles =
      grey_alpha_jpeg({EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED});
  more_in_tiles.tile = 16;
  const Row rows[] = {
      {"unassociated alpha", grey_alpha_jpeg({EXTRASAMPLE_UNASSALPHA}), true, false, true},
      {"associated alpha", grey_alpha_jpeg({EXTRASAMPLE_ASSOCALPHA}), true, true, true},
      {"an extra sample of no kind named", grey_alpha_jpeg({EXTRASAMPLE_UNSPECIFIED}), false, false, true},
      {"unassociated alpha, white at 0", white_at_0(grey_alpha_jpeg({EXTRASAMPLE_UNASSALPHA})), true, false,
       true},
      {"associated alpha, in tiles past the picture", tiles, true, true, false},
      {"unassociated alpha, in strips of 8 rows", strips, true, false, true},
      {"unassociated alpha and two samples of no kind named",
       grey_alpha_jpeg({EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED}), true, false,
       false},
      {"associated alpha and two samples of no kind named, white at 0, in tiles past the picture",
       white_at_0(more_in_tiles), true, true, false},
      {"three samples of no kind named", grey_alpha_jpeg({EXTRASAMPLE_UNSPECIFIED, 0, 0}), false, false, true},
      {"unassociated alpha and an associated one, white at 0",
       white_at_0(grey_alpha_jpeg({EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA})), true, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TiffPicture& p = r.picture;
    const Bytes file = test_files::write_tiff(p, grey_and_alpha);
    ASSERT_FALSE(file.empty());
    const bool white_is_0 = p.photometric == PHOTOMETRIC_MINISWHITE;
    const std::size_t pixels = std::size_t{p.width} * p.height;
    const std::vector<std::uint8_t> samples = decode_through_libtiff(file, p.channels);
    ASSERT_EQ(samples.size(), pixels * p.channels);
    // The grey and alpha of pixel `i`, as libtiff decodes them.
    const auto grey_of = [&](std::size_t i) { return samples[i * p.channels]; };
    const auto alpha_of = [&](std::size_t i) { return samples[i * p.channels + 1]; };
    // libtiff's samples are the file's, within JPEG's loss.
    for (std::uint32_t y = 0; y < p.height; ++y)
      for (std::uint32_t x = 0; x < p.width; ++x)
        for (std::uint32_t c = 0; c < p.channels; ++c)
          ASSERT_NEAR(samples[(std::size_t{y} * p.width + x) * p.channels + c], grey_and_alpha(x, y, c), 3.0)
              << x << ", " << y << " sample " << c;
    if (r.as_rgba) {
      const std::vector<std::uint32_t> rgba = test_files::read_rgba_through_libtiff(file);
      ASSERT_EQ(rgba.size(), pixels);
      for (std::size_t i = 0; i < rgba.size(); ++i) {
        const std::uint32_t grey = white_is_0 ? 255 - grey_of(i) : grey_of(i);
        ASSERT_EQ(TIFFGetR(rgba[i]), grey) << "pixel " << i;
        ASSERT_EQ(TIFFGetG(rgba[i]), grey) << "pixel " << i;
        ASSERT_EQ(TIFFGetB(rgba[i]), grey) << "pixel " << i;
        ASSERT_EQ(TIFFGetA(rgba[i]), r.alpha ? alpha_of(i) : 255u) << "pixel " << i;
      }
    }
    for (const bool premultiply : {false, true}) {
      SCOPED_TRACE(premultiply ? "premultiplied" : "apart from alpha");
      const auto t = decode_image_rgba32f(file, "x", premultiply);
      ASSERT_TRUE(t.has_value());
      ASSERT_EQ(t->pixels.size(), pixels);
      for (std::size_t i = 0; i < pixels; ++i) {
        const float stored = static_cast<float>(grey_of(i)) / 255;
        const float g = white_is_0 ? 1 - stored : stored, a = r.alpha ? static_cast<float>(alpha_of(i)) / 255 : 1;
        const float grey = premultiply == r.associated ? g : premultiply ? g * a : g / a;
        const mathlib::Vec4 expected{grey, grey, grey, a};
        for (int c = 0; c < 4; ++c)
          ASSERT_NEAR(t->pixels[i][c], expected[c], 1e-6f) << "pixel " << i << ", channel " << c;
      }
    }
  }
}

// A damaged JPEG strip of grey and an alpha is refused as any other
// damaged strip is: libtiff's reports while it decodes the picture are
// judged. The same file intact decodes.
TEST(ImageTiffGreyAlpha, DamagedStripIsFormatCorrupt) {
  TiffPicture p = grey_alpha_jpeg({EXTRASAMPLE_UNASSALPHA});
  p.width = 64;
  p.height = 48;
  p.rows_per_strip = 16;
  const StoredPieces intact = test_files::stored_pieces(test_files::write_tiff(p, grey_and_alpha));
  ASSERT_EQ(intact.pieces.size(), 3u);
  ASSERT_TRUE(decode_image_rgba32f(test_files::write_tiff_of_pieces(p, intact), "x", false).has_value());
  const std::function<void(Bytes&)> changes[] = {
      // Cut short.
      [](Bytes& piece) { piece.resize(piece.size() / 2); },
      // A restart marker in the middle of its data.
      [](Bytes& piece) {
        piece.at(piece.size() / 2) = 0xff;
        piece.at(piece.size() / 2 + 1) = 0xd5;
      },
  };
  for (const auto& change : changes) {
    StoredPieces damaged = intact;
    change(damaged.pieces[1]);
    const Bytes file = test_files::write_tiff_of_pieces(p, damaged);
    ASSERT_FALSE(file.empty());
    const auto t = decode_image_rgba32f(file, "x", false);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
  }
}

}  // namespace
}  // namespace duviraza::image
