#include <ImfChannelList.h>
#include <ImfCheckFile.h>
#include <ImfCompression.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfRgbaFile.h>
#include <ImfTiledInputFile.h>
#include <ImfTiledRgbaFile.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "duviraza/image/load.hpp"
#include "exr_memory.hpp"
#include "image_files.hpp"

// Damage inside an OpenEXR file's chunks is refused, whatever OpenEXR's own
// reader makes of it: data its decompressors do not give whole (PIZ's
// Huffman codes padded out with zero bits, a channel list declaring a
// channel wider than its data, DWA's coefficients that run out before their
// blocks do) is read by OpenEXR all the same, the rest of its rows made up
// or taken from whatever its buffers held. Intact files of every
// compression and layout read as OpenEXR's own reader of RGBA reads them.
namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::ExrInput;
using test_files::ExrOutput;

// ---------------------------------------------------------------- fixtures

constexpr int kWidth = 40, kHeight = 64, kTile = 16;

// How OpenEXR's writer of RGBA stores a fixture.
enum class Layout { Scanlines, Tiles, MipMap, LuminanceChroma };

// Soft colour with some detail, multiplied by an alpha that varies.
std::vector<Imf::Rgba> picture(int width, int height) {
  std::vector<Imf::Rgba> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float u = static_cast<float>(x) / static_cast<float>(width),
                  v = static_cast<float>(y) / static_cast<float>(height);
      const float a = 0.3f + 0.7f * u;
      pixels.emplace_back((0.2f + 0.7f * u * v + 0.05f * std::sin(1.3f * static_cast<float>(x))) * a,
                          (0.5f + 0.3f * std::cos(0.4f * static_cast<float>(y)) * u) * a, (0.3f + 0.5f * v * v) * a,
                          a);
    }
  return pixels;
}

// Fine noise over soft colour, whose DWA data takes about a byte a pixel.
std::vector<Imf::Rgba> noisy_picture(int width, int height) {
  std::vector<Imf::Rgba> pixels = picture(width, height);
  std::uint32_t noise = 12345;
  for (Imf::Rgba& px : pixels) {
    noise = noise * 1664525u + 1013904223u;
    const float grain = static_cast<float>(noise >> 24) / 1024.0f;
    px.r = px.r + grain;
    px.g = px.g + grain * 0.5f;
    px.b = px.b + grain * 0.25f;
  }
  return pixels;
}

// `pixels` of `width` x `height` in scanlines or luminance and chroma.
Bytes write_scanlines(Layout layout, Imf::Compression compression, std::vector<Imf::Rgba> pixels, int width,
                      int height) {
  Imf::Header header(width, height);
  header.compression() = compression;
  ExrOutput out;
  {
    Imf::RgbaOutputFile file(out, header, layout == Layout::Scanlines ? Imf::WRITE_RGBA : Imf::WRITE_YCA);
    file.setFrameBuffer(pixels.data(), 1, static_cast<std::size_t>(width));
    file.writePixels(height);
  }
  return out.bytes;
}

Bytes write(Layout layout, Imf::Compression compression) {
  std::vector<Imf::Rgba> pixels = picture(kWidth, kHeight);
  if (layout == Layout::Scanlines || layout == Layout::LuminanceChroma)
    return write_scanlines(layout, compression, std::move(pixels), kWidth, kHeight);
  Imf::Header header(kWidth, kHeight);
  header.compression() = compression;
  ExrOutput out;
  // OpenEXR writes the offsets of its chunks as the file closes.
  {
    Imf::TiledRgbaOutputFile file(out, header, Imf::WRITE_RGBA, kTile, kTile,
                                  layout == Layout::Tiles ? Imf::ONE_LEVEL : Imf::MIPMAP_LEVELS);
    for (int level = 0; level < file.numLevels(); ++level) {
      // Each level of a mip map its own picture, sampled from the first.
      const int w = file.levelWidth(level), h = file.levelHeight(level);
      std::vector<Imf::Rgba> at_level;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          at_level.push_back(pixels[static_cast<std::size_t>((y << level) * kWidth + (x << level))]);
      file.setFrameBuffer(at_level.data(), 1, static_cast<std::size_t>(w));
      file.writeTiles(0, file.numXTiles(level) - 1, 0, file.numYTiles(level) - 1, level);
    }
  }
  return out.bytes;
}

