#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfRgbaFile.h>
#include <ImfTiledOutputFile.h>
#include <gtest/gtest.h>
#include <half.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "duviraza/image/load.hpp"
#include "exr_memory.hpp"
#include "image_files.hpp"

// An OpenEXR whose chunks hold fewer bytes than their rows, or data that
// decompresses to fewer, is refused, on the codec library's road and on
// that of luminance and chroma: OpenEXR reads such a chunk all the same and
// hands back the rest of its rows from whatever its buffers held (another
// picture decoded before among it). Files whose chunks hold their rows,
// compressed data stored as it is among them, read as OpenEXR reads them.
namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::ExrOutput;

// ---------------------------------------------------------------- fixtures

// How a half RGB fixture is written by OpenEXR (Z, a float depth, beside).
struct Written {
  int width = 64;
  int height = 40;
  Imf::Compression compression = Imf::NO_COMPRESSION;
  int tile = 0;  // the side of its tiles; 0: scanlines
  bool depth = false;
  bool two_parts = false;  // the picture first, a copy of it second
};

// Smooth colour under a little noise, with runs of one value along its
// rows for run-length data.
std::vector<half> samples(int width, int height, int channel) {
  std::vector<half> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.emplace_back(static_cast<float>((x / 4 + y + channel * 7) % 61) / 60.0f +
                       static_cast<float>((x * 31 + y * 17) % 5) / 256.0f);
  return out;
}

Bytes write_rgb(const Written& w) {
  Imf::Header header(w.width, w.height);
  header.compression() = w.compression;
  const char* names[] = {"R", "G", "B"};
  std::vector<std::vector<half>> colour;
  for (int c = 0; c < 3; ++c) colour.push_back(samples(w.width, w.height, c));
  std::vector<float> depth(static_cast<std::size_t>(w.width) * static_cast<std::size_t>(w.height),
                           2.5f);
  Imf::FrameBuffer frame;
  const auto row = [&](std::size_t bytes) { return bytes * static_cast<std::size_t>(w.width); };
  for (int c = 0; c < 3; ++c) {
    header.channels().insert(names[c], Imf::Channel(Imf::HALF));
    frame.insert(
        names[c],
        Imf::Slice(Imf::HALF, reinterpret_cast<char*>(colour[static_cast<std::size_t>(c)].data()),
                   sizeof(half), row(sizeof(half))));
  }
  if (w.depth) {
    header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
    frame.insert("Z", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(depth.data()), sizeof(float),
                                 row(sizeof(float))));
  }
  ExrOutput out;
  if (w.two_parts) {
    Imf::Header headers[2] = {header, header};
    headers[0].setName("first");
    headers[1].setName("second");
    for (Imf::Header& h : headers) h.setType(Imf::SCANLINEIMAGE);
    Imf::MultiPartOutputFile file(out, headers, 2, false, 1);
    for (int part = 0; part < 2; ++part) {
      Imf::OutputPart output(file, part);
      output.setFrameBuffer(frame);
      output.writePixels(w.height);
    }
  } else if (w.tile > 0) {
    header.setTileDescription(
        Imf::TileDescription(static_cast<unsigned>(w.tile), static_cast<unsigned>(w.tile)));
    Imf::TiledOutputFile file(out, header, 1);
    file.setFrameBuffer(frame);
    file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
  } else {
    Imf::OutputFile file(out, header, 1);
    file.setFrameBuffer(frame);
    file.writePixels(w.height);
  }
  return out.bytes;
}

// Luminance and chroma as OpenEXR's writer of RGBA stores them.
Bytes write_luminance_chroma(int width, int height, Imf::Compression compression) {
  std::vector<Imf::Rgba> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.emplace_back(static_cast<float>(x % 7) / 7, static_cast<float>(y % 5) / 5,
                          static_cast<float>((x + y) % 3) / 3);
  Imf::Header header(width, height);
  header.compression() = compression;
  ExrOutput out;
  {
    Imf::RgbaOutputFile file(out, header, Imf::WRITE_YC);
    file.setFrameBuffer(pixels.data(), 1, static_cast<std::size_t>(width));
    file.writePixels(height);
  }
  return out.bytes;
}

// The bytes before a chunk's data: its part's number, its first row (a
// tile's place and level) and its size.
std::size_t leader(const Written& w) { return (w.two_parts ? 4 : 0) + (w.tile > 0 ? 20 : 8); }

// `file` (of `chunks` chunks, `lead` bytes before each one's data) with the
// data of the chunk `index` made `change(data)`.
Bytes with_chunk(const Bytes& file, std::size_t chunks, std::size_t lead, std::size_t index,
                 const std::function<Bytes(Bytes)>& change) {
  return test_files::with_chunk_data(file, chunks, lead, [&](std::size_t i, Bytes data) {
    return i == index ? change(data) : data;
  });
}

