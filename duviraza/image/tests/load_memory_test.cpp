#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "duviraza/image/load.hpp"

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

using Bytes = std::vector<std::uint8_t>;

// An image of `w` x `h` pixels encoded by the codec library itself, tiled
// when `tile` is not 0.
Bytes encode(const char* ext, int w, int h, int channels, OIIO::TypeDesc type, int tile = 0) {
  std::vector<float> samples(static_cast<std::size_t>(w) * h * channels);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 251) / 251.0f;
  OIIO::Filesystem::IOVecOutput memory;
  const std::string name = std::string("x.") + ext;
  auto out = OIIO::ImageOutput::create(name);
  OIIO::ImageSpec spec(w, h, channels, type);
  if (tile) spec.tile_width = spec.tile_height = tile;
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

}  // namespace
}  // namespace duviraza::image
