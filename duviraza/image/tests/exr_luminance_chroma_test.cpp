#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfRgbaFile.h>
#include <ImfTiledOutputFile.h>
#include <gtest/gtest.h>
#include <half.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decode_memory.hpp"
#include "duviraza/image/load.hpp"
#include "exr_memory.hpp"
#include "image_files.hpp"

// OpenEXR's luminance and chroma files, as its own writer of RGBA stores
// colour to save space (Y at every pixel, RY and BY once for every 2 x 2
// pixels, and A), decode to the colour and alpha its own reader of RGBA
// gives; damaged ones are refused.
namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::ExrInput;
using test_files::ExrOutput;

// ---------------------------------------------------------------- fixtures

// How a fixture is written by OpenEXR's writer of RGBA.
struct Written {
  int width = 8;
  int height = 6;
  Imf::RgbaChannels channels = Imf::WRITE_YCA;
  Imf::Compression compression = Imf::ZIP_COMPRESSION;
  int x = 0;  // the data window's origin
  int y = 0;
  Imf::LineOrder order = Imf::INCREASING_Y;
};

// A picture of colour multiplied by alpha, above 1 in places, changing
// sharply from pixel to pixel (so that the chroma's filter has work), with
// an alpha of 0 here and there.
std::vector<Imf::Rgba> picture(int width, int height) {
  std::vector<Imf::Rgba> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float a = (x + 2 * y) % 11 == 0 ? 0.0f : 0.25f + 0.75f * static_cast<float>((3 * x + 5 * y) % 7) / 6;
      const float r = 0.05f + 2.0f * static_cast<float>(x) / static_cast<float>(width);
      const float g = 0.1f + 0.8f * static_cast<float>(y) / static_cast<float>(height);
      const float b = 0.5f + 0.4f * std::sin(0.7f * static_cast<float>(x) + 0.3f * static_cast<float>(y));
      pixels.emplace_back(r * a, g * a, b * a, a);
    }
  return pixels;
}

// The file OpenEXR's writer of RGBA makes of `picture`.
Bytes write_rgba(const Written& w) {
  std::vector<Imf::Rgba> pixels = picture(w.width, w.height);
  Imf::Header header(Imath::Box2i({0, 0}, {w.width - 1, w.height - 1}),
                     Imath::Box2i({w.x, w.y}, {w.x + w.width - 1, w.y + w.height - 1}));
  header.compression() = w.compression;
  header.lineOrder() = w.order;
  ExrOutput out;
  {
    // OpenEXR writes the offsets of its chunks as the file closes.
    Imf::RgbaOutputFile file(out, header, w.channels);
    file.setFrameBuffer(pixels.data() - w.x - std::ptrdiff_t{w.y} * w.width, 1, static_cast<std::size_t>(w.width));
    file.writePixels(w.height);
  }
  return out.bytes;
}

// The stored channels of a luminance and chroma file whose data window
// starts at (0, 0), each as OpenEXR stores it (the chroma once for every
// 2 x 2 pixels), in the order of their names, and its header.
struct StoredChannels {
  Imf::Header header;
  std::vector<std::vector<half>> channels;

  explicit StoredChannels(const Bytes& file) {
    ExrInput in(file);
    Imf::InputFile input(in, 1);
    header = input.header();
    for (auto c = header.channels().begin(); c != header.channels().end(); ++c)
      channels.emplace_back(columns(c.channel()) * static_cast<std::size_t>(height() / c.channel().ySampling));
    input.setFrameBuffer(frame_buffer(""));
    input.readPixels(0, height() - 1);
  }
  int width() const { return header.dataWindow().max.x + 1; }
  int height() const { return header.dataWindow().max.y + 1; }
  std::size_t columns(const Imf::Channel& c) const { return static_cast<std::size_t>(width() / c.xSampling); }