// The chunks of `file`, those of its first level (first in its tables),
// and the bytes before each one's data.
struct Chunks {
  std::size_t count = 0;
  std::size_t leader = 0;
  std::size_t of_first_level = 0;
};

Chunks chunks_of(const Bytes& file, Layout layout) {
  ExrInput in(file);
  if (layout == Layout::Scanlines || layout == Layout::LuminanceChroma) {
    Imf::InputFile f(in);
    // The rows of a chunk, by the compression.
    constexpr int kLines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    const int lines = kLines[f.header().compression()];
    const Imath::Box2i window = f.header().dataWindow();
    const auto count = static_cast<std::size_t>((window.max.y - window.min.y + lines) / lines);
    return {count, 8, count};
  }
  Imf::TiledInputFile f(in);
  std::size_t count = 0;
  for (int level = 0; level < f.numLevels(); ++level)
    count += static_cast<std::size_t>(f.numXTiles(level)) * static_cast<std::size_t>(f.numYTiles(level));
  return {count, 20, static_cast<std::size_t>(f.numXTiles(0)) * static_cast<std::size_t>(f.numYTiles(0))};
}

// What OpenEXR's own reader of RGBA gives of the file's first level:
// colour multiplied by alpha, as the file holds it.
std::vector<mathlib::Vec4> read_openexr(const Bytes& file, Layout layout) {
  if (layout == Layout::Scanlines || layout == Layout::LuminanceChroma) return test_files::read_openexr_rgba(file);
  ExrInput in(file);
  Imf::TiledRgbaInputFile rgba(in, 1);
  std::vector<Imf::Rgba> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  rgba.setFrameBuffer(pixels.data(), 1, kWidth);
  rgba.readTiles(0, rgba.numXTiles(0) - 1, 0, rgba.numYTiles(0) - 1, 0);
  std::vector<mathlib::Vec4> out;
  for (const Imf::Rgba& px : pixels) out.push_back({float(px.r), float(px.g), float(px.b), float(px.a)});
  return out;
}

std::optional<std::vector<mathlib::Vec4>> decode(const Bytes& file) {
  auto decoded = decode_image_rgba32f(file, "x", true);
  if (!decoded) return std::nullopt;
  return decoded->pixels;
}

// A small, fixed stream of choices.
struct Choices {
  std::uint64_t state;
  std::uint64_t below(std::uint64_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % n;
  }
};

// Mutant `i` of `file`: in the data of one of its chunks of its first level
// (those of the others are never read), two bits flipped (even `i`) or
// three bytes changed (odd).
Bytes mutant(const Bytes& file, const Chunks& chunks, std::uint64_t i) {
  Choices c{0x9e3779b97f4a7c15ull ^ (i * 0x2545f4914f6cdd1dull + 1)};
  const std::size_t target = static_cast<std::size_t>(c.below(chunks.of_first_level));
  return test_files::with_chunk_data(file, chunks.count, chunks.leader, [&](std::size_t index, Bytes data) {
    if (index != target || data.empty()) return data;
    for (int k = 0; k < (i % 2 == 0 ? 2 : 3); ++k) {
      const std::size_t at = static_cast<std::size_t>(c.below(data.size()));
      if (i % 2 == 0)
        data[at] ^= static_cast<std::uint8_t>(1u << c.below(8));
      else
        data[at] = static_cast<std::uint8_t>(c.below(256));
    }
    return data;
  });
}

// `file` with the pixel type of its `channel`-th channel made `type` (0
// unsigned int, 1 half, 2 float), its data left as it is.
Bytes with_channel_type(Bytes file, std::size_t channel, std::uint8_t type) {
  const std::string key("channels\0chlist\0", 16);
  auto at = static_cast<std::size_t>(std::search(file.begin(), file.end(), key.begin(), key.end()) - file.begin());
  at += key.size() + 4;
  for (std::size_t c = 0; c < channel; ++c) {
    while (file[at] != 0) ++at;
    at += 1 + 16;
  }
  while (file[at] != 0) ++at;
  file[at + 1] = type;
  return file;
}

// `file` with the count of AC coefficients of its chunk `target` (the
// ninth of the eleven sizes before a chunk's DWA data) moved `by`.
Bytes with_count_moved(const Bytes& file, const Chunks& chunks, std::size_t target, std::int64_t by) {
  return test_files::with_chunk_data(file, chunks.count, chunks.leader, [&](std::size_t index, Bytes data) {
    if (index != target) return data;
    std::uint64_t count = 0;
    for (int b = 7; b >= 0; --b) count = count << 8 | data[8 * 8 + static_cast<std::size_t>(b)];
    count = static_cast<std::uint64_t>(static_cast<std::int64_t>(count) + by);
    for (std::size_t b = 0; b < 8; ++b) data[8 * 8 + b] = static_cast<std::uint8_t>(count >> (8 * b));
    return data;
  });
}

