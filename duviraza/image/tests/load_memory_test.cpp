#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode_memory.hpp"
#include "duviraza/image/load.hpp"
#include "image_files.hpp"
#include "jpeg_files.hpp"
#include "tiff_writer.hpp"
#include "webp_files.hpp"

// Each decode is measured in a fresh child of the test binary, its
// allocations counted (`decode_memory.hpp`).
namespace duviraza::image {
namespace {

using decode_memory::expect_each_decode;
using decode_memory::kMiB;
using decode_memory::kSafetyAddressSpace;
using decode_memory::Measured;
using decode_memory::RecordingGate;
using decode_memory::refuse_allocations;
using test_files::Bytes;
using test_files::bytes_of;
using test_files::make_bmp;

// The codec library's encoder for the kind `ext`, writing into `memory`,
// opened for a picture of `w` x `h` (`options` set on its spec first).
std::unique_ptr<OIIO::ImageOutput> open_encoder(OIIO::Filesystem::IOVecOutput& memory, const char* ext, int w, int h,
                                                int channels, OIIO::TypeDesc type,
                                                const std::function<void(OIIO::ImageSpec&)>& options) {
  const std::string name = std::string("x.") + ext;
  auto out = OIIO::ImageOutput::create(name);
  OIIO::ImageSpec spec(w, h, channels, type);
  if (options) options(spec);
  out->set_ioproxy(&memory);
  EXPECT_TRUE(out->open(name, spec));
  return out;
}

// An image of `w` x `h` pixels encoded by the codec library itself.
Bytes encode(const char* ext, int w, int h, int channels, OIIO::TypeDesc type,
             const std::function<void(OIIO::ImageSpec&)>& options = {}) {
  std::vector<float> samples(static_cast<std::size_t>(w) * h * channels);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>((i * 37 + i / 4099) % 251) / 251.0f;
  OIIO::Filesystem::IOVecOutput memory;
  auto out = open_encoder(memory, ext, w, h, channels, type, options);
  EXPECT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, samples.data()));
  out->close();
  return Bytes(memory.buffer().begin(), memory.buffer().end());
}

// A QOI image of `w` x `h` RGBA pixels: one opaque colour, then runs of it.
Bytes qoi_of_runs(std::uint32_t w, std::uint32_t h) {
  Bytes b = bytes_of("qoif");
  test_files::append_be32(b, w);
  test_files::append_be32(b, h);
  b.insert(b.end(), {4, 0, 0xfe, 200, 100, 50});
  for (std::uint64_t left = std::uint64_t{w} * h - 1; left > 0;) {
    const std::uint64_t run = std::min<std::uint64_t>(left, 62);
    b.push_back(static_cast<std::uint8_t>(0xc0 | (run - 1)));
    left -= run;
  }
  b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  return b;
}

// The decoded picture is held once as the RGBA floats handed back, besides
// the samples in their own type: no codec keeps a copy of its own (nor a
// float buffer) past the reading of the samples, whether it allocates with
// operator new or with malloc.
TEST(ImageLoadMemory, DecodingHoldsOneFloatCopy) {
  if (!decode_memory::kMemoryMeasurable)
    GTEST_SKIP() << "the sanitizer's allocator takes the place of the counting one";
  constexpr int kSide = 1024;
  struct Row {
    const char* name;
    std::function<Bytes()> make;
    std::int64_t sample_bytes;  // a pixel, as the reader gives it
    // The resident set besides the picture's buffers: the allocator's pages
    // freed but not yet given back, and OpenEXR's lines and tiles in flight
    // for each of its threads.
    std::int64_t slack = 2 * kMiB;
  };
  const auto progressive = [](OIIO::ImageSpec& s) { s.attribute("jpeg:progressive", 1); };
  const auto tiled = [](OIIO::ImageSpec& s) { s.tile_width = s.tile_height = 64; };
  const Row rows[] = {
      {"grey PNG", [] { return encode("png", kSide, kSide, 1, OIIO::TypeDesc::UINT8); }, 1},
      {"RGB PNG", [] { return encode("png", kSide, kSide, 3, OIIO::TypeDesc::UINT8); }, 3},
      {"RGBA PNG", [] { return encode("png", kSide, kSide, 4, OIIO::TypeDesc::UINT8); }, 4},
      {"16-bit RGBA PNG", [] { return encode("png", kSide, kSide, 4, OIIO::TypeDesc::UINT16); }, 8},
      {"tiled float OpenEXR", [&] { return encode("exr", kSide, kSide, 4, OIIO::TypeDesc::FLOAT, tiled); }, 16,
       4 * kMiB},
      {"half RGB OpenEXR", [] { return encode("exr", kSide, kSide, 3, OIIO::TypeDesc::HALF); }, 6, 4 * kMiB},
      // A JPEG's rows become floats as they come; libjpeg holds the
      // coefficients of a progressive file (two bytes each, 64 a block of
      // 64 pixels, colour halved both ways).
      {"baseline JPEG", [] { return encode("jpg", kSide, kSide, 3, OIIO::TypeDesc::UINT8); }, 0},
      {"progressive JPEG", [&] { return encode("jpg", kSide, kSide, 3, OIIO::TypeDesc::UINT8, progressive); }, 3},
      {"progressive grey JPEG", [&] { return encode("jpg", kSide, kSide, 1, OIIO::TypeDesc::UINT8, progressive); },
       2},
      // libwebp writes a lossy picture's rows into the float copy's room,
      // holding a few rows of macroblocks and, with an alpha, its alpha
      // plane twice and the ARGB picture of the alpha's lossless stream; a
      // lossless one into rows apart (4 bytes a pixel), its ARGB
      // picture given back before the float copy is made.
      {"lossy WebP", [] { return encode("webp", kSide, kSide, 3, OIIO::TypeDesc::UINT8); }, 0},
      {"lossy WebP with alpha", [] { return encode("webp", kSide, kSide, 4, OIIO::TypeDesc::UINT8); }, 6},
      {"lossless WebP", [] { return test_files::make_lossless_webp_of_one_colour(kSide, kSide, 1, 2, 3); }, 4},
      {"GIF", [] { return encode("gif", kSide, kSide, 3, OIIO::TypeDesc::UINT8); }, 4},
      {"TIFF", [] { return encode("tif", kSide, kSide, 3, OIIO::TypeDesc::UINT16); }, 6},
      // Read by our own decoder into the float copy alone.
      {"run-length BMP", [] {
         const Bytes rows_of_runs = [] {
           Bytes data;
           for (int y = 0; y < kSide; ++y) {
             for (int x = 0; x < kSide; x += 256) data.insert(data.end(), {255, static_cast<std::uint8_t>(x / 256 % 2)});
             // The row's last pixels, then the end of the row or of the picture.
             data.insert(data.end(), {kSide % 255, 0, 0, static_cast<std::uint8_t>(y + 1 < kSide ? 0 : 1)});
           }
           return data;
         }();
         return make_bmp(kSide, kSide, 8, 1, {{0, 0, 255}, {0, 255, 0}}, rows_of_runs);
       },
       0},
      {"QOI", [] { return qoi_of_runs(kSide, kSide); }, 0},
  };
  expect_each_decode(rows, kSafetyAddressSpace, [](const Row& r, const Measured& m) {
    const std::int64_t floats = std::int64_t{kSide} * kSide * 16;
    const std::int64_t samples = std::int64_t{kSide} * kSide * r.sample_bytes;
    // Allocated besides: the conversion's chunk of floats (256 KiB) and
    // the reader's few rows.
    return !m.error && m.pixels == std::uint64_t{kSide} * kSide && m.allocated < floats + samples + kMiB / 2 &&
           m.resident < floats + samples + r.slack;
  });
}

