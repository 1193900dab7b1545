#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "duviraza/image/load.hpp"
#include "tiff_writer.hpp"

// A JPEG-compressed TIFF of grey and an alpha decodes to its grey and alpha
// as libtiff decodes them.
namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::LibtiffReading;
using test_files::StoredPieces;
using test_files::TiffPicture;

// Grey of each pixel below half its alpha (so that grey stored multiplied
// by alpha stays below it through JPEG's loss), both smooth enough for
// JPEG to keep them close.
std::uint32_t grey_and_alpha(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  return c == 0 ? 10 + x % 8 * 8 + y % 8 * 4 : 128 + y % 8 * 16;
}

// The two samples of each pixel of a TIFF of two 8-bit samples a pixel,
// planes together, top row first, as libtiff's decoder gives them: its
// strips a row at a time, or its tiles. None when it cannot.
std::vector<std::array<std::uint8_t, 2>> decode_through_libtiff(const Bytes& file) {
  LibtiffReading in(file);
  if (!in.tif) return {};
  std::vector<std::array<std::uint8_t, 2>> out(std::size_t{in.width} * in.height);
  if (!TIFFIsTiled(in.tif)) {
    for (std::uint32_t y = 0; y < in.height; ++y)
      if (TIFFReadScanline(in.tif, out.data() + std::size_t{y} * in.width, y, 0) < 0) return {};
    return out;
  }
  std::uint32_t tile_width = 0, tile_height = 0;
  TIFFGetField(in.tif, TIFFTAG_TILEWIDTH, &tile_width);
  TIFFGetField(in.tif, TIFFTAG_TILELENGTH, &tile_height);
  std::vector<std::array<std::uint8_t, 2>> tile(std::size_t{tile_width} * tile_height);
  for (std::uint32_t y0 = 0; y0 < in.height; y0 += tile_height)
    for (std::uint32_t x0 = 0; x0 < in.width; x0 += tile_width) {
      if (TIFFReadTile(in.tif, tile.data(), x0, y0, 0, 0) < 0) return {};
      for (std::uint32_t y = y0; y < std::min(in.height, y0 + tile_height); ++y)
        for (std::uint32_t x = x0; x < std::min(in.width, x0 + tile_width); ++x)
          out[std::size_t{y} * in.width + x] = tile[std::size_t{y - y0} * tile_width + (x - x0)];
    }
  return out;
}

TiffPicture grey_alpha_jpeg(std::uint16_t extra_sample) {
  return TiffPicture{.width = 8,
                     .height = 8,
                     .channels = 2,
                     .photometric = PHOTOMETRIC_MINISBLACK,
                     .compression = COMPRESSION_JPEG,
                     .extra_samples = {extra_sample}};
}

// Grey and alpha decode as libtiff's decoder gives them, as for every other
// compression: apart from alpha (divided by it where the file stores grey
// multiplied by it), multiplied by it with `premultiply` (as the file
// stores it, there); an extra sample of no kind named is the alpha; grey
// of a file whose white is 0 turned round. The grey was read twice, once in
// place of the alpha: (g, g, g, g), and for an associated alpha, divided by
// itself, white. libtiff's RGBA interface gives the same grey and alpha, the
// grey in all three colours and as stored whatever the alpha (it multiplies
// RGB colour stored apart from alpha, never grey), but takes an extra
// sample of no kind named for no alpha and misplaces the rows of a tile
// past the picture's right edge.
TEST(ImageTiffGreyAlpha, JpegGreyAndAlphaDecodeAsLibtiffDecodesThem) {
  struct Row {
    const char* name;
    TiffPicture picture;
    bool associated;  // grey stored multiplied by alpha
    bool as_rgba;     // libtiff's RGBA interface gives the same
  };
  TiffPicture white_at_0 = grey_alpha_jpeg(EXTRASAMPLE_UNASSALPHA);
  white_at_0.photometric = PHOTOMETRIC_MINISWHITE;
  TiffPicture tiles = grey_alpha_jpeg(EXTRASAMPLE_ASSOCALPHA);
  tiles.tile = 16;
  TiffPicture strips = grey_alpha_jpeg(EXTRASAMPLE_UNASSALPHA);
  strips.width = 24;
  strips.height = 20;
  strips.rows_per_strip = 8;
  const Row rows[] = {
      {"unassociated alpha", grey_alpha_jpeg(EXTRASAMPLE_UNASSALPHA), false, true},
      {"associated alpha", grey_alpha_jpeg(EXTRASAMPLE_ASSOCALPHA), true, true},
      {"an extra sample of no kind named", grey_alpha_jpeg(EXTRASAMPLE_UNSPECIFIED), false, false},
      {"unassociated alpha, white at 0", white_at_0, false, true},
      {"associated alpha, in tiles past the picture", tiles, true, false},
      {"unassociated alpha, in strips of 8 rows", strips, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TiffPicture& p = r.picture;
    const Bytes file = test_files::write_tiff(p, grey_and_alpha);
    ASSERT_FALSE(file.empty());
    const bool white_is_0 = p.photometric == PHOTOMETRIC_MINISWHITE;
    const std::vector<std::array<std::uint8_t, 2>> samples = decode_through_libtiff(file);
    ASSERT_EQ(samples.size(), std::size_t{p.width} * p.height);
    // libtiff's samples are the file's, within JPEG's loss.
    for (std::uint32_t y = 0; y < p.height; ++y)
      for (std::uint32_t x = 0; x < p.width; ++x)
        for (std::uint32_t c = 0; c < 2; ++c)
          ASSERT_NEAR(samples[std::size_t{y} * p.width + x][c], grey_and_alpha(x, y, c), 3.0)
              << x << ", " << y << " sample " << c;
    if (r.as_rgba) {
      const std::vector<std::uint32_t> rgba = test_files::read_rgba_through_libtiff(file);
      ASSERT_EQ(rgba.size(), samples.size());
      for (std::size_t i = 0; i < rgba.size(); ++i) {
        const std::uint32_t grey = white_is_0 ? 255 - samples[i][0] : samples[i][0];
        ASSERT_EQ(TIFFGetR(rgba[i]), grey) << "pixel " << i;
        ASSERT_EQ(TIFFGetG(rgba[i]), grey) << "pixel " << i;
        ASSERT_EQ(TIFFGetB(rgba[i]), grey) << "pixel " << i;
        ASSERT_EQ(TIFFGetA(rgba[i]), samples[i][1]) << "pixel " << i;
      }
    }
    for (const bool premultiply : {false, true}) {
      SCOPED_TRACE(premultiply ? "premultiplied" : "apart from alpha");
      const auto t = decode_image_rgba32f(file, "x", premultiply);
      ASSERT_TRUE(t.has_value());
      ASSERT_EQ(t->pixels.size(), samples.size());
      for (std::size_t i = 0; i < samples.size(); ++i) {
        const float stored = static_cast<float>(samples[i][0]) / 255;
        const float g = white_is_0 ? 1 - stored : stored, a = static_cast<float>(samples[i][1]) / 255;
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
  TiffPicture p = grey_alpha_jpeg(EXTRASAMPLE_UNASSALPHA);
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