  // The channels on the samples held here, named with `prefix` before
  // their names.
  Imf::FrameBuffer frame_buffer(const std::string& prefix) {
    Imf::FrameBuffer frame;
    auto samples = channels.begin();
    for (auto c = header.channels().begin(); c != header.channels().end(); ++c, ++samples)
      frame.insert(prefix + c.name(),
                   Imf::Slice(Imf::HALF, reinterpret_cast<char*>(samples->data()), sizeof(half),
                              sizeof(half) * columns(c.channel()), c.channel().xSampling, c.channel().ySampling));
    return frame;
  }

  // The header of these channels named with `prefix`, under `header`'s
  // attributes.
  Imf::Header header_of(const std::string& prefix) const {
    Imf::Header out = header;
    Imf::ChannelList list;
    for (auto c = header.channels().begin(); c != header.channels().end(); ++c)
      list.insert(prefix + c.name(), c.channel());
    out.channels() = list;
    return out;
  }
};

// The luminance and chroma file `file` with its channels in the layer
// `layer` ("diffuse.Y"...).
Bytes in_layer(const Bytes& file, const std::string& layer) {
  StoredChannels stored(file);
  const Imf::Header header = stored.header_of(layer + ".");
  ExrOutput out;
  {
    Imf::OutputFile output(out, header, 1);
    output.setFrameBuffer(stored.frame_buffer(layer + "."));
    output.writePixels(stored.height());
  }
  return out.bytes;
}

// A file of two parts: the luminance and chroma picture of `file` first,
// then a part of an opaque grey of the same size.
Bytes in_two_parts(const Bytes& file) {
  StoredChannels stored(file);
  Imf::Header headers[2] = {stored.header, stored.header};
  headers[0].setName("luminance and chroma");
  headers[1].setName("grey");
  headers[1].channels() = Imf::ChannelList();
  headers[1].channels().insert("Y", Imf::Channel(Imf::HALF));
  for (Imf::Header& h : headers) h.setType(Imf::SCANLINEIMAGE);
  std::vector<half> grey(static_cast<std::size_t>(stored.width() * stored.height()), half(0.5f));
  ExrOutput out;
  {
    Imf::MultiPartOutputFile output(out, headers, 2, false, 1);
    Imf::OutputPart first(output, 0);
    first.setFrameBuffer(stored.frame_buffer(""));
    first.writePixels(stored.height());
    Imf::OutputPart second(output, 1);
    Imf::FrameBuffer frame;
    frame.insert("Y", Imf::Slice(Imf::HALF, reinterpret_cast<char*>(grey.data()), sizeof(half),
                                 sizeof(half) * static_cast<std::size_t>(stored.width())));
    second.setFrameBuffer(frame);
    second.writePixels(stored.height());
  }
  return out.bytes;
}

// The pixels `file` decodes to (nothing when it is refused).
std::optional<std::vector<mathlib::Vec4>> decode(const Bytes& file, bool premultiply) {
  auto decoded = decode_image_rgba32f(file, "x", premultiply);
  if (!decoded) return std::nullopt;
  return decoded->pixels;
}

// `file` decodes to what OpenEXR's reader of RGBA gives of its layer
// `layer`: as it gives it with `premultiply`; without, colour divided by
// alpha where the quotient is finite (as the file stores it elsewhere).
void expect_decodes_as_openexr_reads(const Bytes& file, const std::string& layer = "") {
  const std::vector<mathlib::Vec4> own = test_files::read_openexr_rgba(file, layer);
  for (const bool premultiply : {false, true}) {
    SCOPED_TRACE(premultiply ? "premultiplied" : "apart from alpha");
    const auto pixels = decode(file, premultiply);
    ASSERT_TRUE(pixels.has_value()) << "refused";
    ASSERT_EQ(pixels->size(), own.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
      const mathlib::Vec4& s = own[i];
      const mathlib::Vec4 divided{s.x / s.w, s.y / s.w, s.z / s.w, s.w};
      const bool finite = std::isfinite(divided.x) && std::isfinite(divided.y) && std::isfinite(divided.z);
      const mathlib::Vec4 expected = premultiply || !finite ? s : divided;
      for (int c = 0; c < 4; ++c) ASSERT_EQ((*pixels)[i][c], expected[c]) << "pixel " << i << ", channel " << c;
    }
  }
}