// `file` with the 16-bit value at `at` set to `v` (`big_endian` or not).
Bytes patched16(Bytes file, std::size_t at, std::uint32_t v, bool big_endian) {
  file.at(at + (big_endian ? 1 : 0)) = static_cast<std::uint8_t>(v);
  file.at(at + (big_endian ? 0 : 1)) = static_cast<std::uint8_t>(v >> 8);
  return file;
}

// A JPEG written by the codec library with its frame header's size changed.
Bytes jpeg_declaring(std::uint16_t w, std::uint16_t h, bool progressive) {
  Bytes file = encode("jpg", 16, 16, 3, OIIO::TypeDesc::UINT8,
                      [&](OIIO::ImageSpec& s) { s.attribute("jpeg:progressive", progressive ? 1 : 0); });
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

// An icon whose one entry is a PNG declaring `w` x `h`.
Bytes ico_of_png(std::uint32_t w, std::uint32_t h) {
  const Bytes png = test_files::make_png_header(w, h);
  Bytes b = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0};
  test_files::append_le32(b, static_cast<std::uint32_t>(png.size()));
  test_files::append_le32(b, 22);
  b.insert(b.end(), png.begin(), png.end());
  return b;
}

// An OpenEXR file of `channels` half channels written by the codec library
// (compressed with zip, 16 rows a chunk) with its windows widened to
// `width` x `height`.
Bytes exr_declaring(std::uint32_t width, std::uint32_t height, int channels = 1) {
  Bytes file = encode("exr", 4, 4, channels, OIIO::TypeDesc::HALF,
                      [](OIIO::ImageSpec& s) { s.attribute("compression", "zip"); });
  EXPECT_TRUE(test_files::set_exr_windows(file, width, height));
  return file;
}

// A run-length BMP of one column of `rows` grey pixels in 66 bytes: two
// black palette entries, an end of line and the end of the picture.
Bytes tall_grey_run_length_bmp(std::int32_t rows) { return make_bmp(1, rows, 8, 1, {{0, 0, 0}, {0, 0, 0}}, {0, 0, 0, 1}); }

// A file whose header declares a picture that, with its float copy, would
// pass the decoded-size limit is refused before any reader makes room for
// it, whether the reader would build it while opening the file (WebP,
// progressive JPEG) or only when its pixels are read, or our own decoder
// would (run-length BMP), and whether the room would be made with operator
// new or inside a codec library.
TEST(ImageLoadMemory, APictureDeclaredPastTheLimitIsRefusedBeforeAnyRoomIsMade) {
  if (!decode_memory::kMemoryMeasurable)
    GTEST_SKIP() << "the sanitizer's allocator takes the place of the counting one";
  using namespace std::string_view_literals;
  struct Row {
    const char* name;
    std::function<Bytes()> make;
  };
  const Row rows[] = {
      // Their float copies: 4 GiB, 8 GiB and 2 GiB and 16 bytes.
      {"run-length BMP of one column, 268,435,456 rows of grey", [] { return tall_grey_run_length_bmp(268435456); }},
      {"run-length BMP of one column, 536,870,912 rows of grey", [] { return tall_grey_run_length_bmp(536870912); }},
      {"run-length BMP of one column, 134,217,729 rows of grey", [] { return tall_grey_run_length_bmp(134217729); }},
      {"run-length BMP of one column, 536,870,913 rows of grey (74 bytes)",
       [] { return make_bmp(1, 536870913, 8, 1, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 0, 1}); }},
      {"run-length BMP of 200,000,000 coloured pixels",
       [] { return make_bmp(1, 200000000, 8, 1, {{0, 0, 255}}, {0, 1}); }},
      {"4-bit run-length BMP", [] { return make_bmp(1, 300000000, 4, 2, {{0, 0, 255}}, {0, 1}); }},
      {"uncompressed BMP", [] { return make_bmp(30000, 30000, 24, 0, {}, Bytes(16, 0)); }},
      {"32-bit BMP", [] { return make_bmp(30000, 30000, 32, 0, {}, Bytes(16, 0)); }},
      {"lossy WebP of 16383 x 16383", [] { return webp_declaring(16383, 16383); }},
      // 507 MB in the reader's RGB, 2.5 GiB of floats, from 32 bytes.
      {"lossless WebP of 13000 x 13000 of one colour",
       [] { return test_files::make_lossless_webp_of_one_colour(13000, 13000, 10, 20, 30); }},
      // 4 GiB of floats; the codec's coefficients alone take 512 MiB.
      {"progressive grey JPEG of 16384 x 16384 (684 bytes)",
       [] { return test_files::make_progressive_grey_jpeg(16384, 16384, 54); }},
      {"progressive JPEG of 13500 x 13500", [] { return jpeg_declaring(13500, 13500, true); }},
      {"baseline JPEG of 65500 x 65500", [] { return jpeg_declaring(65500, 65500, false); }},
      {"PNG", [] { return test_files::make_png_header(1000000, 1000000); }},
      // 381 MiB of samples, 6 GiB of floats.
      {"grey PNG of 20000 x 20000",
       [] {
         Bytes file = test_files::make_png_header(20000, 20000);
         file.at(25) = 0;  // IHDR's colour type: grey
         const std::uint32_t crc = test_files::png_crc(file.data() + 12, 17);
         for (int i = 0; i < 4; ++i) file.at(29 + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
         return file;
       }},
      {"grey TIFF of 20000 x 20000",
       [] {
         return test_files::make_multichannel_tiff({.width = 20000, .height = 20000, .pixel_data = false},
                                                   [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0; });
       }},
      // 507 MB of samples, 2.5 GiB of floats, no pixel data at all.
      {"TIFF of 13000 x 13000 without pixel data",
       [] { return test_files::make_tiff(13000, 13000, test_files::kTiffHeaderBytes, 13000u * 13000u * 3, {}); }},
      {"TIFF of 100000 x 100000", [] { return test_files::make_tiff(100000, 100000, 0, 16, Bytes(16, 0)); }},
      {"DDS", [] { return test_files::make_dds(30000, 30000, Bytes(64, 0)); }},
      // Its faces laid one below the other, 6 x 715,827,883 rows wrap round
      // in 32 bits to a picture of 2 rows in tiles of 715,827,883.
      {"DDS cube map whose faces wrap round",
       [] {
         return test_files::make_dds_of({.width = 1, .height = 715827883, .cube_map = true},
                                        Bytes(64, 0));
       }},
      {"icon holding a PNG", [] { return ico_of_png(100000, 100000); }},
      {"Radiance HDR", [] { return bytes_of("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 100000 +X 100000\n"); }},
      {"binary PNM", [] { return bytes_of("P6\n100000 100000\n255\n\0\0\0"sv); }},
      {"OpenEXR", [] { return exr_declaring(20000, 20000); }},
      // OpenEXR sets up buffers of 16 rows of every channel for each chunk
      // it may have in flight while it opens the file: four chunks of 59 MiB,
      // with their decompressors' two copies each.
      {"OpenEXR of 64 channels, 30000 x 4", [] { return exr_declaring(30000, 4, 64); }},
      // 33 bytes: OpenEXR makes room for an attribute at the size declared.
      {"OpenEXR of a string attribute of 1.7 GB",
       [] {
         Bytes file = {0x76, 0x2f, 0x31, 0x01, 2, 0, 0, 0};
         for (const char c : std::string_view("capDate\0string\0", 15))
           file.push_back(static_cast<std::uint8_t>(c));
         test_files::append_le32(file, 0x6765706a);
         file.insert(file.end(), {'1', 'v', 0, '6', 0, 0});
         return file;
       }},
      // Past 2 GiB of floats from 2 MiB of runs.
      {"QOI of 16384 x 8193", [] { return qoi_of_runs(16384, 8193); }},
  };
  expect_each_decode(rows, kSafetyAddressSpace, [](const Row&, const Measured& m) {
    // A reader may make room for a few rows of the declared width (libpng
    // takes two of up to a million pixels), never for the picture.
    return m.error == ImageLoadError::FormatCorrupt && m.allocated < 16 * kMiB && m.resident < 16 * kMiB;
  });
}

