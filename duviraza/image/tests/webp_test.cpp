#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "duviraza/image/formats/webp/webp_lossless.hpp"
#include "duviraza/image/load.hpp"
#include "image_files.hpp"
#include "webp_files.hpp"

namespace duviraza::image {
namespace {

using test_files::BitWriter;
using test_files::Bytes;
using test_files::libwebp_encode;
using test_files::lossless_webp_stream;
using test_files::put_code_of_lengths;
using test_files::put_code_of_one_symbol;
using test_files::put_group_of_copies;
using test_files::put_one_symbol_code;
using test_files::put_two_symbol_code;
using test_files::webp_chunk;

// RGBA samples of `w` x `h` pixels varying in every channel, alpha
// included, with runs and repeats: the encoder uses its transforms, colour
// cache and groups of codes on them.
std::vector<std::uint8_t> varied_rgba(int w, int h) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      const int tile = (x / 16 + y / 16) % 5;
      p[0] = static_cast<std::uint8_t>(tile == 0 ? 200 : (x * 3 + y) % 256);
      p[1] = static_cast<std::uint8_t>(tile == 1 ? 40 : (x * y / 7) % 256);
      p[2] = static_cast<std::uint8_t>(tile == 2 ? (x % 4) * 60 : (x ^ y) % 256);
      p[3] = static_cast<std::uint8_t>(tile == 3 ? 255 : tile == 4 ? 0 : 128 + (x + y) % 128);
    }
  return rgba;
}

// A picture of `channels` (3 or 4) of `rgba`'s channels encoded by the codec
// library (through libwebp's encoder), lossless or lossy.
Bytes encode_webp(int w, int h, int channels, const std::vector<std::uint8_t>& rgba,
                  bool lossless) {
  std::vector<std::uint8_t> samples;
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    samples.insert(samples.end(), &rgba[i], &rgba[i] + channels);
  OIIO::Filesystem::IOVecOutput memory;
  auto out = OIIO::ImageOutput::create("x.webp");
  OIIO::ImageSpec spec(w, h, channels, OIIO::TypeDesc::UINT8);
  spec.attribute("compression", lossless ? "lossless" : "lossy");
  spec.attribute("oiio:UnassociatedAlpha", 1);
  out->set_ioproxy(&memory);
  EXPECT_TRUE(out->open("x.webp", spec));
  EXPECT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, samples.data()));
  out->close();
  return Bytes(memory.buffer().begin(), memory.buffer().end());
}

// The chunk of `file` of the given type, with its header; empty when none.
Bytes chunk_of(const Bytes& file, std::string_view type) {
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::size_t size =
        file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | std::size_t{file[at + 7]} << 24;
    const std::size_t whole = 8 + size + size % 2;
    if (std::string_view(reinterpret_cast<const char*>(&file[at]), 4) == type)
      return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                   file.begin() + static_cast<std::ptrdiff_t>(at + whole));
    at += whole;
  }
  return {};
}

// The extended format's header: its flags (0x10 alpha, 0x02 animation) and
// the canvas.
Bytes vp8x_chunk(std::uint8_t flags, std::uint32_t w, std::uint32_t h) {
  Bytes data = {flags, 0, 0, 0};
  for (const std::uint32_t side : {w - 1, h - 1})
    for (int i = 0; i < 3; ++i) data.push_back(static_cast<std::uint8_t>(side >> (8 * i)));
  return webp_chunk("VP8X", data);
}

// A frame of an animation: its place on the canvas (even), its size and
// its chunks.
struct AnimationFrame {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  Bytes chunks;
};

// An animation of `frames` on a canvas of `w` x `h`, each drawn over the
// canvas (alpha-blended), none disposed.
Bytes animation_of(std::uint32_t w, std::uint32_t h, const std::vector<AnimationFrame>& frames) {
  Bytes chunks = vp8x_chunk(0x12, w, h);
  const Bytes anim = webp_chunk("ANIM", {0, 0, 0, 0, 0, 0});  // background, loops
  chunks.insert(chunks.end(), anim.begin(), anim.end());
  for (const AnimationFrame& f : frames) {
    Bytes header;
    for (const std::uint32_t v : {f.x / 2, f.y / 2, f.width - 1, f.height - 1, 100u})
      for (int i = 0; i < 3; ++i) header.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    header.push_back(0);
    header.insert(header.end(), f.chunks.begin(), f.chunks.end());
    const Bytes anmf = webp_chunk("ANMF", header);
    chunks.insert(chunks.end(), anmf.begin(), anmf.end());
  }
  return test_files::make_webp_of_chunks(chunks);
}

// A lossless picture of `w` x `h` opaque pixels whose every colour channel
// takes one of two values, a bit each, with the green subtracted from red
// and blue (the one transform): its RGBA samples go into `rgba`.
Bytes two_value_lossless_stream(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t>& rgba) {
  // The values of green, red, blue and alpha as coded (red and blue less
  // green), each pair's smaller one coded by the bit 0.
  constexpr std::uint8_t kCoded[4][2] = {{10, 200}, {5, 60}, {0, 120}, {255, 255}};
  BitWriter bits;
  bits.put(1, 1);  // a transform: subtract green
  bits.put(2, 2);
  bits.put(0, 1);  // no other
  bits.put(0, 2);  // no colour cache, one group of codes
  for (const auto& pair : kCoded) put_two_symbol_code(bits, pair[0], pair[1]);
  put_one_symbol_code(bits, 0);  // distance
  rgba.clear();
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t picked[4] = {(x + y) & 1, x / 3 & 1, y / 2 & 1, 0};
      for (int c = 0; c < 3; ++c) bits.put(picked[c], 1);  // alpha, of one value, takes none
      const std::uint8_t green = kCoded[0][picked[0]];
      rgba.push_back(static_cast<std::uint8_t>(kCoded[1][picked[1]] + green));
      rgba.push_back(green);
      rgba.push_back(static_cast<std::uint8_t>(kCoded[2][picked[2]] + green));
      rgba.push_back(kCoded[3][picked[3]]);
    }
  return lossless_webp_stream(w, h, true, bits.bytes);
}