// OpenEXR's own check of a file, its core library's among it: whether it
// finds damage.
bool openexr_finds_damage(const Bytes& file) {
  return Imf::checkOpenEXRFile(reinterpret_cast<const char*>(file.data()), file.size(), false, false, true);
}

const char* name_of(Layout layout) {
  switch (layout) {
    case Layout::Scanlines:
      return "scanlines";
    case Layout::Tiles:
      return "tiles";
    case Layout::MipMap:
      return "mip map";
    case Layout::LuminanceChroma:
      return "luminance and chroma";
  }
  return "";
}

// The heap's fresh and freed memory filled with `byte` (glibc's malloc; 0
// leaves it as it is) while it lives.
class HeapFill {
 public:
  explicit HeapFill(int byte) { mallopt(M_PERTURB, byte); }
  ~HeapFill() { mallopt(M_PERTURB, 0); }
  HeapFill(const HeapFill&) = delete;
  HeapFill& operator=(const HeapFill&) = delete;
};

constexpr Imf::Compression kCoreCompressions[] = {
    Imf::NO_COMPRESSION,  Imf::RLE_COMPRESSION,   Imf::ZIPS_COMPRESSION, Imf::ZIP_COMPRESSION,
    Imf::PIZ_COMPRESSION, Imf::PXR24_COMPRESSION, Imf::B44_COMPRESSION,  Imf::B44A_COMPRESSION};
constexpr Layout kLayouts[] = {Layout::Scanlines, Layout::Tiles, Layout::MipMap, Layout::LuminanceChroma};

// ---------------------------------------------------------------- tests

// Intact files of every compression, in scanlines, tiles, a mip map and
// luminance and chroma, read as OpenEXR's reader of RGBA reads them.
TEST(ImageExrChunkDamage, IntactFilesReadAsOpenExrReadsThem) {
  for (const Layout layout : kLayouts)
    for (int c = 0; c < Imf::NUM_COMPRESSION_METHODS; ++c) {
      const auto compression = static_cast<Imf::Compression>(c);
      SCOPED_TRACE(std::string(name_of(layout)) + ", compression " + std::to_string(c));
      const Bytes file = write(layout, compression);
      const auto decoded = decode(file);
      ASSERT_TRUE(decoded.has_value());
      EXPECT_EQ(*decoded, read_openexr(file, layout));
    }
}

// A channel list declaring a half channel as an unsigned int or a float
// (8 changes of RGBA), and changed bits and bytes inside chunks' data: each
// file OpenEXR's own check calls damaged is refused, in every compression
// the core library decodes and every layout. A PIZ file of scanlines so
// changed read as another picture (its Huffman codes run out before the
// wider channels' samples do, and OpenEXR's decoder pads them with zeros).
TEST(ImageExrChunkDamage, DamageOpenExrsCheckFindsIsRefused) {
  constexpr std::uint64_t kMutants = 32;
  for (const Layout layout : kLayouts)
    for (const Imf::Compression compression : kCoreCompressions) {
      SCOPED_TRACE(std::string(name_of(layout)) + ", compression " + std::to_string(compression));
      const Bytes file = write(layout, compression);
      // OpenEXR's core library finds damage in intact B44 levels of a tile
      // or less: its check calls nothing of such a file damage.
      if (openexr_finds_damage(file)) {
        EXPECT_TRUE(compression == Imf::B44_COMPRESSION || compression == Imf::B44A_COMPRESSION);
        EXPECT_EQ(decode(file), read_openexr(file, layout));
        continue;
      }
      std::vector<Bytes> damaged;
      // Y, RY, BY and A, or R, G, B and A, in the order of their names.
      for (std::size_t channel = 0; channel < 4; ++channel)
        for (const std::uint8_t type : {0, 2}) damaged.push_back(with_channel_type(file, channel, type));
      const Chunks chunks = chunks_of(file, layout);
      for (std::uint64_t i = 0; i < kMutants; ++i) damaged.push_back(mutant(file, chunks, i));
      int found = 0;
      for (std::size_t i = 0; i < damaged.size(); ++i) {
        if (!openexr_finds_damage(damaged[i])) continue;
        ++found;
        EXPECT_FALSE(decode(damaged[i]).has_value()) << "damage " << i << " read";
      }
      EXPECT_GE(found, 1);
    }
}

