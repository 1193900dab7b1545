#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "duviraza/image/load.hpp"
#include "tiff_writer.hpp"

namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::StoredPieces;
using test_files::TiffPicture;
using test_files::TiffSample;

// Samples of little order, which Deflate and LZW must code closely (a
// change in their data shows).
std::uint32_t busy(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  return (x * 3 + y * 5 + c * 60 + x * y % 7) % 256;
}
// Smooth samples, which JPEG keeps close (of pictures up to 200 x 64).
std::uint32_t smooth(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  return (x + y * 2) / 2 + c * 30 + 20;
}
// Of 1-bit samples: bands of black and white, broken up.
std::uint32_t bands(std::uint32_t x, std::uint32_t y, std::uint32_t) {
  return (x / 5 + y / 3 + x * y % 3) % 2;
}

// Changes of a stored strip or tile.
using Change = std::function<void(Bytes&)>;

void garble(Bytes& piece) {
  for (std::size_t i = 0; i < 8; ++i) piece.at(piece.size() / 2 + i) ^= 0x5a;
}
void cut_to_half(Bytes& piece) { piece.resize(piece.size() / 2); }
// A restart marker in the middle of a JPEG strip's data.
void put_marker(Bytes& piece) {
  piece.at(piece.size() / 2) = 0xff;
  piece.at(piece.size() / 2 + 1) = 0xd5;
}
// PackBits: a header byte of 0x81 repeats the next byte 128 times; twenty
// of them run past the rows of the strip.
void run_past_rows(Bytes& piece) {
  for (std::size_t i = 0; i < 40; i += 2) piece.at(i) = 0x81;
}

// The pixel (x, y) of a picture of `p` from `sample`, as decoded: RGB or
// grey (0 white where the photometric says so).
mathlib::Vec4 expected_pixel(const TiffPicture& p, const TiffSample& sample, std::uint32_t x,
                             std::uint32_t y) {
  const auto most = static_cast<float>((1u << p.bits) - 1);
  const auto v = [&](std::uint32_t c) {
    const float f = static_cast<float>(sample(x, y, c)) / most;
    return p.photometric == PHOTOMETRIC_MINISWHITE ? 1 - f : f;
  };
  return p.channels == 1 ? mathlib::Vec4{v(0), v(0), v(0), 1} : mathlib::Vec4{v(0), v(1), v(2), 1};
}

// Expects `t` to be the picture of `p` from `sample`, within `tolerance`;
// a picture stored as YCbCr only of its size.
void expect_picture(const IrTexture& t, const TiffPicture& p, const TiffSample& sample,
                    float tolerance) {
  ASSERT_EQ(t.width, p.width);
  ASSERT_EQ(t.height, p.height);
  if (p.photometric == PHOTOMETRIC_YCBCR) return;
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const mathlib::Vec4 e = expected_pixel(p, sample, x, y);
      for (int c = 0; c < 4; ++c)
        ASSERT_NEAR(t.pixels[std::size_t{y} * p.width + x][c], e[c], tolerance)
            << x << ", " << y << " channel " << c;
    }
}

// A TIFF of `p`, its samples from `sample`, whose stored strip (or tile)
// `index` is changed by `change`; written intact when there is no change.
Bytes write_damaged_tiff(const TiffPicture& p, const TiffSample& sample, std::size_t index,
                         const Change& change) {
  StoredPieces stored = test_files::stored_pieces(test_files::write_tiff(p, sample));
  if (index >= stored.pieces.size()) return {};
  if (change) change(stored.pieces[index]);
  return test_files::write_tiff_of_pieces(p, stored);
}

struct DamagedTiff {
  const char* name;
  TiffPicture picture;
  TiffSample sample;
  std::size_t piece;
  Change change;
};