// WebP of every form decodes to the picture it was made from: lossless
// (made here, bit by bit) in the simple format, in the extended one and as
// the one frame of an animation; as libwebp's encoder writes it (through
// the codec library, which hands it a picture turned into YUV first: its
// pixels are near the picture's), and lossy, with alpha in the extended
// format's ALPH chunk.
TEST(ImageLoadWebP, EveryFormDecodesToItsPicture) {
  constexpr int kW = 300, kH = 200;
  std::vector<std::uint8_t> made;
  const Bytes vp8l = webp_chunk("VP8L", two_value_lossless_stream(kW, kH, made));
  Bytes extended = vp8x_chunk(0x10, kW, kH);
  extended.insert(extended.end(), vp8l.begin(), vp8l.end());
  const std::vector<std::uint8_t> rgba = varied_rgba(kW, kH);
  // A smooth picture for the lossy encoder, whose error is then small.
  std::vector<std::uint8_t> smooth(rgba.size());
  for (std::size_t i = 0; i < smooth.size(); ++i)
    smooth[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : 60 + (i / 4 % kW) / 3 + i % 4 * 30);
  struct Row {
    const char* name;
    Bytes file;
    const std::vector<std::uint8_t>& expected;
    int channels;
    float tolerance;  // of the mean difference; 0: every sample exact
  };
  const Row rows[] = {
      {"lossless", test_files::make_webp_of_chunks(vp8l), made, 4, 0},
      {"lossless in the extended format", test_files::make_webp_of_chunks(extended), made, 4, 0},
      {"lossless, the frame of an animation", animation_of(kW, kH, {{0, 0, kW, kH, vp8l}}), made, 4, 0},
      {"lossless RGB by the encoder", encode_webp(kW, kH, 3, smooth, true), smooth, 3, 0.02f},
      {"lossless RGBA by the encoder", encode_webp(kW, kH, 4, smooth, true), smooth, 4, 0.02f},
      {"lossy RGB", encode_webp(kW, kH, 3, smooth, false), smooth, 3, 0.02f},
      {"lossy RGBA, alpha in its own chunk", encode_webp(kW, kH, 4, smooth, false), smooth, 4,
       0.02f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto t = decode_image_rgba32f(r.file, "x", false);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->width, static_cast<std::uint32_t>(kW));
    ASSERT_EQ(t->height, static_cast<std::uint32_t>(kH));
    double difference = 0;
    int exact = 0;
    for (std::size_t i = 0; i < t->pixels.size(); ++i) {
      const mathlib::Vec4& px = t->pixels[i];
      const float got[4] = {px.x, px.y, px.z, px.w};
      for (int c = 0; c < 4; ++c) {
        const float want =
            c < r.channels ? r.expected[i * 4 + static_cast<std::size_t>(c)] / 255.0f : 1.0f;
        difference += std::abs(got[c] - want);
        exact += std::abs(got[c] - want) < 1e-6f;
      }
    }
    if (r.tolerance == 0)
      EXPECT_EQ(exact, kW * kH * 4);
    else
      EXPECT_LT(difference / (kW * kH * 4), r.tolerance);
  }
}

// A picture smooth in its colours (the lossy encoder's error is then
// small) and varied in its alpha, transparent pixels among it.
std::vector<std::uint8_t> smooth_rgba(int w, int h) {
  std::vector<std::uint8_t> rgba = varied_rgba(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(40 + x * 2);
      p[1] = static_cast<std::uint8_t>(200 - y * 2);
      p[2] = static_cast<std::uint8_t>(90 + (x + y) / 2);
    }
  return rgba;
}

// Each pixel of `t` against `expected` (RGBA samples), colours multiplied
// by alpha when `premultiplied`: alpha exact, colours within `tolerance`
// (the mean difference; 0: every sample exact).
void expect_picture(const IrTexture& t, const std::vector<std::uint8_t>& expected, bool premultiplied,
                    float tolerance) {
  double colour_difference = 0;
  int exact_colours = 0, exact_alphas = 0;
  for (std::size_t i = 0; i < t.pixels.size(); ++i) {
    const mathlib::Vec4& px = t.pixels[i];
    const float alpha = expected[i * 4 + 3] / 255.0f;
    const float got[3] = {px.x, px.y, px.z};
    for (int c = 0; c < 3; ++c) {
      const float want = expected[i * 4 + static_cast<std::size_t>(c)] / 255.0f * (premultiplied ? alpha : 1.0f);
      colour_difference += std::abs(got[c] - want);
      exact_colours += std::abs(got[c] - want) < 1e-6f;
    }
    exact_alphas += std::abs(px.w - alpha) < 1e-6f;
  }
  const auto samples = static_cast<int>(t.pixels.size());
  EXPECT_EQ(exact_alphas, samples);
  if (tolerance == 0)
    EXPECT_EQ(exact_colours, samples * 3);
  else
    EXPECT_LT(colour_difference / (samples * 3), tolerance);
}