// DWA's AC coefficients counted one, two or three fewer than its blocks
// hold, in a picture of luminance and chroma (whose three channels OpenEXR
// decodes one after another, each reading on from where the one before
// stopped, bounded by the count from its own start: the last ones read
// what the buffer held) and of RGBA, or one more: refused.
TEST(ImageExrChunkDamage, DwaCoefficientsOtherThanTheirBlocksAreRefused) {
  for (const Layout layout : {Layout::LuminanceChroma, Layout::Scanlines, Layout::Tiles})
    for (const Imf::Compression compression : {Imf::DWAA_COMPRESSION, Imf::DWAB_COMPRESSION}) {
      SCOPED_TRACE(std::string(name_of(layout)) + ", compression " + std::to_string(compression));
      const Bytes file = write(layout, compression);
      const Chunks chunks = chunks_of(file, layout);
      for (const std::int64_t by : {-1, -2, -3, 1}) {
        SCOPED_TRACE(by);
        EXPECT_FALSE(decode(with_count_moved(file, chunks, 0, by)).has_value());
      }
    }
}

// Changed bits and bytes inside DWA data of luminance and chroma (DWAB, as
// OpenEXR's writer of RGBA stores it) and of RGBA: each damaged file is
// refused or reads as one picture whatever the heap held (a file whose
// Huffman codes still decode to as many coefficients as its blocks take is
// another picture, as changed samples of an uncompressed file are). Some
// read as another picture with every heap: their coefficients ran out
// before their blocks did, and the rest were read from OpenEXR's buffer.
TEST(ImageExrChunkDamage, DwaDamageReadsOnePictureWhateverTheHeapHeld) {
  constexpr std::uint64_t kMutants = 200;
  for (const Layout layout : {Layout::LuminanceChroma, Layout::Scanlines})
    for (const Imf::Compression compression : {Imf::DWAB_COMPRESSION, Imf::DWAA_COMPRESSION}) {
      SCOPED_TRACE(std::string(name_of(layout)) + ", compression " + std::to_string(compression));
      const Bytes file = write(layout, compression);
      const Chunks chunks = chunks_of(file, layout);
      for (std::uint64_t i = 0; i < kMutants; ++i) {
        const Bytes damaged = mutant(file, chunks, i);
        std::optional<std::vector<mathlib::Vec4>> first, second;
        {
          const HeapFill fill(0x5a);
          first = decode(damaged);
        }
        {
          const HeapFill fill(0xa5);
          second = decode(damaged);
        }
        EXPECT_EQ(first, second) << "damage " << i;
      }
    }
}

// A file of DWA data large enough that its coefficients are judged while
// OpenEXR decodes it, in RGBA and in luminance and chroma: intact, it reads
// as OpenEXR reads it; its last chunk's or a middle one's coefficients
// counted one fewer or one more than they are, it is refused.
TEST(ImageExrChunkDamage, DwaJudgedWhileItDecodesIsRefusedWhenDamaged) {
  constexpr int kSide = 768;
  for (const Layout layout : {Layout::Scanlines, Layout::LuminanceChroma})
    for (const Imf::Compression compression : {Imf::DWAA_COMPRESSION, Imf::DWAB_COMPRESSION}) {
      SCOPED_TRACE(std::string(name_of(layout)) + ", compression " + std::to_string(compression));
      const Bytes file = write_scanlines(layout, compression, noisy_picture(kSide, kSide), kSide, kSide);
      // Well past what is judged before the decode.
      ASSERT_GT(file.size(), std::size_t{1} << 19);
      const std::optional<std::vector<mathlib::Vec4>> intact = decode(file);
      ASSERT_TRUE(intact.has_value());
      EXPECT_EQ(*intact, test_files::read_openexr_rgba(file));
      const Chunks chunks = chunks_of(file, layout);
      for (const std::size_t target : {chunks.count - 1, chunks.count / 2})
        for (const std::int64_t by : {-1, 1}) {
          SCOPED_TRACE("chunk " + std::to_string(target) + " moved by " + std::to_string(by));
          EXPECT_FALSE(decode(with_count_moved(file, chunks, target, by)).has_value());
        }
    }
}

}  // namespace
}  // namespace duviraza::image