// A TIFF of 8-bit RGB of 8192 x 8192 (the other tags from `p`) whose
// `count` strips each hold `piece`.
Bytes tiff_of_pieces(test_files::TiffPicture p, std::size_t count, const Bytes& piece) {
  p.width = p.height = 8192;
  return test_files::write_tiff_of_pieces(p, {.pieces = std::vector<Bytes>(count, piece)});
}

// A file far smaller than the picture its header declares (a picture
// within the limits) is refused in a moment, without room made for the
// picture, whichever kind it is: where the data's size follows from the
// header, it is compared with the bytes present; PNG's deflate data gives
// at most 1032 bytes a byte, a lossy WebP's first partition takes a bit at
// least for each macroblock, a lossless WebP's header is read as libwebp
// reads it (and its pixels take a bit for 4096 of them at least, unless a
// group of its codes reads some with no bit: its pixels are then followed
// as libwebp reads them), run-length BMP data reaches
// at most 255 x 255 pixels for 4 bytes (and is walked whole before room is
// made); readers of bands (PNGs not interlaced among them) stop at the
// first band that is not there. The work is in proportion to the bytes,
// not to what they declare.
// A lossless WebP of 8192 x 8192 with alpha whose green code reads a bit
// a pixel (the other codes none), `data_bytes` zero bytes of pixels after
// its codes.
Bytes a_bit_a_pixel(std::size_t data_bytes) {
  test_files::BitWriter w;
  w.put(0, 3);  // no transform, no colour cache, one group of codes
  test_files::put_two_symbol_code(w, 0, 255);
  for (const std::uint32_t symbol : {0u, 0u, 255u, 0u}) test_files::put_one_symbol_code(w, symbol);
  w.bytes.resize(w.bytes.size() + data_bytes, 0);
  return test_files::make_webp_of_chunks(
      test_files::webp_chunk("VP8L", test_files::lossless_webp_stream(8192, 8192, true, w.bytes)));
}