// A WebP's colours come as stored, never multiplied by their alpha (the
// codec library's reader multiplied them whatever it was asked, and with
// `premultiply` set they were multiplied twice): a pixel (15, 10, 10, 128)
// gives (15, 10, 10, 128) / 255, and premultiplied (15, 10, 10) / 255 times
// 128 / 255. Lossless as libwebp's encoder keeps every sample, and lossy
// with its alpha in the extended format's ALPH chunk (the alpha exact).
TEST(ImageLoadWebP, ColoursComeAsStoredAndArePremultipliedOnlyWhenAsked) {
  constexpr int kW = 64, kH = 48;
  std::vector<std::uint8_t> varied = varied_rgba(kW, kH);
  const std::uint8_t first[4] = {15, 10, 10, 128};
  std::copy(first, first + 4, varied.begin());
  const std::vector<std::uint8_t> smooth = smooth_rgba(kW, kH);
  const Bytes lossy = libwebp_encode(kW, kH, smooth);
  ASSERT_FALSE(chunk_of(lossy, "ALPH").empty());
  ASSERT_FALSE(chunk_of(lossy, "VP8 ").empty());
  struct Row {
    const char* name;
    Bytes file;
    const std::vector<std::uint8_t>& expected;
    float tolerance;
  };
  const Row rows[] = {
      {"lossless", libwebp_encode(kW, kH, varied, {.lossless = true}), varied, 0},
      {"lossy, alpha in its own chunk", lossy, smooth, 0.01f},
  };
  for (const Row& r : rows) {
    for (const bool premultiply : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (premultiply ? ", premultiplied" : ""));
      const auto t = decode_image_rgba32f(r.file, "x", premultiply);
      ASSERT_TRUE(t.has_value());
      ASSERT_EQ(t->pixels.size(), std::size_t{kW} * kH);
      expect_picture(*t, r.expected, premultiply, r.tolerance);
    }
  }
  const auto plain = decode_image_rgba32f(rows[0].file, "x", false);
  const auto premultiplied = decode_image_rgba32f(rows[0].file, "x", true);
  ASSERT_TRUE(plain && premultiplied);
  const mathlib::Vec4 stored{15 / 255.0f, 10 / 255.0f, 10 / 255.0f, 128 / 255.0f};
  EXPECT_EQ(plain->pixels[0], stored);
  EXPECT_NEAR(premultiplied->pixels[0].x, 15 / 255.0f * 128 / 255.0f, 1e-6f);
  EXPECT_NEAR(premultiplied->pixels[0].y, 10 / 255.0f * 128 / 255.0f, 1e-6f);
  EXPECT_EQ(premultiplied->pixels[0].w, stored.w);
}

// An animation shows its first frame where it lies on the canvas, over
// nothing: the canvas outside it is transparent black, whatever was decoded
// before in the process (the codec library's reader left there what its
// memory held), and the frames after the first are not drawn. Frames
// lossless (of many colours and of a few) and lossy (with an alpha of its
// own), in the middle and at the far corner of the canvas.
TEST(ImageLoadWebP, AnAnimationShowsItsFirstFrameWhereItLiesOnItsCanvas) {
  constexpr std::uint32_t kCanvasW = 40, kCanvasH = 30, kW = 16, kH = 10;
  const std::vector<std::uint8_t> varied = varied_rgba(kW, kH), smooth = smooth_rgba(kW, kH);
  const Bytes lossless = chunk_of(libwebp_encode(kW, kH, varied, {.lossless = true}), "VP8L");
  // Three colours, one of them half transparent: its pixels are kept as
  // indices into them until they become floats.
  std::vector<std::uint8_t> three;
  for (std::uint32_t i = 0; i < kW * kH; ++i) {
    constexpr std::uint8_t kColours[3][4] = {{250, 20, 20, 255}, {20, 250, 20, 128}, {20, 20, 250, 255}};
    three.insert(three.end(), kColours[i % 7 % 3], kColours[i % 7 % 3] + 4);
  }
  const Bytes few_colours = chunk_of(libwebp_encode(kW, kH, three, {.lossless = true}), "VP8L");
  const Bytes lossy_file = libwebp_encode(kW, kH, smooth);
  Bytes lossy = chunk_of(lossy_file, "ALPH");
  const Bytes lossy_picture = chunk_of(lossy_file, "VP8 ");
  lossy.insert(lossy.end(), lossy_picture.begin(), lossy_picture.end());
  const std::vector<std::uint8_t> white(std::size_t{kCanvasW} * kCanvasH * 4, 255);
  const Bytes second = chunk_of(libwebp_encode(kCanvasW, kCanvasH, white, {.lossless = true}), "VP8L");
  struct Row {
    const char* name;
    std::vector<AnimationFrame> frames;
    const std::vector<std::uint8_t>& expected;  // the first frame's
    float tolerance;
  };
  const Row rows[] = {
      {"a lossless frame", {{8, 6, kW, kH, lossless}}, varied, 0},
      {"a lossless frame of three colours", {{8, 6, kW, kH, few_colours}}, three, 0},
      {"a lossy frame with alpha", {{8, 6, kW, kH, lossy}}, smooth, 0.01f},
      {"at the far corner", {{kCanvasW - kW, kCanvasH - kH, kW, kH, lossless}}, varied, 0},
      {"a second frame over the whole canvas", {{8, 6, kW, kH, lossless}, {0, 0, kCanvasW, kCanvasH, second}},
       varied, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Memory of a canvas of opaque white, given back.
    ASSERT_TRUE(decode_image_rgba32f(animation_of(kCanvasW, kCanvasH, {{0, 0, kCanvasW, kCanvasH, second}}), "x",
                                     false));
    const auto t = decode_image_rgba32f(animation_of(kCanvasW, kCanvasH, r.frames), "x", false);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->width, kCanvasW);
    ASSERT_EQ(t->height, kCanvasH);
    const AnimationFrame& f = r.frames[0];
    IrTexture frame;
    int outside = 0, transparent_black = 0;
    for (std::uint32_t y = 0; y < kCanvasH; ++y)
      for (std::uint32_t x = 0; x < kCanvasW; ++x) {
        const mathlib::Vec4& px = t->pixels[std::size_t{y} * kCanvasW + x];
        if (x >= f.x && x < f.x + kW && y >= f.y && y < f.y + kH) {
          frame.pixels.push_back(px);
        } else {
          ++outside;
          transparent_black += px == mathlib::Vec4{0, 0, 0, 0};
        }
      }
    EXPECT_EQ(transparent_black, outside);
    expect_picture(frame, r.expected, false, r.tolerance);
  }
}

// The RGBA samples libwebp's own decoder gives for a still picture
// `file`; empty when it refuses it.
std::vector<std::uint8_t> libwebp_decode(const Bytes& file) {
  int w = 0, h = 0;
  std::uint8_t* rgba = WebPDecodeRGBA(file.data(), file.size(), &w, &h);
  if (rgba == nullptr) return {};
  const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<std::uint8_t> samples(rgba, rgba + 4 * pixels);
  WebPFree(rgba);
  return samples;
}