const std::vector<DamagedTiff>& damaged_tiffs() {
  static const std::vector<DamagedTiff> rows = [] {
    constexpr std::uint32_t kWidth = 200, kHeight = 64;
    const auto picture = [](TiffPicture p) {
      p.width = kWidth;
      p.height = kHeight;
      if (p.tile == 0) p.rows_per_strip = 16;
      return p;
    };
    const TiffPicture jpeg = picture({.compression = COMPRESSION_JPEG, .jpeg_from_rgb = true});
    return std::vector<DamagedTiff>{
        {"Deflate strips, one garbled", picture({.compression = COMPRESSION_ADOBE_DEFLATE}), busy,
         1, garble},
        {"Deflate strips of 16-bit grey, one cut short",
         picture({.channels = 1,
                  .bits = 16,
                  .photometric = PHOTOMETRIC_MINISBLACK,
                  .compression = COMPRESSION_ADOBE_DEFLATE}),
         busy, 1, cut_to_half},
        {"Deflate tiles of the horizontal predictor, one cut short",
         picture({.compression = COMPRESSION_ADOBE_DEFLATE,
                  .predictor = PREDICTOR_HORIZONTAL,
                  .tile = 32}),
         busy, 3, cut_to_half},
        {"PackBits strips, one whose runs pass its rows",
         picture({.compression = COMPRESSION_PACKBITS}), busy, 1, run_past_rows},
        // Read whole through libtiff's RGBA interface.
        {"YCbCr in PackBits strips, one cut short",
         picture({.photometric = PHOTOMETRIC_YCBCR, .compression = COMPRESSION_PACKBITS}), busy, 1,
         cut_to_half},
        {"1-bit CCITT group 4 strips, one garbled",
         picture({.channels = 1,
                  .bits = 1,
                  .photometric = PHOTOMETRIC_MINISWHITE,
                  .compression = COMPRESSION_CCITTFAX4}),
         bands, 1, garble},
        {"JPEG strips, one garbled", jpeg, smooth, 1, garble},
        {"JPEG strips, a marker in the middle of one", jpeg, smooth, 1, put_marker},
        {"JPEG strips, one cut short", jpeg, smooth, 1, cut_to_half},
        {"JPEG tiles, one cut short",
         picture({.compression = COMPRESSION_JPEG, .tile = 32, .jpeg_from_rgb = true}), smooth, 3,
         cut_to_half},
    };
  }();
  return rows;
}

// Damage that libtiff reports while it decodes (a deflate strip that does
// not inflate, a PackBits run past its row, a CCITT row cut off, a JPEG
// strip that is corrupt or ends early) is refused, though libtiff hands the
// rows back filled up with zeros or made up and the codec library's reader
// reports success, in a classic TIFF or a BigTIFF alike. The same files
// intact decode to their samples.
TEST(ImageLoadTiff, DamageLibtiffReportsIsFormatCorrupt) {
  for (const DamagedTiff& r : damaged_tiffs()) {
    for (const bool big_tiff : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (big_tiff ? ", BigTIFF" : ""));
      TiffPicture picture = r.picture;
      picture.big_tiff = big_tiff;
      const Bytes intact = write_damaged_tiff(picture, r.sample, r.piece, {});
      const Bytes damaged = write_damaged_tiff(picture, r.sample, r.piece, r.change);
      ASSERT_FALSE(intact.empty());
      ASSERT_FALSE(damaged.empty());
      const auto whole = decode_image_rgba32f(intact, "x", false);
      ASSERT_TRUE(whole.has_value());
      expect_picture(*whole, picture, r.sample, picture.compression == COMPRESSION_JPEG ? 0.05f : 1e-6f);
      const auto t = decode_image_rgba32f(damaged, "x", false);
      EXPECT_FALSE(t.has_value());
      if (!t) {
        EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
      }
    }
  }
}

// libtiff's warnings that leave the pixels whole are kept: those of the
// directory (a tag it does not know, tags out of order) and, while it
// decodes, a last JPEG strip coded at the height of the others, whose rows
// past the picture it drops.
TEST(ImageLoadTiff, WarningsOfWholePixelsAreKept) {
  constexpr std::uint32_t kWidth = 40, kHeight = 24;
  {
    SCOPED_TRACE("a tag libtiff does not know, out of order");
    const TiffPicture p{
        .width = kWidth, .height = kHeight, .compression = COMPRESSION_LZW, .rows_per_strip = 8};
    // PlanarConfiguration (its value, planes together, is the default)
    // made a private tag of a high number, before those of lower numbers.
    const Bytes file =
        test_files::with_entry_changed(test_files::write_tiff(p, busy), TIFFTAG_PLANARCONFIG,
                                       [](std::uint8_t* entry, bool) { entry[0] = entry[1] = 0xfe; });
    ASSERT_FALSE(file.empty());
    const auto t = decode_image_rgba32f(file, "x", false);
    ASSERT_TRUE(t.has_value());
    expect_picture(*t, p, busy, 1e-6f);
  }
  {
    SCOPED_TRACE("a last JPEG strip coded at the height of the others");
    // Two strips of 16 rows, the picture declaring 24: the second strip's
    // JPEG data codes 16 rows of which 8 are the picture's.
    TiffPicture taller{.width = kWidth,
                       .height = 32,
                       .compression = COMPRESSION_JPEG,
                       .rows_per_strip = 16,
                       .jpeg_from_rgb = true};
    const StoredPieces stored = test_files::stored_pieces(test_files::write_tiff(taller, smooth));
    TiffPicture p = taller;
    p.height = kHeight;
    const Bytes file = test_files::write_tiff_of_pieces(p, stored);
    ASSERT_FALSE(file.empty());
    const auto t = decode_image_rgba32f(file, "x", false);
    ASSERT_TRUE(t.has_value());
    expect_picture(*t, p, smooth, 0.05f);
  }
}

