/*
 * Tests canvas storage from the page layout up to the layers that hold canvases. The first tests
 * cover page sizes and refusals, the next ones how colours become stored bytes and back, then
 * resizing, conversion and copying, and the last ones how layer storages follow a model's domain
 * list. Many checks write through `set_pixel` and compare raw page bytes, so a mistake in writing
 * cannot be hidden by a matching one in reading. Each test builds its own data, so the tests can
 * run in any order.
 */
#include "core/model/layer/canvas.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/model/layer/layer.hpp"
#include "core/model/model.hpp"

namespace core::model::layer {
namespace {

using K = PixelKind;

// Joins the pages in order into one copy, so the result is a snapshot that later writes to the
// canvas leave alone. A canvas without pages gives an empty vector.
std::vector<std::uint8_t> bytes_of(const CanvasStorage& c) {
  std::vector<std::uint8_t> out;
  for (std::size_t p = 0; p < c.page_count(); ++p)
    for (std::byte b : c.page_bytes(p)) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// For sizes that `create` accepts, as the result is dereferenced without a further test. Refusals
// are tested on `Canvas::create` itself.
CanvasStorage make(K kind, std::int64_t w, std::int64_t h) {
  auto c = Canvas::create(kind, w, h);
  EXPECT_TRUE(c);
  return std::move(*c);
}

TEST(CanvasPages, LayoutFollowsThePageRule) {
  struct Row {
    K kind;
    std::int64_t w, h;
    std::uint64_t pages, last;
  };
  // Pixels in a full page of 2^30 bytes: 2^26 at 16 bytes each, 2^28 at 4 bytes, 2^30 at 1 byte.
  const std::uint64_t k26 = 1ull << 26, k28 = 1ull << 28, k30 = 1ull << 30;
  // `last` is the pixel count of the final page, and a page that is exactly full counts as full,
  // not as 0. For example, 16384 x 16384 is 2^28 pixels, which at 2^26 per page makes four pages
  // with k26 in the last. An empty canvas has no page at all.
  const Row rows[] = {
      {K::Rgba8, 2048, 2048, 1, 4'194'304},  // 16 MiB, one page
      {K::Rgba32F, 16384, 16384, 4, k26},    // four full pages
      {K::Rgba32F, 8192, 8192, 1, k26},      // exactly one full page
      {K::Rgba32F, 16384, 8192, 2, k26},
      {K::R8, 32768, 32768, 1, k30},         // exactly one full page
      {K::R8, 32768, 32769, 2, 32768},       // a second page of one row
      {K::Rgba8, 32768, 32768, 4, k28},
      {K::R32F, 3, 5, 1, 15},
      {K::Rgba8, 0, 5, 0, 0},
      {K::R8, 7, 0, 0, 0},
  };
  for (const Row& r : rows) {
    auto layout = page_layout(r.kind, r.w, r.h);
    ASSERT_TRUE(layout) << r.w << "x" << r.h;
    EXPECT_EQ(layout->pixel_count, static_cast<std::uint64_t>(r.w * r.h));
    EXPECT_EQ(layout->page_count, r.pages) << r.w << "x" << r.h;
    EXPECT_EQ(layout->last_page_pixels, r.last) << r.w << "x" << r.h;
    // Holds for the empty rows too: the page capacity depends on the pixel kind alone, not on the
    // size.
    EXPECT_EQ(layout->pixels_per_page * bytes_per_pixel(r.kind), k30);
  }
}

TEST(CanvasPages, SizesFromOutsideDataAreRefusedNotAllocated) {
  struct Row {
    std::int64_t w, h;
    CanvasError::Kind error;
  };
  // A negative side used to be sign-extended into a huge size; an absurd
  // size is refused before any allocation is tried.
  const Row rows[] = {
      {-1, 16, CanvasError::Kind::NegativeSize},
      {16, -2147483647 - 1, CanvasError::Kind::NegativeSize},
      {65537, 65536, CanvasError::Kind::TooLarge},
      {2147483647, 2147483647, CanvasError::Kind::TooLarge},
  };
  for (const Row& r : rows) {
    // The limit is on pixels, not bytes: 65537 x 65536 is refused even at one byte per pixel,
    // about 4 GiB, while 65536 x 65536 at 16 bytes, 64 GiB, passes at the end of this test.
    for (K kind : {K::Rgba8, K::Rgba32F, K::R8, K::R32F}) {
      auto c = Canvas::create(kind, r.w, r.h);
      ASSERT_FALSE(c) << r.w << "x" << r.h;
      EXPECT_EQ(c.error().kind, r.error);
    }
  }
  EXPECT_FALSE(Canvas::create_filled_r8(-4, 4, 9));
  EXPECT_FALSE(new_mid_grey_canvas(CanvasFormat::ByteColor, 70000, 70000));
  EXPECT_EQ(CanvasError{CanvasError::Kind::TooLarge}.message(), "canvas resolution overflow");
  // Asks for the layout only, so no canvas of 64 GiB has to be made.
  EXPECT_TRUE(page_layout(K::Rgba32F, 65536, 65536));  // the largest admitted size
}

TEST(CanvasPages, AllocatedPagesMatchTheLayout) {
  // 1 GiB and 32 KiB of zero pages: reserved, never touched.
  auto c = Canvas::create(K::R8, 32768, 32769);
  // A machine that cannot reserve the memory skips the test; any other error still fails at the
  // next line.
  if (!c && c.error().kind == CanvasError::Kind::OutOfMemory) GTEST_SKIP() << "no address space for 1 GiB";
  ASSERT_TRUE(c);
  ASSERT_EQ(c->page_count(), 2u);
  EXPECT_EQ(c->page_bytes(0).size(), 1ull << 30);
  EXPECT_EQ(c->page_bytes(1).size(), 32768u);
  // The very last pixel, number 32767 + 32768 * 32768 = 2^30 + 32767, lies at index 32767 of the
  // second page, so this read has to cross the page boundary correctly.
  EXPECT_EQ(c->get_pixel(32767, 32768), (Color{0, 0, 0, 1}));
}

// Pages read from a file become a canvas's own; only the pages of its size
// are taken.
TEST(CanvasPages, ReadPagesAreTakenOverWhenTheyFitTheSize) {
  auto page = [](std::initializer_list<std::uint8_t> bytes) {
    PageBytes p;
    std::uint8_t* data = p.resize(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data);
    return p;
  };
  auto pages = [&](std::initializer_list<std::initializer_list<std::uint8_t>> list) {
    std::vector<PageBytes> out;
    for (auto bytes : list) out.push_back(page(bytes));
    return out;
  };
  auto made = Canvas::from_pages(K::Rgba8, 2, 1, pages({{255, 0, 0, 255, 0, 0, 255, 51}}));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->get_pixel(0, 0), (Color{1, 0, 0, 1}));
  // Byte 51 stands for 51 / 255, about 0.2. The expected value is written as the product so that a
  // decimal literal brings in no rounding difference.
  EXPECT_EQ(made->get_pixel(1, 0), (Color{0, 0, 1, 51 * kByteToUnit}));
  ASSERT_TRUE(Canvas::from_pages(K::R8, 0, 5, {}));
  EXPECT_EQ(Canvas::from_pages(K::R8, 0, 5, {})->pixel_count(), 0u);

  struct Row {
    const char* name;
    K kind;
    std::int64_t w, h;
    std::vector<PageBytes> pages;
    CanvasError::Kind error;
  };
  // The pages must match in number and in length: "a page too many" has the right first page and
  // fails on an empty second one. The last two rows have bad sizes as well as pages that cannot
  // fit, and must report the size error, so the size is judged first.
  Row rows[] = {
      {"a page short", K::R8, 3, 1, pages({{1, 2}}), CanvasError::Kind::PagesMismatch},
      {"a page long", K::R8, 1, 1, pages({{1, 2}}), CanvasError::Kind::PagesMismatch},
      {"no page for pixels", K::R32F, 1, 1, pages({}), CanvasError::Kind::PagesMismatch},
      {"a page too many", K::R8, 1, 1, pages({{1}, {}}), CanvasError::Kind::PagesMismatch},
      {"negative size", K::R8, -1, 1, pages({{1}}), CanvasError::Kind::NegativeSize},
      {"past the largest canvas", K::R8, 65537, 65536, pages({{1}}), CanvasError::Kind::TooLarge},
  };
  // Taken by mutable reference because the pages are moved into the call, so each row serves once.
  for (auto& row : rows) {
    auto refused = Canvas::from_pages(row.kind, row.w, row.h, std::move(row.pages));
    ASSERT_FALSE(refused) << row.name;
    EXPECT_EQ(refused.error().kind, row.error) << row.name;
  }
  EXPECT_EQ(CanvasError{CanvasError::Kind::PagesMismatch}.message(), "canvas pages do not match its width and height");
}

TEST(CanvasPixels, NewCanvasesReadZeroInEveryFormat) {
  // Indexed by the enumerator's value, so the order must follow `PixelKind`. Zero bytes read as
  // transparent black in the two colour kinds, but the single-channel kinds store no alpha and
  // read it as 1.
  const std::array<Color, 4> zero = {Color{0, 0, 0, 0}, Color{0, 0, 0, 0}, Color{0, 0, 0, 1}, Color{0, 0, 0, 1}};
  for (K kind : {K::Rgba8, K::Rgba32F, K::R8, K::R32F}) {
    CanvasStorage c = make(kind, 3, 2);
    EXPECT_EQ(c.kind(), kind);
    EXPECT_EQ(c.width(), 3u);
    EXPECT_EQ(c.height(), 2u);
    for (std::uint8_t b : bytes_of(c)) EXPECT_EQ(b, 0);
    EXPECT_EQ(bytes_of(c).size(), 6 * bytes_per_pixel(kind));
    EXPECT_EQ(c.get_pixel(2, 1), zero[static_cast<int>(kind)]);
  }
  EXPECT_EQ(make(K::R8, 0, 9).page_count(), 0u);
}

TEST(CanvasPixels, WritesAndReadsFollowThePixelRules) {
  struct Row {
    const char* name;
    K kind;
    Color written;
    std::vector<std::uint8_t> bytes;  // what the page holds
    Color read;
  };
  // Copies the float's bytes as this machine holds them, which is also how they lie in the page.
  auto f32 = [](float v) {
    std::array<std::uint8_t, 4> b;
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  auto cat = [](std::initializer_list<std::array<std::uint8_t, 4>> parts) {
    std::vector<std::uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // What a written 0.5 reads back as in a byte kind: 0.5 * 255 = 127.5 rounds away from zero to
  // 128, and 128 / 255 is about 0.502.
  const float third = 128 * kByteToUnit;
  // In the R8 row, 0.25 * 255 = 63.75 is stored as 64 and read back in red, green and blue with
  // alpha 1. The float rows show that values outside 0 to 1 are neither clamped nor rounded there.
  const Row rows[] = {
      {"rgba8 halves round away", K::Rgba8, {0.5f, 0.5f, 0.5f, 1.0f}, {128, 128, 128, 255}, {third, third, third, 1}},
      {"rgba8 clamps", K::Rgba8, {1.5f, -0.2f, 0.5f, 1.0f}, {255, 0, 128, 255}, {1, 0, third, 1}},
      {"rgba8 nan is 0", K::Rgba8, {NAN, 1, 1, 1}, {0, 255, 255, 255}, {0, 1, 1, 1}},
      {"r8 takes red", K::R8, {0.25f, 0.9f, 0.9f, 1.0f}, {64}, {64 * kByteToUnit, 64 * kByteToUnit, 64 * kByteToUnit, 1}},
      {"r32f takes red unchanged", K::R32F, {-3.5f, 1, 1, 1}, cat({f32(-3.5f)}), {-3.5f, -3.5f, -3.5f, 1}},
      {"rgba32f keeps everything", K::Rgba32F, {2.0f, -0.5f, 0.25f, 7.0f},
       cat({f32(2.0f), f32(-0.5f), f32(0.25f), f32(7.0f)}), {2.0f, -0.5f, 0.25f, 7.0f}},
  };
  for (const Row& r : rows) {
    CanvasStorage c = make(r.kind, 1, 1);
    c.set_pixel(0, 0, r.written);
    EXPECT_EQ(bytes_of(c), r.bytes) << r.name;
    EXPECT_EQ(c.get_pixel(0, 0), r.read) << r.name;
  }
  // A stored (128, 64, 0, 255) reads as about (0.502, 0.251, 0, 1).
  CanvasStorage c = make(K::Rgba8, 1, 1);
  // Sets the bytes directly, so reading is checked without the rounding of `set_pixel`. Byte 2 is
  // left at the zero it had from creation, which is why blue must read 0.
  c.page_bytes_mut(0)[0] = std::byte{128};
  c.page_bytes_mut(0)[1] = std::byte{64};
  c.page_bytes_mut(0)[3] = std::byte{255};
  Color read = c.get_pixel(0, 0);
  EXPECT_NEAR(read.r, 0.502f, 1e-3f);
  EXPECT_NEAR(read.g, 0.251f, 1e-3f);
  EXPECT_EQ(read.b, 0.0f);
  EXPECT_EQ(read.a, 1.0f);
}

TEST(CanvasPixels, PixelsLieRowByRowInFileLayout) {
  // The writer's example: an R8 canvas 2 x 1 holding 0x80 and 0xFF.
  CanvasStorage r8 = make(K::R8, 2, 1);
  r8.set_pixel(0, 0, {128 * kByteToUnit, 0, 0, 1});
  r8.set_pixel(1, 0, {1, 0, 0, 1});
  EXPECT_EQ(bytes_of(r8), (std::vector<std::uint8_t>{0x80, 0xFF}));
  // Pixel (x, y) is number x + y * width.
  CanvasStorage rgba = make(K::Rgba8, 3, 2);
  rgba.set_pixel(1, 1, {1, 0, 0, 1});
  std::vector<std::uint8_t> bytes = bytes_of(rgba);
  // Pixel (1, 1) at width 3 is number 1 + 1 * 3 = 4, and at four bytes per pixel it fills bytes 16
  // to 19.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 16, bytes.begin() + 20),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
  // Outside the canvas nothing is written and nothing is read.
  rgba.set_pixel(3, 0, {1, 1, 1, 1});
  rgba.set_pixel(0, 2, {1, 1, 1, 1});
  EXPECT_EQ(bytes_of(rgba), bytes);
  EXPECT_EQ(rgba.get_pixel(0, 2), (Color{}));
  // A column at the width is outside, not the next row's first pixel.
  rgba.set_pixel(0, 1, {0, 1, 0, 1});
  // Without a test on the column, (3, 0) would become number 3, which is also (0, 1), and the
  // green written there would be read.
  EXPECT_EQ(rgba.get_pixel(3, 0), (Color{}));
  EXPECT_EQ(rgba.get_pixel(0, 1), (Color{0, 1, 0, 1}));
}

TEST(CanvasPixels, DitheringKeepsExactBytesAndSplitsFractionsWithoutBias) {
  for (K kind : {K::Rgba8, K::R8}) {
    CanvasStorage c = make(kind, 64, 64);
    // A value a byte holds exactly is stored as that byte whatever the seed.
    for (std::uint32_t seed : {0u, 1u, 0xDEADBEEFu}) {
      for (int k : {0, 1, 77, 254, 255}) {
        float v = static_cast<float>(k) / 255.0f;
        c.set_pixel_dithered(5, 9, {v, v, v, v}, seed);
        // Looks at the pixel's first byte only. Pixel (5, 9) is number 5 + 9 * 64 = 581, so that
        // byte is at 2324 in Rgba8 and at 581 in R8.
        EXPECT_EQ(static_cast<int>(c.page_bytes(0)[(5 + 9 * 64) * bytes_per_pixel(kind)]), k);
      }
    }
    // 0.5 is 127.5: about half the texels round each way, repeatably.
    int up = 0;
    for (std::uint64_t y = 0; y < 64; ++y)
      for (std::uint64_t x = 0; x < 64; ++x) {
        c.set_pixel_dithered(x, y, {0.5f, 0.5f, 0.5f, 0.5f}, 42);
        std::uint8_t b = static_cast<std::uint8_t>(c.page_bytes(0)[(x + y * 64) * bytes_per_pixel(kind)]);
        ASSERT_TRUE(b == 127 || b == 128);
        up += b == 128;
      }
    // Half of 4096 texels is 2048. Fair independent coin flips would have a standard deviation of
    // 32, so 200 leaves ample room while still catching a bias. The seed is fixed, so the count
    // does not vary between runs.
    EXPECT_NEAR(up, 2048, 200);
    // The same seed must give the same canvas. The comparison is fair although `c` was used
    // before, because the loop above overwrote every pixel, (5, 9) included.
    CanvasStorage again = make(kind, 64, 64);
    for (std::uint64_t y = 0; y < 64; ++y)
      for (std::uint64_t x = 0; x < 64; ++x) again.set_pixel_dithered(x, y, {0.5f, 0.5f, 0.5f, 0.5f}, 42);
    EXPECT_EQ(again, c);
    CanvasStorage other_seed = make(kind, 64, 64);
    for (std::uint64_t y = 0; y < 64; ++y)
      for (std::uint64_t x = 0; x < 64; ++x) other_seed.set_pixel_dithered(x, y, {0.5f, 0.5f, 0.5f, 0.5f}, 43);
    // One differing pixel is enough here; it shows that the seed takes part in the choice.
    EXPECT_NE(other_seed, c);
  }
  // Float canvases store exactly.
  CanvasStorage f = make(K::R32F, 1, 1);
  // 0.3 is no exact multiple of 1 / 255, so any byte rounding or dither would show.
  f.set_pixel_dithered(0, 0, {0.3f, 0, 0, 1}, 7);
  EXPECT_EQ(f.get_pixel(0, 0).r, 0.3f);
}

TEST(CanvasResize, NearestNeighbourRepeatsOrDropsPixels) {
  CanvasStorage src = make(K::Rgba32F, 2, 2);
  const Color p00{1, 0, 0, 1}, p10{0, 1, 0, 1}, p01{0, 0, 1, 1}, p11{1, 1, 1, 1};
  src.set_pixel(0, 0, p00);
  src.set_pixel(1, 0, p10);
  src.set_pixel(0, 1, p01);
  src.set_pixel(1, 1, p11);
  auto big = src.resized(4, 4);
  ASSERT_TRUE(big);
  // Doubling the size repeats each source pixel in a 2 x 2 block: columns 0 and 1 read source
  // column 0, columns 2 and 3 read source column 1.
  for (std::uint64_t y = 0; y < 4; ++y)
    for (std::uint64_t x = 0; x < 4; ++x)
      EXPECT_EQ(big->get_pixel(x, y), src.get_pixel(x / 2, y / 2)) << x << "," << y;

  CanvasStorage four = make(K::R8, 4, 4);
  // Each pixel stores its own number x + 4 * y, so the bytes after shrinking tell which pixels
  // were picked.
  for (std::uint64_t y = 0; y < 4; ++y)
    for (std::uint64_t x = 0; x < 4; ++x) four.set_pixel(x, y, {static_cast<float>(x + 4 * y) / 255.0f, 0, 0, 1});
  auto small = four.resized(2, 2);
  ASSERT_TRUE(small);
  // Halving keeps columns 0 and 2 of rows 0 and 2, the upper left pixel of each 2 x 2 block.
  // Averaging would give other numbers.
  EXPECT_EQ(bytes_of(*small), (std::vector<std::uint8_t>{0, 2, 8, 10}));

  // A zero side is a valid size, not an error, and gives a canvas without pages.
  auto empty = four.resized(0, 16);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->page_count(), 0u);
  auto from_empty = make(K::R8, 0, 3).resized(2, 2);
  ASSERT_TRUE(from_empty);
  // An empty source has no pixel to repeat, so the result keeps zero bytes.
  EXPECT_EQ(bytes_of(*from_empty), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_FALSE(four.resized(-1, 2));
}

TEST(CanvasConvert, PixelsCrossKindsByThePixelRules) {
  CanvasStorage colour = make(K::Rgba8, 2, 1);
  colour.set_pixel(0, 0, {51 / 255.0f, 1, 1, 1});
  colour.set_pixel(1, 0, {1, 0, 0, 0});
  auto channel = convert_canvas_storage(colour, K::R32F);
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->kind(), K::R32F);
  // Only red crosses into a single channel: the full green and blue of the first pixel do not
  // count, and the zero alpha of the second does not scale its red.
  EXPECT_EQ(channel->get_pixel(0, 0), (Color{51 * kByteToUnit, 51 * kByteToUnit, 51 * kByteToUnit, 1}));
  EXPECT_EQ(channel->get_pixel(1, 0).r, 1.0f);

  CanvasStorage wide = make(K::Rgba32F, 1, 1);
  wide.set_pixel(0, 0, {2.0f, -0.5f, 0.5f, 1.0f});
  auto bytes = convert_canvas_storage(wide, K::Rgba8);
  ASSERT_TRUE(bytes);
  // Conversion clamps and rounds as writing does: 2.0 gives 255, -0.5 gives 0 and 0.5 gives 128.
  EXPECT_EQ(bytes_of(*bytes), (std::vector<std::uint8_t>{255, 0, 128, 255}));

  CanvasStorage grey = make(K::R8, 1, 1);
  grey.set_pixel(0, 0, {100 / 255.0f, 0, 0, 1});
  auto greyed = convert_canvas_storage(grey, K::Rgba8);
  ASSERT_TRUE(greyed);
  EXPECT_EQ(bytes_of(*greyed), (std::vector<std::uint8_t>{100, 100, 100, 255}));

  // Converting to the canvas's own kind must change nothing, so values already rounded to bytes
  // are not rounded a second time to something else.
  for (K kind : {K::Rgba8, K::Rgba32F, K::R8, K::R32F}) {
    CanvasStorage c = make(kind, 2, 2);
    c.set_pixel(1, 1, {0.3f, 0.6f, 0.9f, 0.7f});
    auto same = convert_canvas_storage(c, kind);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, c);
  }
}

TEST(CanvasMidGrey, EveryPixelIsMidGrey) {
  struct Row {
    CanvasFormat format;
    std::vector<std::uint8_t> pixel;
  };
  // The two byte formats differ by one step, 127 per colour channel against 128 for the single
  // channel, so one cannot be derived from the other. The colour formats have full alpha.
  const Row rows[] = {
      {CanvasFormat::ByteColor, {0x7F, 0x7F, 0x7F, 0xFF}},
      {CanvasFormat::ByteChannel, {0x80}},
      {CanvasFormat::FloatChannel, {0x00, 0x00, 0x00, 0x3F}},
      {CanvasFormat::FloatColor, {0, 0, 0, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3F}},
  };
  for (const Row& r : rows) {
    auto c = new_mid_grey_canvas(r.format, 4, 4);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->format(), r.format);
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 16; ++i) expected.insert(expected.end(), r.pixel.begin(), r.pixel.end());
    EXPECT_EQ(bytes_of(*c), expected);
  }
}

