#pragma once

// Image files written byte by byte for the image tests: headers that declare
// what a test needs (sizes far past the decoded-size limit among them),
// independent of the codec library's writers.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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

// The header fields of a DDS file that the tests vary.
struct DdsHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t format_flags =
      0x41;                   // RGB with alpha; 0x4: a compressed format, 0x20000: grey, 0x1: alpha
  std::uint32_t four_cc = 0;  // for a compressed format, as its four characters read little-endian
  std::uint32_t bits = 32;
  std::array<std::uint32_t, 4> masks = {0x00ff0000u, 0x0000ff00u, 0x000000ffu,
                                        0xff000000u};  // R, G, B, A
  std::uint32_t mip_count = 0;  // not 0: declared, with the flag that says so
  bool cube_map = false;        // all six faces
};

// A DDS file: the 128-byte header, then `data`.
inline Bytes make_dds_of(const DdsHeader& h, const Bytes& data) {
  Bytes b = bytes_of("DDS ");
  append_le32(b, 124);  // header size
  // caps, height, width, pitch and pixel format given; the mip count too
  append_le32(b, 0x100f | (h.mip_count ? 0x20000u : 0u));
  for (std::uint32_t v : {h.height, h.width, h.width * 4, 0u, h.mip_count}) append_le32(b, v);
  for (int i = 0; i < 11; ++i) append_le32(b, 0);
  for (std::uint32_t v : {32u, h.format_flags, h.four_cc, h.bits}) append_le32(b, v);
  for (std::uint32_t v : h.masks) append_le32(b, v);
  // caps: a texture (complex, with mip levels, for a cube map); the faces
  append_le32(b, h.cube_map ? 0x401008u : 0x1000u);
  for (std::uint32_t v : {h.cube_map ? 0xfe00u : 0u, 0u, 0u, 0u}) append_le32(b, v);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// An uncompressed 32-bit BGRA DDS file.
inline Bytes make_dds(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& bgra) {
  return make_dds_of({.width = w, .height = h}, bgra);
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

// A progressive JPEG of one grey component, `width` x `height`, of two
// scans. The first, of the DC coefficients, codes every difference 0 (one
// bit a block of 8 x 8 pixels) in `scan_bytes` bytes: a picture of n blocks
// takes n / 8 bytes, fewer end the scan early. The second codes every AC
// coefficient 0: runs of 16,384 blocks at the end of their band, each a
// code of one bit and 14 extra bits. `ac_scans` such scans, each coding
// the AC coefficients anew (libjpeg reads them all), follow the first.
inline Bytes make_progressive_grey_jpeg(std::uint16_t width, std::uint16_t height, std::size_t scan_bytes,
                                        int ac_scans = 1) {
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
  // AC table 0: one code of one bit, for a run of 2^14 blocks at the end of
  // their band and 14 extra bits more.
  b.insert(b.end(), {0xff, 0xc4, 0, 20, 0x10, 1});
  b.insert(b.end(), 15, 0);
  b.push_back(0xe0);
  const std::size_t blocks = (std::size_t{width} + 7) / 8 * ((std::size_t{height} + 7) / 8);
  const std::size_t runs = (blocks + (1 << 14) - 1) >> 14;
  for (int i = 0; i < ac_scans; ++i) {
    b.insert(b.end(), {0xff, 0xda, 0, 8, 1, 1, 0x00, 1, 63, 0});
    b.insert(b.end(), (runs * 15 + 7) / 8, 0);
  }
  b.insert(b.end(), {0xff, 0xd9});
  return b;
}

// Bits written least significant first, as lossless WebP and deflate read
// them.
struct BitWriter {
  Bytes bytes;
  int used = 0;  // bits of the last byte written
  void put(std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used == 0) bytes.push_back(0);
      bytes.back() = static_cast<std::uint8_t>(bytes.back() | ((value >> i & 1) << used));
      used = (used + 1) % 8;
    }
  }
};

