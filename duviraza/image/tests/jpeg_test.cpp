#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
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

// A picture of `width` x `height` (`channels` samples a pixel) in squares of
// 16 pixels, each a smooth ramp, with a little noise: most high-frequency
// coefficients of its blocks are small.
Bytes photo_like(std::size_t width, std::size_t height, std::size_t channels) {
  Bytes b(width * height * channels);
  std::uint32_t state = 3;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      for (std::size_t c = 0; c < channels; ++c) {
        state = state * 1664525u + 1013904223u;
        const int ramp = static_cast<int>((x * 3 + y * 2 + c * 50) % 256) + static_cast<int>(state >> 29) - 4;
        const int v = (x / 16 + y / 16) % 2 ? 255 - ramp : ramp;
        b[(y * width + x) * channels + c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      }
    }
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

// `jpeg` with one byte of the data of its `nth` scan changed, the first from
// `from` bytes into the data on for which libjpeg, used plainly, decodes
// other samples than `intact` gives and warns of nothing but bytes it
// skipped before a marker `is_marker` takes: its decoder lost its place and
// had every block before the scan's data (or its restart interval's) ran
// out.
Bytes with_a_byte_changed_leaving_bytes_before(const Bytes& jpeg, int nth, std::size_t from,
                                               bool (*is_marker)(int)) {
  const auto intact = test_files::decode_with_libjpeg(jpeg);
  const auto [data, end] = test_files::scan_data_of(jpeg, nth);
  for (std::size_t at = data + from; at < end; ++at) {
    // 0xFF starts a marker, or is data with a zero after it: both kept.
    if (jpeg[at] == 0xff || jpeg[at - 1] == 0xff) continue;
    Bytes changed = jpeg;
    changed[at] ^= jpeg[at] == (0xff ^ 0x5a) ? 0x3c : 0x5a;
    const auto d = test_files::decode_with_libjpeg(changed);
    const bool only_skipped = !d.warnings.empty() && std::ranges::all_of(d.warnings, [](int w) {
      return w == JWRN_EXTRANEOUS_DATA;
    }) && std::ranges::all_of(d.markers_after_skipped_bytes, is_marker);
    if (d.decoded && only_skipped && d.samples != intact.samples) return changed;
  }
  throw std::runtime_error("no byte of the scan leaves bytes before such a marker");
}

// `jpeg` with `bytes` put in at `at`.
Bytes with_bytes_at(Bytes jpeg, std::size_t at, const Bytes& bytes) {
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
  return jpeg;
}

// A marker of what comes before the next scan's data: its Huffman tables
// (libjpeg's compressor writes them before each scan) or its header.
bool is_next_scan(int marker) { return marker == 0xc4 || marker == 0xda; }

// The scans a common photo editor writes for a progressive JPEG of colour
// at full size: the DC coefficients of all three components but their last
// bit; each component's AC bands 1-5 and 6-63 but their last two bits;
// the next bit of each component's AC coefficients; then the last bit of
// every DC coefficient, and of each component's AC coefficients, luma's in
// the 12th scan.
constexpr jpeg_scan_info kEditorScans[] = {
    {3, {0, 1, 2, 0}, 0, 0, 0, 1},  {1, {0}, 1, 5, 0, 2},   {1, {1}, 1, 5, 0, 2},   {1, {2}, 1, 5, 0, 2},
    {1, {1}, 6, 63, 0, 2},          {1, {2}, 6, 63, 0, 2},  {1, {0}, 6, 63, 0, 2},  {1, {0}, 1, 63, 2, 1},
    {1, {1}, 1, 63, 2, 1},          {1, {2}, 1, 63, 2, 1},  {3, {0, 1, 2, 0}, 0, 0, 1, 0},
    {1, {0}, 1, 63, 1, 0},          {1, {1}, 1, 63, 1, 0},  {1, {2}, 1, 63, 1, 0},
};

// `rgb` (128 x 128) as that editor writes it: those 14 scans, and after the
// APP0 an APP12 segment of its own and an APP14 that names the YCbCr
// transform.
Bytes make_editor_progressive_jpeg(const Bytes& rgb) {
  const Bytes app12 = {0xff, 0xec, 0, 17, 'D', 'u', 'c', 'k', 'y', 0, 1, 0, 4, 0, 0, 0, 'P', 0, 0};
  const Bytes app14 = {0xff, 0xee, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0xc0, 0, 0, 0, 1};
  const Bytes plain =
      test_files::make_jpeg({.width = 128, .height = 128, .full_chroma = true, .scans = kEditorScans}, rgb);
  return test_files::with_segment_after_app0(test_files::with_segment_after_app0(plain, app14), app12);
}

// libjpeg decodes a scan block by block, never knowing where its data
// should end: when it has every block of the scan (or of a restart
// interval) before its data ends, the data was not what it read, and it
// skips the rest with only a warning. One changed byte makes it lose its
// place so; the picture it gives is another. Any byte between a scan's
// data and the next marker is damage, but for zero bytes before the end of
// the image: padding.
TEST(JpegDamage, BytesLeftBetweenAScansDataAndTheNextMarkerAreRefused) {
  using test_files::make_jpeg;
  const Bytes rgb = noise(128 * 128 * 3);
  const Bytes baseline = make_jpeg({.width = 128, .height = 128}, rgb);
  const Bytes restarting = make_jpeg({.width = 128, .height = 128, .restart_rows = 1}, rgb);
  const Bytes progressive = make_jpeg({.width = 128, .height = 128, .progressive = true}, rgb);
  const Bytes arithmetic_restarting =
      make_jpeg({.width = 128, .height = 128, .restart_rows = 1, .arithmetic = true}, rgb);
  const auto is_end_of_image = [](int marker) { return marker == JPEG_EOI; };
  const auto is_restart = [](int marker) { return (marker & 0xf8) == JPEG_RST0; };
  const auto is_table = [](int marker) { return marker == 0xc4; };
  const std::size_t first_restart = test_files::jpeg_marker_at(restarting, JPEG_RST0);
  const std::size_t after_first_progressive_scan = test_files::scan_data_of(progressive, 1).second;
  const std::size_t end_of_baseline = test_files::jpeg_marker_at(baseline, JPEG_EOI);
  struct Row {
    const char* name;
    Bytes file;
  };
  const Row rows[] = {
      {"baseline, a changed byte: bytes left before the end of the image",
       with_a_byte_changed_leaving_bytes_before(baseline, 1, 100, is_end_of_image)},
      {"restart markers, a changed byte: bytes left before a restart marker",
       with_a_byte_changed_leaving_bytes_before(restarting, 1, 100, is_restart)},
      {"progressive, a changed byte: bytes left before the next scan's table",
       with_a_byte_changed_leaving_bytes_before(progressive, 2, 100, is_table)},
      // The first scan of a band, not a refinement (Ah 0): bytes left after
      // it stay damage in a file whose refinement scans may leave some.
      {"the editor's 14 scans, a changed byte in the first of luma's AC 6-63: bytes left before the next scan",
       with_a_byte_changed_leaving_bytes_before(make_editor_progressive_jpeg(rgb), 7, 100, is_next_scan)},
      {"restart markers, four zeros before the first", with_bytes_at(restarting, first_restart, Bytes(4, 0))},
      // libjpeg's decoder may have read them ahead with the interval's last
      // codes, when it warns of them only with a later marker it has to
      // look for, if any.
      {"restart markers, two bytes before one, of which libjpeg says nothing",
       [&] {
         for (std::size_t at = first_restart; at + 1 < restarting.size(); ++at) {
           if (restarting[at] != 0xff || (restarting[at + 1] & 0xf8) != JPEG_RST0) continue;
           Bytes file = with_bytes_at(restarting, at, {0x12, 0x34});
           const auto plainly = test_files::decode_with_libjpeg(file);
           if (plainly.decoded && plainly.warnings.empty()) return file;
         }
         throw std::runtime_error("libjpeg warns of two bytes before each restart marker");
       }()},
      {"arithmetic coding, restart markers, eight bytes other than zero before the first",
       with_bytes_at(arithmetic_restarting, test_files::jpeg_marker_at(arithmetic_restarting, JPEG_RST0),
                     Bytes(8, 0x12))},
      {"progressive, four zeros after its first scan's data",
       with_bytes_at(progressive, after_first_progressive_scan, Bytes(4, 0))},
      {"baseline, 40 bytes of its scan's data again before the end of the image",
       with_bytes_at(baseline, end_of_baseline, Bytes(baseline.begin() + 1000, baseline.begin() + 1040))},
      {"baseline, zeros and a byte before the end of the image",
       with_bytes_at(baseline, end_of_baseline, [] {
         Bytes b(600, 0);
         b[300] = 1;
         return b;
       }())},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto t = decode_image_rgba32f(r.file, "x.jpg", false);
    EXPECT_FALSE(t.has_value());
    if (!t) {
      EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
    }
  }
}

// 0xFF fill bytes before a marker, which may stand before any, and zero
// bytes after the last scan (padding, from encoders that fill their output
// to a size) are skipped by the codec, the padding with a warning, and the
// picture is whole: it decodes to the same pixels as the file without them.
TEST(ImageLoad, AJpegWithFillBytesOrPaddingDecodesWhole) {
  std::vector<std::uint8_t> rgb(64 * 48 * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes baseline = test_files::make_jpeg({.width = 64, .height = 48}, rgb);
  const Bytes progressive = test_files::make_jpeg({.width = 64, .height = 48, .progressive = true}, rgb);
  const Bytes restarting = test_files::make_jpeg({.width = 64, .height = 48, .restart_rows = 1}, rgb);
  const Bytes arithmetic_restarting =
      test_files::make_jpeg({.width = 64, .height = 48, .restart_rows = 1, .arithmetic = true}, rgb);
  struct Row {
    const char* name;
    const Bytes& clean;
    std::uint8_t marker;
    int nth;
    Bytes bytes;
  };
  // libjpeg's decoder reads up to seven bytes ahead of the codes it
  // decodes, and warns only of the bytes it skips beyond those: of 600
  // bytes of padding always.
  const Row rows[] = {
      {"fill bytes before the frame header", baseline, 0xc0, 1, Bytes(4, 0xff)},
      {"fill bytes before the scan", baseline, 0xda, 1, Bytes(4, 0xff)},
      {"progressive, fill bytes between the table of its last scan and the scan", progressive, 0xda, 10,
       Bytes(4, 0xff)},
      {"zeros before the end of the image", baseline, 0xd9, 1, Bytes(4, 0)},
      {"600 zeros before the end of the image", baseline, 0xd9, 1, Bytes(600, 0)},
      {"progressive, 600 zeros before the end of the image", progressive, 0xd9, 1, Bytes(600, 0)},
      {"restart markers, 600 zeros before the end of the image", restarting, 0xd9, 1, Bytes(600, 0)},
      // The arithmetic decoder makes up zeros past the end of the data: the
      // zero bytes that end it may be left in or out.
      {"arithmetic coding, restart markers, eight zeros before one", arithmetic_restarting, 0xd1, 1, Bytes(8, 0)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto reference = decode_image_rgba32f(r.clean, "clean", false);
    ASSERT_TRUE(reference.has_value());
    const std::size_t at = test_files::jpeg_marker_at(r.clean, r.marker, r.nth);
    ASSERT_LT(at, r.clean.size());
    const auto t = decode_image_rgba32f(with_bytes_at(r.clean, at, r.bytes), "padded", false);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->width, reference->width);
    EXPECT_EQ(t->height, reference->height);
    EXPECT_TRUE(t->pixels == reference->pixels);
  }
}

// The samples of `t` that differ from `samples` (8 bits, `channels` of
// them, 1 or 3, a pixel, rows top first): grey is copied into red, green
// and blue, and alpha is 1.
std::size_t samples_differing(const IrTexture& t, const Bytes& samples, std::size_t channels) {
  if (samples.size() != t.pixels.size() * channels) return samples.size() + t.pixels.size() * channels;
  std::size_t differ = 0;
  for (std::size_t i = 0; i < t.pixels.size(); ++i) {
    for (std::size_t c = 0; c < 4; ++c) {
      const float expected = c == 3 ? 1.0f : samples[i * channels + (channels == 1 ? 0 : c)] / 255.0f;
      differ += std::abs(t.pixels[i][static_cast<int>(c)] - expected) > 1e-6f;
    }
  }
  return differ;
}

// Expects the reader to refuse `file` as damaged, or, where it is `whole`,
// to decode it to the samples libjpeg gives of it (`plainly`).
void expect_judged(const Bytes& file, const test_files::LibjpegDecode& plainly, bool whole) {
  const auto t = decode_image_rgba32f(file, "x.jpg", false);
  ASSERT_EQ(t.has_value(), whole);
  if (!t) {
    EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
    return;
  }
  EXPECT_EQ(samples_differing(*t, plainly.samples, static_cast<std::size_t>(plainly.channels)), 0u);
}

// Expects libjpeg to read `file` whole, warning of nothing, and the reader
// to refuse it or, where it is `whole`, to decode it as libjpeg does.
void expect_whole_file_judged(const Bytes& file, bool whole) {
  const auto plainly = test_files::decode_with_libjpeg(file);
  ASSERT_TRUE(plainly.decoded);
  ASSERT_TRUE(plainly.warnings.empty());
  expect_judged(file, plainly, whole);
}

// `jpeg` without its byte at `at`.
Bytes without_byte_at(Bytes jpeg, std::size_t at) {
  jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(at));
  return jpeg;
}

// A segment of the marker `marker` holding `data`, its length `short_by`
// bytes short of it: the last `short_by` bytes of `data` stand after the
// segment.
Bytes segment(std::uint8_t marker, const Bytes& data, std::size_t short_by = 0) {
  const std::size_t length = data.size() + 2 - short_by;
  Bytes s = {0xff, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  s.insert(s.end(), data.begin(), data.end());
  return s;
}

// The bytes of `text`, without an ending zero.
Bytes text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// `a` and `b` one after the other.
Bytes joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The data of an APP14 segment naming the YCbCr transform, as photo editors
// write it: "Adobe", version 100, no flags.
const Bytes kAdobeData = {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1};

// Between two segments only 0xFF fill bytes should stand, and any other
// byte is damage, whether the picture libjpeg gives changed or not (and
// libjpeg warns of nothing but the bytes it skipped), but for bytes left
// after an APPn or COM segment before the first scan (see the test after
// this one). A byte put into a quantization table leaves the table's last
// value before the next marker, the table shifted. A byte taken from the
// header of a progressive scan that refines coefficients, arithmetic coded
// with restart markers, has libjpeg skip the header and the scan's data to
// the first restart marker, then read the restart markers as markers
// between segments, skipping the data between them: the picture lacks
// that scan. After the first scan, bytes after a metadata segment may be a
// scan whose header's marker was lost (a progressive file then reads
// without a refinement scan), and an APPn marker right after a scan's data
// may be one damage wrote into the data: an arithmetic decoder stops there
// without a word, making up the blocks left, and the rest of the data
// follows the segment.
TEST(JpegDamage, BytesBetweenTwoSegmentsAreRefusedButAfterMetadata) {
  using test_files::jpeg_marker_at;
  using test_files::make_jpeg;
  using test_files::with_segment_after_app0;
  using test_files::with_stray_bytes_before;
  const Bytes rgb = noise(128 * 64 * 3);
  const Bytes baseline = make_jpeg({.width = 128, .height = 64}, rgb);
  const Bytes grey =
      make_jpeg({.width = 128, .height = 64, .components = 1, .stored = JCS_GRAYSCALE}, noise(128 * 64));
  const Bytes progressive = make_jpeg({.width = 128, .height = 64, .progressive = true}, rgb);
  const Bytes restarting = make_jpeg({.width = 128, .height = 64, .restart_rows = 1}, rgb);
  const Bytes arithmetic_sequential = make_jpeg({.width = 128, .height = 64, .arithmetic = true}, rgb);
  // Ten scans, each after a DAC segment: DC; luma AC 1-5, Cr, Cb, luma AC
  // 6-63 (all but their last bits); luma's next AC bit, the DC's last bit,
  // and each component's last AC bit, luma's last.
  const Bytes arithmetic =
      make_jpeg({.width = 128, .height = 64, .progressive = true, .restart_rows = 1, .arithmetic = true}, rgb);
  // Past the marker, the segment's length and the table's precision and
  // number: a byte put among its 64 values.
  const auto into_table = [](const Bytes& jpeg, int nth) {
    return with_bytes_at(jpeg, jpeg_marker_at(jpeg, 0xdb, nth) + 5 + 20, {0x5a});
  };
  const Bytes zeros(4, 0);
  const Bytes comment_and_text = joined(segment(0xfe, text("comment")), text("text"));
  // An APP1 segment of two bytes of data written over the data of the
  // first scan of `jpeg`, from about the middle of the data on.
  const auto app1_in_scan_data = [](const Bytes& jpeg) {
    Bytes file = test_files::with_marker_in_scan_data(jpeg, 1, 0xe1);
    const std::size_t at = jpeg_marker_at(file, 0xe1);
    file.at(at + 2) = 0;
    file.at(at + 3) = 4;
    return file;
  };
  struct Row {
    const char* name;
    const Bytes& intact;
    Bytes file;
    bool other_picture;  // libjpeg's picture of it is not the intact file's
  };
  const Row rows[] = {
      {"a byte put into its first quantization table, its last value left before the second", baseline,
       into_table(baseline, 1), true},
      {"a byte put into its second quantization table, its last value left before the frame header", baseline,
       into_table(baseline, 2), true},
      {"grey, a byte put into its quantization table", grey, into_table(grey, 1), true},
      {"four zeros after the start of the image", baseline, with_bytes_at(baseline, 2, zeros), false},
      {"four zeros after the quantization tables, before the frame header", baseline,
       with_stray_bytes_before(baseline, 0xc0), false},
      {"four zeros after the frame header, before the Huffman tables", baseline,
       with_stray_bytes_before(baseline, 0xc4), false},
      {"four zeros after the Huffman tables, before the scan", baseline, with_stray_bytes_before(baseline, 0xda),
       false},
      {"progressive, four zeros between the table of its second scan and the scan", progressive,
       with_stray_bytes_before(progressive, 0xda, 2), false},
      {"restart markers, four zeros after the restart interval, before the scan", restarting,
       with_stray_bytes_before(restarting, 0xda), false},
      {"arithmetic, four zeros after the conditioning, before the scan", arithmetic_sequential,
       with_stray_bytes_before(arithmetic_sequential, 0xda), false},
      {"an APP14 one byte short, and four zeros after the frame header", baseline,
       with_segment_after_app0(with_stray_bytes_before(baseline, 0xc4), segment(0xee, kAdobeData, 1)), false},
      {"an APP14, a quantization table holding no table, then four zeros", baseline,
       with_segment_after_app0(baseline, joined(joined(segment(0xee, kAdobeData), {0xff, 0xdb, 0, 2}), zeros)),
       false},
      {"a comment, TEM, then four bytes", baseline,
       with_segment_after_app0(baseline, joined(segment(0xfe, text("comment")), {0xff, 0x01, 0x12, 0x34, 0x56, 0x78})),
       false},
      {"progressive, a comment and text between the table of its second scan and the scan", progressive,
       with_bytes_at(progressive, jpeg_marker_at(progressive, 0xda, 2), comment_and_text), false},
      {"progressive, a comment and text right after its first scan's data", progressive,
       with_bytes_at(progressive, test_files::scan_data_of(progressive, 1).second, comment_and_text), false},
      {"arithmetic, an APP1 written into its scan's data, the rest of the data after it", arithmetic_sequential,
       app1_in_scan_data(arithmetic_sequential), true},
      {"arithmetic progressive, restart markers, the 0xFF taken from the header of its DC refinement (7th scan)",
       arithmetic, without_byte_at(arithmetic, jpeg_marker_at(arithmetic, 0xda, 7)), true},
      {"arithmetic progressive, restart markers, the 0xFF taken from the header of luma's last AC refinement "
       "(10th scan)",
       arithmetic, without_byte_at(arithmetic, jpeg_marker_at(arithmetic, 0xda, 10)), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(decode_image_rgba32f(r.intact, "intact.jpg", false).has_value());
    const auto plainly = test_files::decode_with_libjpeg(r.file);
    ASSERT_TRUE(plainly.decoded);
    ASSERT_FALSE(plainly.warnings.empty());
    ASSERT_TRUE(std::ranges::all_of(plainly.warnings, [](int w) { return w == JWRN_EXTRANEOUS_DATA; }));
    EXPECT_EQ(plainly.samples != test_files::decode_with_libjpeg(r.intact).samples, r.other_picture);
    expect_judged(r.file, plainly, false);
  }
}

// Photo editors and camera tools leave bytes after their metadata (APPn and
// COM segments), in files libjpeg decodes whole with one warning, that it
// skipped them: it skips them as it skips the segment's data, and they hold
// nothing of the picture. Each reads as the file without them does.
TEST(JpegDamage, BytesLeftAfterAMetadataSegmentAreSkipped) {
  using test_files::make_jpeg;
  using test_files::with_segment_after_app0;
  // libjpeg writes a JFIF APP0 first, the segments here come after it.
  const Bytes baseline = make_jpeg({.width = 64, .height = 48}, photo_like(64, 48, 3));
  const Bytes progressive = make_jpeg({.width = 64, .height = 48, .progressive = true}, photo_like(64, 48, 3));
  const Bytes scan_a_component =
      make_jpeg({.width = 64, .height = 48, .scan_per_component = true}, photo_like(64, 48, 3));
  const Bytes adobe = segment(0xee, kAdobeData);
  // A resource of IPTC data, 16 bytes of it: a record's version and a
  // caption.
  const Bytes photoshop = text(std::string_view("Photoshop 3.0\0" "8BIM\x04\x04\0\0\0\0\0\x10"
                                                "\x1c\x02\0\0\x02\0\x04\x1c\x02\x78\0\x04" "cat!",
                                                42));
  const Bytes xmp = text(std::string_view("http://ns.adobe.com/xap/1.0/\0<?xpacket begin='' "
                                          "id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>"
                                          "<?xpacket end='w'?>",
                                          135));
  // A JFIF extension holding a thumbnail coded as JPEG.
  const Bytes jfxx = {'J', 'F', 'X', 'X', 0, 0x10, 0xff, 0xd8, 0xff, 0xd9};
  const Bytes comment = segment(0xfe, text("Saved by a camera tool"));
  struct Row {
    const char* name;
    const Bytes& intact;
    Bytes file;
  };
  const Row rows[] = {
      {"an APP14 one byte short: its transform code left after it", baseline,
       with_segment_after_app0(baseline, segment(0xee, kAdobeData, 1))},
      {"an APP14 whose marker was lost: its length and data stand alone after the APP0", baseline,
       with_segment_after_app0(baseline, Bytes(adobe.begin() + 2, adobe.end()))},
      {"an APP14 followed by FF 00 00 02", baseline,
       with_segment_after_app0(baseline, joined(adobe, {0xff, 0, 0, 2}))},
      {"an APP13 whose length falls 16 bytes short of its data", baseline,
       with_segment_after_app0(baseline, segment(0xed, photoshop, 16))},
      {"an XMP APP1 two bytes short: '?>' left before the next marker", baseline,
       with_segment_after_app0(baseline, segment(0xe1, xmp, 2))},
      {"a JFXX APP0 followed by two zeros", baseline,
       with_segment_after_app0(baseline, joined(segment(0xe0, jfxx), {0, 0}))},
      {"a byte put into the JFIF APP0, its last byte left after it", baseline, with_bytes_at(baseline, 10, {0x5a})},
      {"a comment followed by text", baseline,
       with_segment_after_app0(baseline, joined(comment, text(" and more text")))},
      {"a comment and text between the quantization tables and the frame header", baseline,
       with_bytes_at(baseline, test_files::jpeg_marker_at(baseline, 0xc0), joined(comment, text("text")))},
      {"an APP14 one byte short, then a comment followed by text", baseline,
       with_segment_after_app0(baseline, joined(joined(segment(0xee, kAdobeData, 1), comment), text("text")))},
      {"an APP14 followed by bytes holding 0xFF fill before a zero: FF FF 00 01", baseline,
       with_segment_after_app0(baseline, joined(adobe, {0xff, 0xff, 0, 1}))},
      {"progressive, an APP14 one byte short", progressive,
       with_segment_after_app0(progressive, segment(0xee, kAdobeData, 1))},
      {"sequential, a scan a component, an APP14 one byte short", scan_a_component,
       with_segment_after_app0(scan_a_component, segment(0xee, kAdobeData, 1))},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto plainly = test_files::decode_with_libjpeg(r.file);
    ASSERT_TRUE(plainly.decoded);
    ASSERT_FALSE(plainly.warnings.empty());
    ASSERT_TRUE(std::ranges::all_of(plainly.warnings, [](int w) { return w == JWRN_EXTRANEOUS_DATA; }));
    const auto intact = decode_image_rgba32f(r.intact, "intact.jpg", false);
    ASSERT_TRUE(intact.has_value());
    const auto t = decode_image_rgba32f(r.file, "x.jpg", false);
    EXPECT_TRUE(t.has_value());
    if (!t) continue;
    EXPECT_EQ(t->width, intact->width);
    EXPECT_EQ(t->height, intact->height);
    EXPECT_TRUE(t->pixels == intact->pixels);
  }
}

// A segment whose marker was lost right after a metadata segment leaves its
// length and data there, skipped as bytes left after the metadata, and the
// picture lacks it: the file is refused, or reads as the intact file does.
// libjpeg fails without a quantization table, a frame header or a first
// scan, and the reader refuses a file of several scans without its first.
// libjpeg makes up a Huffman table, or arithmetic conditioning, a scan
// needs and no segment defined, and decodes a picture with it, another
// where the table lost was another (in small pictures often without a
// warning): once bytes after metadata are kept, such a scan is refused,
// whatever the table lost.
TEST(JpegDamage, ASegmentWhoseMarkerWasLostAfterMetadataIsRefusedOrReadsWhole) {
  using test_files::make_jpeg;
  const Bytes rgb = photo_like(64, 48, 3);
  const Bytes baseline = make_jpeg({.width = 64, .height = 48}, rgb);
  const Bytes optimized = make_jpeg({.width = 64, .height = 48, .optimized = true}, rgb);
  const Bytes progressive = make_jpeg({.width = 64, .height = 48, .progressive = true}, rgb);
  const Bytes scan_a_component = make_jpeg({.width = 64, .height = 48, .scan_per_component = true}, rgb);
  const Bytes restarting = make_jpeg({.width = 64, .height = 48, .restart_rows = 1}, rgb);
  const Bytes arithmetic = make_jpeg({.width = 64, .height = 48, .arithmetic = true}, rgb);
  const Bytes arithmetic_restarting =
      make_jpeg({.width = 64, .height = 48, .restart_rows = 1, .arithmetic = true}, rgb);
  const Bytes arithmetic_k20 = make_jpeg({.width = 64, .height = 48, .arithmetic = true, .arithmetic_ac_k = 20}, rgb);
  // A picture of 40 x 8 (its Huffman tables made for it), whose data
  // libjpeg decodes with the standard tables without a warning.
  const Bytes small = make_jpeg({.width = 40, .height = 8, .quality = 75, .optimized = true}, noise(40 * 8 * 3));
  // `jpeg` with a comment put before its `nth` marker `marker`, whose 0xFF
  // and code are then taken away.
  const auto lost_after_a_comment = [](const Bytes& jpeg, std::uint8_t marker, int nth) {
    const std::size_t at = test_files::jpeg_marker_at(jpeg, marker, nth);
    Bytes file = jpeg;
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at) + 2);
    return with_bytes_at(file, at, segment(0xfe, text("comment")));
  };
  struct Row {
    const char* name;
    const Bytes& intact;
    Bytes file;
    bool reads;
  };
  const Row rows[] = {
      {"the JFIF APP0", baseline, lost_after_a_comment(baseline, 0xe0, 1), true},
      {"the first quantization table", baseline, lost_after_a_comment(baseline, 0xdb, 1), false},
      {"the second quantization table", baseline, lost_after_a_comment(baseline, 0xdb, 2), false},
      {"the frame header", baseline, lost_after_a_comment(baseline, 0xc0, 1), false},
      {"the first Huffman table, the standard one", baseline, lost_after_a_comment(baseline, 0xc4, 1), false},
      {"the last Huffman table, the standard one", baseline, lost_after_a_comment(baseline, 0xc4, 4), false},
      {"the first Huffman table, made for the picture", optimized, lost_after_a_comment(optimized, 0xc4, 1), false},
      {"the last Huffman table, made for the picture", optimized, lost_after_a_comment(optimized, 0xc4, 4), false},
      {"40 x 8, the first Huffman table, made for the picture", small, lost_after_a_comment(small, 0xc4, 1), false},
      {"progressive, the Huffman table of its first scan", progressive, lost_after_a_comment(progressive, 0xc4, 1),
       false},
      {"a scan a component, the first Huffman table", scan_a_component,
       lost_after_a_comment(scan_a_component, 0xc4, 1), false},
      {"the restart interval", restarting, lost_after_a_comment(restarting, 0xdd, 1), false},
      {"arithmetic, restart markers, the restart interval", arithmetic_restarting,
       lost_after_a_comment(arithmetic_restarting, 0xdd, 1), false},
      {"arithmetic, the conditioning, the default one", arithmetic, lost_after_a_comment(arithmetic, 0xcc, 1), false},
      {"arithmetic, the conditioning, AC at 20", arithmetic_k20, lost_after_a_comment(arithmetic_k20, 0xcc, 1), false},
      {"the scan header", baseline, lost_after_a_comment(baseline, 0xda, 1), false},
      {"progressive, its first scan's header", progressive, lost_after_a_comment(progressive, 0xda, 1), false},
      {"a scan a component, its first scan's header", scan_a_component,
       lost_after_a_comment(scan_a_component, 0xda, 1), false},
  };
  // What makes the small picture's row matter: with the standard tables its
  // data decode to another picture, and libjpeg says nothing but that it
  // skipped the bytes.
  {
    const auto plainly = test_files::decode_with_libjpeg(lost_after_a_comment(small, 0xc4, 1));
    ASSERT_TRUE(plainly.decoded);
    ASSERT_EQ(plainly.warnings, std::vector<int>{JWRN_EXTRANEOUS_DATA});
    ASSERT_NE(plainly.samples, test_files::decode_with_libjpeg(small).samples);
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto intact = decode_image_rgba32f(r.intact, "intact.jpg", false);
    ASSERT_TRUE(intact.has_value());
    const auto t = decode_image_rgba32f(r.file, "x.jpg", false);
    EXPECT_EQ(t.has_value(), r.reads);
    if (!t) {
      EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
      continue;
    }
    EXPECT_TRUE(t->pixels == intact->pixels);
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
    EXPECT_EQ(samples_differing(*t, ref, static_cast<std::size_t>(spec.nchannels)), 0u);
  }
}

// A JPEG whose data ends between two scans, its end-of-image marker put
// back, decodes without a warning from libjpeg: the coefficients no scan
// coded are left zero, and the picture is another (one scan of ten of a
// progressive file gives blocks of 8 x 8 pixels of one colour). Every
// coefficient of every component must have come in some scan; a file that
// leaves out only the last bits of some (the refinement scans) is whole,
// and decodes as libjpeg decodes it.
TEST(JpegDamage, AFileCutBetweenItsScansIsRefusedUnlessEveryCoefficientCame) {
  using test_files::make_jpeg;
  using test_files::with_scans_after_cut;
  const Bytes rgb = noise(64 * 48 * 3), grey = noise(64 * 48);
  // Scans of colour: DC; luma 1-5, Cr, Cb, luma 6-63 (of all bits but the
  // last ones); then their refinements.
  const Bytes progressive = make_jpeg({.width = 64, .height = 48, .progressive = true}, rgb);
  // Scans of grey: DC; AC 1-5, AC 6-63; then the refinements.
  const Bytes progressive_grey =
      make_jpeg({.width = 64, .height = 48, .components = 1, .stored = JCS_GRAYSCALE, .progressive = true}, grey);
  const Bytes arithmetic =
      make_jpeg({.width = 64, .height = 48, .progressive = true, .arithmetic = true}, rgb);
  const Bytes scan_a_component = make_jpeg({.width = 64, .height = 48, .scan_per_component = true}, rgb);
  struct Row {
    const char* name;
    Bytes file;
    bool whole;
  };
  const Row rows[] = {
      {"progressive, its first scan of ten", with_scans_after_cut(progressive, 1), false},
      {"progressive, four scans of ten: luma 6-63 never came", with_scans_after_cut(progressive, 4), false},
      {"progressive grey, two scans of six", with_scans_after_cut(progressive_grey, 2), false},
      {"progressive, arithmetic coded, its first scan of ten", with_scans_after_cut(arithmetic, 1), false},
      {"sequential, a scan a component, its first scan of three", with_scans_after_cut(scan_a_component, 1), false},
      {"sequential, a scan a component, two scans of three", with_scans_after_cut(scan_a_component, 2), false},
      {"progressive, five scans of ten: every coefficient but its last bit", with_scans_after_cut(progressive, 5),
       true},
      {"progressive, nine scans of ten", with_scans_after_cut(progressive, 9), true},
      {"progressive grey, three scans of six", with_scans_after_cut(progressive_grey, 3), true},
      {"progressive, arithmetic coded, five scans of ten", with_scans_after_cut(arithmetic, 5), true},
      {"sequential, a scan a component, all three", with_scans_after_cut(scan_a_component, 3), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    expect_whole_file_judged(r.file, r.whole);
  }
}

// A scan script giving each coefficient of each of `components` components
// scans of its own: one of all its bits, or, for `bits_apart`, one of all
// its bits but the last and one of the last.
std::vector<jpeg_scan_info> scans_of_each_coefficient(int components, bool bits_apart) {
  std::vector<jpeg_scan_info> scans;
  const int al = bits_apart ? 1 : 0;
  for (int c = 0; c < components; ++c) scans.push_back({1, {c}, 0, 0, 0, al});
  if (bits_apart)
    for (int c = 0; c < components; ++c) scans.push_back({1, {c}, 0, 0, 1, 0});
  for (int c = 0; c < components; ++c) {
    for (int k = 1; k < DCTSIZE2; ++k) {
      scans.push_back({1, {c}, k, k, 0, al});
      if (bits_apart) scans.push_back({1, {c}, k, k, 1, 0});
    }
  }
  return scans;
}

// A scan script of 23 scans for colour, as encoders that split the AC
// coefficients into many bands write: the DC coefficients but their last
// bit; each component's AC coefficients in six bands, but their last bit;
// then the last bit of each component's AC coefficients and of the DC ones.
std::vector<jpeg_scan_info> scans_in_bands() {
  std::vector<jpeg_scan_info> scans = {{3, {0, 1, 2}, 0, 0, 0, 1}};
  constexpr std::pair<int, int> kBands[] = {{1, 2}, {3, 5}, {6, 9}, {10, 14}, {15, 27}, {28, 63}};
  for (int c = 0; c < 3; ++c)
    for (const auto& [first, last] : kBands) scans.push_back({1, {c}, first, last, 0, 1});
  for (int c = 0; c < 3; ++c) scans.push_back({1, {c}, 1, 63, 1, 0});
  scans.push_back({3, {0, 1, 2}, 0, 0, 1, 0});
  return scans;
}

// libjpeg goes over every block of a scan's components for each scan,
// however few bytes the scan's data takes (a run of blocks whose
// coefficients it leaves zero takes a code of a few bits), and a scan may
// code anew coefficients earlier scans coded: a file of many scans of a
// large picture of few bytes costs libjpeg seconds to minutes. The scans of
// a file may visit its picture's blocks 16 times over whatever its size
// (libjpeg's own progression, a photo editor's and an encoder's of a few
// dozen scans visit them 6 to 9 times), and 64 times more a byte of the
// file: those that visit more are refused, at the header of the scan that
// goes past it, and every other decodes as libjpeg decodes it, whatever
// its scans (a small picture, or a photograph's many bytes, justify them).
// Every file here is one libjpeg reads whole.
TEST(JpegScans, ScansVisitingThePictureMoreOftenThanItsBytesJustifyAreRefused) {
  using test_files::make_jpeg;
  using test_files::make_progressive_grey_jpeg;
  const auto one_colour = [](int width, int height) {
    return Bytes(static_cast<std::size_t>(width * height) * 3, 140);
  };
  const auto one_grey = [](int width, int height) { return Bytes(static_cast<std::size_t>(width * height), 90); };
  const auto progressive = [](int width, int height, int components, bool arithmetic, const Bytes& samples) {
    return make_jpeg({.width = width, .height = height, .components = components,
                      .stored = components == 1 ? JCS_GRAYSCALE : JCS_YCbCr, .progressive = true,
                      .arithmetic = arithmetic},
                     samples);
  };
  const auto scripted = [](int width, int height, int components, bool arithmetic,
                           std::span<const jpeg_scan_info> scans, const Bytes& samples) {
    return make_jpeg({.width = width, .height = height, .components = components,
                      .stored = components == 1 ? JCS_GRAYSCALE : JCS_YCbCr, .arithmetic = arithmetic,
                      .scans = scans},
                     samples);
  };
  const std::vector<jpeg_scan_info> grey_scans = scans_of_each_coefficient(1, false);
  const std::vector<jpeg_scan_info> colour_scans_bits_apart = scans_of_each_coefficient(3, true);
  const std::vector<jpeg_scan_info> bands = scans_in_bands();
  struct Row {
    const char* name;
    Bytes file;
    bool whole;
  };
  const Row rows[] = {
      {"libjpeg's progression, 512 x 512 of one colour", progressive(512, 512, 3, false, one_colour(512, 512)), true},
      {"libjpeg's progression, 512 x 512 of one colour, arithmetic coded",
       progressive(512, 512, 3, true, one_colour(512, 512)), true},
      {"libjpeg's progression, 512 x 512 of one grey, arithmetic coded",
       progressive(512, 512, 1, true, one_grey(512, 512)), true},
      {"libjpeg's progression, 512 x 512 of one colour at full size (4:4:4), arithmetic coded",
       make_jpeg({.width = 512, .height = 512, .progressive = true, .arithmetic = true, .full_chroma = true},
                 one_colour(512, 512)),
       true},
      {"libjpeg's progression, 333 x 177", progressive(333, 177, 3, false, photo_like(333, 177, 3)), true},
      {"libjpeg's progression, 333 x 177, arithmetic coded", progressive(333, 177, 3, true, photo_like(333, 177, 3)),
       true},
      {"libjpeg's progression, 7 x 3 grey, arithmetic coded", progressive(7, 3, 1, true, photo_like(7, 3, 1)), true},
      {"a photo editor's 14 scans, 512 x 512 of one colour, arithmetic coded",
       make_jpeg({.width = 512, .height = 512, .arithmetic = true, .full_chroma = true, .scans = kEditorScans},
                 one_colour(512, 512)),
       true},
      {"23 scans of AC bands, 512 x 512 of one colour, arithmetic coded",
       scripted(512, 512, 3, true, bands, one_colour(512, 512)), true},
      {"384 scans, each coefficient's own, 64 x 64 of one colour, arithmetic coded",
       scripted(64, 64, 3, true, colour_scans_bits_apart, one_colour(64, 64)), true},
      {"64 scans, each coefficient's own, 512 x 512 of a photograph's grey, arithmetic coded",
       scripted(512, 512, 1, true, grey_scans, photo_like(512, 512, 1)), true},
      {"64 scans, each coefficient's own, 512 x 512 of one grey, arithmetic coded",
       scripted(512, 512, 1, true, grey_scans, one_grey(512, 512)), false},
      {"64 scans, each coefficient's own, 1024 x 1024 of one grey",
       scripted(1024, 1024, 1, false, grey_scans, one_grey(1024, 1024)), false},
      {"384 scans, each coefficient's own, all bits but the last apart, 512 x 512 of one colour, arithmetic coded",
       scripted(512, 512, 3, true, colour_scans_bits_apart, one_colour(512, 512)), false},
      // Made by hand: a DC scan of a bit a block, then AC scans each coding
      // every AC coefficient anew.
      {"2048 x 2048 of one grey, its DC scan and 40 AC scans",
       make_progressive_grey_jpeg(2048, 2048, 2048 * 2048 / 512, 40), false},
      {"64 x 64 of one grey, its DC scan and 2000 AC scans", make_progressive_grey_jpeg(64, 64, 64 * 64 / 512, 2000),
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    expect_whole_file_judged(r.file, r.whole);
  }
}

// Where the restart markers in the data of the `nth` scan of `jpeg` are.
std::vector<std::size_t> restart_markers_in(const Bytes& jpeg, int nth) {
  const auto [data, end] = test_files::scan_data_of(jpeg, nth);
  std::vector<std::size_t> at;
  for (std::size_t i = data; i + 1 < end; ++i)
    if (jpeg[i] == 0xff && (jpeg[i + 1] & 0xf8) == JPEG_RST0) at.push_back(i);
  return at;
}

// Bytes left after a Huffman-coded progressive scan that refines
// coefficients (its Ah not 0) are kept, before any marker: a common photo
// editor writes files that leave thousands of bytes after luma's last AC
// refinement, which libjpeg's own tool decodes, and nothing libjpeg reports
// tells those bytes from damage. Each decodes as libjpeg decodes it, which
// warns of nothing but those bytes.
TEST(JpegDamage, BytesLeftAfterAHuffmanCodedRefinementScanAreKept) {
  using test_files::make_jpeg;
  const Bytes rgb = noise(128 * 128 * 3);
  const Bytes editor = make_editor_progressive_jpeg(rgb);
  // Ten scans, the last five refinements: luma's last AC bit comes last.
  const Bytes progressive = make_jpeg({.width = 128, .height = 128, .progressive = true}, rgb);
  const Bytes restarting = make_jpeg({.width = 128, .height = 128, .progressive = true, .restart_rows = 1}, rgb);
  const Bytes bytes(40, 0x5a);
  const auto after_scan = [](const Bytes& jpeg, int nth) { return test_files::scan_data_of(jpeg, nth).second; };
  struct Row {
    const char* name;
    Bytes file;
  };
  const Row rows[] = {
      {"the editor's 14 scans, a changed byte in luma's last AC refinement (the 12th): bytes left before the next scan",
       with_a_byte_changed_leaving_bytes_before(editor, 12, 100, is_next_scan)},
      {"the editor's 14 scans, 40 bytes after luma's last AC refinement",
       with_bytes_at(editor, after_scan(editor, 12), bytes)},
      {"the editor's 14 scans, 40 bytes after its DC refinement (the 11th)",
       with_bytes_at(editor, after_scan(editor, 11), bytes)},
      {"the editor's 14 scans, 40 bytes after luma's first AC refinement (the 8th)",
       with_bytes_at(editor, after_scan(editor, 8), bytes)},
      {"progressive, 40 bytes after its last scan, before the end of the image",
       with_bytes_at(progressive, after_scan(progressive, 10), bytes)},
      {"progressive, restart markers, 40 bytes before one in its last scan",
       with_bytes_at(restarting, restart_markers_in(restarting, 10).at(0), bytes)},
      // libjpeg's decoder may have read them ahead with the interval's last
      // codes, when it warns of them only with a later marker it has to
      // look for, if any.
      {"progressive, restart markers, two bytes before one in its last scan, of which libjpeg says nothing",
       [&] {
         for (const std::size_t at : restart_markers_in(restarting, 10)) {
           Bytes file = with_bytes_at(restarting, at, {0x12, 0x34});
           const auto plainly = test_files::decode_with_libjpeg(file);
           if (plainly.decoded && plainly.warnings.empty()) return file;
         }
         throw std::runtime_error("libjpeg warns of two bytes before each restart marker");
       }()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto plainly = test_files::decode_with_libjpeg(r.file);
    ASSERT_TRUE(plainly.decoded);
    ASSERT_TRUE(std::ranges::all_of(plainly.warnings, [](int w) { return w == JWRN_EXTRANEOUS_DATA; }));
    const auto t = decode_image_rgba32f(r.file, "x.jpg", false);
    EXPECT_TRUE(t.has_value());
    if (!t) continue;
    EXPECT_EQ(samples_differing(*t, plainly.samples, static_cast<std::size_t>(plainly.channels)), 0u);
  }
}

// `jpeg` with one bit of the data of its `nth` scan changed, the first from
// `from` bytes into the data on for which libjpeg, used plainly, decodes
// other samples than `jpeg` gives and warns of nothing but bytes it skipped
// after the data of a scan that refines coefficients (its Ah not 0): the
// scan changed gave other coefficients without a word, and a later
// refinement scan, reading its data by them, lost its place.
Bytes with_a_bit_changed_showing_only_after_a_refinement(const Bytes& jpeg, int nth, std::size_t from) {
  const auto intact = test_files::decode_with_libjpeg(jpeg);
  const auto [data, end] = test_files::scan_data_of(jpeg, nth);
  for (std::size_t at = data + from; at < end; ++at) {
    // 0xFF starts a marker, or is data with a zero after it: both kept.
    if (jpeg[at] == 0xff || jpeg[at - 1] == 0xff) continue;
    for (int bit = 0; bit < 8; ++bit) {
      Bytes changed = jpeg;
      changed[at] ^= static_cast<std::uint8_t>(1u << bit);
      if (changed[at] == 0xff) continue;
      const auto d = test_files::decode_with_libjpeg(changed);
      const bool only_after_refinement =
          !d.warnings.empty() &&
          std::ranges::all_of(d.warnings, [](int w) { return w == JWRN_EXTRANEOUS_DATA; }) &&
          std::ranges::all_of(d.skipped_bytes_after_refinement, [](bool after) { return after; });
      if (d.decoded && only_after_refinement && d.samples != intact.samples) return changed;
    }
  }
  throw std::runtime_error("no bit of the scan shows only as bytes left after a refinement scan");
}

// How a refinement scan reads its data depends on which coefficients
// earlier scans made nonzero, so a changed bit in an earlier scan, which
// libjpeg reads without a word, often shows only as bytes left after a
// later refinement scan, and the picture is another. After an
// arithmetic-coded refinement scan those bytes are damage, as after any
// scan (an arithmetic decoder warns of almost nothing else), but for zero
// bytes before a marker, which its encoder may leave in or out; libjpeg's
// own arithmetic encoder leaves no byte there, so its files of every size
// and quality decode whole, as libjpeg decodes them. After a Huffman-coded
// refinement scan they are kept (see the test above), and damage in an
// earlier scan passes so.
TEST(JpegDamage, BytesLeftAfterARefinementScanAreDamageWhenItIsArithmeticCoded) {
  using test_files::make_jpeg;
  const Bytes rgb = noise(128 * 128 * 3);
  // Ten scans: DC; luma AC 1-5, Cr, Cb, luma AC 6-63 (all but their last
  // bits); then luma's next AC bit, the DC's last bit, and each
  // component's last AC bit, luma's last.
  const Bytes arithmetic = make_jpeg({.width = 128, .height = 128, .progressive = true, .arithmetic = true}, rgb);
  const Bytes arithmetic_restarting = make_jpeg(
      {.width = 128, .height = 128, .progressive = true, .restart_rows = 1, .arithmetic = true}, rgb);
  // Pictures whose blocks have few high coefficients, unlike noise's: how
  // a refinement scan reads its data depends much on which of them earlier
  // scans made nonzero. At quality 75.
  const auto smooth = [](const test_files::JpegLayout& layout) {
    test_files::JpegLayout l = layout;
    l.width = 96;
    l.height = 64;
    l.progressive = true;
    l.quality = 75;
    if (l.components == 1) l.stored = JCS_GRAYSCALE;
    return make_jpeg(l, photo_like(96, 64, static_cast<std::size_t>(l.components)));
  };
  const Bytes smooth_arithmetic = smooth({.arithmetic = true});
  const Bytes smooth_arithmetic_grey = smooth({.components = 1, .arithmetic = true});
  const Bytes smooth_arithmetic_restarting = smooth({.restart_rows = 1, .arithmetic = true});
  const Bytes smooth_huffman = smooth({});
  const Bytes bytes(40, 0x5a);
  const auto after_scan = [](const Bytes& jpeg, int nth) { return test_files::scan_data_of(jpeg, nth).second; };
  // A valid arithmetic-coded progressive file of `width` x `height` at
  // `quality`, of noise or of a smooth picture, colour or grey.
  const auto valid = [](int width, int height, int quality, bool is_noise, int components) {
    const auto count = static_cast<std::size_t>(components);
    return make_jpeg({.width = width, .height = height, .components = components,
                      .stored = components == 1 ? JCS_GRAYSCALE : JCS_YCbCr, .progressive = true, .arithmetic = true,
                      .quality = quality},
                     is_noise ? noise(static_cast<std::size_t>(width * height) * count)
                              : photo_like(static_cast<std::size_t>(width), static_cast<std::size_t>(height), count));
  };
  struct Row {
    const char* name;
    Bytes file;
    bool whole;
  };
  const Row rows[] = {
      {"arithmetic, a changed bit in luma's AC 1-5 (the 2nd scan): bytes left after a refinement scan only",
       with_a_bit_changed_showing_only_after_a_refinement(smooth_arithmetic, 2, 0), false},
      {"arithmetic, a changed bit in Cr's AC (the 3rd scan): bytes left after a refinement scan only",
       with_a_bit_changed_showing_only_after_a_refinement(smooth_arithmetic, 3, 0), false},
      {"arithmetic, a changed bit in luma's AC 6-63 (the 5th scan): bytes left after a refinement scan only",
       with_a_bit_changed_showing_only_after_a_refinement(smooth_arithmetic, 5, 0), false},
      {"arithmetic grey, a changed bit in AC 1-5 (the 2nd scan): bytes left after a refinement scan only",
       with_a_bit_changed_showing_only_after_a_refinement(smooth_arithmetic_grey, 2, 0), false},
      {"arithmetic, restart markers, a changed bit in luma's AC 1-5: bytes left after a refinement scan only",
       with_a_bit_changed_showing_only_after_a_refinement(smooth_arithmetic_restarting, 2, 0), false},
      {"arithmetic, 40 bytes after its last scan, before the end of the image",
       with_bytes_at(arithmetic, after_scan(arithmetic, 10), bytes), false},
      {"arithmetic, 40 bytes after its DC refinement (the 7th scan)",
       with_bytes_at(arithmetic, after_scan(arithmetic, 7), bytes), false},
      {"arithmetic, restart markers, 40 bytes before one in its last scan",
       with_bytes_at(arithmetic_restarting, restart_markers_in(arithmetic_restarting, 10).at(0), bytes), false},
      {"arithmetic, 40 zeros after its last scan",
       with_bytes_at(arithmetic, after_scan(arithmetic, 10), Bytes(40, 0)), true},
      {"arithmetic, 40 zeros after its DC refinement",
       with_bytes_at(arithmetic, after_scan(arithmetic, 7), Bytes(40, 0)), true},
      {"arithmetic, restart markers, 8 zeros before one in its last scan",
       with_bytes_at(arithmetic_restarting, restart_markers_in(arithmetic_restarting, 10).at(0), Bytes(8, 0)), true},
      {"valid arithmetic, 1 x 1 grey, quality 100", valid(1, 1, 100, true, 1), true},
      {"valid arithmetic, 7 x 3 colour, quality 10", valid(7, 3, 10, true, 3), true},
      {"valid arithmetic, 33 x 31 colour, smooth, quality 100", valid(33, 31, 100, false, 3), true},
      {"valid arithmetic, 64 x 48 grey, smooth, quality 50", valid(64, 48, 50, false, 1), true},
      {"valid arithmetic, 257 x 130 colour noise, quality 75", valid(257, 130, 75, true, 3), true},
      {"valid arithmetic, 200 x 120 colour, smooth, quality 1", valid(200, 120, 1, false, 3), true},
      // Kept as libjpeg decodes them, whatever picture that is.
      {"Huffman, a changed bit in luma's AC 1-5 (the 2nd scan): bytes left after a refinement scan only",
       with_a_bit_changed_showing_only_after_a_refinement(smooth_huffman, 2, 0), true},
      {"Huffman, a changed bit in luma's AC 6-63 (the 5th scan): bytes left after a refinement scan only",
       with_a_bit_changed_showing_only_after_a_refinement(smooth_huffman, 5, 0), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto plainly = test_files::decode_with_libjpeg(r.file);
    ASSERT_TRUE(plainly.decoded);
    ASSERT_TRUE(std::ranges::all_of(plainly.warnings, [](int w) { return w == JWRN_EXTRANEOUS_DATA; }));
    expect_judged(r.file, plainly, r.whole);
  }
}

// A marker without parameters (TEM, 0xFF 0x01; a restart marker in a scan
// that has none) in a scan's data ends the data there: the arithmetic
// decoder makes up zeros for the blocks left, without a warning, and
// libjpeg then skips the rest of the data, warning only that it skipped
// bytes before the next marker. They are the rest of the scan, damage as
// bytes left after a scan's data are; the picture is another. Zeros after
// it that follow the data of an arithmetic-coded scan stay the zeros its
// encoder may leave out. Between two segments the bytes after such a
// marker are bytes between two segments, refused as any there.
TEST(JpegDamage, BytesSkippedAfterAMarkerThatCutAScansDataShortAreRefused) {
  using test_files::make_jpeg;
  using test_files::with_marker_in_scan_data;
  const Bytes rgb = noise(128 * 128 * 3);
  const Bytes baseline = make_jpeg({.width = 128, .height = 128}, rgb);
  const Bytes progressive = make_jpeg({.width = 128, .height = 128, .progressive = true}, rgb);
  const Bytes arithmetic = make_jpeg({.width = 128, .height = 128, .arithmetic = true}, rgb);
  const Bytes arithmetic_progressive =
      make_jpeg({.width = 128, .height = 128, .progressive = true, .arithmetic = true}, rgb);
  const Bytes tem_and_zeros = {0xff, 0x01, 0, 0, 0, 0};
  const Bytes tem_and_bytes = {0xff, 0x01, 0x12, 0x34, 0x56, 0x78};
  const auto before = [](const Bytes& jpeg, std::uint8_t marker, int nth) {
    return test_files::jpeg_marker_at(jpeg, marker, nth);
  };
  struct Row {
    const char* name;
    Bytes file;
    bool whole;
  };
  const Row rows[] = {
      {"arithmetic coding, TEM in the middle of its scan's data", with_marker_in_scan_data(arithmetic, 1, 0x01), false},
      {"arithmetic coding, a restart marker in the middle of its scan's data, which has none",
       with_marker_in_scan_data(arithmetic, 1, JPEG_RST0), false},
      {"arithmetic coding, progressive, TEM in the middle of its first scan's data",
       with_marker_in_scan_data(arithmetic_progressive, 1, 0x01), false},
      {"arithmetic coding, TEM and bytes after its scan's data",
       with_bytes_at(arithmetic, before(arithmetic, JPEG_EOI, 1), tem_and_bytes), false},
      {"arithmetic coding, TEM and zeros after its scan's data",
       with_bytes_at(arithmetic, before(arithmetic, JPEG_EOI, 1), tem_and_zeros), true},
      {"TEM and bytes before the frame header", with_bytes_at(baseline, before(baseline, 0xc0, 1), tem_and_bytes),
       false},
      {"progressive, TEM and bytes between its second scan's table and the scan",
       with_bytes_at(progressive, before(progressive, 0xda, 2), tem_and_bytes), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto plainly = test_files::decode_with_libjpeg(r.file);
    ASSERT_TRUE(plainly.decoded);
    ASSERT_FALSE(plainly.warnings.empty());
    ASSERT_TRUE(std::ranges::all_of(plainly.warnings, [](int w) { return w == JWRN_EXTRANEOUS_DATA; }));
    expect_judged(r.file, plainly, r.whole);
  }
}

}  // namespace
}  // namespace duviraza::image