TEST(CanvasCopy, CopiesOwnTheirPixels) {
  CanvasStorage a = make(K::Rgba8, 2, 2);
  CanvasStorage b = a;
  b.set_pixel(0, 0, {1, 1, 1, 1});
  // The write to `b` must not show through in `a`, so a copy cannot share its pages with the
  // source in a way that writes pass on.
  EXPECT_EQ(a.get_pixel(0, 0), (Color{}));
  EXPECT_NE(a, b);
}

// ---------------------------------------------------------------------------
// Layers against the domain list

DomainContainer domains_with(std::initializer_list<CanvasFormat> custom) {
  // `custom` is not the whole list: one custom domain makes a layer hold two storages, with
  // storage 0 for a domain that comes before the custom ones. Storage i + 1 therefore belongs to
  // `custom[i]`.
  DomainContainer d;
  for (CanvasFormat f : custom) d.custom.push_back(Domain::make("d", f, DomainUsage::Color));
  return d;
}

TEST(LayerDomains, StoragesFollowTheDomainList) {
  CanvasLayer three;
  three.resolution = {2, 2};
  three.domain_storages = {DomainStorage::disabled(), DomainStorage::constant({1, 0, 0, 1}),
                           DomainStorage::constant({0, 1, 0, 1})};
  // Three storages meet two domains, so the green one at the end is dropped and the red one keeps
  // its place.
  ASSERT_TRUE(three.match_domains(domains_with({CanvasFormat::ByteColor})));
  ASSERT_EQ(three.domain_storages.size(), 2u);
  EXPECT_EQ(*three.domain_storages[1].constant_color(), (Color{1, 0, 0, 1}));

  CanvasLayer one;
  one.domain_storages = {DomainStorage::constant({0.5f, 0, 0, 1})};
  // One storage meets two domains, so a disabled one is added at the end.
  ASSERT_TRUE(one.match_domains(domains_with({CanvasFormat::ByteColor})));
  ASSERT_EQ(one.domain_storages.size(), 2u);
  EXPECT_TRUE(one.domain_storages[1].is_disabled());

  // A canvas in the wrong pixel kind is converted to its domain's.
  CanvasLayer converted;
  converted.resolution = {1, 1};
  CanvasStorage c = make(K::Rgba8, 1, 1);
  c.set_pixel(0, 0, {0.2f, 0.4f, 0.6f, 1});
  converted.domain_storages = {DomainStorage::disabled(), DomainStorage::canvas(c)};
  ASSERT_TRUE(converted.match_domains(domains_with({CanvasFormat::FloatChannel})));
  const CanvasStorage* now = converted.domain_storages[1].canvas();
  ASSERT_TRUE(now);
  EXPECT_EQ(now->kind(), K::R32F);
  // The red of 0.2 was already stored as byte 51 (0.2 * 255), and the conversion to float keeps
  // that rounded value instead of bringing 0.2 back.
  EXPECT_EQ(now->get_pixel(0, 0).r, 51 * kByteToUnit);
}