TEST(ImageLoadMemory, AFileFarSmallerThanItsPictureIsRefusedAtOnce) {
  if (!decode_memory::kMemoryMeasurable)
    GTEST_SKIP() << "the sanitizer's allocator takes the place of the counting one";
  using namespace std::string_view_literals;
  struct Row {
    const char* name;
    std::function<Bytes()> make;
  };
  const auto pnm = [](std::string_view header) {
    return [header] {
      Bytes file = bytes_of(header);
      file.resize(file.size() + 100, '1');
      return file;
    };
  };
  const Row rows[] = {
      {"PNG of 8192 x 8192 16-bit RGBA (73 bytes)",
       [] { return test_files::make_png_header(8192, 8192, {.bit_depth = 16}); }},
      {"interlaced 8-bit PNG of 8192 x 8192", [] { return test_files::make_png_header(8192, 8192, {.interlaced = true}); }},
      {"icon holding a PNG of 8192 x 8192", [] { return ico_of_png(8192, 8192); }},
      {"DDS of 8192 x 8192 in DXT1 (228 bytes)",
       [] {
         return test_files::make_dds_of({.width = 8192, .height = 8192, .format_flags = 0x4, .four_cc = 0x31545844},
                                        Bytes(100, 0));
       }},
      {"uncompressed DDS of 8192 x 8192", [] { return test_files::make_dds(8192, 8192, Bytes(100, 0)); }},
      {"DDS cube map of faces of 2048 x 2048, one face there",
       [] {
         return test_files::make_dds_of({.width = 2048, .height = 2048, .cube_map = true},
                                        Bytes(std::size_t{2048} * 2048 * 4, 0));
       }},
      {"16-bit PPM of 8192 x 8192 (119 bytes)", pnm("P6\n8192 8192\n65535\n")},
      {"PGM of 8192 x 8192", pnm("P5\n8192 8192\n255\n")},
      {"PBM of 8192 x 8192", pnm("P4\n8192 8192\n")},
      {"plain PPM of 8192 x 8192", pnm("P3\n8192 8192\n255\n")},
      {"24-bit BMP of 8192 x 8192 (154 bytes)", [] { return make_bmp(8192, 8192, 24, 0, {}, Bytes(100, 0)); }},
      {"8-bit BMP of 8192 x 8192",
       [] { return make_bmp(8192, 8192, 8, 0, {{0, 0, 255}, {0, 255, 0}}, Bytes(100, 0)); }},
      {"32-bit BMP of 8192 x 8192", [] { return make_bmp(8192, 8192, 32, 0, {}, Bytes(100, 0)); }},
      {"16-bit BMP of 8192 x 8192", [] { return make_bmp(8192, 8192, 16, 0, {}, Bytes(100, 0)); }},
      {"run-length BMP of 8192 x 8192 (60 bytes)", [] { return make_bmp(8192, 8192, 8, 1, {{0, 0, 255}}, {0, 1}); }},
      // 2,100 runs of 255 pixels, all in the first row, and no more.
      {"run-length BMP of 8192 x 8192 whose data ends in its first row",
       [] {
         Bytes runs;
         for (int i = 0; i < 2100; ++i) runs.insert(runs.end(), {255, 0});
         return make_bmp(8192, 8192, 8, 1, {{0, 0, 255}}, runs);
       }},
      {"TIFF of 8192 x 8192 without its strip",
       [] { return test_files::make_tiff(8192, 8192, test_files::kTiffHeaderBytes, 8192u * 8192u * 3, {}); }},
      // The reader makes room for a whole strip of each plane stored apart,
      // and for the whole picture for YCbCr (libtiff's RGBA interface),
      // before any is read.
      {"uncompressed TIFF of 8192 x 8192, each plane apart in one strip of 16 bytes (212 bytes)",
       [] { return tiff_of_pieces({.planar = PLANARCONFIG_SEPARATE}, 3, Bytes(16, 9)); }},
      {"uncompressed BigTIFF of 8192 x 8192, each plane apart in one strip of 16 bytes",
       [] { return tiff_of_pieces({.planar = PLANARCONFIG_SEPARATE, .big_tiff = true}, 3, Bytes(16, 9)); }},
      {"uncompressed YCbCr TIFF of 8192 x 8192 in one strip of 16 bytes (168 bytes)",
       [] { return tiff_of_pieces({.photometric = PHOTOMETRIC_YCBCR}, 1, Bytes(16, 9)); }},
      {"uncompressed YCbCr TIFF of 8192 x 8192 in strips of a byte",
       [] { return tiff_of_pieces({.photometric = PHOTOMETRIC_YCBCR, .rows_per_strip = 16}, 512, Bytes(1, 9)); }},
      {"Deflate TIFF of 8192 x 8192 whose strips inflate to 10 bytes each (9.9 KB)",
       [] {
         // The zlib stream of ten bytes of 7.
         const Bytes ten_sevens = {0x78, 0x9c, 0x63, 0x67, 0x87, 0x01, 0x00, 0x01, 0x8b, 0x00, 0x47};
         return tiff_of_pieces({.compression = COMPRESSION_ADOBE_DEFLATE, .rows_per_strip = 16}, 512, ten_sevens);
       }},
      {"Deflate BigTIFF of Motorola's order of 8192 x 8192 whose strips inflate to 10 bytes each",
       [] {
         const Bytes ten_sevens = {0x78, 0x9c, 0x63, 0x67, 0x87, 0x01, 0x00, 0x01, 0x8b, 0x00, 0x47};
         return tiff_of_pieces(
             {.compression = COMPRESSION_ADOBE_DEFLATE, .rows_per_strip = 16, .big_tiff = true, .big_endian = true},
             512, ten_sevens);
       }},
      {"OpenEXR of 8192 x 8192 whose 512 chunks hold a byte each",
       [] { return test_files::make_exr_of_one_byte_chunks(8192, 8192); }},
      {"Radiance HDR of 8192 x 8192 without its scanlines",
       [] { return bytes_of("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8192 +X 8192\n"); }},
      {"GIF screen of 8192 x 8192", [] { return bytes_of("GIF89a\x00\x20\x00\x20\x00\x00\x00\x3b"sv); }},
      {"lossy WebP of 8192 x 8192 (44 bytes)", [] { return webp_declaring(8192, 8192); }},
      // Its first prefix code no simple one: read past the data's end.
      {"lossless WebP of 8192 x 8192 whose header ends early", [] {
         Bytes file = test_files::make_lossless_webp_of_one_colour(8192, 8192, 1, 2, 3);
         file.at(25) &= 0xf7;
         return file;
       }},
      {"lossless WebP of 8192 x 8192 with alpha whose green code leaves room", [] {
         test_files::BitWriter w;
         w.put(0, 3);  // no transform, no colour cache, one group of codes
         test_files::put_code_of_lengths(w, {1, 2});
         for (const std::uint32_t symbol : {0u, 0u, 255u, 0u}) test_files::put_one_symbol_code(w, symbol);
         return test_files::make_webp_of_chunks(
             test_files::webp_chunk("VP8L", test_files::lossless_webp_stream(8192, 8192, true, w.bytes)));
       }},
      // Green takes a bit a pixel: 31 bytes of pixels cover 248 of them.
      {"lossless WebP of 8192 x 8192 with alpha, a bit a pixel (66 bytes)", [] { return a_bit_a_pixel(31); }},
      // Bits for a 4096th of its pixels, the least a pixel may take, but
      // codes that read a bit a pixel at the fewest.
      {"lossless WebP of 8192 x 8192 with alpha, a bit a pixel, bits for 4096 pixels each (2,082 bytes)",
       [] { return a_bit_a_pixel(2048); }},
      // Symbols read with no bit: libwebp refuses these at their first
      // pixel, a copy from before it.
      {"lossless WebP of 8192 x 8192 whose every symbol is a copy (38 bytes)",
       [] { return test_files::lossless_webp_of_copies(8192); }},
      {"lossless WebP of 8192 x 8192 of two groups of copies (56 bytes)",
       [] { return test_files::lossless_webp_of_two_groups_of_copies(8192); }},
      // The reader expands each pixel to a byte a channel: palette indices
      // of a bit into colours of three bytes. 9000 bytes could inflate to
      // the picture's rows; they inflate to 9 of them.
      {"one-bit palette PNG of 8192 x 8192 (9 KB)",
       [] {
         return test_files::make_png_header(
             8192, 8192, {.bit_depth = 1, .colour_type = 3, .palette = {0, 0, 0, 255, 255, 255}},
             test_files::zlib_stored(Bytes(9000, 0)));
       }},
      {"one-bit grey PNG of 8192 x 8192 (9 KB)",
       [] {
         return test_files::make_png_header(8192, 8192, {.bit_depth = 1, .colour_type = 0},
                                            test_files::zlib_stored(Bytes(9000, 0)));
       }},
  };
  expect_each_decode(rows, kSafetyAddressSpace, [](const Row&, const Measured& m) {
    return m.error == ImageLoadError::FormatCorrupt && m.allocated < 16 * kMiB && m.resident < 16 * kMiB &&
           m.seconds < 0.1;
  });
}

