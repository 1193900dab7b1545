#include "duviraza/image/load.hpp"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "duviraza/image/formats/png.hpp"
#include "duviraza/image/image_kind.hpp"
#include "filesys/testing/temp_tree.hpp"
#include "image_files.hpp"
#include "jpeg_files.hpp"
#include "tiff_writer.hpp"

namespace duviraza::image {
namespace {

using test_files::append_be32;
using test_files::Bytes;
using test_files::bytes_of;
using test_files::make_dds;
using test_files::with_stray_bytes_before;

// Encodes samples with the codec library directly, independent of our
// writer; `options` may set the writer's attributes.
Bytes encode_reference(const char* ext, int w, int h, int channels, OIIO::TypeDesc type,
                       const void* data,
                       const std::function<void(OIIO::ImageSpec&)>& options = {}) {
  OIIO::Filesystem::IOVecOutput memory;
  const std::string name = std::string("ref.") + ext;
  auto out = OIIO::ImageOutput::create(name);
  OIIO::ImageSpec spec(w, h, channels, type);
  spec.attribute("oiio:UnassociatedAlpha", 1);
  if (options) options(spec);
  if (!out->supports("ioproxy")) {
    // Writers without memory output go through a scratch file.
    const filesys::testing::TempTree dir;
    const auto path = dir / ("ref." + std::string(ext));
    EXPECT_TRUE(out->open(path.string(), spec));
    EXPECT_TRUE(out->write_image(type, data));
    out->close();
    const std::string written = filesys::testing::slurp(path);
    return Bytes(written.begin(), written.end());
  }
  out->set_ioproxy(&memory);
  EXPECT_TRUE(out->open(name, spec));
  EXPECT_TRUE(out->write_image(type, data));
  out->close();
  return Bytes(memory.buffer().begin(), memory.buffer().end());
}

void expect_pixel(const IrTexture& t, std::size_t i, mathlib::Vec4 expected, float tol = 1e-6f) {
  ASSERT_LT(i, t.pixels.size());
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(t.pixels[i][c], expected[c], tol) << "channel " << c;
}

TEST(ImageSignature, RecognisesByFirstBytes) {
  struct Row { const char* name; Bytes bytes; ImageKind kind; };
  const Row rows[] = {
      {"png", bytes_of("\x89PNG\r\n\x1a\nrest"), ImageKind::Png},
      {"jpeg", bytes_of("\xff\xd8\xff\xe0"), ImageKind::Jpeg},
      {"gif87", bytes_of("GIF87a.."), ImageKind::Gif},
      {"webp", bytes_of("RIFF\x01\x02\x03\x04WEBPVP8 "), ImageKind::WebP},
      {"riff not webp", bytes_of("RIFF\x01\x02\x03\x04WAVE"), ImageKind::Unknown},
      {"tiff be", Bytes{0x4d, 0x4d, 0x00, 0x2a}, ImageKind::Tiff},
      {"tiff le", Bytes{0x49, 0x49, 0x2a, 0x00}, ImageKind::Tiff},
      {"bigtiff be", Bytes{0x4d, 0x4d, 0x00, 0x2b}, ImageKind::Tiff},
      {"bigtiff le", Bytes{0x49, 0x49, 0x2b, 0x00}, ImageKind::Tiff},
      {"bmp", bytes_of("BM...."), ImageKind::Bmp},
      {"ico", Bytes{0, 0, 1, 0, 1, 0}, ImageKind::Ico},
      {"hdr", bytes_of("#?RADIANCE\n"), ImageKind::RadianceHdr},
      {"hdr headed as rgbe", bytes_of("#?RGBE\n"), ImageKind::RadianceHdr},
      {"avif", Bytes{0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}, ImageKind::Avif},
      {"exr", Bytes{0x76, 0x2f, 0x31, 0x01}, ImageKind::OpenExr},
      {"qoi", bytes_of("qoif"), ImageKind::Qoi},
      {"ppm", bytes_of("P6\n"), ImageKind::Pnm},
      {"pam", bytes_of("P7\n"), ImageKind::Pam},
      {"P8 is not pnm", bytes_of("P8\n"), ImageKind::Unknown},
      {"farbfeld", bytes_of("farbfeld"), ImageKind::Farbfeld},
      {"tga has no signature", Bytes{0, 0, 2, 0, 0, 0, 0, 0}, ImageKind::Unknown},
      {"empty", Bytes{}, ImageKind::Unknown},
      {"truncated png", bytes_of("\x89PNG"), ImageKind::Unknown},
  };
  for (const auto& r : rows) EXPECT_EQ(recognise_image_kind(r.bytes), r.kind) << r.name;
}

TEST(ImageLoad, ConvertsSamplesToRgbaFloat) {
  const std::uint16_t grey16[] = {65535, 0};
  const std::uint8_t rgb8[] = {255, 0, 0, 0, 51, 255};
  const std::uint8_t rgba8[] = {255, 255, 255, 128};
  struct Row {
    const char* name;
    Bytes file;
    bool premultiply;
    mathlib::Vec4 first;
  };
  const Row rows[] = {
      {"16-bit grey png", encode_reference("png", 2, 1, 1, OIIO::TypeDesc::UINT16, grey16), false, {1, 1, 1, 1}},
      {"8-bit rgb png", encode_reference("png", 2, 1, 3, OIIO::TypeDesc::UINT8, rgb8), false, {1, 0, 0, 1}},
      {"rgba kept", encode_reference("png", 1, 1, 4, OIIO::TypeDesc::UINT8, rgba8), false,
       {1, 1, 1, 128 / 255.0f}},
      {"rgba premultiplied", encode_reference("png", 1, 1, 4, OIIO::TypeDesc::UINT8, rgba8), true,
       {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 128 / 255.0f}},
      {"8-bit rgb tiff", encode_reference("tif", 2, 1, 3, OIIO::TypeDesc::UINT8, rgb8), false, {1, 0, 0, 1}},
      {"8-bit rgb bmp", encode_reference("bmp", 2, 1, 3, OIIO::TypeDesc::UINT8, rgb8), false, {1, 0, 0, 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto t = decode_image_rgba32f(r.file, "x.jpg", r.premultiply);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->name, "x.jpg");
    expect_pixel(*t, 0, r.first);
  }
}

TEST(ImageLoad, EveryRecognisedFormatDecodes) {
  const std::uint8_t red_blue[] = {255, 0, 0, 0, 0, 255};
  const std::uint8_t red_blue_alpha[] = {255, 0, 0, 128, 0, 0, 255, 255};
  std::vector<std::uint8_t> orange(8 * 8 * 3);
  for (std::size_t i = 0; i < orange.size(); i += 3) orange[i] = 255, orange[i + 1] = 128, orange[i + 2] = 0;
  Bytes p3 = bytes_of("P3\n2 1\n255\n255 0 0  0 0 255\n");
  struct Row {
    const char* name;
    Bytes file;
    std::size_t index;
    mathlib::Vec4 px;
    float tolerance;
  };
  const Row rows[] = {
      {"jpeg", encode_reference("jpg", 8, 8, 3, OIIO::TypeDesc::UINT8, orange.data()), 0,
       {1, 128 / 255.0f, 0, 1}, 4 / 255.0f},
      {"gif", encode_reference("gif", 2, 1, 3, OIIO::TypeDesc::UINT8, red_blue), 1, {0, 0, 1, 1}, 1e-6f},
      {"webp", encode_reference("webp", 8, 8, 3, OIIO::TypeDesc::UINT8, orange.data()), 0,
       {1, 128 / 255.0f, 0, 1}, 0.04f},
      {"ico", encode_reference("ico", 2, 1, 4, OIIO::TypeDesc::UINT8, red_blue_alpha), 0,
       {1, 0, 0, 128 / 255.0f}, 1e-6f},
      {"dds", make_dds(2, 1, {0, 0, 255, 128, 255, 0, 0, 255}), 0, {1, 0, 0, 128 / 255.0f}, 1e-6f},
      {"dds of grey",
       test_files::make_dds_of({.width = 2, .height = 1, .format_flags = 0x20000, .bits = 8, .masks = {0xff, 0, 0, 0}},
                               {51, 255}),
       0, {0.2f, 0.2f, 0.2f, 1}, 1e-6f},
      {"dds of 24-bit rgb",
       test_files::make_dds_of(
           {.width = 2, .height = 1, .format_flags = 0x40, .bits = 24, .masks = {0xff0000, 0xff00, 0xff, 0}},
           {255, 0, 0, 0, 0, 255}),
       1, {1, 0, 0, 1}, 1e-6f},
      // One block of 4 x 4 pixels, all of its first colour (RGB 5:6:5 red).
      {"dds compressed as DXT1",
       test_files::make_dds_of({.width = 4, .height = 4, .format_flags = 0x4, .four_cc = 0x31545844, .bits = 0, .masks = {}},
                               {0x00, 0xf8, 0x00, 0x00, 0, 0, 0, 0}),
       15, {1, 0, 0, 1}, 1e-6f},
      {"ppm binary", encode_reference("ppm", 2, 1, 3, OIIO::TypeDesc::UINT8, red_blue), 1, {0, 0, 1, 1}, 1e-6f},
      {"ppm text", p3, 1, {0, 0, 1, 1}, 1e-6f},
      {"pgm text", bytes_of("P2\n2 1\n255\n255 51\n"), 1, {0.2f, 0.2f, 0.2f, 1}, 1e-6f},
      {"pbm text: 1 is black", bytes_of("P1\n2 1\n1 0\n"), 0, {0, 0, 0, 1}, 1e-6f},
      {"pbm binary: 0 is white", Bytes{'P', '4', '\n', '2', ' ', '1', '\n', 0x80}, 1, {1, 1, 1, 1}, 1e-6f},
      {"pgm text with comments", bytes_of("P2\n# made by hand\n2 1 # width, height\n255\n255 51\n"), 1,
       {0.2f, 0.2f, 0.2f, 1}, 1e-6f},
      {"tiff made by hand", test_files::make_tiff(2, 1, test_files::kTiffHeaderBytes, 6, {0, 0, 255, 255, 0, 0}), 0,
       {0, 0, 1, 1}, 1e-6f},
      // Every coefficient 0: the middle grey of 8-bit samples, 128.
      {"lossless webp of one colour made by hand", test_files::make_lossless_webp_of_one_colour(4, 3, 255, 128, 0), 11,
       {1, 128 / 255.0f, 0, 1}, 1e-6f},
      {"progressive grey jpeg made by hand", test_files::make_progressive_grey_jpeg(64, 64, 64 / 8 * 64 / 8 / 8), 4095,
       {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}, 1e-6f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto t = decode_image_rgba32f(r.file, "x", false);
    ASSERT_TRUE(t.has_value());
    expect_pixel(*t, r.index, r.px, r.tolerance);
  }
}

// DXT2 and DXT4 store colours premultiplied by alpha, in the layouts of
// DXT3 and DXT5. They decode to colours divided by their alpha in 8-bit
// steps; a pixel without alpha keeps its colour (a division by it would be
// by zero). One block of 4 x 4 pixels of the colour RGB 5:6:5 (16, 32, 16),
// which widens to (132, 130, 132).
TEST(ImageLoad, PremultipliedDdsDecodesToItsColoursWithTransparentPixelsAmongThem) {
  const Bytes colour_block = {0x10, 0x84, 0x00, 0x00, 0, 0, 0, 0};
  const auto dds = [&](std::uint32_t four_cc, Bytes alpha_block) {
    alpha_block.insert(alpha_block.end(), colour_block.begin(), colour_block.end());
    return test_files::make_dds_of({.width = 4, .height = 4, .format_flags = 0x4, .four_cc = four_cc, .bits = 0, .masks = {}},
                                   alpha_block);
  };
  const mathlib::Vec4 transparent{132 / 255.0f, 130 / 255.0f, 132 / 255.0f, 0};
  // 132 * 255 / 136 = 247.5 and 130 * 255 / 136 = 243.75, rounded down.
  const mathlib::Vec4 half{247 / 255.0f, 243 / 255.0f, 247 / 255.0f, 136 / 255.0f};
  const mathlib::Vec4 opaque{132 / 255.0f, 130 / 255.0f, 132 / 255.0f, 1};
  struct Row {
    const char* name;
    Bytes file;
    std::vector<mathlib::Vec4> first_pixels;
  };
  const Row rows[] = {
      // Four bits of alpha a pixel, the first pixel in the low bits: 0, 8
      // (136), then 15 (255).
      {"DXT2", dds(0x32545844, {0x80, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), {transparent, half, opaque, opaque}},
      // Two alphas, 136 and 0, then three bits a pixel choosing one: the
      // first pixel the second, the others the first.
      {"DXT4", dds(0x34545844, {136, 0, 0x01, 0, 0, 0, 0, 0}), {transparent, half, half, half}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto t = decode_image_rgba32f(r.file, "x.dds", false);
    ASSERT_TRUE(t.has_value());
    for (std::size_t i = 0; i < r.first_pixels.size(); ++i) expect_pixel(*t, i, r.first_pixels[i], 1e-6f);
  }
}

TEST(ImageLoad, HighDynamicRangeKeepsValuesAboveOne) {
  const float rgb[] = {4.0f, 0.5f, 2.0f};
  const Bytes hdr = encode_reference("hdr", 1, 1, 3, OIIO::TypeDesc::FLOAT, rgb);
  // Radiance files begin "#?RADIANCE" or, from some writers, "#?RGBE".
  Bytes rgbe = bytes_of("#?RGBE");
  const auto first_line_end = std::find(hdr.begin(), hdr.end(), '\n');
  ASSERT_NE(first_line_end, hdr.end());
  rgbe.insert(rgbe.end(), first_line_end, hdr.end());
  struct Row {
    const char* name;
    Bytes file;
  };
  const Row rows[] = {
      {"exr", encode_reference("exr", 1, 1, 3, OIIO::TypeDesc::FLOAT, rgb)},
      {"hdr", hdr},
      {"hdr headed #?RGBE", rgbe},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto t = decode_image_rgba32f(r.file, "env", true);
    ASSERT_TRUE(t.has_value());
    expect_pixel(*t, 0, {4.0f, 0.5f, 2.0f, 1.0f}, 0.05f);
  }
}

TEST(ImageLoad, OwnDecodersReadHandMadeFiles) {
  // QOI 3x1 RGBA: OP_RGBA (10,20,30,40), OP_DIFF (+1,-1,0), OP_INDEX of the
  // first pixel, then the end marker.
  Bytes qoi = bytes_of("qoif");
  append_be32(qoi, 3);
  append_be32(qoi, 1);
  qoi.insert(qoi.end(), {4, 0, 0xff, 10, 20, 30, 40, 0x40 | (3 << 4) | (1 << 2) | 2});
  qoi.push_back(static_cast<std::uint8_t>((10 * 3 + 20 * 5 + 30 * 7 + 40 * 11) % 64));
  qoi.insert(qoi.end(), {0, 0, 0, 0, 0, 0, 0, 1});

  Bytes farbfeld = bytes_of("farbfeld");
  append_be32(farbfeld, 1);
  append_be32(farbfeld, 1);
  farbfeld.insert(farbfeld.end(), {0xff, 0xff, 0x80, 0x00, 0x00, 0x00, 0xff, 0xff});

  Bytes pam = bytes_of("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n");
  pam.insert(pam.end(), {255, 0, 51, 255});

  struct Row { const char* name; Bytes file; std::size_t index; mathlib::Vec4 px; };
  const Row rows[] = {
      {"qoi rgba", qoi, 0, {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f}},
      {"qoi diff", qoi, 1, {11 / 255.0f, 19 / 255.0f, 30 / 255.0f, 40 / 255.0f}},
      {"qoi index", qoi, 2, {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f}},
      {"farbfeld", farbfeld, 0, {1.0f, 32768 / 65535.0f, 0.0f, 1.0f}},
      {"pam grey alpha", pam, 0, {1, 1, 1, 0}},
      {"pam second", pam, 1, {0.2f, 0.2f, 0.2f, 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto t = decode_image_rgba32f(r.file, "", false);
    ASSERT_TRUE(t.has_value());
    expect_pixel(*t, r.index, r.px);
  }
}

// An OpenEXR file of 4 x 4 pixels in one chunk, written by the codec
// library, with the 32-bit value at `at` past its table of chunk offsets
// (the table's one entry, then the chunk: its first row and its size)
// set to `value`.
Bytes exr_with_chunk_patched(std::size_t at, std::uint32_t value) {
  const std::uint16_t grey[16] = {};
  Bytes file = encode_reference("exr", 4, 4, 1, OIIO::TypeDesc::HALF, grey,
                                [](OIIO::ImageSpec& s) { s.attribute("compression", "zip"); });
  // The table is the 8 bytes that point just past themselves.
  for (std::size_t table = 8; table + 8 <= file.size(); ++table) {
    std::uint64_t entry = 0;
    for (int i = 7; i >= 0; --i) entry = entry << 8 | file[table + static_cast<std::size_t>(i)];
    if (entry != table + 8) continue;
    for (std::size_t i = 0; i < (at == 0 ? 8u : 4u); ++i)
      file.at(table + at + i) = static_cast<std::uint8_t>(i < 4 ? value >> (8 * i) : 0);
    return file;
  }
  ADD_FAILURE() << "no table of chunks";
  return file;
}

TEST(ImageLoad, DamagedOrUnsupportedInputIsFormatCorrupt) {
  using namespace std::string_view_literals;
  Bytes huge_qoi = bytes_of("qoif");
  append_be32(huge_qoi, 100000);
  append_be32(huge_qoi, 100000);
  huge_qoi.insert(huge_qoi.end(), {4, 0, 0xc0 | 61});
  Bytes short_farbfeld = bytes_of("farbfeld");
  append_be32(short_farbfeld, 1000);
  append_be32(short_farbfeld, 1000);
  const std::uint8_t rgb8[] = {255, 0, 0};
  Bytes truncated_png = encode_reference("png", 1, 1, 3, OIIO::TypeDesc::UINT8, rgb8);
  truncated_png.resize(truncated_png.size() / 2);

  struct Row { const char* name; Bytes file; };
  const Row rows[] = {
      {"empty", {}},
      {"unknown", bytes_of("hello world")},
      {"avif", Bytes{0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f', 0, 0, 0, 0}},
      {"pcx", Bytes{0x0a, 5, 1, 8, 0, 0, 0, 0, 1, 0, 0, 0, 0x48, 0, 0x48, 0}},
      {"tga", Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 0, 0, 255, 255}},
      {"truncated jpeg", Bytes{0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0}},
      {"truncated gif", bytes_of("GIF89a\x01\x00\x01\x00"sv)},
      {"truncated webp", bytes_of("RIFF\x10\x00\x00\x00WEBPVP8 "sv)},
      {"truncated tiff", Bytes{0x49, 0x49, 0x2a, 0, 8, 0, 0, 0, 0xff, 0xff}},
      {"truncated ico", Bytes{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0xff, 0xff, 0, 0, 22, 0, 0, 0}},
      {"truncated dds", bytes_of("DDS \x7c"sv)},
      {"truncated exr", Bytes{0x76, 0x2f, 0x31, 0x01, 2, 0, 0, 0}},
      {"truncated hdr", bytes_of("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 100000 +X 100000\n")},
      {"qoi header only", bytes_of("qoif\x00\x00\x10\x00\x00\x00\x10\x00\x04\x00"sv)},
      {"pnm huge", bytes_of("P6\n100000 100000\n255\n")},
      // A 65535 x 65535 logical screen with one two-colour frame: the reader
      // would build its canvas before any size check.
      // Pixel data offset -1: the reader would seek before the first byte.
      {"bmp data before the file", [] {
         Bytes b = bytes_of("BM");
         for (std::uint32_t v : {62u, 0u, 0xffffffffu, 40u, 2u, 1u}) for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
         b.insert(b.end(), {1, 0, 32, 0});  // planes, bits per pixel
         for (std::uint32_t v : {0u, 8u, 0u, 0u, 0u, 0u}) for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
         b.insert(b.end(), {0, 0, 255, 128, 255, 0, 0, 255});
         return b;
       }()},
      {"gif screen past the size limit",
       Bytes{'G', 'I', 'F', '8', '9', 'a', 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0x2c, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff,
             0x80, 0, 0, 0, 0, 0, 0, 2, 2, 0x4c, 0x01, 0, 0x3b}},
      // A 65535 x 255 screen in 13 bytes, with no frame: far more pixels
      // than its bytes could describe.
      {"gif screen beyond its bytes", Bytes{'G', 'I', 'F', '8', '9', 'a', 0xff, 0xff, 0xff, 0, 0, 0, 0}},
      {"qoi past the size limit", huge_qoi},
      {"farbfeld shorter than its pixels", short_farbfeld},
      {"truncated png", truncated_png},
      {"pam without end", bytes_of("P7\nWIDTH 1\nHEIGHT 1\n")},
      {"pam unknown key", bytes_of("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nCOLOR 1\nENDHDR\n\x01")},
      // A maximum value outside 1 to 65535 is no PNM.
      {"pgm of maximum value 0", bytes_of("P5\n2 1\n0\n\x01\x02"sv)},
      {"pgm of maximum value 70000", bytes_of("P5\n2 1\n70000\n\x01\x02\x03\x04"sv)},
      {"text pgm of maximum value -5", bytes_of("P2\n2 1\n-5\n1 2\n")},
      // The DDS reader widens each channel from its mask's bits, a loop
      // without end for an empty mask.
      {"dds whose blue mask is empty",
       test_files::make_dds_of(
           {.width = 2, .height = 1, .masks = {0xff0000, 0xff00, 0, 0xff000000}}, Bytes(8, 7))},
      // It copies a pixel's bytes into a 32-bit value: 8 bytes overflow it.
      {"dds of alpha alone in 64-bit pixels",
       test_files::make_dds_of(
           {.width = 2, .height = 1, .format_flags = 0x1, .bits = 64, .masks = {0, 0, 0, 0xff}},
           Bytes(16, 7))},
      // It walks every mip level of each face before the one it reads.
      {"dds cube map of 2,147,483,647 mip levels",
       test_files::make_dds_of({.width = 4, .height = 4, .mip_count = 0x7fffffff, .cube_map = true},
                               Bytes(64 * 6, 7))},
      // Run-length pixels of 16 bits, looked up in a palette that is not.
      {"run-length bmp of 16 bits a pixel",
       test_files::make_bmp(6, 2, 16, 1, {}, {6, 1, 0, 0, 6, 1, 0, 1})},
      // OpenEXR hands back rows whose chunk is empty or not theirs as
      // decoded, filled with whatever its buffers held.
      {"exr whose chunk is empty", exr_with_chunk_patched(8 + 4, 0)},
      {"exr whose chunk is that of another row", exr_with_chunk_patched(8, 16)},
      {"exr whose table of chunks points at its header", exr_with_chunk_patched(0, 0)},
      // Declaring 131 channels of 5000 x 5000 pixels, without them.
      {"tiff of 131 channels without pixel data",
       test_files::make_multichannel_tiff(
           {.width = 5000, .height = 5000, .channels = 131, .pixel_data = false},
           [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0; })},
  };
  for (const auto& r : rows) {
    auto t = decode_image_rgba32f(r.file, "x", false);
    ASSERT_FALSE(t.has_value()) << r.name;
    EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt) << r.name;
  }
}

// An icon is checked before the codec's icon reader sees it: that reader
// divides by zero on a PNG it cannot read the header of, reads outside its
// palette and writes a transparency mask past its picture. Sound icons, of
// either kind of image, decode.
TEST(ImageLoad, IconsAreCheckedBeforeTheirReaderSeesThem) {
  using test_files::IconImage;
  using test_files::make_icon;
  using test_files::make_icon_bitmap;
  const std::uint8_t red_blue_alpha[] = {255, 0, 0, 128, 0, 0, 255, 255};
  const Bytes png = encode_reference("png", 2, 1, 4, OIIO::TypeDesc::UINT8, red_blue_alpha);
  const std::vector<std::uint8_t> clear(256 * 256 * 4, 0);
  const Bytes png_256 = encode_reference("png", 256, 256, 4, OIIO::TypeDesc::UINT8, clear.data());
  // 8 x 2, 8 bits a pixel: the bottom row (first) blue, the top row red
  // with its first pixel transparent.
  const Bytes bitmap = make_icon_bitmap(8, 2, 8, {{0, 0, 255}, {255, 0, 0}},
                                        {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
                                        {0, 0, 0, 0, 0x80, 0, 0, 0});
  // 8 x 1, 4 bits a pixel, 16 colours: black, then red at index 15.
  std::vector<std::array<std::uint8_t, 3>> sixteen(16, {0, 0, 0});
  sixteen[15] = {0, 0, 255};
  const Bytes four_bit = make_icon_bitmap(8, 1, 4, sixteen, {0x0f, 0x0f, 0x0f, 0x0f}, {0, 0, 0, 0});
  const auto patched = [](Bytes file, std::size_t at, std::uint8_t value) {
    file.at(at) = value;
    return file;
  };
  const Bytes png_header_only(png.begin(), png.begin() + 8 + 25);  // the signature and IHDR
  const Bytes png_without_end(png.begin(), png.end() - 12);        // IEND left out
  // 32 x 32, 32 bits a pixel, all opaque red (stored blue, green, red,
  // alpha), with its mask; and 20 x 20 bitmaps of 8 and 24 bits, a size
  // whose mask rows the reader would write past its picture.
  Bytes red_bgra;
  for (int i = 0; i < 32 * 32; ++i) red_bgra.insert(red_bgra.end(), {0, 0, 255, 255});
  const Bytes bitmap_32 = make_icon_bitmap(32, 32, 32, {}, red_bgra, Bytes(32 * 4, 0));
  const Bytes bitmap_20_of_8_bits =
      make_icon_bitmap(20, 20, 8, {{0, 255, 0}}, Bytes(20 * 20, 0), Bytes(20 * 4, 0));
  const Bytes bitmap_20_of_24_bits = make_icon_bitmap(20, 20, 24, {}, Bytes(20 * 60, 9), Bytes(20 * 4, 0));
  const auto second_past_the_end = [&] {
    Bytes file = make_icon({{8, 2, 2, bitmap}, {2, 1, 0, png}});
    file.at(6 + 16 + 12 + 2) = 0x10;  // the second entry's offset plus 1 MiB
    return file;
  };
  struct Row {
    const char* name;
    Bytes file;
    std::optional<std::pair<std::size_t, mathlib::Vec4>> pixel;  // nothing: FormatCorrupt
  };
  const Row rows[] = {
      {"8-bit bitmap with its mask", make_icon({{8, 2, 2, bitmap}}), std::pair{0, mathlib::Vec4{1, 0, 0, 0}}},
      {"8-bit bitmap, bottom row", make_icon({{8, 2, 2, bitmap}}), std::pair{8, mathlib::Vec4{0, 0, 1, 1}}},
      {"4-bit bitmap", make_icon({{8, 1, 16, four_bit}}), std::pair{1, mathlib::Vec4{1, 0, 0, 1}}},
      {"PNG", make_icon({{2, 1, 0, png}}), std::pair{0, mathlib::Vec4{1, 0, 0, 128 / 255.0f}}},
      {"PNG of 256 x 256, its entry giving 0", make_icon({{0, 0, 0, png_256}}), std::pair{0, mathlib::Vec4{0, 0, 0, 0}}},
      {"bitmap then PNG: the first is read", make_icon({{8, 2, 2, bitmap}, {2, 1, 0, png}}),
       std::pair{0, mathlib::Vec4{1, 0, 0, 0}}},
      // 55 bytes: a PNG that ends after its header.
      {"PNG that ends after its header", make_icon({{1, 1, 0, png_header_only}}), std::nullopt},
      {"PNG without its end chunk", make_icon({{2, 1, 0, png_without_end}}), std::nullopt},
      {"PNG of another size than its entry's", make_icon({{2, 2, 0, png}}), std::nullopt},
      {"image lying past the end of the file", [&] {
         Bytes file = make_icon({{2, 1, 0, png}});
         file.resize(file.size() - 10);
         return file;
       }(), std::nullopt},
      {"image over the directory", patched(make_icon({{2, 1, 0, png}}), 18, 6), std::nullopt},
      // The reader reads the first image alone: what the other entries
      // hold does not matter.
      {"second image damaged: the first is read", make_icon({{8, 2, 2, bitmap}, {1, 1, 0, png_header_only}}),
       std::pair{0, mathlib::Vec4{1, 0, 0, 0}}},
      {"32-bit bitmap, then 20 x 20 of 8 bits", make_icon({{32, 32, 0, bitmap_32}, {20, 20, 1, bitmap_20_of_8_bits}}),
       std::pair{0, mathlib::Vec4{1, 0, 0, 1}}},
      {"32-bit bitmap, then 20 x 20 of 24 bits", make_icon({{32, 32, 0, bitmap_32}, {20, 20, 0, bitmap_20_of_24_bits}}),
       std::pair{32 * 32 - 1, mathlib::Vec4{1, 0, 0, 1}}},
      {"second image lying past the end of the file: the first is read", second_past_the_end(),
       std::pair{8, mathlib::Vec4{0, 0, 1, 1}}},
      {"20 x 20 bitmap of 8 bits first", make_icon({{20, 20, 1, bitmap_20_of_8_bits}, {32, 32, 0, bitmap_32}}),
       std::nullopt},
      {"a cursor", patched(make_icon({{8, 2, 2, bitmap}}), 2, 2), std::nullopt},
      // Its second pixel is colour 15 of a palette of one.
      {"4-bit bitmap indexing past its palette",
       make_icon({{8, 1, 1, make_icon_bitmap(8, 1, 4, {{0, 0, 255}}, {0x0f, 0x0f, 0x0f, 0x0f}, {0, 0, 0, 0})}}),
       std::nullopt},
      {"24-bit bitmap one pixel wide", make_icon({{1, 1, 0, make_icon_bitmap(1, 1, 24, {}, {0, 0, 255, 0}, {0, 0, 0, 0})}}),
       std::nullopt},
      {"bitmap whose header leaves out the mask's rows", make_icon({{8, 2, 2, patched(bitmap, 8, 2)}}), std::nullopt},
      {"bitmap without its mask", make_icon({{8, 2, 2, Bytes(bitmap.begin(), bitmap.end() - 8)}}), std::nullopt},
      {"bitmap of 16 bits a pixel", make_icon({{8, 1, 0, make_icon_bitmap(8, 1, 16, {}, Bytes(16, 0), Bytes(4, 0))}}),
       std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto t = decode_image_rgba32f(r.file, "x.ico", false);
    if (!r.pixel) {
      ASSERT_FALSE(t.has_value());
      EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
      continue;
    }
    ASSERT_TRUE(t.has_value());
    expect_pixel(*t, r.pixel->first, r.pixel->second);
  }
}

// A file whose data ends before the pixels it declares is damaged, though
// the codec library would hand back the picture filled up with zeros.
TEST(ImageLoad, DataEndingBeforeItsPixelsIsFormatCorrupt) {
  std::vector<std::uint8_t> rgb(64 * 64 * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
  const auto cut = [](Bytes file, double kept) {
    file.resize(static_cast<std::size_t>(static_cast<double>(file.size()) * kept));
    return file;
  };
  constexpr std::uint32_t kStrip = 64 * 64 * 3;
  const Bytes baseline_jpeg = encode_reference("jpg", 64, 64, 3, OIIO::TypeDesc::UINT8, rgb.data());
  const Bytes progressive_jpeg =
      encode_reference("jpg", 64, 64, 3, OIIO::TypeDesc::UINT8, rgb.data(),
                       [](OIIO::ImageSpec& s) { s.attribute("jpeg:progressive", 1); });
  // Sequential, a scan for each component.
  const Bytes scan_a_component_jpeg = test_files::make_jpeg({.width = 64, .height = 64, .scan_per_component = true}, rgb);
  // Three stray bytes before the second scan, then most of the last scan
  // left out, the end-of-image marker kept.
  using test_files::last_scan_data_at;
  using test_files::with_data_cut_from;
  const auto stray_then_cut = [](const Bytes& jpeg) {
    const Bytes stray = with_stray_bytes_before(jpeg, 0xda, 2, 3);
    return with_data_cut_from(stray, last_scan_data_at(stray) + 40);
  };
  struct Row { const char* name; Bytes file; };
  const Row rows[] = {
      {"tiff without pixel data", test_files::make_tiff(64, 64, test_files::kTiffHeaderBytes, kStrip, {})},
      {"tiff with half its pixel data", test_files::make_tiff(64, 64, test_files::kTiffHeaderBytes, kStrip, Bytes(kStrip / 2, 9))},
      {"tiff whose strip lies past the end", test_files::make_tiff(64, 64, 1 << 20, kStrip, Bytes(kStrip, 9))},
      {"tiff written by the codec library, cut short", cut(encode_reference("tif", 64, 64, 3, OIIO::TypeDesc::UINT8, rgb.data()), 0.6)},
      {"baseline jpeg cut short", cut(encode_reference("jpg", 64, 64, 3, OIIO::TypeDesc::UINT8, rgb.data()), 0.6)},
      {"progressive jpeg whose scan ends early", test_files::make_progressive_grey_jpeg(64, 64, 2)},
      // libjpeg's warning of stray bytes, harmless on its own, must not
      // hide the damage that follows it.
      {"baseline jpeg with stray bytes before its frame header, cut short",
       cut(with_stray_bytes_before(baseline_jpeg, 0xc0), 0.6)},
      {"baseline jpeg with stray bytes before its scan, cut short",
       cut(with_stray_bytes_before(baseline_jpeg, 0xda), 0.6)},
      {"progressive jpeg with stray bytes before its frame header, cut short",
       cut(with_stray_bytes_before(progressive_jpeg, 0xc2), 0.6)},
      {"progressive jpeg with stray bytes between its scans, cut short",
       cut(with_stray_bytes_before(progressive_jpeg, 0xda, 3), 0.8)},
      {"progressive jpeg with stray bytes before its frame header, whose scan ends early",
       with_stray_bytes_before(test_files::make_progressive_grey_jpeg(64, 64, 2), 0xc2)},
      // libjpeg passes on only the first warning of a decode: stray bytes
      // after the first scan hid that a later one ends early.
      {"progressive jpeg whose last scan is cut short, its end kept",
       with_data_cut_from(progressive_jpeg, last_scan_data_at(progressive_jpeg) + 40)},
      {"progressive jpeg with stray bytes before its second scan, its last scan cut short",
       stray_then_cut(progressive_jpeg)},
      {"baseline jpeg of a scan a component, stray bytes before its second scan, its last scan cut short",
       stray_then_cut(scan_a_component_jpeg)},
      {"dds with half its pixels", make_dds(64, 64, Bytes(64 * 64 * 2, 9))},
      {"dds without pixels", make_dds(64, 64, {})},
  };
  for (const auto& r : rows) {
    auto t = decode_image_rgba32f(r.file, "x", false);
    EXPECT_FALSE(t.has_value()) << r.name;
    if (!t) {
      EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt) << r.name;
    }
  }
}

TEST(ImageLoad, FileIsRecognisedByContentAndMissingFileIsCorrupt) {
  const std::uint8_t rgb8[] = {0, 255, 0};
  const Bytes png = encode_reference("png", 1, 1, 3, OIIO::TypeDesc::UINT8, rgb8);
  const filesys::testing::TempTree dir;
  const auto path = dir / "photo.jpg";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                               static_cast<std::streamsize>(png.size()));
  auto t = load_texture_image(filesys::PersistentFile::file_system(path));
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->name, "photo.jpg");
  expect_pixel(*t, 0, {0, 1, 0, 1});

  auto missing = load_image_file(filesys::PersistentFile::file_system(dir / "missing.png"), true);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), ImageLoadError::FormatCorrupt);
  EXPECT_EQ(image_load_error_name(missing.error()), "FormatCorrupt");
  auto embedded = load_image_file(filesys::PersistentFile::embedded("builtin/x.png"), false);
  ASSERT_FALSE(embedded.has_value());
  EXPECT_EQ(embedded.error(), ImageLoadError::FormatCorrupt);
}

// Records the footprint a decode asks admission for, and refuses it: the
// decode then stops before it makes room for the picture.
class RefusingGate final : public DecodeGate {
 public:
  bool admit(const DecodeFootprint& footprint) override {
    asked = footprint;
    return false;
  }
  std::optional<DecodeFootprint> asked;
};

// A PNG header of `w` x `h` of `channels` channels of `bits` bits, and
// IDAT bytes enough to inflate to its rows (deflate gives at most 1032
// bytes a byte; each row has a filter byte, each of an interlaced
// picture's seven passes rows of its own), all zeros: the picture is never
// read.
Bytes png_declaring(std::uint32_t w, std::uint32_t h, std::uint8_t channels, std::uint8_t bits,
                    bool interlaced = false) {
  constexpr std::uint8_t kColourType[] = {0, 0, 4, 2, 6};
  const std::uint64_t rows = std::uint64_t{h} * (1 + (std::uint64_t{w} * channels * bits + 7) / 8) +
                             (interlaced ? std::uint64_t{h} * 16 : 0);
  return test_files::make_png_header(
      w, h, {.bit_depth = bits, .colour_type = kColourType[channels], .interlaced = interlaced},
      Bytes(static_cast<std::size_t>(rows / 1032 + 1), 0));
}

// A float RGBA OpenEXR file of 8192 x 256 `chunks` rows in DWAB, every
// chunk of 256 rows of one colour, declaring a width of `width`.
Bytes dwab_float_rgba(std::uint32_t width, std::uint32_t chunks) {
  // Encoding a chunk takes most of a second: it is encoded once.
  static const Bytes one_chunk = [] {
    const std::vector<float> colour(std::size_t{8192} * 256 * 4, 0.25f);
    return encode_reference("exr", 8192, 256, 4, OIIO::TypeDesc::FLOAT, colour.data(),
                            [](OIIO::ImageSpec& s) { s.attribute("compression", "dwab"); });
  }();
  return test_files::repeat_exr_chunk(one_chunk, chunks, 256, width);
}

// A QOI header of `w` x `h`: no pixels follow.
Bytes qoi_declaring(std::uint32_t w, std::uint32_t h) {
  Bytes b = bytes_of("qoif");
  append_be32(b, w);
  append_be32(b, h);
  b.insert(b.end(), {4, 0});
  b.resize(b.size() + (std::uint64_t{w} * h + 61) / 62, 0xfd);  // runs of 62
  b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  return b;
}

// A progressive JPEG of three components, none of them halved, whose frame
// header declares `width` x `height`.
Bytes progressive_full_chroma_jpeg_declaring(std::uint16_t width, std::uint16_t height) {
  const Bytes grey(16 * 16 * 3, 128);
  return test_files::with_frame_size(
      test_files::make_jpeg({.width = 16, .height = 16, .progressive = true, .full_chroma = true}, grey), width, height);
}

// The decode limits, judged from the size a file declares, before any room
// is made for the picture: at most 512 MiB of samples held at once (the
// whole picture for most readers, a band of rows and the codec's buffers
// for TIFF and JPEG) and a float copy of at most 2 GiB, each apart. A
// decode within both asks its gate, with the footprint judged; one past
// either is refused without asking.
TEST(ImageLoad, TheLimitsAreJudgedFromTheDeclaredSize) {
  using namespace std::string_view_literals;
  constexpr std::uint64_t kMiB = 1 << 20;
  struct Row {
    const char* name;
    std::function<Bytes()> make;
    std::uint64_t pixels;        // 0: refused without asking
    std::uint64_t sample_bytes;  // as judged; for the readers of bands, at most this
  };
  const Row rows[] = {
      // Rows not interlaced are read a band at a time: the samples held are
      // a band and libpng's two rows.
      {"8-bit RGBA PNG of 8192 x 8192: floats 1 GiB", [] { return png_declaring(8192, 8192, 4, 8); }, 8192 * 8192,
       2 * kMiB},
      {"8-bit RGB PNG of 8192 x 4096", [] { return png_declaring(8192, 4096, 3, 8); }, 8192 * 4096, 2 * kMiB},
      {"16-bit RGBA PNG of 8192 x 8193: samples past 512 MiB, read in bands",
       [] { return png_declaring(8192, 8193, 4, 16); }, 8192 * 8193, 2 * kMiB},
      // An interlaced picture is read whole, by the reader into its own
      // buffer.
      {"interlaced 8-bit RGBA PNG of 8192 x 8192: 256 MiB, floats 1 GiB",
       [] { return png_declaring(8192, 8192, 4, 8, true); }, 8192 * 8192, 256 * kMiB},
      {"interlaced 16-bit RGBA PNG of 8192 x 8192: samples at 512 MiB",
       [] { return png_declaring(8192, 8192, 4, 16, true); }, 8192 * 8192, 512 * kMiB},
      {"interlaced 16-bit RGBA PNG of 8192 x 8193: samples past 512 MiB",
       [] { return png_declaring(8192, 8193, 4, 16, true); }, 0, 0},
      {"grey PNG of 16384 x 8192: floats at 2 GiB", [] { return png_declaring(16384, 8192, 1, 8); }, 16384 * 8192,
       2 * kMiB},
      {"grey PNG of 16384 x 8193: floats past 2 GiB", [] { return png_declaring(16384, 8193, 1, 8); }, 0, 0},
      {"grey PNG of 20000 x 20000", [] { return png_declaring(20000, 20000, 1, 8); }, 0, 0},
      {"grey and alpha PNG of 20000 x 20000", [] { return png_declaring(20000, 20000, 2, 8); }, 0, 0},
      {"baseline JPEG of 8192 x 8192",
       [] {
         const std::vector<std::uint8_t> grey(16 * 16 * 3, 128);
         Bytes file = encode_reference("jpg", 16, 16, 3, OIIO::TypeDesc::UINT8, grey.data());
         // The frame header's height and width, after its length and precision.
         for (std::size_t i = 2; i + 9 < file.size(); ++i) {
           if (file[i] != 0xff || file[i + 1] != 0xc0) continue;
           for (const std::size_t at : {i + 5, i + 7}) file[at] = 0x20, file[at + 1] = 0;
           break;
         }
         return file;
       },
       8192 * 8192, 0},
      {"grey JPEG of 16384 x 16384, progressive", [] { return test_files::make_progressive_grey_jpeg(16384, 16384, 54); },
       0, 0},
      // libjpeg holds every block's coefficients (two bytes each) of a file
      // of several scans beside the float copy.
      {"grey JPEG of 8192 x 8192, progressive: its coefficients",
       [] { return test_files::make_progressive_grey_jpeg(8192, 8192, 54); }, 8192 * 8192, 128 * kMiB},
      {"grey JPEG of 13500 x 13500, progressive: its float copy passes 2 GiB",
       [] { return test_files::make_progressive_grey_jpeg(13500, 13500, 54); }, 0, 0},
      {"JPEG of 8192 x 8192, progressive, colour at full size: coefficients of 384 MiB",
       [] { return progressive_full_chroma_jpeg_declaring(8192, 8192); }, 8192 * 8192, 384 * kMiB},
      {"JPEG of 10000 x 10000, progressive, colour at full size: coefficients of 572 MiB",
       [] { return progressive_full_chroma_jpeg_declaring(10000, 10000); }, 0, 0},
      {"QOI of 8192 x 8192: floats alone", [] { return qoi_declaring(8192, 8192); }, 8192 * 8192, 0},
      {"QOI of 16384 x 8192", [] { return qoi_declaring(16384, 8192); }, 16384 * 8192, 0},
      {"QOI of 16384 x 8193", [] { return qoi_declaring(16384, 8193); }, 0, 0},
      // Read a band of scanlines at a time (768 MiB of float RGB whole).
      {"Radiance HDR of 8192 x 4096",
       [] { return bytes_of("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4096 +X 8192\n"); }, 8192 * 4096, 2 * kMiB},
      {"Radiance HDR of 8192 x 8192",
       [] { return bytes_of("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8192 +X 8192\n"); }, 8192 * 8192, 2 * kMiB},
      // OpenEXR holds two chunks of 256 rows for each of its two threads,
      // each of 32 MiB, with their decompressors' buffers: 8 MiB for each
      // channel of lossy DCT (red, green and blue), three times the alpha's
      // samples (run-length), and the output.
      {"float RGBA OpenEXR of 8192 x 4096 in DWAB", [] { return dwab_float_rgba(8192, 16); }, 8192 * 4096,
       480 * kMiB},
      // Chunks of 64 MiB: four of them, with their buffers, pass 512 MiB.
      {"float RGBA OpenEXR of 16384 x 4096 in DWAB", [] { return dwab_float_rgba(16384, 16); }, 0, 0},
      {"Radiance HDR of 20000 x 20000", [] { return bytes_of("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 20000 +X 20000\n"); },
       0, 0},
      {"binary PGM of 20000 x 20000", [] { return bytes_of("P5\n20000 20000\n255\n\0\0\0"sv); }, 0, 0},
      // Read a few rows at a time: the samples held are a band, not the
      // picture. Its strip holds bytes enough for its rows at Deflate's
      // largest ratio, 1032.
      {"TIFF of 8-bit RGB, 8192 x 8192 in one strip",
       [] {
         return test_files::write_tiff_of_pieces(
             {.width = 8192, .height = 8192, .compression = COMPRESSION_ADOBE_DEFLATE},
             {.pieces = {Bytes(8192u * 8192u * 3 / 1032 + 1, 0)}});
       },
       8192 * 8192, 4 * kMiB},
      {"TIFF of 8-bit RGB, 20000 x 20000 in one strip",
       [] { return test_files::make_tiff(20000, 20000, test_files::kTiffHeaderBytes, 16, Bytes(16, 0)); }, 0, 0},
      {"grey TIFF of 20000 x 20000",
       [] {
         return test_files::make_multichannel_tiff({.width = 20000, .height = 20000, .pixel_data = false},
                                                   [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0; });
       },
       0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes file = r.make();
    RefusingGate gate;
    const auto t = decode_image_rgba32f(file, "x", false, gate);
    ASSERT_FALSE(t.has_value());
    if (r.pixels == 0) {
      EXPECT_FALSE(gate.asked.has_value());
      continue;
    }
    EXPECT_TRUE(gate.asked.has_value());
    if (!gate.asked) continue;
    EXPECT_EQ(gate.asked->pixels, r.pixels);
    EXPECT_EQ(gate.asked->input_bytes, file.size());
    const ImageKind kind = recognise_image_kind(file);
    if (kind == ImageKind::Tiff || kind == ImageKind::OpenExr || kind == ImageKind::RadianceHdr ||
        (kind == ImageKind::Png && !is_interlaced_png(file))) {
      EXPECT_LE(gate.asked->sample_bytes, r.sample_bytes);
    } else if (kind == ImageKind::Jpeg) {
      // Besides: a few rows of blocks and of the picture.
      EXPECT_GE(gate.asked->sample_bytes, r.sample_bytes);
      EXPECT_LE(gate.asked->sample_bytes, r.sample_bytes + 4 * kMiB);
    } else {
      EXPECT_EQ(gate.asked->sample_bytes, r.sample_bytes);
    }
  }
}

}  // namespace
}  // namespace duviraza::image