// libtiff reports through handlers of the whole process; each decode sees
// the damage of its own file whatever the others decode at the same time
// and on whatever thread, as the asset library's threads decode: intact
// files decode, damaged ones are refused.
TEST(ImageLoadTiff, DamageIsFoundWhenSeveralThreadsDecodeAtOnce) {
  struct File {
    Bytes bytes;
    bool intact;
  };
  std::vector<File> files;
  for (const DamagedTiff& r : damaged_tiffs()) {
    files.push_back({write_damaged_tiff(r.picture, r.sample, r.piece, {}), true});
    files.push_back({write_damaged_tiff(r.picture, r.sample, r.piece, r.change), false});
  }
  constexpr int kThreads = 8, kRounds = 6;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k)
    threads.emplace_back([&, k] {
      for (int round = 0; round < kRounds; ++round)
        for (std::size_t i = 0; i < files.size(); ++i) {
          const File& f = files[(i + static_cast<std::size_t>(k) * 3) % files.size()];
          if (decode_image_rgba32f(f.bytes, "x", false).has_value() != f.intact) ++wrong;
        }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Where the data of a TIFF's strips is compressed as far as its codec goes
// (a picture of one value), it holds its rows all the same: the bound each
// compression's data is judged by lets every file its codec could write
// through, at the picture's largest ratio. Rows of one value a strip of
// 1024 rows of 1024 bytes; 1-bit rows of 128 bytes.
TEST(ImageLoadTiff, DataCompressedAsFarAsItsCodecGoesDecodes) {
  constexpr std::uint32_t kSide = 1024;
  struct Row {
    const char* name;
    TiffPicture picture;
  };
  const auto grey = [](std::uint16_t compression, std::uint32_t tile = 0) {
    return TiffPicture{.width = kSide,
                       .height = kSide,
                       .channels = 1,
                       .photometric = PHOTOMETRIC_MINISBLACK,
                       .compression = compression,
                       .tile = tile};
  };
  const auto bits = [](std::uint16_t compression) {
    return TiffPicture{.width = kSide,
                       .height = kSide,
                       .channels = 1,
                       .bits = 1,
                       .photometric = PHOTOMETRIC_MINISWHITE,
                       .compression = compression};
  };
  const Row rows[] = {
      {"uncompressed", grey(COMPRESSION_NONE)},
      {"Deflate", grey(COMPRESSION_ADOBE_DEFLATE)},
      {"Deflate, tiles", grey(COMPRESSION_ADOBE_DEFLATE, 256)},
      {"LZW", grey(COMPRESSION_LZW)},
      {"PackBits", grey(COMPRESSION_PACKBITS)},
      {"Zstandard", grey(COMPRESSION_ZSTD)},
      {"LZMA", grey(COMPRESSION_LZMA)},
      {"JPEG", grey(COMPRESSION_JPEG)},
      {"CCITT group 4", bits(COMPRESSION_CCITTFAX4)},
      {"CCITT group 3", bits(COMPRESSION_CCITTFAX3)},
      {"CCITT run lengths", bits(COMPRESSION_CCITTRLE)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TiffSample zero = [](std::uint32_t, std::uint32_t, std::uint32_t) -> std::uint32_t {
      return 0;
    };
    const Bytes file = test_files::write_tiff(r.picture, zero);
    ASSERT_FALSE(file.empty());
    const auto t = decode_image_rgba32f(file, "x", false);
    ASSERT_TRUE(t.has_value()) << file.size() << " bytes";
    expect_picture(*t, r.picture, zero, 0.01f);
  }
}

}  // namespace
}  // namespace duviraza::image