// A lossless picture of `w` x `h` (w a multiple of 4) coded with colour
// indexing of three colours and no hint of alpha: each run of 4 pixels
// takes the indices 0, 1, 2 and 3, the last past the colour map, which
// makes a pixel transparent black. Its RGBA samples go into `rgba`.
Bytes indices_past_a_colour_map(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t>& rgba) {
  BitWriter bits;
  bits.put(1, 1);  // a transform: colour indexing of 3 colours
  bits.put(3, 2);
  bits.put(2, 8);
  // The colour map, each colour coded as its difference from the one
  // before: (R, G, B, A) = (100, 50, 20, 255), then twice (50, 50, 50, 0).
  bits.put(0, 1);  // no colour cache
  put_one_symbol_code(bits, 50);  // green
  put_two_symbol_code(bits, 50, 100);
  put_two_symbol_code(bits, 20, 50);
  put_two_symbol_code(bits, 0, 255);
  put_one_symbol_code(bits, 0);  // distance
  for (const std::uint64_t red_blue_alpha : {0b101u, 0b010u, 0b010u}) bits.put(red_blue_alpha, 3);
  bits.put(0, 1);  // no other transform
  bits.put(0, 2);  // no colour cache, one group of codes
  // Four indices of 2 bits in each green, lowest first: 0, 1, 2, 3.
  for (const std::uint32_t symbol : {0b11100100u, 0u, 0u, 0u, 0u}) put_one_symbol_code(bits, symbol);
  constexpr std::uint8_t kColours[4][4] = {{100, 50, 20, 255}, {150, 100, 70, 255}, {200, 150, 120, 255}, {0, 0, 0, 0}};
  rgba.clear();
  for (std::uint32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), kColours[i % 4], kColours[i % 4] + 4);
  return lossless_webp_stream(w, h, false, bits.bytes);
}

// A lossless picture whose header's hint says its alpha is unused still
// decodes with its alpha, as libwebp decodes it: the hint must not change
// the decode. Indices past the colour map (transparent black), and a
// picture of libwebp's encoder with its hint cleared, in the simple format
// and in the extended one without its alpha flag.
TEST(ImageLoadWebP, ALosslessPictureKeepsItsAlphaWhateverItsHintSays) {
  constexpr int kW = 64, kH = 48;
  std::vector<std::uint8_t> indexed;
  const Bytes indices = webp_chunk("VP8L", indices_past_a_colour_map(kW, kH, indexed));
  const std::vector<std::uint8_t> varied = varied_rgba(kW, kH);
  Bytes encoded = libwebp_encode(kW, kH, varied, {.lossless = true});
  ASSERT_EQ(std::string(encoded.begin() + 12, encoded.begin() + 16), "VP8L");
  ASSERT_TRUE(encoded.at(24) & 0x10);  // the hint: bit 28 of the sizes' word
  encoded.at(24) &= 0xef;
  Bytes extended = vp8x_chunk(0, kW, kH);
  extended.insert(extended.end(), encoded.begin() + 12, encoded.end());
  struct Row {
    const char* name;
    Bytes file;
    const std::vector<std::uint8_t>& expected;
  };
  const Row rows[] = {
      {"indices past the colour map", test_files::make_webp_of_chunks(indices), indexed},
      {"the encoder's picture, its hint cleared", encoded, varied},
      {"the same in the extended format without its alpha flag", test_files::make_webp_of_chunks(extended), varied},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(libwebp_decode(r.file), r.expected);
    const auto t = decode_image_rgba32f(r.file, "x", false);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->pixels.size(), std::size_t{kW} * kH);
    expect_picture(*t, r.expected, false, 0);
  }
}

// `file` with the 32-bit value at `at` set to `v`.
Bytes patched32(Bytes file, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) file.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
  return file;
}

// A WebP that ends early is refused, never shown half decoded: cut
// anywhere, and cut with its RIFF and chunk sizes set to what is left (a
// container whole around data that ends early). So is one whose data
// libwebp finds damaged, or whose frame does not fit its canvas.
TEST(ImageLoadWebP, DataThatEndsEarlyOrIsDamagedIsRefused) {
  constexpr int kW = 64, kH = 48;
  const Bytes lossless = libwebp_encode(kW, kH, varied_rgba(kW, kH), {.lossless = true});
  const Bytes lossy_alpha = libwebp_encode(kW, kH, smooth_rgba(kW, kH));
  std::vector<std::uint8_t> opaque = smooth_rgba(kW, kH);
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  const Bytes lossy = libwebp_encode(kW, kH, opaque);
  const Bytes animation = animation_of(80, 60, {{8, 6, kW, kH, chunk_of(lossless, "VP8L")}});
  ASSERT_EQ(std::string(lossy.begin() + 12, lossy.begin() + 16), "VP8 ");
  ASSERT_EQ(std::string(lossless.begin() + 12, lossless.begin() + 16), "VP8L");
  for (const Bytes* file : {&lossless, &lossy_alpha, &lossy, &animation})
    ASSERT_TRUE(decode_image_rgba32f(*file, "x", false));

  struct Row {
    std::string name;
    Bytes file;
  };
  std::vector<Row> rows;
  const std::pair<const char*, const Bytes*> files[] = {
      {"lossless", &lossless}, {"lossy with alpha", &lossy_alpha}, {"lossy", &lossy}, {"animation", &animation}};
  for (const auto& [name, file] : files)
    for (const std::size_t cut : {std::size_t{16}, std::size_t{30}, file->size() / 4, file->size() / 2,
                                  file->size() * 3 / 4, file->size() - 1})
      rows.push_back({std::string(name) + " cut to " + std::to_string(cut) + " bytes",
                      Bytes(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(cut))});
  // Sizes set to the cut: the picture's data ends early inside a whole
  // container.
  for (const auto& [name, file] : {files[0], files[2]}) {
    const std::size_t cut = file->size() * 3 / 4 & ~std::size_t{1};
    Bytes b(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(cut));
    rows.push_back({std::string(name) + " cut, its sizes set to the cut",
                    patched32(patched32(b, 4, static_cast<std::uint32_t>(cut - 8)), 16,
                              static_cast<std::uint32_t>(cut - 20))});
  }
  // The lossy frame's alpha chunk, right after the extended header.
  const std::size_t alpha = 30;
  ASSERT_EQ(std::string(lossy_alpha.begin() + alpha, lossy_alpha.begin() + alpha + 4), "ALPH");
  Bytes reserved = lossy_alpha;
  reserved.at(alpha + 8) |= 0xc0;
  rows.push_back({"alpha whose reserved bits are set", reserved});
  Bytes unknown_compression = lossy_alpha;
  unknown_compression.at(alpha + 8) = static_cast<std::uint8_t>((unknown_compression.at(alpha + 8) & ~3) | 2);
  rows.push_back({"alpha of an unknown compression", unknown_compression});
  {
    const Bytes alpha_chunk = chunk_of(lossy_alpha, "ALPH"), picture = chunk_of(lossy_alpha, "VP8 ");
    const std::size_t alpha_size = alpha_chunk.size() - 8;
    Bytes chunks = vp8x_chunk(0x10, kW, kH);
    const Bytes cut = webp_chunk("ALPH", Bytes(alpha_chunk.begin() + 8, alpha_chunk.begin() + 8 + alpha_size / 2));
    chunks.insert(chunks.end(), cut.begin(), cut.end());
    chunks.insert(chunks.end(), picture.begin(), picture.end());
    rows.push_back({"alpha whose lossless stream ends early", test_files::make_webp_of_chunks(chunks)});
  }
  Bytes lossy_start = lossy;
  lossy_start.at(20 + 3) ^= 0xff;  // the key frame's start code
  rows.push_back({"lossy frame without its start code", lossy_start});
  Bytes lossless_version = lossless;
  lossless_version.at(20 + 4) |= 0xe0;  // the version bits after the sizes
  rows.push_back({"lossless stream of another version", lossless_version});
  rows.push_back({"animation frame past its canvas",
                  animation_of(40, 30, {{32, 6, kW, kH, chunk_of(lossless, "VP8L")}})});
  Bytes canvas = vp8x_chunk(0x10, kW + 2, kH);
  const Bytes vp8l = chunk_of(lossless, "VP8L");
  canvas.insert(canvas.end(), vp8l.begin(), vp8l.end());
  rows.push_back({"still picture of another size than its canvas", test_files::make_webp_of_chunks(canvas)});

  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto t = decode_image_rgba32f(r.file, "x", false);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error(), ImageLoadError::FormatCorrupt);
  }
}