TEST(LayerDomains, SyncMatchesEveryLayerAndMarksEveryTextureSet) {
  Model model = Model::make_empty();
  model.domains.custom.push_back(Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Color));
  TextureSet set;
  set.display_tiles.resize({300, 100});
  CanvasLayer layer;
  layer.resolution = {1, 1};
  CanvasStorage c = make(K::Rgba32F, 1, 1);
  c.set_pixel(0, 0, {2.0f, -0.5f, 0.5f, 1.0f});
  layer.domain_storages = {DomainStorage::disabled(), DomainStorage::canvas(c)};
  // Two layers with equal content, so that a sync stopping after the first one would be noticed.
  set.layers = {layer, layer};
  TextureSet empty;
  empty.display_tiles.resize({129, 1});
  model.texture_sets = {set, empty};
  // Takes the marks that are already there, so the ones checked below are the sync's own.
  for (TextureSet& s : model.texture_sets) s.display_tiles.take();

  // A domain added at the end: every layer gets one more Disabled storage.
  model.domains.custom.push_back(Domain::make("Rough", CanvasFormat::ByteChannel, DomainUsage::Roughness));
  ASSERT_TRUE(sync_layer_domain_storages(model));
  for (const CanvasLayer& l : model.texture_sets[0].layers) {
    ASSERT_EQ(l.domain_storages.size(), 3u);
    EXPECT_TRUE(l.domain_storages[2].is_disabled());
    // The colour canvas now matches ByteColor: 2.0 gives 255, -0.5 gives 0.
    ASSERT_TRUE(l.domain_storages[1].canvas());
    EXPECT_EQ(bytes_of(*l.domain_storages[1].canvas()), (std::vector<std::uint8_t>{255, 0, 128, 255}));
  }
  // Every texture set is marked, the one without layers too.
  EXPECT_EQ(model.texture_sets[0].display_tiles.marks().words()[0], 0b111u);
  EXPECT_EQ(model.texture_sets[1].display_tiles.marks().words()[0], 0b11u);

  // A domain removed: the extra storages go from the end.
  model.domains.custom.pop_back();
  ASSERT_TRUE(sync_layer_domain_storages(model));
  // Two domains are left, so the storage added for "Rough" is gone. Looking at the second layer
  // shows that trimming reaches past the first.
  EXPECT_EQ(model.texture_sets[0].layers[1].domain_storages.size(), 2u);
}

}  // namespace
}  // namespace core::model::layer