// A lossless WebP whose codes could cover its pixels with the bits it
// holds, but whose data does not: libwebp reads every pixel, and refuses
// the stream where it ends, at its first rows. It decodes into rows apart
// (room made for them, and by libwebp for its ARGB picture, filled only as
// far as it decodes), and the float copy is made only once it has decoded
// the frame whole: the refusal costs what libwebp touched, never the float
// copy (1 GiB), and takes a moment, as libwebp's own tool.
TEST(ImageLoadMemory, ALosslessWebPWhosePixelsEndEarlyIsRefusedBeforeTheFloatCopy) {
  if (!decode_memory::kMemoryMeasurable)
    GTEST_SKIP() << "the sanitizer's allocator takes the place of the counting one";
  constexpr std::uint32_t kSide = 8192;
  struct Row {
    const char* name;
    std::function<Bytes()> make;
  };
  // Green of a literal and the longest copy's length symbol, a bit each:
  // 11 bits may cover 4096 pixels, 22,528 bytes the picture. Its data are
  // zeros: literals, a bit a pixel, which end after 22 rows.
  const auto literals_where_copies_could_be = [](bool subtract_green, std::uint32_t cache_bits) {
    return [=] {
      test_files::BitWriter w;
      if (subtract_green) w.put(0b101, 3);  // a transform: subtract green
      w.put(0, 1);                          // no other
      w.put(cache_bits > 0 ? 1 : 0, 1);
      if (cache_bits > 0) w.put(cache_bits, 4);
      w.put(0, 1);  // one group of codes
      test_files::put_code_of_symbols(w, {0, 256 + 23});
      for (const std::uint32_t symbol : {0u, 0u, 255u, 0u}) test_files::put_one_symbol_code(w, symbol);
      w.bytes.resize(w.bytes.size() + 22600, 0);
      return test_files::make_webp_of_chunks(
          test_files::webp_chunk("VP8L", test_files::lossless_webp_stream(kSide, kSide, true, w.bytes)));
    };
  };
  const Row rows[] = {
      {"8192 x 8192, codes of long copies, literals in 23 KB", literals_where_copies_could_be(false, 0)},
      {"the same with green subtracted and a colour cache of 10 bits", literals_where_copies_could_be(true, 10)},
  };
  expect_each_decode(rows, kSafetyAddressSpace, [](const Row&, const Measured& m) {
    const std::int64_t float_copy = std::int64_t{kSide} * kSide * 16;
    return m.error == ImageLoadError::FormatCorrupt && m.allocated < float_copy && m.resident < 64 * kMiB &&
           m.seconds < 0.5;
  });
}

// The limit counts every channel a file stores, not only the four that
// are kept: the codec reads all of them. TIFFs of many channels (the
// reader's own buffer of a whole strip of them took gigabytes) decode a
// band of rows at a time, holding the float copy and a few rows; one whose
// rows of tiles alone pass the limit is refused before any room is made.
TEST(ImageLoadMemory, EveryStoredChannelCountsTowardsTheLimit) {
  if (!decode_memory::kMemoryMeasurable)
    GTEST_SKIP() << "the sanitizer's allocator takes the place of the counting one";
  using test_files::TiffLayout;
  struct Row {
    const char* name;
    std::function<Bytes()> make;
    std::uint64_t pixels;  // 0: refused
  };
  // Every sample of a row the same: a few bytes of PackBits a row.
  const auto tiff = [](TiffLayout layout) {
    return [layout] {
      return test_files::make_multichannel_tiff(layout,
                                                [](std::uint32_t, std::uint32_t y, std::uint32_t) {
                                                  return static_cast<std::uint8_t>(y % 200);
                                                });
    };
  };
  const Row rows[] = {
      {"5 channels, 2500 x 2500 in one strip", tiff({.width = 2500, .height = 2500, .channels = 5}),
       2500 * 2500},
      {"32 channels, 1500 x 1500 in one strip",
       tiff({.width = 1500, .height = 1500, .channels = 32}), 1500 * 1500},
      {"64 channels, 1200 x 1200 in one strip",
       tiff({.width = 1200, .height = 1200, .channels = 64}), 1200 * 1200},
      {"64 channels, 1200 x 1200 in strips of 16 rows",
       tiff({.width = 1200, .height = 1200, .channels = 64, .rows_per_strip = 16}), 1200 * 1200},
      {"64 channels of floats, 800 x 800 in one strip",
       tiff({.width = 800, .height = 800, .channels = 64, .bits = 32}), 800 * 800},
      // A row of tiles of 1024 x 4096 x 64 bytes, and the codec's own two.
      {"64 channels, 4000 x 4000 in tiles of 1024",
       tiff({.width = 4000, .height = 4000, .channels = 64, .tile = 1024}), 0},
  };
  expect_each_decode(rows, kSafetyAddressSpace, [](const Row& r, const Measured& m) {
    if (r.pixels == 0) return m.error == ImageLoadError::FormatCorrupt && m.allocated < 16 * kMiB;
    // The float copy, and beside it a few rows and the strip's packed bytes
    // as libtiff reads them.
    const auto floats = static_cast<std::int64_t>(r.pixels * 16);
    return !m.error && m.pixels == r.pixels && m.allocated < floats + 16 * kMiB;
  });
}

// OpenEXR keeps buffers of whole chunks for each of its threads while a
// file is open, and a chunk of DWAB compression holds 256 rows. A picture
// as wide as a common environment map fits the limit on any machine: the
// buffers the decode holds do not grow with its number of cores, and stay
// within what the limit counts.
TEST(ImageLoadMemory, AWideOpenExrOfLargeChunksFitsWhateverTheNumberOfCores) {
  if (!decode_memory::kMemoryMeasurable)
    GTEST_SKIP() << "the sanitizer's allocator takes the place of the counting one";
  struct Row {
    const char* name;
    std::function<Bytes()> make;
    std::uint64_t pixels;
  };
  const auto compressed = [](const char* compression) {
    return [compression](OIIO::ImageSpec& s) { s.attribute("compression", compression); };
  };
  const Row rows[] = {
      {"DWAB, 4096 x 512 half RGBA", [&] { return encode("exr", 4096, 512, 4, OIIO::TypeDesc::HALF, compressed("dwab")); },
       4096 * 512},
      {"DWAA, 4096 x 512 half RGBA", [&] { return encode("exr", 4096, 512, 4, OIIO::TypeDesc::HALF, compressed("dwaa")); },
       4096 * 512},
  };
  expect_each_decode(rows, kSafetyAddressSpace, [](const Row& r, const Measured& m) {
    return !m.error && m.pixels == r.pixels && m.allocated < static_cast<std::int64_t>(kMaxDecodedImageBytes);
  });
}


