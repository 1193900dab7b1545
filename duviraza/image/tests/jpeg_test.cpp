#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "duviraza/image/load.hpp"
#include "image_files.hpp"
#include "jpeg_files.hpp"

// JPEG, read through libjpeg itself: what it decodes, the damage it refuses
// and what it leaves whole.

namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::with_stray_bytes_before;

// `count` bytes of noise, which JPEG codes in many bits: a picture of
// 128 x 128 takes about 15 KB.
Bytes noise(std::size_t count) {
  Bytes b(count);
  std::uint32_t state = 1;
  for (std::uint8_t& v : b) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(state >> 24);
  }
  return b;
}

// A bad Huffman code is damage wherever it comes. libjpeg-turbo, handed the
// whole file at once, decodes most blocks of a sequential scan on a path
// that makes a bad code a zero without a warning; the scan then ends with a
// few bytes to spare, which alone would be harmless, so each sequential
// file here decoded so as whole. Its progressive scans always warn.
TEST(JpegDamage, ABadHuffmanCodeIsRefused) {
  using test_files::make_jpeg;
  using test_files::with_bad_huffman_code;
  const Bytes rgb = noise(128 * 128 * 3), grey = noise(128 * 128);
  struct Row {
    const char* name;
    Bytes intact;
    int scan;  // the scan damaged, from 1
  };
  const Row rows[] = {
      {"baseline, colour halved both ways: six blocks an MCU", make_jpeg({.width = 128, .height = 128}, rgb), 1},
      {"baseline grey: one block an MCU",
       make_jpeg({.width = 128, .height = 128, .components = 1, .stored = JCS_GRAYSCALE}, grey), 1},
      {"sequential, a scan a component: its second",
       make_jpeg({.width = 128, .height = 128, .scan_per_component = true}, rgb), 2},
      {"progressive: the first scan of the luma's AC coefficients",
       make_jpeg({.width = 128, .height = 128, .progressive = true}, rgb), 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(decode_image_rgba32f(r.intact, "intact.jpg", false).has_value());
    const auto damaged = decode_image_rgba32f(with_bad_huffman_code(r.intact, r.scan, 200), "x.jpg", false);
    EXPECT_FALSE(damaged.has_value());
    if (!damaged) {
      EXPECT_EQ(damaged.error(), ImageLoadError::FormatCorrupt);
    }
  }
}

// Stray bytes between two segments of a JPEG, between its scans, before a
// restart marker or after its last scan (left by many cameras and editors)
// are skipped by the codec, most with a warning, and the picture is whole:
// it decodes to the same pixels as the file without them.
TEST(ImageLoad, AJpegWithStrayBytesBetweenSegmentsDecodesWhole) {
  std::vector<std::uint8_t> rgb(64 * 48 * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes baseline = test_files::make_jpeg({.width = 64, .height = 48}, rgb);
  const Bytes progressive = test_files::make_jpeg({.width = 64, .height = 48, .progressive = true}, rgb);
  const Bytes restarting = test_files::make_jpeg({.width = 64, .height = 48, .restart_rows = 1}, rgb);
  struct Row {
    const char* name;
    const Bytes& clean;
    std::uint8_t marker;
    int nth;
  };
  const Row rows[] = {
      {"before the frame header", baseline, 0xc0, 1},
      {"before the scan", baseline, 0xda, 1},
      {"before the end of the image", baseline, 0xd9, 1},
      {"progressive, before its second scan", progressive, 0xda, 2},
      {"progressive, before its last scan", progressive, 0xda, 10},
      {"before a restart marker", restarting, 0xd1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto reference = decode_image_rgba32f(r.clean, "clean", false);
    ASSERT_TRUE(reference.has_value());
    ASSERT_LT(test_files::jpeg_marker_at(r.clean, r.marker, r.nth), r.clean.size());
    const auto t = decode_image_rgba32f(with_stray_bytes_before(r.clean, r.marker, r.nth), "stray", false);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->width, reference->width);
    EXPECT_EQ(t->height, reference->height);
    EXPECT_TRUE(t->pixels == reference->pixels);
  }
}

// The samples the codec library's own JPEG reader gives for `file`, rows
// top first; nothing when it refuses the file or reports any message.
std::optional<std::pair<OIIO::ImageSpec, Bytes>> read_with_codec_library(const Bytes& file) {
  OIIO::Filesystem::IOMemReader memory(file.data(), file.size());
  auto input = OIIO::ImageInput::open("reference.jpg", nullptr, &memory);
  if (!input) {
    (void)OIIO::geterror();
    return std::nullopt;
  }
  const OIIO::ImageSpec spec = input->spec();
  Bytes samples(spec.image_bytes());
  const bool read = input->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::UINT8, samples.data());
  const bool quiet = !input->has_error();
  (void)input->geterror();
  if (!read || !quiet) return std::nullopt;
  return std::pair{spec, std::move(samples)};
}

// JPEG is read through libjpeg itself: every kind of JPEG decodes to the
// samples the codec library's JPEG reader gives (grey copied into red,
// green and blue; CMYK made RGB as it makes it; the EXIF orientation not
// applied), and what that reader cannot read is refused.
TEST(ImageLoad, JpegsDecodeAsTheCodecLibrarysReaderReadsThem) {
  using test_files::JpegLayout;
  using test_files::make_jpeg;
  const auto samples = [](int width, int height, int channels) {
    Bytes s(static_cast<std::size_t>(width * height * channels));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>((i * 37 + i / 97 * 11) % 256);
    return s;
  };
  const Bytes rgb = samples(48, 40, 3), grey = samples(48, 40, 1), cmyk = samples(48, 40, 4);
  // `s` (`width` pixels of `channels` a row) with its rows from `first` on
  // of one grey.
  const auto flat_below = [](Bytes s, std::size_t width, std::size_t channels, std::size_t first) {
    std::fill(s.begin() + static_cast<std::ptrdiff_t>(first * width * channels), s.end(), 90);
    return s;
  };
  // A grey ramp, left to right.
  const auto smooth = [](int width, int height) {
    Bytes s(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i % static_cast<std::size_t>(width) * 2);
    return s;
  };
  // The precision of the hand-made file's frame header made 12 bits.
  Bytes twelve_bits = test_files::make_progressive_grey_jpeg(64, 64, 64);
  twelve_bits.at(test_files::jpeg_marker_at(twelve_bits, 0xc2) + 4) = 12;
  struct Row {
    const char* name;
    Bytes file;
    bool decodes;
  };
  const Row rows[] = {
      {"baseline, colour subsampled", make_jpeg({.width = 48, .height = 40}, rgb), true},
      {"progressive", make_jpeg({.width = 48, .height = 40, .progressive = true}, rgb), true},
      {"grey", make_jpeg({.width = 48, .height = 40, .components = 1, .stored = JCS_GRAYSCALE}, grey), true},
      {"progressive grey",
       make_jpeg({.width = 48, .height = 40, .components = 1, .stored = JCS_GRAYSCALE, .progressive = true}, grey), true},
      // An APP14 marker names the colour transform: none for RGB and CMYK,
      // YCC for YCCK; its CMYK is stored inverted (255 is no ink).
      {"RGB stored as RGB (APP14, no transform)", make_jpeg({.width = 48, .height = 40, .stored = JCS_RGB}, rgb), true},
      {"CMYK (APP14, inverted)", make_jpeg({.width = 48, .height = 40, .components = 4, .stored = JCS_CMYK}, cmyk), true},
      {"YCCK (APP14, inverted)", make_jpeg({.width = 48, .height = 40, .components = 4, .stored = JCS_YCCK}, cmyk), true},
      {"progressive CMYK",
       make_jpeg({.width = 48, .height = 40, .components = 4, .stored = JCS_CMYK, .progressive = true}, cmyk), true},
      {"a scan a component", make_jpeg({.width = 48, .height = 40, .scan_per_component = true}, rgb), true},
      {"restart markers", make_jpeg({.width = 48, .height = 40, .restart_rows = 1}, rgb), true},
      {"arithmetic coding", make_jpeg({.width = 48, .height = 40, .arithmetic = true}, rgb), true},
      {"arithmetic coding, progressive", make_jpeg({.width = 48, .height = 40, .progressive = true, .arithmetic = true}, rgb),
       true},
      {"arithmetic coding, restart markers",
       make_jpeg({.width = 48, .height = 40, .restart_rows = 1, .arithmetic = true}, rgb), true},
      // The arithmetic decoder reaches the end-of-image marker before the
      // last block of these scans: their encoder left out the zero bytes
      // that end them, as the standard lets it. Their pictures are whole.
      {"arithmetic coding, the rows below the 32nd of one grey (its data end in the 14th MCU of 18)",
       make_jpeg({.width = 48, .height = 96, .arithmetic = true}, flat_below(samples(48, 96, 3), 48, 3, 32)), true},
      {"arithmetic coding, progressive, a grey ramp (the data of two scans end in their first block of 30)",
       make_jpeg({.width = 48, .height = 40, .components = 1, .stored = JCS_GRAYSCALE, .progressive = true,
                  .arithmetic = true},
                 smooth(48, 40)),
       true},
      {"progressive, colour at full size (4:4:4)",
       make_jpeg({.width = 48, .height = 40, .progressive = true, .full_chroma = true}, rgb), true},
      {"odd size", make_jpeg({.width = 37, .height = 23}, samples(37, 23, 3)), true},
      {"EXIF orientation 6", test_files::with_exif_orientation(make_jpeg({.width = 48, .height = 40}, rgb), 6), true},
      {"12-bit samples", twelve_bits, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto reference = read_with_codec_library(r.file);
    const auto t = decode_image_rgba32f(r.file, "x.jpg", false);
    ASSERT_EQ(reference.has_value(), r.decodes);
    ASSERT_EQ(t.has_value(), r.decodes);
    if (!r.decodes) continue;
    const auto& [spec, ref] = *reference;
    ASSERT_EQ(t->width, static_cast<std::uint32_t>(spec.width));
    ASSERT_EQ(t->height, static_cast<std::uint32_t>(spec.height));
    ASSERT_TRUE(spec.nchannels == 1 || spec.nchannels == 3) << spec.nchannels;
    // The same 8-bit samples: a step is 1/255.
    const auto channels = static_cast<std::size_t>(spec.nchannels);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < t->pixels.size(); ++i) {
      for (std::size_t c = 0; c < 4; ++c) {
        const float expected = c == 3 ? 1.0f : ref[i * channels + (channels == 1 ? 0 : c)] / 255.0f;
        differ += std::abs(t->pixels[i][static_cast<int>(c)] - expected) > 1e-6f;
      }
    }
    EXPECT_EQ(differ, 0u);
  }
}

}  // namespace
}  // namespace duviraza::image