// Whether libwebp reads `file`: its still decoder (its own tool's), or,
// for an animation, its animation decoder (through its demuxer).
bool libwebp_reads(const Bytes& file) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) return false;
  if (!features.has_animation) return !libwebp_decode(file).empty();
  const WebPData data{file.data(), file.size()};
  WebPAnimDecoder* animation = WebPAnimDecoderNew(&data, nullptr);
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  const bool read = animation != nullptr && WebPAnimDecoderGetNext(animation, &frame, &timestamp) != 0;
  WebPAnimDecoderDelete(animation);
  return read;
}

// `chunk` (its header, data and padding) with a byte more of data, 0,
// where its size is even: an odd chunk, whose padding byte follows.
Bytes made_odd(const Bytes& chunk) {
  const std::size_t size = chunk.size() - 8;
  if (size % 2 == 1) return chunk;
  Bytes data(chunk.begin() + 8, chunk.end());
  data.push_back(0);
  return webp_chunk(std::string_view(reinterpret_cast<const char*>(chunk.data()), 4), data);
}

// Some writers give a RIFF size one short, leaving out the padding byte of
// an odd last chunk (the byte there or not). libwebp's decoder, and so its
// own tool, reads such a still picture, as it was written whole, where its
// demuxer refuses it: it reads the picture's chunk and those before it,
// never the chunks after. But for the picture's own padding byte in the
// extended format (its chunks up to the picture's, padded, must lie inside
// the RIFF) and an animation (libwebp's animation decoder reads through the
// demuxer), which libwebp refuses and so does the reader. Each row's
// verdict is libwebp's own; the picture read is the whole file's.
TEST(ImageLoadWebP, ARiffSizeLeavingOutTheLastPaddingByteIsReadAsLibwebpReadsIt) {
  constexpr int kW = 32, kH = 24;
  const Bytes lossless = made_odd(chunk_of(libwebp_encode(kW, kH, varied_rgba(kW, kH), {.lossless = true}), "VP8L"));
  const Bytes lossy_file = libwebp_encode(kW, kH, smooth_rgba(kW, kH));
  const Bytes alpha = chunk_of(lossy_file, "ALPH"), lossy = made_odd(chunk_of(lossy_file, "VP8 "));
  const Bytes exif = webp_chunk("EXIF", {'M', 'M', 0, 42, 0});
  const auto joined = [](std::initializer_list<Bytes> chunks) {
    Bytes all;
    for (const Bytes& c : chunks) all.insert(all.end(), c.begin(), c.end());
    return test_files::make_webp_of_chunks(all);
  };
  Bytes animation = animation_of(40, 30, {{8, 6, kW, kH, lossless}});
  animation.at(20) |= 0x08;  // the extended header's flag of EXIF metadata
  animation.insert(animation.end(), exif.begin(), exif.end());
  animation = patched32(animation, 4, static_cast<std::uint32_t>(animation.size() - 8));
  struct Row {
    const char* name;
    Bytes whole;  // its last chunk of an odd size
    bool libwebp_reads;
  };
  const Row rows[] = {
      {"lossless", joined({lossless}), true},
      {"lossy", joined({lossy}), true},
      {"extended, alpha, EXIF after the picture", joined({vp8x_chunk(0x18, kW, kH), alpha, lossy, exif}), true},
      {"extended, the picture's chunk last", joined({vp8x_chunk(0x10, kW, kH), alpha, lossy}), false},
      {"animation, EXIF after its frame", animation, false},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(r.whole.size() % 2, 0u) << r.name;
    ASSERT_TRUE(libwebp_reads(r.whole)) << r.name;
    const auto whole = decode_image_rgba32f(r.whole, "x", false);
    ASSERT_TRUE(whole.has_value()) << r.name;
    for (const bool byte_there : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (byte_there ? ", the padding byte there" : ", without the padding byte"));
      Bytes file = patched32(r.whole, 4, static_cast<std::uint32_t>(r.whole.size() - 9));
      if (!byte_there) file.pop_back();
      EXPECT_EQ(libwebp_reads(file), r.libwebp_reads);
      const auto t = decode_image_rgba32f(file, "x", false);
      ASSERT_EQ(t.has_value(), r.libwebp_reads);
      if (t) {
        EXPECT_EQ(t->pixels, whole->pixels);
      }
    }
  }
  // A RIFF size shorter still cuts into the last chunk's data: refused, as
  // libwebp refuses it.
  const Bytes simple = joined({lossless});
  for (const std::uint32_t short_by : {2u, 3u}) {
    const Bytes file = patched32(simple, 4, static_cast<std::uint32_t>(simple.size() - 8 - short_by));
    EXPECT_FALSE(libwebp_reads(file));
    EXPECT_FALSE(decode_image_rgba32f(file, "x", false).has_value()) << short_by;
  }
}