// `file` with every chunk's data cut to its first `bytes` bytes.
Bytes chunks_cut_to(const Bytes& file, std::size_t chunks, std::size_t lead, std::size_t bytes) {
  return test_files::with_chunk_data(file, chunks, lead, [&](std::size_t, Bytes data) {
    data.resize(std::min(data.size(), bytes));
    return data;
  });
}

// Run-length data giving `n` zero bytes: runs of 128.
Bytes runs_of_zeros(std::size_t n) {
  Bytes b;
  for (; n > 0; n -= std::min<std::size_t>(n, 128))
    b.insert(b.end(), {static_cast<std::uint8_t>(std::min<std::size_t>(n, 128) - 1), 0});
  return b;
}

// `file` with its compression's number made `code` (the chunks left as
// they are).
Bytes with_compression(Bytes file, std::uint8_t code) {
  const std::string key = std::string("compression\0compression\0\x01\0\0\0", 28);
  const auto found = std::search(file.begin(), file.end(), key.begin(), key.end());
  EXPECT_NE(found, file.end());
  file[static_cast<std::size_t>(found - file.begin()) + key.size()] = code;
  return file;
}

// DWA data (after a chunk's own header) with its deflated samples of the
// channels of no scheme (here the depth) replaced by a stream of `bytes`
// zero bytes, its sizes made to agree: OpenEXR checks what it inflates
// against the size the data gives, not against the rows.
Bytes dwa_other_samples_of(Bytes data, std::size_t bytes) {
  const auto get = [&](std::size_t i) {
    std::uint64_t v = 0;
    for (int b = 7; b >= 0; --b) v = v << 8 | data[i * 8 + static_cast<std::size_t>(b)];
    return v;
  };
  const auto set = [&](std::size_t i, std::uint64_t v) {
    for (std::size_t b = 0; b < 8; ++b) data[i * 8 + b] = static_cast<std::uint8_t>(v >> (8 * b));
  };
  // Eleven sizes (the version first, then the other samples' size inflated
  // and deflated), the size of the rules (version 2) and the rules, then
  // the deflated samples.
  const std::size_t start =
      11 * 8 + (get(0) >= 2 ? std::size_t{data[88]} | std::size_t{data[89]} << 8 : 0);
  const auto deflated = static_cast<std::ptrdiff_t>(get(2));
  const Bytes zeros = test_files::zlib_of_zeros(bytes);
  set(1, bytes);
  set(2, zeros.size());
  data.erase(data.begin() + static_cast<std::ptrdiff_t>(start),
             data.begin() + static_cast<std::ptrdiff_t>(start) + deflated);
  data.insert(data.begin() + static_cast<std::ptrdiff_t>(start), zeros.begin(), zeros.end());
  return data;
}

std::optional<std::vector<mathlib::Vec4>> decode(const Bytes& file, bool premultiply = false) {
  auto decoded = decode_image_rgba32f(file, "x", premultiply);
  if (!decoded) return std::nullopt;
  return decoded->pixels;
}

// ---------------------------------------------------------------- tests

struct Case {
  const char* name;
  Bytes whole;
  Bytes damaged;
};

// Each damaged file is refused whatever was decoded before it, while the
// file it was made from reads as OpenEXR's own reader of RGBA reads it.
void expect_refused(std::span<const Case> rows) {
  for (const Case& r : rows) {
    SCOPED_TRACE(r.name);
    const auto whole = decode(r.whole);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(*whole, test_files::read_openexr_rgba(r.whole));
    for (const bool premultiply : {false, true}) {
      const auto t = decode_image_rgba32f(r.damaged, "x", premultiply);
      ASSERT_FALSE(t.has_value()) << "read " << r.damaged.size() << " bytes";
      EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
    }
  }
}

