#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "duviraza/image/load.hpp"
#include "image_files.hpp"

// The peak of the bytes this test binary holds through operator new, so that
// a test can see how much a call allocated at its highest point. Every form
// of operator new and delete of the binary goes through here.
namespace {

std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

void* counted(void* p) {
  if (!p) throw std::bad_alloc();
  const auto now = g_live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                   static_cast<std::int64_t>(malloc_usable_size(p));
  for (auto peak = g_peak.load(); now > peak && !g_peak.compare_exchange_weak(peak, now);) {
  }
  return p;
}

void uncounted(void* p) {
  if (!p) return;
  g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}

void* aligned(std::size_t n, std::align_val_t a) {
  const auto align = static_cast<std::size_t>(a);
  return std::aligned_alloc(align, (n + align - 1) / align * align);
}

}  // namespace

void* operator new(std::size_t n) { return counted(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n) { return counted(std::malloc(n ? n : 1)); }
void* operator new(std::size_t n, std::align_val_t a) { return counted(aligned(n ? n : 1, a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted(aligned(n ? n : 1, a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  void* p = std::malloc(n ? n : 1);
  return p ? counted(p) : nullptr;
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  void* p = std::malloc(n ? n : 1);
  return p ? counted(p) : nullptr;
}
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }

namespace duviraza::image {
namespace {

using test_files::append_le32;
using test_files::Bytes;
using test_files::bytes_of;
using test_files::make_bmp;

// An image of `w` x `h` pixels encoded by the codec library itself, tiled
// when `tile` is not 0.
Bytes encode(const char* ext, int w, int h, int channels, OIIO::TypeDesc type, int tile = 0,
             bool progressive = false) {
  std::vector<float> samples(static_cast<std::size_t>(w) * h * channels);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 251) / 251.0f;
  OIIO::Filesystem::IOVecOutput memory;
  const std::string name = std::string("x.") + ext;
  auto out = OIIO::ImageOutput::create(name);
  OIIO::ImageSpec spec(w, h, channels, type);
  if (tile) spec.tile_width = spec.tile_height = tile;
  if (progressive) spec.attribute("jpeg:progressive", 1);
  out->set_ioproxy(&memory);
  EXPECT_TRUE(out->open(name, spec));
  EXPECT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, samples.data()));
  out->close();
  return Bytes(memory.buffer().begin(), memory.buffer().end());
}

// The decoded picture is held once as the RGBA floats handed back, besides
// the samples in their own type: the codec neither makes a float copy of its
// own nor a chunk buffer of its own size.
TEST(ImageLoadMemory, DecodingHoldsOneFloatCopy) {
  constexpr std::int64_t kSide = 512;
  struct Row {
    const char* ext;
    int channels;
    OIIO::TypeDesc type;
    int tile;
  };
  const Row rows[] = {
      {"png", 1, OIIO::TypeDesc::UINT8, 0},  {"png", 3, OIIO::TypeDesc::UINT8, 0},
      {"png", 4, OIIO::TypeDesc::UINT8, 0},  {"png", 4, OIIO::TypeDesc::UINT16, 0},
      {"exr", 4, OIIO::TypeDesc::FLOAT, 64}, {"exr", 3, OIIO::TypeDesc::HALF, 0},
  };
  for (const Row& r : rows) {
    const Bytes file = encode(r.ext, kSide, kSide, r.channels, r.type, r.tile);
    const std::int64_t floats = kSide * kSide * 16;
    const std::int64_t stored = kSide * kSide * r.channels * static_cast<std::int64_t>(r.type.size());
    g_peak = g_live.load();
    const std::int64_t before = g_live.load();
    auto image = decode_image_rgba32f(file, "x", false);
    const std::int64_t peak = g_peak.load() - before;
    ASSERT_TRUE(image) << r.ext << " " << r.channels;
    ASSERT_EQ(image->pixels.size(), std::size_t{kSide} * kSide);
    EXPECT_LT(peak, floats + stored + (1 << 19)) << r.ext << ", " << r.channels << " channels of " << r.type;
  }
}


// `file` with the 16-bit value at `at` set to `v` (`big_endian` or not).
Bytes patched16(Bytes file, std::size_t at, std::uint32_t v, bool big_endian) {
  file.at(at + (big_endian ? 1 : 0)) = static_cast<std::uint8_t>(v);
  file.at(at + (big_endian ? 0 : 1)) = static_cast<std::uint8_t>(v >> 8);
  return file;
}

// A JPEG written by the codec library with its frame header's size changed.
Bytes jpeg_declaring(std::uint16_t w, std::uint16_t h, bool progressive) {
  Bytes file = encode("jpg", 16, 16, 3, OIIO::TypeDesc::UINT8, 0, progressive);
  std::size_t at = 2;
  while (at + 9 < file.size() && !(file[at + 1] == 0xc0 || file[at + 1] == 0xc2))
    at += 2 + (std::size_t{file[at + 2]} << 8 | file[at + 3]);
  EXPECT_LT(at + 9, file.size()) << "no frame header";
  return patched16(patched16(std::move(file), at + 5, h, true), at + 7, w, true);
}

// A lossy WebP written by the codec library, declaring `w` x `h`.
Bytes webp_declaring(std::uint16_t w, std::uint16_t h) {
  Bytes file = encode("webp", 5, 3, 3, OIIO::TypeDesc::UINT8);
  EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "VP8 ");
  return patched16(patched16(std::move(file), 26, w, false), 28, h, false);
}

// A little-endian TIFF of 8-bit RGB in one strip, declaring `w` x `h`.
Bytes tiff_declaring(std::uint32_t w, std::uint32_t h) {
  Bytes b = {'I', 'I', 42, 0};
  append_le32(b, 8);
  const std::uint32_t entries[][3] = {{256, 4, w}, {257, 4, h}, {258, 3, 8},  {259, 3, 1}, {262, 3, 2},
                                      {273, 4, 0}, {277, 3, 3}, {278, 4, h}, {279, 4, 16}};
  b.insert(b.end(), {9, 0});
  for (const auto& e : entries) {
    b.insert(b.end(), {static_cast<std::uint8_t>(e[0]), static_cast<std::uint8_t>(e[0] >> 8),
                       static_cast<std::uint8_t>(e[1]), 0});
    append_le32(b, 1);
    append_le32(b, e[2]);
  }
  append_le32(b, 0);
  b.resize(b.size() + 16);
  return b;
}

// An icon whose one entry is a PNG declaring `w` x `h`.
Bytes ico_of_png(std::uint32_t w, std::uint32_t h) {
  const Bytes png = test_files::make_png_header(w, h);
  Bytes b = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0};
  append_le32(b, static_cast<std::uint32_t>(png.size()));
  append_le32(b, 22);
  b.insert(b.end(), png.begin(), png.end());
  return b;
}

// An OpenEXR file written by the codec library with its windows widened to
// `side` x `side`.
Bytes exr_declaring(std::int32_t side) {
  Bytes file = encode("exr", 4, 4, 1, OIIO::TypeDesc::HALF);
  for (const char* name : {"dataWindow", "displayWindow"}) {
    const std::string key = std::string(name) + std::string("\0box2i\0", 7) + std::string("\x10\0\0\0", 4);
    const auto found = std::search(file.begin(), file.end(), key.begin(), key.end());
    EXPECT_NE(found, file.end()) << name;
    if (found == file.end()) continue;
    const auto at = static_cast<std::size_t>(found - file.begin()) + key.size();
    for (std::size_t corner : {8u, 12u})
      for (int i = 0; i < 4; ++i) file[at + corner + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((side - 1) >> (8 * i));
  }
  return file;
}

// A file whose header declares a picture past the decoded-size limit is
// refused before any reader makes room for the picture, whether the reader
// would build it while opening the file (run-length BMP, WebP, progressive
// JPEG) or only when its pixels are read.
TEST(ImageLoadMemory, APictureDeclaredPastTheLimitIsRefusedBeforeAnyRoomIsMade) {
  using namespace std::string_view_literals;
  struct Row {
    const char* name;
    Bytes file;
  };
  const Row rows[] = {
      {"run-length BMP of one column, 536,870,913 rows of grey (74 bytes)",
       make_bmp(1, 536870913, 8, 1, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 0, 1})},
      {"run-length BMP of 200,000,000 coloured pixels", make_bmp(1, 200000000, 8, 1, {{0, 0, 255}}, {0, 1})},
      {"4-bit run-length BMP", make_bmp(1, 300000000, 4, 2, {{0, 0, 255}}, {0, 1})},
      {"uncompressed BMP", make_bmp(30000, 30000, 24, 0, {}, Bytes(16, 0))},
      {"lossy WebP of 16383 x 16383", webp_declaring(16383, 16383)},
      {"progressive JPEG of 13500 x 13500", jpeg_declaring(13500, 13500, true)},
      {"baseline JPEG of 65500 x 65500", jpeg_declaring(65500, 65500, false)},
      {"PNG", test_files::make_png_header(1000000, 1000000)},
      {"TIFF", tiff_declaring(100000, 100000)},
      {"DDS", test_files::make_dds(30000, 30000, Bytes(64, 0))},
      {"icon holding a PNG", ico_of_png(100000, 100000)},
      {"Radiance HDR", bytes_of("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 100000 +X 100000\n")},
      {"binary PNM", bytes_of("P6\n100000 100000\n255\n\0\0\0"sv)},
      {"OpenEXR", exr_declaring(20000)},
  };
  for (const Row& r : rows) {
    g_peak = g_live.load();
    const std::int64_t before = g_live.load();
    auto image = decode_image_rgba32f(r.file, "x", false);
    const std::int64_t peak = g_peak.load() - before;
    ASSERT_FALSE(image) << r.name;
    EXPECT_EQ(image.error(), ImageLoadError::FormatCorrupt) << r.name;
    EXPECT_LT(peak, 4 << 20) << r.name;
  }
}

}  // namespace
}  // namespace duviraza::image