// The coded part of a stream with the given transforms (bits written as
// given), colour cache bits (0: none) and groups of codes, then `data`
// bytes of zeros.
struct Coded {
  BitWriter w;
  Bytes finish(std::size_t data) {
    Bytes b = w.bytes;
    b.resize(b.size() + data, 0);
    return b;
  }
};

// Writes one group of codes of a single symbol each: `green`, red, blue,
// alpha, and distance 0.
void put_one_colour_group(BitWriter& w, std::uint32_t green) {
  for (const std::uint32_t symbol : {green, 0u, 0u, 255u, 0u}) put_one_symbol_code(w, symbol);
}

// The header of a lossless picture is judged as libwebp's decoder judges
// it, before the decoder (and the codec library's reader) make room for the
// picture; its pixels must have bits enough, at the fewest bits a pixel its
// codes read them with, unless a group of codes reads some with none.
TEST(WebPLosslessHeader, IsJudgedAsTheDecoderJudgesIt) {
  struct Row {
    const char* name;
    std::uint32_t width, height;
    Bytes coded;
    bool passes;  // the check lets it through (its pixels may still end early)
  };
  // No transform, no colour cache, one group: green of `green_lengths`
  // (a normal code) or of two symbols (an empty list), the rest single.
  const auto one_group = [](const std::vector<int>& green_lengths, std::size_t data) {
    Coded c;
    c.w.put(0, 3);
    if (green_lengths.empty())
      put_two_symbol_code(c.w, 0, 255);
    else
      put_code_of_lengths(c.w, green_lengths);
    for (const std::uint32_t symbol : {0u, 0u, 255u, 0u}) put_one_symbol_code(c.w, symbol);
    return c.finish(data);
  };
  const auto with_transforms = [](const std::vector<std::pair<std::uint32_t, int>>& transforms,
                                  std::size_t data, bool two_symbol_green) {
    Coded c;
    for (const auto& [type, bits] : transforms) {
      c.w.put(1, 1);
      c.w.put(type, 2);
      if (type == 3) {
        c.w.put(static_cast<std::uint64_t>(bits), 8);  // colours less one
      } else if (type != 2) {
        c.w.put(static_cast<std::uint64_t>(bits), 3);
      }
      // The transform's image, of one colour.
      if (type != 2) {
        c.w.put(0, 1);  // no colour cache
        put_one_colour_group(c.w, 0);
      }
    }
    c.w.put(0, 3);
    if (two_symbol_green)
      put_two_symbol_code(c.w, 0, 255);
    else
      put_one_symbol_code(c.w, 0);
    for (const std::uint32_t symbol : {0u, 0u, 255u, 0u}) put_one_symbol_code(c.w, symbol);
    return c.finish(data);
  };
  const Row rows[] = {
      {"one colour: no pixel takes a bit", 8192, 8192, test_files::one_colour_codes(1, 2, 3, 255),
       true},
      // Green of two symbols, a bit each, the rest of one: a bit a pixel.
      // The header's last byte leaves 6 bits to the pixels.
      {"a bit a pixel, bits for each", 1024, 1024, one_group({}, 1024 * 1024 / 8), true},
      {"a bit a pixel, a byte short of them", 1024, 1024, one_group({}, 1024 * 1024 / 8 - 1), false},
      {"a bit a pixel, bits for 4096 pixels each", 8192, 8192, one_group({}, 2048), false},
      {"green of lengths 1 and 1", 64, 64, one_group({1, 1}, 512), true},
      {"green of lengths 2, 2, 2 and 2", 64, 64, one_group({2, 2, 2, 2}, 1024), true},
      {"green of lengths 2, 2, 2 and 2, bits for half the pixels", 64, 64, one_group({2, 2, 2, 2}, 512), false},
      {"green of one length of 2: one symbol", 64, 64, one_group({0, 2}, 0), true},
      {"green of lengths 1 and 2: room left", 64, 64, one_group({1, 2}, 1024), false},
      {"green of lengths 1, 1 and 1: over-full", 64, 64, one_group({1, 1, 1}, 1024), false},
      {"subtract green", 64, 64, with_transforms({{2, 0}}, 0, false), true},
      {"subtract green twice", 64, 64, with_transforms({{2, 0}, {2, 0}}, 0, false), false},
      {"every transform once", 64, 64, with_transforms({{0, 2}, {1, 3}, {2, 0}, {3, 1}}, 0, false),
       true},
      // Two colours pack 8 pixels into one: 128 x 1024 pixels coded, a bit
      // each.
      {"two colours: a bit for every 8 pixels", 1024, 1024, with_transforms({{3, 1}}, 128 * 1024 / 8, true),
       true},
      {"without them: a bit a pixel", 1024, 1024, with_transforms({}, 128 * 1024 / 8, true), false},
      [] {
        Coded c;
        c.w.put(0, 1);
        c.w.put(1, 1);
        c.w.put(12, 4);  // a colour cache of 12 bits
        return Row{"a colour cache of 12 bits", 64, 64, c.finish(8), false};
      }(),
      [] {
        Coded c;
        c.w.put(0, 1);
        c.w.put(1, 1);
        c.w.put(0, 4);
        return Row{"a colour cache of no bits", 64, 64, c.finish(8), false};
      }(),
      [] {
        Coded c;
        c.w.put(0, 1);
        c.w.put(1, 1);
        c.w.put(11, 4);
        c.w.put(0, 1);
        put_code_of_lengths(c.w, {0, 0});  // green of no symbol
        return Row{"a code without symbols", 64, 64, c.finish(8), false};
      }(),
      [] {
        Coded c;
        c.w.put(0, 2);
        c.w.put(0, 1);
        // The count of lengths given: 2 + 255, past red's 256 symbols.
        put_one_symbol_code(c.w, 0);
        c.w.put(0, 1);
        c.w.put(1, 4);
        for (const int length : {0, 0, 1, 2, 2}) c.w.put(static_cast<std::uint64_t>(length), 3);
        c.w.put(1, 1);
        c.w.put(3, 3);
        c.w.put(255, 8);
        return Row{"more lengths given than the alphabet holds", 64, 64, c.finish(64), false};
      }(),
      [] {
        // A predictor transform whose image starts with a copy, of the pixel
        // a row up: before its first pixel.
        Coded c;
        c.w.put(1, 1);
        c.w.put(0, 2);
        c.w.put(0, 3);
        c.w.put(0, 1);
        put_one_symbol_code(c.w, 256);  // green: a copy of 1 pixel
        for (const std::uint32_t symbol : {0u, 0u, 255u, 0u}) put_one_symbol_code(c.w, symbol);
        c.w.put(0, 1);
        c.w.put(0, 3);
        put_one_colour_group(c.w, 0);
        return Row{"a transform's image copying from before its first pixel", 64, 64, c.finish(8),
                   false};
      }(),
      [] {
        // The image of groups names group 1: two groups are read.
        Coded c;
        c.w.put(0, 2);
        c.w.put(1, 1);
        c.w.put(2, 3);
        c.w.put(0, 1);
        put_one_colour_group(c.w, 1);
        put_one_colour_group(c.w, 10);
        put_one_colour_group(c.w, 20);
        return Row{"two groups of codes", 64, 64, c.finish(0), true};
      }(),
      [] {
        Coded c;
        c.w.put(0, 2);
        c.w.put(1, 1);
        c.w.put(2, 3);
        c.w.put(0, 1);
        put_one_colour_group(c.w, 1);
        put_one_colour_group(c.w, 10);
        return Row{"two groups of codes named, one there", 64, 64, c.finish(0), false};
      }(),
      {"a header cut short", 8192, 8192, Bytes{0}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(has_lossless_webp_data_for_its_picture(
                  lossless_webp_stream(r.width, r.height, false, r.coded)),
              r.passes);
  }
  // Streams of the encoder: of a varied picture (subtract green, predictor
  // and cross-colour transforms, a colour cache, several groups of codes),
  // of one of a few colours (colour indexing), of one pixel.
  const std::vector<std::uint8_t> rgba = varied_rgba(64, 48);
  constexpr std::uint8_t kPalette[4][4] = {
      {200, 10, 10, 255}, {10, 200, 10, 128}, {10, 10, 200, 0}, {90, 90, 90, 255}};
  std::vector<std::uint8_t> few_colours;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const auto& colour = kPalette[(x / 5 + y / 3 + x * y) % 4];
      few_colours.insert(few_colours.end(), colour, colour + 4);
    }
  const std::vector<std::uint8_t> one_pixel = {1, 2, 3, 4};
  for (const Bytes& file :
       {encode_webp(64, 48, 4, rgba, true), encode_webp(64, 48, 3, rgba, true),
        encode_webp(64, 48, 4, few_colours, true), encode_webp(1, 1, 4, one_pixel, true)}) {
    const Bytes chunk = chunk_of(file, "VP8L");
    ASSERT_FALSE(chunk.empty());
    EXPECT_TRUE(has_lossless_webp_data_for_its_picture(std::span(chunk).subspan(8)));
  }
}