// Through the codec library: uncompressed chunks of other than their rows'
// bytes, in scanlines, tiles and the first of two parts; run-length and
// deflate data that decompresses short of the rows; DWA's deflated samples
// of a channel of no scheme short of the rows.
TEST(ImageExrChunks, ChunksShortOfTheirRowsAreRefused) {
  const Written plain{.width = 4096, .height = 2};
  const Written tiles{.compression = Imf::NO_COMPRESSION, .tile = 16};
  const Written parts{.two_parts = true};
  const Written rle{.compression = Imf::RLE_COMPRESSION};
  const Written zips{.compression = Imf::ZIPS_COMPRESSION};
  const Written zip{.compression = Imf::ZIP_COMPRESSION};
  const Written zip_tiles{.compression = Imf::ZIP_COMPRESSION, .tile = 16};
  const Written dwaa{.compression = Imf::DWAA_COMPRESSION, .depth = true};
  const Bytes two_rows = write_rgb(plain), small = write_rgb({}), tiled = write_rgb(tiles);
  constexpr std::size_t kRow = 64 * 6;  // bytes of a row of the small pictures
  const Case rows[] = {
      // 361 bytes declaring 4096 x 2.
      {"uncompressed, 4096 x 2, its chunks cut to 8 bytes", two_rows,
       chunks_cut_to(two_rows, 2, 8, 8)},
      {"uncompressed, a row a byte short", small,
       with_chunk(small, 40, 8, 7, [](Bytes d) { return Bytes(d.begin(), d.end() - 1); })},
      {"uncompressed, a row a byte long", small,
       with_chunk(small, 40, 8, 7,
                  [](Bytes d) {
                    d.push_back(0);
                    return d;
                  })},
      {"uncompressed in tiles of 16, a tile cut to 8 bytes", tiled,
       with_chunk(tiled, 12, leader(tiles), 5,
                  [](Bytes d) {
                    d.resize(8);
                    return d;
                  })},
      {"uncompressed, the first of two parts' chunks cut to 8 bytes", write_rgb(parts),
       chunks_cut_to(write_rgb(parts), 80, leader(parts), 8)},
      {"run-length, a row's runs a byte short", write_rgb(rle),
       with_chunk(write_rgb(rle), 40, 8, 3, [](Bytes) { return runs_of_zeros(kRow - 1); })},
      {"ZIPS, a row inflating to a byte short", write_rgb(zips),
       with_chunk(write_rgb(zips), 40, 8, 3,
                  [](Bytes) { return test_files::zlib_of_zeros(kRow - 1); })},
      {"ZIP, 16 rows inflating to 15", write_rgb(zip),
       with_chunk(write_rgb(zip), 3, 8, 1,
                  [](Bytes) { return test_files::zlib_of_zeros(15 * kRow); })},
      {"ZIP in tiles of 16, a tile inflating to 15 of its rows", write_rgb(zip_tiles),
       with_chunk(write_rgb(zip_tiles), 12, leader(zip_tiles), 0,
                  [](Bytes) { return test_files::zlib_of_zeros(15 * 16 * 6); })},
      {"DWAA, its depth's deflated samples a row short", write_rgb(dwaa),
       with_chunk(write_rgb(dwaa), 2, 8, 0,
                  [](Bytes d) { return dwa_other_samples_of(d, 31 * 64 * 4); })},
  };
  expect_refused(rows);
}

// Through OpenEXR's reader of RGBA: luminance and chroma whose chunks hold
// fewer bytes than their rows, or inflate to fewer.
TEST(ImageExrChunks, LuminanceChromaChunksShortOfTheirRowsAreRefused) {
  const Bytes two_rows = write_luminance_chroma(4096, 2, Imf::NO_COMPRESSION);
  // The image fuzz target's find, of 359 bytes.
  const Bytes wide = write_luminance_chroma(1048578, 2, Imf::NO_COMPRESSION);
  const Bytes zips = write_luminance_chroma(16, 8, Imf::ZIPS_COMPRESSION);
  const Case rows[] = {
      {"uncompressed, 4096 x 2, its chunks cut to 8 bytes", two_rows,
       chunks_cut_to(two_rows, 2, 8, 8)},
      {"uncompressed, 1048578 x 2, its chunks cut to 8 bytes", wide, chunks_cut_to(wide, 2, 8, 8)},
      // A row of Y and chroma: 16 luminance and 8 of each chroma, half.
      {"ZIPS, a row inflating to a byte short", zips,
       with_chunk(zips, 8, 8, 2,
                  [](Bytes) { return test_files::zlib_of_zeros(16 * 2 + 8 * 4 - 1); })},
  };
  expect_refused(rows);
}

// Data of a compression stored as it is, of as many bytes as its rows (as
// OpenEXR's writer stores a chunk that does not compress), reads as the
// same data uncompressed.
TEST(ImageExrChunks, CompressedChunksStoredAsTheyAreRead) {
  const Bytes plain = write_rgb({});
  const auto expected = decode(plain);
  ASSERT_TRUE(expected.has_value());
  // RLE, ZIPS: a row a chunk, as uncompressed data.
  for (const std::uint8_t code : {1, 2}) {
    SCOPED_TRACE(static_cast<int>(code));
    const Bytes stored = with_compression(plain, code);
    EXPECT_EQ(test_files::read_openexr_rgba(stored), test_files::read_openexr_rgba(plain));
    EXPECT_EQ(decode(stored), expected);
  }
}

}  // namespace
}  // namespace duviraza::image
