#pragma once

// Image files written byte by byte for the image tests: headers that declare
// what a test needs (sizes far past the decoded-size limit among them),
// independent of the codec library's writers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duviraza::image::test_files {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline void append_le16(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 2; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void append_le32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void append_be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// An uncompressed 32-bit BGRA DDS file.
inline Bytes make_dds(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& bgra) {
  Bytes b = bytes_of("DDS ");
  append_le32(b, 124);     // header size
  append_le32(b, 0x100f);  // caps, height, width, pitch, pixel format
  for (std::uint32_t v : {h, w, w * 4, 0u, 0u}) append_le32(b, v);
  for (int i = 0; i < 11; ++i) append_le32(b, 0);
  for (std::uint32_t v : {32u, 0x41u, 0u, 32u}) append_le32(b, v);  // pixel format: RGB with alpha, 32 bits
  for (std::uint32_t v : {0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0xff000000u}) append_le32(b, v);
  for (std::uint32_t v : {0x1000u, 0u, 0u, 0u, 0u}) append_le32(b, v);
  b.insert(b.end(), bgra.begin(), bgra.end());
  return b;
}

// A BMP file with the 40-byte header: `bits` per pixel, `compression` (0
// none, 1 run-length 8-bit, 2 run-length 4-bit), a palette of BGR entries
// (its length is the header's colours in use) and the pixel data.
inline Bytes make_bmp(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression,
                      const std::vector<std::array<std::uint8_t, 3>>& palette, const Bytes& data) {
  const auto offset = static_cast<std::uint32_t>(14 + 40 + 4 * palette.size());
  Bytes b = bytes_of("BM");
  append_le32(b, offset + static_cast<std::uint32_t>(data.size()));
  append_le32(b, 0);
  append_le32(b, offset);
  append_le32(b, 40);
  append_le32(b, static_cast<std::uint32_t>(width));
  append_le32(b, static_cast<std::uint32_t>(height));
  append_le16(b, 1);
  append_le16(b, bits);
  append_le32(b, compression);
  append_le32(b, static_cast<std::uint32_t>(data.size()));
  append_le32(b, 2835);
  append_le32(b, 2835);
  append_le32(b, static_cast<std::uint32_t>(palette.size()));
  append_le32(b, 0);
  for (const auto& c : palette) b.insert(b.end(), {c[0], c[1], c[2], 0});
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A little-endian TIFF of 8-bit RGB in one strip of `w` x `h`, declaring the
// strip's bytes (`strip_bytes`) at `strip_offset`, followed by `data`.
inline Bytes make_tiff(std::uint32_t w, std::uint32_t h, std::uint32_t strip_offset, std::uint32_t strip_bytes,
                       const Bytes& data) {
  Bytes b = {'I', 'I', 42, 0};
  append_le32(b, 8);
  const std::uint32_t entries[][3] = {{256, 4, w},   {257, 4, h},           {258, 3, 8},
                                      {259, 3, 1},   {262, 3, 2},           {273, 4, strip_offset},
                                      {277, 3, 3},   {278, 4, h},           {279, 4, strip_bytes}};
  append_le16(b, 9);
  for (const auto& e : entries) {
    append_le16(b, e[0]);
    append_le16(b, e[1]);
    append_le32(b, 1);
    append_le32(b, e[2]);
  }
  append_le32(b, 0);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The bytes of a TIFF made by `make_tiff` before its pixel data.
inline constexpr std::uint32_t kTiffHeaderBytes = 8 + 2 + 9 * 12 + 4;

// A progressive JPEG of one grey component, `width` x `height`, with one
// scan: the first of the DC coefficients, every difference coded 0 (one bit
// a block of 8 x 8 pixels), `scan_bytes` bytes of it. A picture of n blocks
// takes n / 8 bytes; fewer end the scan early.
inline Bytes make_progressive_grey_jpeg(std::uint16_t width, std::uint16_t height, std::size_t scan_bytes) {
  Bytes b = {0xff, 0xd8};
  b.insert(b.end(), {0xff, 0xdb, 0, 67, 0});  // one quantisation table of ones
  b.insert(b.end(), 64, 1);
  b.insert(b.end(), {0xff, 0xc2, 0, 11, 8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                     static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 1, 1, 0x11, 0});
  // DC table 0: one code of one bit, for a difference of category 0.
  b.insert(b.end(), {0xff, 0xc4, 0, 20, 0x00, 1});
  b.insert(b.end(), 15, 0);
  b.push_back(0);
  b.insert(b.end(), {0xff, 0xda, 0, 8, 1, 1, 0x00, 0, 0, 0});
  b.insert(b.end(), scan_bytes, 0);
  b.insert(b.end(), {0xff, 0xd9});
  return b;
}

// A lossless WebP of `width` x `height` (1 to 16384) pixels of one opaque
// colour: every prefix code has a single symbol, so no pixel takes a bit.
inline Bytes make_lossless_webp_of_one_colour(std::uint32_t width, std::uint32_t height, std::uint8_t red,
                                              std::uint8_t green, std::uint8_t blue) {
  Bytes stream = {0x2f};
  append_le32(stream, (width - 1) | (height - 1) << 14);  // no alpha, version 0
  std::uint64_t bits = 0;
  int count = 0;
  const auto put = [&](std::uint64_t value, int n) {
    bits |= value << count;
    count += n;
  };
  put(0, 1);  // no transform
  put(0, 1);  // no colour cache
  put(0, 1);  // one prefix code group
  for (const std::uint8_t symbol : {green, red, blue, std::uint8_t{255}}) {
    put(1, 1);  // a simple code
    put(0, 1);  // of one symbol
    put(1, 1);  // of 8 bits
    put(symbol, 8);
  }
  put(1, 1);  // distance: a simple code of one 1-bit symbol, 0
  put(0, 1);
  put(0, 1);
  put(0, 1);
  for (int i = 0; i < count; i += 8) stream.push_back(static_cast<std::uint8_t>(bits >> i));
  Bytes b = bytes_of("RIFF");
  const auto padded = static_cast<std::uint32_t>(stream.size() + stream.size() % 2);
  append_le32(b, 4 + 8 + padded);
  b.insert(b.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
  append_le32(b, static_cast<std::uint32_t>(stream.size()));
  b.insert(b.end(), stream.begin(), stream.end());
  if (stream.size() % 2) b.push_back(0);
  return b;
}

// The CRC of PNG chunks (the polynomial of ISO 3309, reflected).
inline std::uint32_t png_crc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xffffffffu;
}

// A PNG signature and IHDR chunk of 8-bit RGBA, then a stored-block IDAT of
// a few bytes and IEND: a header with the size given and no picture.
inline Bytes make_png_header(std::uint32_t w, std::uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto chunk = [&b](const char* type, const Bytes& data) {
    append_be32(b, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    append_be32(b, png_crc(b.data() + start, b.size() - start));
  };
  Bytes ihdr;
  append_be32(ihdr, w);
  append_be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", {0x78, 0x01, 0x01, 0x05, 0x00, 0xfa, 0xff, 0, 0, 0, 0, 0, 0, 0x05, 0x00, 0x01});
  chunk("IEND", {});
  return b;
}

}  // namespace duviraza::image::test_files