// The footprint an OpenEXR decode is judged by follows what OpenEXR holds,
// compression by compression: two chunks (or tiles) in flight for each of
// its two threads, with their decompressors' buffers (for DWA, by the
// schemes the rules of the file's chunks give its channels, over the whole
// width of the picture for tiles too), and its tables of the chunks and
// rows, which a tall picture of few columns feels. The decode never holds more than it
// was judged by, nor much less (a DWAB environment of float RGBA was judged
// by 16 chunks of 32 MiB, and refused, for the 12.5 it holds).
TEST(ImageLoadMemory, AnOpenExrIsJudgedByWhatOpenExrHolds) {
  if (!decode_memory::kMemoryMeasurable)
    GTEST_SKIP() << "the sanitizer's allocator takes the place of the counting one";
  struct Row {
    const char* name;
    std::function<Bytes()> make;
  };
  const auto exr = [](int w, int h, int channels, OIIO::TypeDesc type, const char* compression, int tile = 0) {
    return [=] {
      return encode("exr", w, h, channels, type, [=](OIIO::ImageSpec& s) {
        s.attribute("compression", compression);
        s.tile_width = s.tile_height = tile;
      });
    };
  };
  const Row rows[] = {
      {"ZIP, float RGBA, 4096 wide", exr(4096, 64, 4, OIIO::TypeDesc::FLOAT, "zip")},
      {"PIZ, half RGBA, 4096 wide", exr(4096, 64, 4, OIIO::TypeDesc::HALF, "piz")},
      {"B44, half RGB, 4096 wide", exr(4096, 64, 3, OIIO::TypeDesc::HALF, "b44")},
      {"run-length, float RGBA, 65536 wide", exr(65536, 4, 4, OIIO::TypeDesc::FLOAT, "rle")},
      {"DWAA, half RGBA, 4096 wide", exr(4096, 128, 4, OIIO::TypeDesc::HALF, "dwaa")},
      {"DWAB, float RGBA, 2048 wide", exr(2048, 512, 4, OIIO::TypeDesc::FLOAT, "dwab")},
      {"DWAB, float grey and alpha, 2048 wide", exr(2048, 512, 2, OIIO::TypeDesc::FLOAT, "dwab")},
      {"DWAB, half RGBA in tiles of 256, 2048 wide", exr(2048, 512, 4, OIIO::TypeDesc::HALF, "dwab", 256)},
      {"ZIP, float RGBA in tiles of 64, 2048 wide", exr(2048, 256, 4, OIIO::TypeDesc::FLOAT, "zip", 64)},
      // OpenEXR's tables of its chunks and rows, 24 bytes a row here, beside
      // the float copy's 32.
      {"ZIPS, half RGB, 2 x 1,000,000", exr(2, 1000000, 3, OIIO::TypeDesc::HALF, "zips")},
  };
  expect_each_decode(rows, kSafetyAddressSpace, [](const Row& r, const Measured& m) {
    RecordingGate gate;
    if (m.error || !decode_image_rgba32f(r.make(), "x", false, gate)) return false;
    const auto floats = static_cast<std::int64_t>(gate.asked.pixels * 16);
    const auto judged = static_cast<std::int64_t>(gate.asked.sample_bytes);
    std::fprintf(stderr, "       judged by %.2f MiB besides the float copy\n", static_cast<double>(judged) / kMiB);
    // Not much less: but for the threads' tables (2 MiB), which only some
    // compressions take.
    return m.allocated <= floats + judged && m.allocated >= floats + judged * 3 / 4 - 2 * kMiB;
  });
}

// Writes a prefix code of `count` symbols (a power of two, of up to 256),
// all of `length` bits (1 to 8): its lengths coded with a code of code
// lengths in which 0 is "0" and `length` is "1".
void put_code_of_equal_lengths(test_files::BitWriter& w, std::uint32_t count, int length) {
  // The order in which the lengths of the code of code lengths come.
  constexpr int kOrder[] = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8};
  const auto given = static_cast<std::uint32_t>(std::find(std::begin(kOrder), std::end(kOrder), length) - kOrder + 1);
  w.put(0, 1);  // not a simple code
  w.put(given - 4, 4);
  for (std::uint32_t i = 0; i < given; ++i) w.put(kOrder[i] == 0 || kOrder[i] == length ? 1 : 0, 3);
  w.put(1, 1);  // a count of lengths given: 2 + 8 bits
  w.put(3, 3);
  w.put(count - 2, 8);
  for (std::uint32_t i = 0; i < count; ++i) w.put(1, 1);
}

// A lossless WebP of `side` x `side` whose every tile of 4 x 4 pixels has a
// group of codes of its own, each of one colour: `side` / 4 squared groups
// (up to 65536). libwebp makes room for every group's tables at once.
Bytes lossless_webp_of_a_group_a_tile(std::uint32_t side) {
  const std::uint32_t tiles = side / 4 * (side / 4);
  test_files::BitWriter w;
  w.put(0, 2);  // no transform, no colour cache
  w.put(1, 1);  // an image of groups
  w.put(0, 3);  // of tiles of 4 x 4
  w.put(0, 1);  // its own colour cache: none
  // Its codes: a tile's group in green (the low byte) and red (the high).
  put_code_of_equal_lengths(w, 256, 8);
  const std::uint32_t highs = std::max<std::uint32_t>(2, (tiles + 255) / 256);
  const int high_bits = std::bit_width(highs - 1);
  put_code_of_equal_lengths(w, highs, high_bits);
  for (const std::uint32_t symbol : {0u, 0u, 0u}) test_files::put_one_symbol_code(w, symbol);
  // Canonical codes of equal lengths: a symbol's code is its value, read
  // from its highest bit.
  const auto put_code = [&](std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) w.put(value >> i & 1, 1);
  };
  for (std::uint32_t group = 0; group < tiles; ++group) {
    put_code(group & 0xff, 8);
    put_code(group >> 8, high_bits);
  }
  for (std::uint32_t group = 0; group < tiles; ++group)
    for (const std::uint32_t symbol : {group & 0xff, 0u, 0u, 255u, 0u}) test_files::put_one_symbol_code(w, symbol);
  return test_files::make_webp_of_chunks(
      test_files::webp_chunk("VP8L", test_files::lossless_webp_stream(side, side, false, w.bytes)));
}