// ---------------------------------------------------------------- tests

// Files of luminance and chroma, with and without alpha, as OpenEXR's
// writer of RGBA makes them (it writes no tiles of them, nor a data window
// of odd size or origin): compressions, sizes down to one sample of chroma,
// a data window away from (0, 0), rows stored bottom first, a picture of
// several bands. They were refused as damaged.
TEST(ImageExrLuminanceChroma, DecodesAsOpenExrsReaderOfRgba) {
  struct Row {
    const char* name;
    Written written;
  };
  const Row rows[] = {
      {"Y, RY, BY and A; ZIP", {}},
      {"Y, RY and BY; ZIP", {.channels = Imf::WRITE_YC}},
      {"Y, RY, BY and A; PIZ, 10 x 6", {.width = 10, .compression = Imf::PIZ_COMPRESSION}},
      {"Y, RY and BY; uncompressed, 2 x 2",
       {.width = 2, .height = 2, .channels = Imf::WRITE_YC, .compression = Imf::NO_COMPRESSION}},
      {"Y, RY, BY and A; run-length, data window at (-4, 2)",
       {.width = 10, .height = 8, .compression = Imf::RLE_COMPRESSION, .x = -4, .y = 2}},
      {"Y, RY, BY and A; B44, rows bottom first",
       {.width = 12, .compression = Imf::B44_COMPRESSION, .order = Imf::DECREASING_Y}},
      {"Y, RY, BY and A; DWAA", {.width = 40, .height = 34, .compression = Imf::DWAA_COMPRESSION}},
      {"Y, RY, BY and A; ZIPS, 1200 x 300 from (6, -10): several bands",
       {.width = 1200, .height = 300, .compression = Imf::ZIPS_COMPRESSION, .x = 6, .y = -10}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    expect_decodes_as_openexr_reads(write_rgba(r.written));
  }
}

// A luminance and chroma picture is read from the layer the picture of any
// OpenEXR file is read from: a layer's, when every channel has one; the
// first part of a file of several.
TEST(ImageExrLuminanceChroma, IsReadFromThePicturesLayerAndFirstPart) {
  const Bytes file = write_rgba({.width = 10, .height = 6});
  SCOPED_TRACE("in a layer");
  expect_decodes_as_openexr_reads(in_layer(file, "diffuse"), "diffuse");
  SCOPED_TRACE("the first of two parts");
  const Bytes parts = in_two_parts(file);
  expect_decodes_as_openexr_reads(parts);
  EXPECT_EQ(decode(parts, false), decode(file, false));
}

// The bytes of the attribute `name` of type `type` in `file`, after its
// name, type and size.
std::size_t attribute_at(const Bytes& file, const std::string& name, const std::string& type) {
  const std::string key = name + std::string(1, '\0') + type + std::string(1, '\0');
  const auto found = std::search(file.begin(), file.end(), key.begin(), key.end());
  EXPECT_NE(found, file.end()) << name;
  return static_cast<std::size_t>(found - file.begin()) + key.size() + 4;
}

void set_le32(Bytes& file, std::size_t at, std::int32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    file[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// `file` with its data window from (x_min, y_min) to (x_max, y_max).
Bytes with_data_window(Bytes file, std::int32_t x_min, std::int32_t y_min, std::int32_t x_max, std::int32_t y_max) {
  const std::size_t at = attribute_at(file, "dataWindow", "box2i");
  set_le32(file, at, x_min);
  set_le32(file, at + 4, y_min);
  set_le32(file, at + 8, x_max);
  set_le32(file, at + 12, y_max);
  return file;
}

// `file` with its channels RY and BY sampled once for every 2 x 2 pixels.
Bytes with_chroma_subsampled(Bytes file) {
  const std::size_t list = attribute_at(file, "channels", "chlist");
  for (const std::string name : {"BY", "RY"}) {
    const std::string key = std::string(1, '\0') + name + std::string(1, '\0');
    const auto found =
        std::search(file.begin() + static_cast<std::ptrdiff_t>(list) - 1, file.end(), key.begin(), key.end());
    EXPECT_NE(found, file.end()) << name;
    // Its type, linearity and reserved bytes, then its x and y sampling.
    const auto at = static_cast<std::size_t>(found - file.begin()) + key.size();
    set_le32(file, at + 8, 2);
    set_le32(file, at + 12, 2);
  }
  return file;
}

// Y, RY, BY and A at every pixel, 8 x 8 in tiles of 4 x 4, as OpenEXR
// writes them.
Bytes tiled_luminance_chroma() {
  constexpr int kSide = 8;
  Imf::Header header(kSide, kSide);
  header.setTileDescription(Imf::TileDescription(4, 4, Imf::ONE_LEVEL));
  std::vector<half> samples(kSide * kSide, half(0.25f));
  Imf::FrameBuffer frame;
  for (const char* name : {"Y", "RY", "BY", "A"}) {
    header.channels().insert(name, Imf::Channel(Imf::HALF));
    frame.insert(name,
                 Imf::Slice(Imf::HALF, reinterpret_cast<char*>(samples.data()), sizeof(half), sizeof(half) * kSide));
  }
  ExrOutput out;
  {
    Imf::TiledOutputFile file(out, header, 1);
    file.setFrameBuffer(frame);
    file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
  }
  return out.bytes;
}

// Where the table of `chunks` chunks starts: the first of its entries
// points just past it.
std::size_t table_at(const Bytes& file, std::size_t chunks) {
  for (std::size_t table = 8; table + 8 * chunks + 8 <= file.size(); ++table) {
    std::uint64_t entry = 0;
    for (int i = 7; i >= 0; --i) entry = entry << 8 | file[table + static_cast<std::size_t>(i)];
    if (entry == table + 8 * chunks) return table;
  }
  ADD_FAILURE() << "no table of chunks";
  return 0;
}

// `file`, of `chunks` chunks of scanlines, with the size of its first
// chunk's data `fewer` bytes less: the chunk holds fewer bytes than its
// rows.
Bytes first_chunk_short(Bytes file, std::size_t chunks, std::int32_t fewer) {
  const std::size_t table = table_at(file, chunks);
  const std::size_t size_at = table + 8 * chunks + 4;
  const auto size = static_cast<std::int32_t>(file[size_at] | file[size_at + 1] << 8 | file[size_at + 2] << 16 |
                                              file[size_at + 3] << 24);
  set_le32(file, size_at, size - fewer);
  return file;
}

// A damaged luminance and chroma file is refused, not read from whatever
// OpenEXR's buffers held, while the file it was made from decodes: cut
// short, its chunk's data changed or short of its rows, its data window of
// a size or origin its chroma does not divide, tiles (OpenEXR subsamples no
// tiled channel), the first of two parts cut short.
TEST(ImageExrLuminanceChroma, DamagedFilesAreRefused) {
  const Bytes zip = write_rgba({.width = 8, .height = 6});
  const Bytes plain = write_rgba({.width = 8, .height = 6, .compression = Imf::NO_COMPRESSION});
  const Bytes two_parts = in_two_parts(zip);
  const auto cut = [](const Bytes& file, std::size_t bytes) {
    return Bytes(file.begin(), file.end() - static_cast<std::ptrdiff_t>(bytes));
  };
  const auto last_chunk_changed = [](Bytes file, std::size_t bytes) {
    for (std::size_t i = file.size() - bytes; i < file.size(); ++i) file[i] = 0xaa;
    return file;
  };
  struct Row {
    const char* name;
    Bytes whole;
    Bytes damaged;
  };
  const Row rows[] = {
      {"cut in its chunk", zip, cut(zip, 3)},
      {"cut in its table of chunks", zip, cut(zip, zip.size() - table_at(zip, 1) - 4)},
      {"uncompressed, its first chunk 8 bytes short", plain, first_chunk_short(plain, 6, 8)},
      {"uncompressed, cut in its last chunk", plain, cut(plain, 1)},
      {"its chunk's compressed data changed", zip, last_chunk_changed(zip, 40)},
      {"7 pixels wide", zip, with_data_window(zip, 0, 0, 6, 5)},
      {"5 pixels high", zip, with_data_window(zip, 0, 0, 7, 4)},
      {"1 pixel wide", zip, with_data_window(zip, 0, 0, 0, 5)},
      {"its origin at an odd column", zip, with_data_window(zip, 1, 0, 8, 5)},
      {"its origin at an odd row", zip, with_data_window(zip, 0, -1, 7, 4)},
      {"in tiles", zip, with_chroma_subsampled(tiled_luminance_chroma())},
      {"the first of two parts cut short", two_parts, cut(two_parts, 200)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(decode(r.whole, false).has_value());
    for (const bool premultiply : {false, true}) {
      const auto t = decode_image_rgba32f(r.damaged, "x", premultiply);
      ASSERT_FALSE(t.has_value());
      EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
    }
  }
}

// A luminance and chroma file is judged by what its decode holds: OpenEXR's
// buffer of its chunk and its tables of the chunks and rows, the rows its
// reader of RGBA filters the chroma in, and a band of half RGBA. The decode
// never holds more than it was judged by, nor much less.
TEST(ImageExrLuminanceChroma, IsJudgedByWhatItsDecodeHolds) {
  if (!decode_memory::kMemoryMeasurable)
    GTEST_SKIP() << "the sanitizer's allocator takes the place of the counting one";
  struct Row {
    const char* name;
    std::function<Bytes()> make;
  };
  const Row rows[] = {
      {"ZIP, 4096 x 64 with alpha", [] { return write_rgba({.width = 4096, .height = 64}); }},
      {"PIZ, 2048 x 256 without alpha",
       [] {
         return write_rgba(
             {.width = 2048, .height = 256, .channels = Imf::WRITE_YC, .compression = Imf::PIZ_COMPRESSION});
       }},
      {"uncompressed, 65536 x 4",
       [] { return write_rgba({.width = 65536, .height = 4, .compression = Imf::NO_COMPRESSION}); }},
      // OpenEXR's tables of its chunks and rows, 24 bytes a row, beside the
      // float copy's 32.
      {"uncompressed, 2 x 1,000,000 without alpha",
       [] {
         return write_rgba(
             {.width = 2, .height = 1000000, .channels = Imf::WRITE_YC, .compression = Imf::NO_COMPRESSION});
       }},
  };
  decode_memory::expect_each_decode(
      rows, decode_memory::kSafetyAddressSpace, [](const Row& r, const decode_memory::Measured& m) {
        decode_memory::RecordingGate gate;
        if (m.error || !decode_image_rgba32f(r.make(), "x", false, gate)) return false;
        const auto floats = static_cast<std::int64_t>(gate.asked.pixels * 16);
        const auto judged = static_cast<std::int64_t>(gate.asked.sample_bytes);
        std::fprintf(stderr, "       judged by %.2f MiB besides the float copy\n",
                     static_cast<double>(judged) / decode_memory::kMiB);
        // Not much less: but for the threads' tables (2 MiB), which only some
        // compressions take, and chroma counted at every pixel.
        return m.allocated <= floats + judged && m.allocated >= floats + judged * 3 / 4 - 2 * decode_memory::kMiB;
      });
}

}  // namespace
}  // namespace duviraza::image
