/*
 * The test checks the PNG decoder by a round trip. A table of pictures is built first, each listed
 * once plain and once interlaced, and every picture's samples are then computed from a formula, so
 * no image files or stored results are needed. The same samples serve twice: make_png writes them
 * into a file, and the expected colour of each decoded pixel is worked out from them. The two
 * agree only while the order in which samples are generated matches the order in which they are
 * read back, row by row with a pixel's channels together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "duviraza/image/load.hpp"
#include "image_files.hpp"

namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::PngHeader;

// PNGs of every colour type and bit depth, interlaced or not, decode to the
// samples they were made from: grey of 1, 2 and 4 bits scaled to its
// largest value, palette indices of 1 to 8 bits looked up (their alpha in
// the tRNS chunk, entries past it opaque), 16-bit samples. Rows not
// interlaced are read a band at a time, the others whole; pictures of odd
// sizes leave Adam7 passes empty and end rows inside a byte.
TEST(ImageLoadPng, EveryColourTypeAndDepthDecodesToItsSamples) {
  const Bytes palette = {255, 0,  0,   0,  255, 0,  0,   0,   255, 255, 255, 0,
                         9,   99, 199, 30, 60,  90, 128, 128, 128, 1,   2,   3};
  // A palette of two entries takes only 0 and 128 from here, one of four takes all, and one of
  // eight leaves entries 4 to 7 without an alpha.
  const Bytes transparency = {0, 128, 255, 64};  // of the first four entries
  struct Row {
    const char* name;
    std::uint32_t width, height;
    PngHeader header;
  };
  std::vector<Row> rows;
  for (const bool interlaced : {false, true}) {
    for (const std::uint8_t depth : {1, 2, 4, 8, 16})
      rows.push_back(
          {"grey", 13, 7, {.bit_depth = depth, .colour_type = 0, .interlaced = interlaced}});
    // PNG allows these three colour types only 8 or 16 bits a sample, whereas grey also has the
    // smaller depths.
    for (const std::uint8_t depth : {8, 16}) {
      rows.push_back({"grey and alpha",
                      13,
                      7,
                      {.bit_depth = depth, .colour_type = 4, .interlaced = interlaced}});
      rows.push_back(
          {"RGB", 13, 7, {.bit_depth = depth, .colour_type = 2, .interlaced = interlaced}});
      rows.push_back(
          {"RGBA", 13, 7, {.bit_depth = depth, .colour_type = 6, .interlaced = interlaced}});
    }
    for (const std::uint8_t depth : {1, 2, 4, 8}) {
      // A palette has no more entries than its indices reach.
      const std::size_t entries =
          std::min<std::size_t>(palette.size() / 3, std::size_t{1} << depth);
      const Bytes own(palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(entries * 3));
      rows.push_back(
          {"palette",
           13,
           7,
           {.bit_depth = depth, .colour_type = 3, .interlaced = interlaced, .palette = own}});
      rows.push_back(
          {"palette with transparency",
           13,
           7,
           {.bit_depth = depth,
            .colour_type = 3,
            .interlaced = interlaced,
            .palette = own,
            .transparency = Bytes(transparency.begin(),
                                  transparency.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                             entries, transparency.size())))}});
    }
    // With a single pixel, only the first Adam7 pass holds anything.
    rows.push_back({"one pixel of a palette",
                    1,
                    1,
                    {.bit_depth = 1,
                     .colour_type = 3,
                     .interlaced = interlaced,
                     .palette = {1, 2, 3, 4, 5, 6}}});
    // Three pixels of 2 bits fill 6 bits of a row's byte. Interlaced, the second pass (from column
    // 4) and the third (from row 4) are empty.
    rows.push_back(
        {"grey of 3 x 2", 3, 2, {.bit_depth = 2, .colour_type = 0, .interlaced = interlaced}});
  }
  // Indexed by PNG's colour type. The zeros stand at 1 and 5, which PNG does not define, and a
  // palette pixel counts as one sample, its index.
  constexpr std::uint32_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};
  for (const Row& r : rows) {
    const PngHeader& h = r.header;
    SCOPED_TRACE(std::string(r.name) + ", " + std::to_string(h.bit_depth) + " bits" +
                 (h.interlaced ? ", interlaced" : ""));
    const std::uint32_t channels = kChannels[h.colour_type];
    const std::uint32_t largest = (1u << h.bit_depth) - 1;
    const auto entries = static_cast<std::uint32_t>(h.palette.size() / 3);
    std::vector<std::uint16_t> samples;
    for (std::uint32_t y = 0; y < r.height; ++y)
      for (std::uint32_t x = 0; x < r.width; ++x)
        for (std::uint32_t c = 0; c < channels; ++c) {
          // The multiplication wraps at 32 bits and its upper half is masked to the depth, which
          // scatters neighbouring values. The first sample has v = 5, giving 5909 after the shift:
          // 21 at 8 bits, 1 at 2 bits. Palette indices use a remainder instead, so that none
          // points past the last entry.
          const std::uint32_t v = x * 37 + y * 11 + c * 101 + x * y * 7 + 5;
          samples.push_back(static_cast<std::uint16_t>(h.colour_type == 3
                                                           ? v % std::min(entries, largest + 1)
                                                           : v * 2654435761u >> 16 & largest));
        }
    const auto t =
        decode_image_rgba32f(test_files::make_png(r.width, r.height, h, samples), "x", false);
    ASSERT_TRUE(t.has_value());
    // The loop below finds samples by pixel number, so a larger picture would read past their end.
    ASSERT_EQ(t->pixels.size(), std::size_t{r.width} * r.height);
    for (std::size_t i = 0; i < t->pixels.size(); ++i) {
      const std::uint16_t* s = &samples[i * channels];
      mathlib::Vec4 want;
      if (h.colour_type == 3) {
        const std::uint32_t e = s[0];
        // Colour is expected unmultiplied by alpha: entry 0 with transparency is still full red,
        // {1, 0, 0, 0}.
        want = {h.palette[e * 3] / 255.0f, h.palette[e * 3 + 1] / 255.0f,
                h.palette[e * 3 + 2] / 255.0f,
                e < h.transparency.size() ? h.transparency[e] / 255.0f : 1.0f};
      } else {
        // The divisor follows the depth, so a 2-bit sample of 1 becomes 1/3 and one of 3 becomes
        // 1.
        const auto f = [&](std::uint32_t c) {
          return static_cast<float>(s[c]) / static_cast<float>(largest);
        };
        switch (channels) {
          case 1:
            want = {f(0), f(0), f(0), 1};
            break;
          case 2:
            want = {f(0), f(0), f(0), f(1)};
            break;
          case 3:
            want = {f(0), f(1), f(2), 1};
            break;
          default:
            want = {f(0), f(1), f(2), f(3)};
            break;
        }
      }
      const mathlib::Vec4& got = t->pixels[i];
      // One step of a 16-bit sample is about 1.5e-5, so this tolerance still catches an error in
      // the lowest bit.
      ASSERT_NEAR(got.x, want.x, 1e-6f) << "pixel " << i;
      ASSERT_NEAR(got.y, want.y, 1e-6f) << "pixel " << i;
      ASSERT_NEAR(got.z, want.z, 1e-6f) << "pixel " << i;
      ASSERT_NEAR(got.w, want.w, 1e-6f) << "pixel " << i;
    }
  }
}

}  // namespace
}  // namespace duviraza::image