// The RIFF container of a WebP file around `chunks` (each with its header).
inline Bytes make_webp_of_chunks(const Bytes& chunks) {
  Bytes b = bytes_of("RIFF");
  append_le32(b, static_cast<std::uint32_t>(4 + chunks.size()));
  b.insert(b.end(), {'W', 'E', 'B', 'P'});
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

// A chunk of a WebP file: its four characters, its size, its data and the
// padding byte of an odd size.
inline Bytes webp_chunk(std::string_view type, const Bytes& data) {
  Bytes b(type.begin(), type.end());
  append_le32(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() % 2) b.push_back(0);
  return b;
}

// The bitstream of a lossless WebP picture of `width` x `height` (1 to
// 16384) pixels: its signature and sizes, then `coded` (the transforms,
// colour cache, prefix codes and pixels, which start on a byte).
inline Bytes lossless_webp_stream(std::uint32_t width, std::uint32_t height, bool alpha, const Bytes& coded) {
  Bytes stream = {0x2f};
  append_le32(stream, (width - 1) | (height - 1) << 14 | std::uint32_t{alpha} << 28);  // version 0
  stream.insert(stream.end(), coded.begin(), coded.end());
  return stream;
}

// Writes a simple prefix code of one 8-bit symbol, read with no bit.
inline void put_one_symbol_code(BitWriter& w, std::uint32_t symbol) {
  w.put(1, 1);  // a simple code
  w.put(0, 1);  // of one symbol
  w.put(1, 1);  // of 8 bits
  w.put(symbol, 8);
}

// Writes a simple prefix code of two 8-bit symbols, each read with a bit.
inline void put_two_symbol_code(BitWriter& w, std::uint32_t first, std::uint32_t second) {
  w.put(1, 1);  // a simple code
  w.put(1, 1);  // of two symbols
  w.put(1, 1);  // the first of 8 bits
  w.put(first, 8);
  w.put(second, 8);
}

// Writes a prefix code by the lengths (0, 1 or 2) of its first 2 to 5
// symbols, the others left out: the lengths are coded with a code of code
// lengths in which 0 is "0", 1 is "10" and 2 is "11".
inline void put_code_of_lengths(BitWriter& w, const std::vector<int>& lengths) {
  w.put(0, 1);  // not a simple code
  w.put(1, 4);  // 5 lengths of the code of code lengths: those of 17, 18, 0, 1 and 2
  for (const int length : {0, 0, 1, 2, 2}) w.put(static_cast<std::uint64_t>(length), 3);
  w.put(1, 1);  // a count of lengths given: 2 + 2 bits
  w.put(0, 3);
  w.put(lengths.size() - 2, 2);
  for (const int length : lengths) {
    if (length > 0) w.put(1, 1);
    w.put(length == 2 ? 1 : 0, 1);
  }
}

// The coded part of a lossless picture of one colour: no transform, no
// colour cache, one group of codes of one symbol each, no pixel taking a
// bit.
inline Bytes one_colour_codes(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
  BitWriter w;
  w.put(0, 1);  // no transform
  w.put(0, 1);  // no colour cache
  w.put(0, 1);  // one prefix code group
  for (const std::uint8_t symbol : {green, red, blue, alpha}) put_one_symbol_code(w, symbol);
  w.put(1, 1);  // distance: a simple code of one 1-bit symbol, 0
  w.put(0, 1);
  w.put(0, 1);
  w.put(0, 1);
  return w.bytes;
}

// A lossless WebP of `width` x `height` (1 to 16384) pixels of one opaque
// colour: every prefix code has a single symbol, so no pixel takes a bit.
inline Bytes make_lossless_webp_of_one_colour(std::uint32_t width, std::uint32_t height, std::uint8_t red,
                                              std::uint8_t green, std::uint8_t blue) {
  return make_webp_of_chunks(
      webp_chunk("VP8L", lossless_webp_stream(width, height, false, one_colour_codes(red, green, blue, 255))));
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

// The shape a PNG's IHDR chunk declares, and the chunks of its colours.
struct PngHeader {
  std::uint8_t bit_depth = 8;
  std::uint8_t colour_type = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  bool interlaced = false;
  Bytes palette = {};       // PLTE: RGB triples (none when empty)
  Bytes transparency = {};  // tRNS: alpha of each palette entry (none when empty)
};

// A PNG signature and IHDR chunk (of 8-bit RGBA unless `header` says
// otherwise), its palette and transparency, then an IDAT chunk of `idat`
// (by default a stored deflate block of a few bytes) and IEND: a header
// with the size given and no picture.
inline Bytes make_png_header(std::uint32_t w, std::uint32_t h, const PngHeader& header = {},
                             const Bytes& idat = {0x78, 0x01, 0x01, 0x05, 0x00, 0xfa, 0xff, 0, 0, 0, 0, 0, 0, 0x05,
                                                  0x00, 0x01}) {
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
  ihdr.insert(ihdr.end(), {header.bit_depth, header.colour_type, 0, 0, static_cast<std::uint8_t>(header.interlaced)});
  chunk("IHDR", ihdr);
  if (!header.palette.empty()) chunk("PLTE", header.palette);
  if (!header.transparency.empty()) chunk("tRNS", header.transparency);
  chunk("IDAT", idat);
  chunk("IEND", {});
  return b;
}

// The Adler-32 sum that ends a zlib stream.
inline std::uint32_t adler32(const Bytes& data) {
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// A zlib stream holding `data` in stored (uncompressed) deflate blocks.
inline Bytes zlib_stored(const Bytes& data) {
  Bytes b = {0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(data.size() - at, 65535);
    b.push_back(at + n == data.size() ? 1 : 0);  // the last block, stored
    append_le16(b, static_cast<std::uint32_t>(n));
    append_le16(b, static_cast<std::uint32_t>(~n & 0xffff));
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(at);
    b.insert(b.end(), first, first + static_cast<std::ptrdiff_t>(n));
    at += n;
  } while (at < data.size());
  append_be32(b, adler32(data));
  return b;
}

// A zlib stream of `n` zero bytes in one block of deflate's fixed codes:
// a literal 0, then copies of the byte before (258 bytes for 13 bits, the
// most those codes give).
inline Bytes zlib_of_zeros(std::size_t n) {
  BitWriter w;
  w.bytes = {0x78, 0x01};
  // The fixed codes are read first bit first: written reversed.
  const auto code = [&w](std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) w.put(value >> i & 1, 1);
  };
  w.put(1, 1);  // the last block
  w.put(1, 2);  // of fixed codes
  code(0x30, 8);  // literal 0
  std::size_t left = n - 1;
  // Lengths 3 to 10 have codes 257 to 264 (7 bits from 0x01) without extra
  // bits; 258 has code 285 (8 bits, 0xc5).
  while (left > 0) {
    if (left < 3) {
      code(0x30, 8);
      --left;
      continue;
    }
    // A copy leaves none or at least 3 bytes, the shortest copy.
    const std::size_t run =
        left >= 258 + 3 || left == 258 ? 258 : left <= 10 ? left : std::min<std::size_t>(10, left - 3);
    if (run == 258)
      code(0xc5, 8);
    else
      code(static_cast<std::uint32_t>(run - 2), 7);
    code(0, 5);  // distance 1
    left -= run;
  }
  code(0, 7);  // the end of the block
  w.used = 0;
  append_be32(w.bytes, adler32(Bytes(n, 0)));
  return w.bytes;
}

// A PNG of `w` x `h` pixels of `header`'s kind whose samples (a palette
// index, or each channel of the colour type) are `samples`, row after row,
// packed at the header's bit depth (16-bit samples big-endian), each row
// unfiltered; the rows of each of Adam7's seven passes when interlaced;
// deflated in stored blocks.
inline Bytes make_png(std::uint32_t w, std::uint32_t h, const PngHeader& header,
                      const std::vector<std::uint16_t>& samples) {
  constexpr std::uint32_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};
  const std::uint32_t channels = kChannels[header.colour_type], depth = header.bit_depth;
  // A pass's first column and row, and its steps across and down.
  const std::vector<std::array<std::uint32_t, 4>> passes =
      header.interlaced ? std::vector<std::array<std::uint32_t, 4>>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                                                    {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                                                    {0, 1, 1, 2}}
                        : std::vector<std::array<std::uint32_t, 4>>{{0, 0, 1, 1}};
  Bytes raw;
  for (const auto& [x0, y0, dx, dy] : passes) {
    if (x0 >= w) continue;
    for (std::uint32_t y = y0; y < h; y += dy) {
      raw.push_back(0);  // no filter
      BitWriter row;
      for (std::uint32_t x = x0; x < w; x += dx) {
        for (std::uint32_t c = 0; c < channels; ++c) {
          const std::uint32_t v = samples[(std::size_t{y} * w + x) * channels + c];
          // PNG packs samples most significant bit first.
          for (int i = static_cast<int>(depth) - 1; i >= 0; --i) {
            const int bit = 7 - (row.used);
            if (row.used == 0) row.bytes.push_back(0);
            row.bytes.back() = static_cast<std::uint8_t>(row.bytes.back() | ((v >> i & 1) << bit));
            row.used = (row.used + 1) % 8;
          }
        }
      }
      raw.insert(raw.end(), row.bytes.begin(), row.bytes.end());
    }
  }
  return make_png_header(w, h, header, zlib_stored(raw));
}

// Makes the windows of the OpenEXR `file` (its data and display windows,
// from (0, 0)) declare `width` x `height` pixels; false when they are not
// found.
inline bool set_exr_windows(Bytes& file, std::uint32_t width, std::uint32_t height) {
  for (const std::string_view name : {"dataWindow", "displayWindow"}) {
    // The name, the type, the size of the value; its corners follow.
    const std::string key = std::string(name) + std::string("\0box2i\0\x10\0\0\0", 11);
    const auto found = std::search(file.begin(), file.end(), key.begin(), key.end());
    if (found == file.end()) return false;
    const auto at = static_cast<std::size_t>(found - file.begin()) + key.size();
    for (const auto& [corner, side] : {std::pair{8u, width}, std::pair{12u, height}})
      for (std::size_t i = 0; i < 4; ++i) file[at + corner + i] = static_cast<std::uint8_t>((side - 1) >> (8 * i));
  }
  return true;
}

// An OpenEXR file of scanlines made of `one_chunk`, a file of one part and
// one chunk of `lines` rows from row 0 (as the codec library writes a
// picture of that height), by repeating its chunk `chunks` times below
// itself: its windows made `chunks` x `lines` rows high (and `width` wide,
// when given: the chunks are left as they are), its table of chunks
// pointing at each copy. (Encoding a large picture in DWA takes seconds a
// chunk.) Empty when `one_chunk` is not such a file.
inline Bytes repeat_exr_chunk(const Bytes& one_chunk, std::uint32_t chunks, std::uint32_t lines,
                              std::uint32_t width = 0) {
  const auto le32_at = [&](std::size_t at) {
    return std::uint32_t{one_chunk[at]} | std::uint32_t{one_chunk[at + 1]} << 8 |
           std::uint32_t{one_chunk[at + 2]} << 16 | std::uint32_t{one_chunk[at + 3]} << 24;
  };
  // The table is the 8 bytes that point just past themselves; the data
  // window's right edge follows its name, type, size and left edge.
  std::size_t table = 8;
  while (table + 16 <= one_chunk.size() && !(le32_at(table) == table + 8 && le32_at(table + 4) == 0)) ++table;
  const std::string window = std::string("dataWindow\0box2i\0\x10\0\0\0", 21);
  const auto found = std::search(one_chunk.begin(), one_chunk.end(), window.begin(), window.end());
  if (table + 16 > one_chunk.size() || found == one_chunk.end()) return {};
  Bytes b(one_chunk.begin(), one_chunk.begin() + static_cast<std::ptrdiff_t>(table));
  const std::uint32_t x_max = le32_at(static_cast<std::size_t>(found - one_chunk.begin()) + window.size() + 8);
  if (!set_exr_windows(b, width ? width : x_max + 1, chunks * lines)) return {};
  const Bytes chunk(one_chunk.begin() + static_cast<std::ptrdiff_t>(table + 8), one_chunk.end());
  const std::size_t first = b.size() + std::size_t{chunks} * 8;
  for (std::uint32_t i = 0; i < chunks; ++i) {
    const std::uint64_t at = first + i * chunk.size();
    append_le32(b, static_cast<std::uint32_t>(at));
    append_le32(b, static_cast<std::uint32_t>(at >> 32));
  }
  for (std::uint32_t i = 0; i < chunks; ++i) {
    append_le32(b, i * lines);
    b.insert(b.end(), chunk.begin() + 4, chunk.end());
  }
  return b;
}

// An OpenEXR file of one half channel, `width` x `height`, compressed with
// ZIP (16 rows a chunk), whose every chunk holds a single byte: a table of
// chunks that points at chunks of the right rows inside the file, and no
// picture (each chunk would inflate to 16 rows).
inline Bytes make_exr_of_one_byte_chunks(std::uint32_t width, std::uint32_t height) {
  Bytes b = {0x76, 0x2f, 0x31, 0x01, 2, 0, 0, 0};
  const auto attribute = [&b](std::string_view name, std::string_view type, const Bytes& value) {
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.insert(b.end(), type.begin(), type.end());
    b.push_back(0);
    append_le32(b, static_cast<std::uint32_t>(value.size()));
    b.insert(b.end(), value.begin(), value.end());
  };
  // The channel's name, its type (half), linearity and three reserved
  // bytes, its sampling; the list's end.
  Bytes channels = {'Y', 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
  Bytes window(8, 0);
  append_le32(window, width - 1);
  append_le32(window, height - 1);
  const Bytes one = {0, 0, 0x80, 0x3f};  // 1.0f
  attribute("channels", "chlist", channels);
  attribute("compression", "compression", {3});
  attribute("dataWindow", "box2i", window);
  attribute("displayWindow", "box2i", window);
  attribute("lineOrder", "lineOrder", {0});
  attribute("pixelAspectRatio", "float", one);
  attribute("screenWindowCenter", "v2f", Bytes(8, 0));
  attribute("screenWindowWidth", "float", one);
  b.push_back(0);
  const std::uint32_t chunks = (height + 15) / 16;
  const auto first_chunk = static_cast<std::uint32_t>(b.size() + std::size_t{chunks} * 8);
  for (std::uint32_t i = 0; i < chunks; ++i) {
    append_le32(b, first_chunk + i * 9);
    append_le32(b, 0);
  }
  for (std::uint32_t i = 0; i < chunks; ++i) {
    append_le32(b, i * 16);  // the chunk's first row
    append_le32(b, 1);       // its bytes
    b.push_back(0x78);
  }
  return b;
}

// One image of an icon file: the sizes its directory entry gives (0 for
// 256), its colour count and its bytes (a PNG or a bitmap).
struct IconImage {
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  std::uint8_t colours = 0;
  Bytes bytes;
};

// An icon file: the header, a directory entry for each image (their bytes
// laid one after the other behind the directory), then the images.
inline Bytes make_icon(const std::vector<IconImage>& images) {
  Bytes b = {0, 0, 1, 0};
  append_le16(b, static_cast<std::uint32_t>(images.size()));
  auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const IconImage& image : images) {
    b.insert(b.end(), {image.width, image.height, image.colours, 0});
    append_le16(b, 1);   // planes
    append_le16(b, 32);  // bits a pixel (the bitmap's header is the one read)
    append_le32(b, static_cast<std::uint32_t>(image.bytes.size()));
    append_le32(b, offset);
    offset += static_cast<std::uint32_t>(image.bytes.size());
  }
  for (const IconImage& image : images) b.insert(b.end(), image.bytes.begin(), image.bytes.end());
  return b;
}

// The bitmap of an icon: the 40-byte header (its height counts the mask's
// rows too), the palette (BGR entries), then the pixel rows and the rows of
// the 1-bit transparency mask as given (bottom row first, each padded to 4
// bytes).
inline Bytes make_icon_bitmap(std::uint32_t width, std::uint32_t height, std::uint16_t bits,
                              const std::vector<std::array<std::uint8_t, 3>>& palette,
                              const Bytes& pixels, const Bytes& mask) {
  Bytes b;
  for (std::uint32_t v : {40u, width, 2 * height}) append_le32(b, v);
  append_le16(b, 1);
  append_le16(b, bits);
  for (std::uint32_t v :
       {0u, static_cast<std::uint32_t>(pixels.size() + mask.size()), 0u, 0u, 0u, 0u})
    append_le32(b, v);
  for (const auto& c : palette) b.insert(b.end(), {c[0], c[1], c[2], 0});
  b.insert(b.end(), pixels.begin(), pixels.end());
  b.insert(b.end(), mask.begin(), mask.end());
  return b;
}

// `row` packed as PackBits: runs of a repeated byte, other bytes literally,
// at most 128 bytes a piece.
inline Bytes packbits(const Bytes& row) {
  Bytes out;
  for (std::size_t at = 0; at < row.size();) {
    std::size_t run = 1;
    while (at + run < row.size() && run < 128 && row[at + run] == row[at]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(row[at]);
      at += run;
      continue;
    }
    std::size_t literal = 1;
    while (at + literal < row.size() && literal < 128 &&
           !(at + literal + 1 < row.size() && row[at + literal] == row[at + literal + 1]))
      ++literal;
    out.push_back(static_cast<std::uint8_t>(literal - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(at),
               row.begin() + static_cast<std::ptrdiff_t>(at + literal));
    at += literal;
  }
  return out;
}

// The shape of a TIFF made by `make_multichannel_tiff`.
struct TiffLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 1;
  std::uint32_t bits = 8;            // 8: unsigned bytes; 32: floats
  std::uint32_t rows_per_strip = 0;  // 0: the whole picture in one strip
  std::uint32_t tile = 0;            // not 0: tiles of tile x tile pixels instead of strips
  bool pixel_data = true;  // false: the strips or tiles are declared (unpacked) but left out
  bool alpha = false;      // the first extra sample is named an unassociated alpha, else of no kind
};

// A little-endian TIFF of grey and `channels - 1` extra samples, packed
// with PackBits a row at a time, whose sample `c` of pixel (x, y) is the
// byte `sample(x, y, c)` (four times over, for floats). Tiles past the
// picture's edges hold zeros there.
template <class Sample>
Bytes make_multichannel_tiff(const TiffLayout& layout, Sample sample) {
  const std::uint32_t sample_bytes = layout.bits / 8;
  const bool tiled = layout.tile > 0;
  const std::uint32_t block_width = tiled ? layout.tile : layout.width;
  const std::uint32_t block_rows =
      tiled ? layout.tile
            : (layout.rows_per_strip ? std::min(layout.rows_per_strip, layout.height)
                                     : layout.height);
  const std::uint32_t across = (layout.width + block_width - 1) / block_width;
  const std::uint32_t down = (layout.height + block_rows - 1) / block_rows;
  std::vector<Bytes> blocks;
  Bytes row(std::size_t{block_width} * layout.channels * sample_bytes);
  const std::size_t unpacked = row.size() * block_rows;
  for (std::uint32_t by = 0; by < down && !layout.pixel_data; ++by)
    for (std::uint32_t bx = 0; bx < across; ++bx) blocks.emplace_back();
  for (std::uint32_t by = 0; by < down && layout.pixel_data; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      Bytes block;
      for (std::uint32_t r = 0; r < block_rows; ++r) {
        const std::uint32_t y = by * block_rows + r;
        if (!tiled && y >= layout.height) break;
        std::size_t at = 0;
        for (std::uint32_t i = 0; i < block_width; ++i) {
          const std::uint32_t x = bx * block_width + i;
          for (std::uint32_t c = 0; c < layout.channels; ++c) {
            const std::uint8_t v = x < layout.width && y < layout.height ? sample(x, y, c) : 0;
            for (std::uint32_t k = 0; k < sample_bytes; ++k) row[at++] = v;
          }
        }
        const Bytes packed = packbits(row);
        block.insert(block.end(), packed.begin(), packed.end());
      }
      blocks.push_back(std::move(block));
    }
  }
  // The directory: tag, type (3 short, 4 long), values.
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::vector<std::uint32_t> values;
  };
  const auto n = static_cast<std::uint32_t>(blocks.size());
  std::vector<Entry> entries = {{256, 4, {layout.width}},
                                {257, 4, {layout.height}},
                                {258, 3, std::vector<std::uint32_t>(layout.channels, layout.bits)},
                                {259, 3, {32773}},
                                {262, 3, {1}},
                                {277, 3, {layout.channels}},
                                {284, 3, {1}}};
  std::vector<std::uint32_t> offsets(n), counts(n);
  for (std::uint32_t i = 0; i < n; ++i)
    counts[i] = static_cast<std::uint32_t>(layout.pixel_data ? blocks[i].size() : unpacked);
  if (tiled) {
    entries.push_back({322, 4, {layout.tile}});
    entries.push_back({323, 4, {layout.tile}});
    entries.push_back({324, 4, offsets});
    entries.push_back({325, 4, counts});
  } else {
    entries.push_back({273, 4, offsets});
    entries.push_back({278, 4, {block_rows}});
    entries.push_back({279, 4, counts});
  }
  if (layout.channels > 1) {
    entries.push_back({338, 3, std::vector<std::uint32_t>(layout.channels - 1, 0)});
    if (layout.alpha) entries.back().values.front() = 2;
  }
  entries.push_back(
      {339, 3, std::vector<std::uint32_t>(layout.channels, layout.bits == 32 ? 3 : 1)});
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  const auto value_bytes = [](const Entry& e) { return e.values.size() * (e.type == 3 ? 2 : 4); };
  const std::size_t directory = 8 + 2 + 12 * entries.size() + 4;
  std::size_t outside = 0;
  for (const Entry& e : entries) outside += value_bytes(e) > 4 ? (value_bytes(e) + 1) / 2 * 2 : 0;
  std::size_t data = directory + outside;
  for (std::uint32_t i = 0; i < n; ++i) {
    offsets[i] = static_cast<std::uint32_t>(data);
    data += blocks[i].size();
  }
  for (Entry& e : entries)
    if (e.tag == 273 || e.tag == 324) e.values = offsets;
  Bytes b = {'I', 'I', 42, 0};
  append_le32(b, 8);
  append_le16(b, static_cast<std::uint32_t>(entries.size()));
  Bytes values;
  for (const Entry& e : entries) {
    append_le16(b, e.tag);
    append_le16(b, e.type);
    append_le32(b, static_cast<std::uint32_t>(e.values.size()));
    Bytes packed;
    for (std::uint32_t v : e.values) e.type == 3 ? append_le16(packed, v) : append_le32(packed, v);
    if (packed.size() <= 4) {
      packed.resize(4, 0);
      b.insert(b.end(), packed.begin(), packed.end());
    } else {
      append_le32(b, static_cast<std::uint32_t>(directory + values.size()));
      values.insert(values.end(), packed.begin(), packed.end());
      if (values.size() % 2) values.push_back(0);
    }
  }
  append_le32(b, 0);
  b.insert(b.end(), values.begin(), values.end());
  for (const Bytes& block : blocks) b.insert(b.end(), block.begin(), block.end());
  return b;
}

}  // namespace duviraza::image::test_files