// The footprint a WebP decode is judged by follows what libwebp holds: for
// a lossy frame, beside the float copy into whose room it writes its rows,
// a few rows of macroblocks, and with an alpha its planes and the alpha's
// own decode; for a lossless one its rows (4 bytes a pixel) beside the
// larger of its ARGB picture with its header's groups of codes, for which
// it makes every table at once (4096 groups of 12 KB for a picture of
// 256 x 256), and the float copy, made once the rest is given back (a
// picture of a colour map of 16 colours at most keeps indices of 4 bits
// instead of its rows); for an animation the first frame's. The decode
// never holds more than it was judged by, nor much less.
TEST(ImageLoadMemory, AWebPIsJudgedByWhatLibwebpHolds) {
  if (!decode_memory::kMemoryMeasurable)
    GTEST_SKIP() << "the sanitizer's allocator takes the place of the counting one";
  struct Row {
    const char* name;
    std::function<Bytes()> make;
  };
  const Row rows[] = {
      {"lossy, 1024 x 1024", [] { return encode("webp", 1024, 1024, 3, OIIO::TypeDesc::UINT8); }},
      {"lossy with alpha, 1024 x 1024", [] { return encode("webp", 1024, 1024, 4, OIIO::TypeDesc::UINT8); }},
      {"lossless with alpha, 1024 x 1024", [] {
         std::vector<std::uint8_t> rgba(std::size_t{1024} * 1024 * 4);
         for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>((i * 37 + i / 4099) % 251);
         return test_files::libwebp_encode(1024, 1024, rgba, {.lossless = true, .quality = 0, .method = 0});
       }},
      {"lossless of a group of codes a tile, 256 x 256", [] { return lossless_webp_of_a_group_a_tile(256); }},
      {"lossless of four colours, 1024 x 1024", [] {
         constexpr std::uint8_t kColours[4][4] = {{200, 30, 30, 255}, {30, 200, 30, 255}, {30, 30, 200, 128}, {0, 0, 0, 0}};
         std::vector<std::uint8_t> rgba;
         for (std::size_t i = 0; i < std::size_t{1024} * 1024; ++i) {
           const std::uint8_t* colour = kColours[(i % 1024 / 5 ^ i / 1024 / 3) * 2654435761u >> 9 & 3];
           rgba.insert(rgba.end(), colour, colour + 4);
         }
         return test_files::libwebp_encode(1024, 1024, rgba, {.lossless = true, .quality = 0, .method = 0});
       }},
      {"animation of a frame of 64 x 64 on a canvas of 2048 x 2048", [] {
         Bytes chunks = test_files::webp_chunk("VP8X", {0x12, 0, 0, 0, 0xff, 0x07, 0, 0xff, 0x07, 0});
         const Bytes frame = test_files::webp_chunk(
             "VP8L", test_files::lossless_webp_stream(64, 64, true, test_files::one_colour_codes(1, 2, 3, 4)));
         Bytes anmf = {8, 0, 0, 8, 0, 0, 63, 0, 0, 63, 0, 0, 100, 0, 0, 0};
         anmf.insert(anmf.end(), frame.begin(), frame.end());
         for (const Bytes& chunk : {test_files::webp_chunk("ANIM", Bytes(6, 0)), test_files::webp_chunk("ANMF", anmf)})
           chunks.insert(chunks.end(), chunk.begin(), chunk.end());
         return test_files::make_webp_of_chunks(chunks);
       }},
  };
  expect_each_decode(rows, kSafetyAddressSpace, [](const Row& r, const Measured& m) {
    RecordingGate gate;
    if (m.error || !decode_image_rgba32f(r.make(), "x", false, gate)) return false;
    const auto floats = static_cast<std::int64_t>(gate.asked.pixels * 16);
    const auto judged = static_cast<std::int64_t>(gate.asked.sample_bytes);
    std::fprintf(stderr, "       judged by %.2f MiB besides the float copy\n", static_cast<double>(judged) / kMiB);
    // Not much less: but for the decoders' objects and fixed tables
    // (256 KiB are counted) and the macroblocks' rows of a lossy frame.
    return m.allocated <= floats + judged && m.allocated >= floats + judged * 7 / 8 - kMiB / 2;
  });
}

// A decode whose memory cannot be had fails as a damaged file does, whether
// an allocation throws (in our own decoders or around the codec library) or
// the codec library's own allocation fails: the program goes on.
TEST(ImageLoadMemory, MemoryThatCannotBeHadIsFormatCorrupt) {
  if (!decode_memory::kMemoryMeasurable)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
  struct Row {
    const char* name;
    std::function<Bytes()> make;
  };
  const Row rows[] = {
      {"QOI", [] { return qoi_of_runs(1024, 1024); }},
      {"farbfeld", [] {
         Bytes b = bytes_of("farbfeld");
         test_files::append_be32(b, 1024);
         test_files::append_be32(b, 1024);
         b.resize(b.size() + std::size_t{1024} * 1024 * 8, 0x7f);
         return b;
       }},
      {"PNG", [] { return encode("png", 1024, 1024, 4, OIIO::TypeDesc::UINT8); }},
      {"TIFF", [] {
         return test_files::make_tiff(2048, 2048, test_files::kTiffHeaderBytes, 2048 * 2048 * 3,
                                      Bytes(std::size_t{2048} * 2048 * 3, 0x40));
       }},
      // The first room asked for is the codec library's own, with malloc:
      // the coefficients of the progressive scan (8 MiB), while it opens.
      {"progressive JPEG", [] { return test_files::make_progressive_grey_jpeg(2048, 2048, 2048 / 8 * 2048 / 8 / 8); }},
  };
  // Room for the reader's small buffers, not for the picture's. Each file
  // decodes when the room is there (the first decode).
  expect_each_decode(rows, 4 * kMiB, [](const Row&, const Measured& m) {
    return m.first_decoded && m.error == ImageLoadError::FormatCorrupt;
  });
}