// A lossless WebP of `side` x `side` whose green code holds a literal (0)
// and the longest copy's length symbol, a bit each (its 10 extra bits
// reach 4096 pixels), its copies taken from the pixel before: its first
// pixel a literal, then copies of 4096 pixels (the last of what is left),
// `kept` of the data's bytes there (all when it is larger).
Bytes literal_then_long_copies(std::uint32_t side, std::size_t kept) {
  BitWriter w;
  w.put(0, 3);  // no transform, no colour cache, one group of codes
  test_files::put_code_of_symbols(w, {0, 256 + 23});
  for (const std::uint32_t symbol : {0u, 0u, 0u}) put_one_symbol_code(w, symbol);
  put_one_symbol_code(w, 1);  // distance: the pixel before
  const std::size_t header = w.bytes.size();
  w.put(0, 1);
  for (std::uint64_t left = std::uint64_t{side} * side - 1; left > 0;) {
    const std::uint64_t length = std::min<std::uint64_t>(left, 4096);
    w.put(1, 1);
    w.put(length - 3072 - 1, 10);
    left -= length;
  }
  if (kept < w.bytes.size() - header) w.bytes.resize(header + kept);
  return test_files::make_webp_of_chunks(webp_chunk("VP8L", lossless_webp_stream(side, side, false, w.bytes)));
}