// libjpeg's decompressor is made once the decode has set where libjpeg's
// failures go back to: with no memory at all, not even for the few bytes
// libjpeg asks for first, a JPEG fails as FormatCorrupt, as any decode
// whose memory cannot be had, and the program goes on.
TEST(ImageLoadMemory, AJpegWithoutAnyMemoryIsFormatCorrupt) {
  if (!decode_memory::kMemoryMeasurable)
    GTEST_SKIP() << "the sanitizer's allocator takes the place of the refusing one";
  const Bytes file = encode("jpg", 16, 16, 3, OIIO::TypeDesc::UINT8);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        refuse_allocations(true);
        const auto t = decode_image_rgba32f(file, "x.jpg", false);
        refuse_allocations(false);
        std::_Exit(!t && t.error() == ImageLoadError::FormatCorrupt ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A picture of `w` x `h` encoded by the codec library a row at a time (no
// buffer of the picture's size), its samples a pattern of the place.
Bytes encode_by_rows(const char* ext, int w, int h, int channels, OIIO::TypeDesc type,
                     const std::function<void(OIIO::ImageSpec&)>& options = {}) {
  OIIO::Filesystem::IOVecOutput memory;
  auto out = open_encoder(memory, ext, w, h, channels, type, options);
  std::vector<float> row(static_cast<std::size_t>(w) * channels);
  for (int y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < row.size(); ++i)
      row[i] = static_cast<float>((i * 7 + static_cast<std::size_t>(y) * 3) % 256) / 255.0f;
    EXPECT_TRUE(out->write_scanline(y, 0, OIIO::TypeDesc::FLOAT, row.data()));
  }
  out->close();
  return Bytes(memory.buffer().begin(), memory.buffer().end());
}

// A texture of 8192 pixels a side decodes within both limits (its samples
// as the reader holds them, its float copy of 1 GiB apart), holding at its
// highest the float copy and what the reader holds of the samples, no more:
// whole pictures whose data is checked against their header (BMP; a BMP
// of 32 bits, read here, holds nothing besides), a progressive JPEG's
// coefficients, and the readers of bands whose buffers are judged (PNG, an
// OpenEXR environment of float RGBA in DWAB's chunks of 256 rows, a
// Radiance one). It takes up to 1.5 GiB, so the test runs alone.
TEST(AloneImageLoadMemory, APictureOf8192PixelsASideDecodes) {
  if (!decode_memory::kMemoryMeasurable)
    GTEST_SKIP() << "the sanitizer's allocator takes the place of the counting one";
  constexpr int kSide = 8192;
  struct Row {
    const char* name;
    std::function<Bytes()> make;
    int width, height;
    std::int64_t held;  // besides the float copy, at the most
  };
  constexpr std::int64_t kPixels = std::int64_t{kSide} * kSide;
  // Bytes of a pattern of the place.
  const auto pattern = [](std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + i / 8191) % 251);
    return b;
  };
  const Row rows[] = {
      {"8-bit RGBA PNG",
       [] {
         return encode_by_rows("png", kSide, kSide, 4, OIIO::TypeDesc::UINT8,
                               [](OIIO::ImageSpec& s) { s.attribute("png:compressionLevel", 1); });
       },
       kSide, kSide, 2 * kMiB},
      {"24-bit BMP", [&] { return make_bmp(kSide, kSide, 24, 0, {}, pattern(std::size_t{kSide} * kSide * 3)); }, kSide,
       kSide, kPixels * 3 + 2 * kMiB},
      // Read here: the float copy alone.
      {"32-bit BMP", [&] { return make_bmp(kSide, kSide, 32, 0, {}, pattern(std::size_t{kSide} * kSide * 4)); }, kSide,
       kSide, 2 * kMiB},
      // libjpeg's coefficients of three components at full size: 384 MiB.
      {"progressive JPEG, colour at full size (4:4:4)",
       [] {
         Bytes rgb(std::size_t{kSide} * kSide * 3);
         for (std::size_t i = 0; i < rgb.size(); ++i)
           rgb[i] = static_cast<std::uint8_t>(i / 3 % kSide / 32 + i / (3 * kSide) / 64 + i % 3 * 40);
         return test_files::make_jpeg({.width = kSide, .height = kSide, .progressive = true, .full_chroma = true}, rgb);
       },
       kSide, kSide, kPixels * 6 + 2 * kMiB},
      // Its one chunk of 256 rows 16 times over (encoding takes a second a
      // chunk).
      {"float RGBA OpenEXR of 8192 x 4096 in DWAB",
       [] {
         return test_files::repeat_exr_chunk(
             encode_by_rows("exr", kSide, 256, 4, OIIO::TypeDesc::FLOAT,
                            [](OIIO::ImageSpec& s) { s.attribute("compression", "dwab"); }),
             16, 256);
       },
       kSide, kSide / 2, static_cast<std::int64_t>(kMaxDecodedImageBytes)},
      {"Radiance HDR", [] { return encode_by_rows("hdr", kSide, kSide, 3, OIIO::TypeDesc::FLOAT); }, kSide, kSide,
       8 * kMiB},
      // Files a thousandth of their picture and less that truly need it: the
      // PNG's rows are read a band at a time; libwebp holds its ARGB picture
      // and its rows, then its rows beside the float copy (or, of one
      // colour, their indices).
      {"one-bit palette PNG of one colour (53 KB)",
       [] {
         return test_files::make_png_header(kSide, kSide,
                                            {.bit_depth = 1, .colour_type = 3, .palette = {10, 20, 30, 40, 50, 60}},
                                            test_files::zlib_of_zeros(std::size_t{kSide} * (kSide / 8 + 1)));
       },
       kSide, kSide, 2 * kMiB},
      {"lossless WebP of one colour (32 bytes)",
       [] { return test_files::make_lossless_webp_of_one_colour(kSide, kSide, 10, 20, 30); }, kSide, kSide,
       kPixels * 4 + 2 * kMiB},
      {"lossless WebP of a colour cache entry (38 bytes)",
       [] { return test_files::lossless_webp_of_a_colour_cache_entry(kSide, kSide); }, kSide, kSide,
       kPixels * 4 + 2 * kMiB},
      {"lossless WebP of one colour with alpha",
       [] {
         const Bytes codes = test_files::one_colour_codes(10, 20, 30, 128);
         return test_files::make_webp_of_chunks(
             test_files::webp_chunk("VP8L", test_files::lossless_webp_stream(kSide, kSide, true, codes)));
       },
       kSide, kSide, kPixels * 4 + 2 * kMiB},
      // Its alpha plane twice and the ARGB picture of its alpha's lossless
      // stream (coded with a predictor: not of palette indices alone).
      {"lossy WebP with alpha",
       [] {
         std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kPixels) * 4);
         for (std::size_t i = 0; i < rgba.size(); ++i)
           rgba[i] = static_cast<std::uint8_t>(i % 4 == 3 ? i / 4 % kSide / 32 : i / 4 % kSide / 64 + i % 4 * 40);
         return test_files::libwebp_encode(kSide, kSide, rgba, {.quality = 50, .method = 0});
       },
       kSide, kSide, kPixels * 6 + 2 * kMiB},
  };
  expect_each_decode(rows, kSafetyAddressSpace, [](const Row& r, const Measured& m) {
    const std::int64_t pixels = std::int64_t{r.width} * r.height;
    const std::int64_t floats = pixels * 16;
    return !m.error && m.pixels == static_cast<std::uint64_t>(pixels) && m.allocated < floats + r.held &&
           floats <= static_cast<std::int64_t>(kMaxFloatCopyBytes);
  });
}

}  // namespace
}  // namespace duviraza::image