// The pixels of a lossless picture need at least the fewest bits a pixel
// its codes read them with: a stream of fewer ends before its last pixel,
// and is refused before libwebp (or the float copy) makes room for the
// picture. Each row's verdict is libwebp's own, the header's and the
// reader's alike.
TEST(WebPLosslessHeader, PixelsNeedTheFewestBitsTheirCodesReadThemWith) {
  // Green of two literals, a bit each: a bit a pixel.
  const auto a_bit_a_pixel = [](std::uint32_t side, std::size_t data) {
    BitWriter w;
    w.put(0, 3);
    put_two_symbol_code(w, 0, 255);
    for (const std::uint32_t symbol : {0u, 0u, 255u, 0u}) put_one_symbol_code(w, symbol);
    w.bytes.resize(w.bytes.size() + data, 0);
    return test_files::make_webp_of_chunks(webp_chunk("VP8L", lossless_webp_stream(side, side, true, w.bytes)));
  };
  struct Row {
    const char* name;
    Bytes file;
    bool decodes;
  };
  const Row rows[] = {
      // Bits for 4096 pixels each, but a bit a pixel read.
      {"8192 x 8192, a bit a pixel, 2,082 bytes", a_bit_a_pixel(8192, 2048), false},
      {"256 x 256, a bit a pixel, bits for each", a_bit_a_pixel(256, 256 * 256 / 8), true},
      // (Not a byte short: the chunk's padding byte would give it bits.)
      {"256 x 256, a bit a pixel, 10 bits short", a_bit_a_pixel(256, 256 * 256 / 8 - 2), false},
      {"1024 x 1024, copies of 4096 pixels in 11 bits", literal_then_long_copies(1024, ~std::size_t{0}), true},
      {"1024 x 1024, copies of 4096 pixels in 11 bits, half of them there", literal_then_long_copies(1024, 176),
       false},
  };
  ASSERT_EQ(rows[0].file.size(), 2082u);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(!libwebp_decode(r.file).empty(), r.decodes);
    EXPECT_EQ(has_lossless_webp_data_for_its_picture(std::span(r.file).subspan(20)), r.decodes);
    EXPECT_EQ(decode_image_rgba32f(r.file, "x", false).has_value(), r.decodes);
  }
}

// A lossless WebP of 6 x 16384 pixels, whose 24 bits the pixels would
// need at the least (a bit for 4096 of them) are not there, coded with two
// groups of codes by tiles of 4 x 4: the first (`first_group`) for the
// first four pixels of each row, the second (`second_group`) for the last
// two, but for the last tile when `last_tile` is given, a third group. The
// stream ends with the bits of its header: any bit its pixels take is one
// of the zeros after them.
Bytes two_columns_of_groups(const std::function<void(BitWriter&)>& first_group,
                            const std::function<void(BitWriter&)>& second_group,
                            const std::function<void(BitWriter&)>& last_tile = {}) {
  constexpr std::uint32_t kW = 6, kH = 16384;
  BitWriter w;
  w.put(0, 2);  // no transform, no colour cache
  w.put(1, 1);  // an image of groups
  w.put(0, 3);  // of tiles of 4 x 4
  w.put(0, 1);  // its own colour cache: none
  // Green: the group, "0" for the first, "1" for the second (or "10" and
  // "11" for the second and the third).
  if (last_tile)
    put_code_of_lengths(w, {1, 2, 2});
  else
    put_two_symbol_code(w, 0, 1);
  for (int i = 0; i < 4; ++i) put_one_symbol_code(w, 0);
  for (std::uint32_t row = 0; row < kH / 4; ++row) {
    w.put(0b10, 2);
    if (last_tile) w.put(row + 1 < kH / 4 ? 0 : 1, 1);
  }
  first_group(w);
  second_group(w);
  if (last_tile) last_tile(w);
  return test_files::make_webp_of_chunks(webp_chunk("VP8L", lossless_webp_stream(kW, kH, false, w.bytes)));
}

// Where some group of codes reads a symbol with no bit, a stream of fewer
// bits than its pixels need may still be whole: its pixels are followed as
// libwebp's decoder reads them, and it is refused where libwebp refuses it
// (a copy from before the first pixel or past the last), before room is
// made for the picture. Each row's verdict is libwebp's own, the header's
// and the reader's alike.
TEST(WebPLosslessHeader, PixelsReadWithNoBitAreFollowedAsTheDecoderReadsThem) {
  const auto one_colour = [](BitWriter& w) { put_one_colour_group(w, 7); };
  const auto copies = [](std::uint32_t length, std::uint32_t distance_code) {
    return [=](BitWriter& w) { put_group_of_copies(w, length, distance_code); };
  };
  struct Row {
    const char* name;
    Bytes file;
    bool decodes;
  };
  const Row rows[] = {
      {"copies of the pixel before, every symbol: the first pixel is one", test_files::lossless_webp_of_copies(8192),
       false},
      {"two groups of copies", test_files::lossless_webp_of_two_groups_of_copies(8192), false},
      {"a colour cache entry, every symbol", test_files::lossless_webp_of_a_colour_cache_entry(1024, 1024), true},
      {"one colour, then copies of 2 pixels from the pixel before", two_columns_of_groups(one_colour, copies(2, 2)),
       true},
      {"one colour, then copies of 1 pixel a row up: the first row has none",
       two_columns_of_groups(one_colour, copies(1, 1)), false},
      {"one colour, then copies of 3 pixels: the last runs past the last pixel",
       two_columns_of_groups(one_colour, copies(3, 2)), false},
      // libwebp reads a lossless stream to the end of its frame's bytes,
      // the padding byte of an odd chunk among them.
      {"the last tile's pixels a bit each, their bits in the chunk's padding byte",
       two_columns_of_groups(one_colour, copies(2, 2),
                             [](BitWriter& w) {
                               put_two_symbol_code(w, 0, 1);
                               for (int i = 0; i < 3; ++i) put_one_symbol_code(w, 0);
                               w.put(0b0001, 4);  // distance: a simple code of one 1-bit symbol, 0
                             }),
       true},
      {"a copy at the first pixel whose distance takes a bit, then one colour",
       two_columns_of_groups(
           [](BitWriter& w) {
             put_code_of_one_symbol(w, 256);  // copies of 1 pixel
             for (int i = 0; i < 3; ++i) put_one_symbol_code(w, 0);
             put_two_symbol_code(w, 0, 1);  // a row up or the pixel before
           },
           one_colour),
       false},
  };
  ASSERT_EQ(rows[6].file.size() % 2, 0u);
  ASSERT_EQ(rows[6].file[16] % 2, 1) << "the chunk is padded";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(!libwebp_decode(r.file).empty(), r.decodes);
    EXPECT_EQ(has_lossless_webp_data_for_its_picture(std::span(r.file).subspan(20)), r.decodes);
    EXPECT_EQ(decode_image_rgba32f(r.file, "x", false).has_value(), r.decodes);
  }
}

}  // namespace
}  // namespace duviraza::image
