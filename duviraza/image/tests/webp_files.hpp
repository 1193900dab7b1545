#pragma once

// WebP fixtures for the image tests: encoded by libwebp's own encoder, or
// lossless bitstreams written bit by bit.

#include <webp/encode.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image_files.hpp"

namespace duviraza::image::test_files {

struct WebpEncoding {
  bool lossless = false;
  int quality = 95;  // of a lossy picture; of the effort of a lossless one
  int method = 4;    // 0 (fastest) to 6
};

/// `rgba` (`w` x `h`, 4 channels) encoded by libwebp: lossless keeping
/// every sample as it is (colours under a transparent alpha too), or lossy
/// (colours near the picture's) with an alpha that is not all opaque
/// compressed losslessly in the extended format's ALPH chunk. Empty when
/// the encoder fails.
inline Bytes libwebp_encode(int w, int h, const std::vector<std::uint8_t>& rgba, WebpEncoding how = {}) {
  WebPConfig config;
  WebPPicture picture;
  WebPMemoryWriter writer;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return {};
  WebPMemoryWriterInit(&writer);
  config.lossless = how.lossless ? 1 : 0;
  config.quality = static_cast<float>(how.quality);
  config.method = how.method;
  config.exact = 1;
  picture.use_argb = how.lossless ? 1 : 0;
  picture.width = w;
  picture.height = h;
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  Bytes file;
  if (WebPPictureImportRGBA(&picture, rgba.data(), w * 4) && WebPEncode(&config, &picture))
    file.assign(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&picture);
  return file;
}

/// Writes a prefix code of `symbols` (one, read with no bit, or two, read
/// with a bit each; in order, from 0 or 11 on, at least 11 apart, up to
/// 2327: past 255 too, which a simple code cannot name): its lengths are
/// runs of zeros up to each symbol, whose length is 1, coded with a code of
/// code lengths in which 1 is "0" and 18 (a run of 11 to 138 zeros) is "1".
inline void put_code_of_symbols(BitWriter& w, const std::vector<std::uint32_t>& symbols) {
  std::vector<std::uint32_t> lengths;  // 1: a symbol's length; more: a run of zeros
  std::uint32_t next = 0;
  for (const std::uint32_t symbol : symbols) {
    for (std::uint32_t zeros = symbol - next; zeros > 0;) {
      std::uint32_t run = std::min<std::uint32_t>(zeros, 138);
      if (zeros - run > 0 && zeros - run < 11) run = zeros - 11;
      lengths.push_back(run);
      zeros -= run;
    }
    lengths.push_back(1);
    next = symbol + 1;
  }
  w.put(0, 1);  // not a simple code
  w.put(0, 4);  // 4 lengths of the code of code lengths: those of 17, 18, 0 and 1
  for (const int length : {0, 1, 0, 1}) w.put(static_cast<std::uint64_t>(length), 3);
  w.put(1, 1);  // a count of lengths given: 2 + 6 bits
  w.put(2, 3);
  w.put(lengths.size() - 2, 6);
  for (const std::uint32_t length : lengths) {
    w.put(length == 1 ? 0 : 1, 1);
    if (length != 1) w.put(length - 11, 7);
  }
}

/// Writes a prefix code of the one symbol `symbol` (11 up to 2327),
/// read with no bit.
inline void put_code_of_one_symbol(BitWriter& w, std::uint32_t symbol) { put_code_of_symbols(w, {symbol}); }

/// Writes a group of codes whose every symbol is a copy of `length` (1 to 4)
/// pixels from the distance code `distance_code` (1 to 4: 1 is a row up, 2
/// the pixel before), read with no bit.
inline void put_group_of_copies(BitWriter& w, std::uint32_t length, std::uint32_t distance_code) {
  put_code_of_one_symbol(w, 256 + length - 1);  // green: a copy's length
  for (int i = 0; i < 3; ++i) put_one_symbol_code(w, 0);
  put_one_symbol_code(w, distance_code - 1);
}

/// A lossless WebP of `side` x `side` whose one group of codes reads
/// nothing but copies of the pixel before, with no bit: libwebp refuses it
/// at its first pixel, a copy from before it.
inline Bytes lossless_webp_of_copies(std::uint32_t side) {
  BitWriter w;
  w.put(0, 3);  // no transform, no colour cache, one group of codes
  put_group_of_copies(w, 1, 2);
  return make_webp_of_chunks(webp_chunk("VP8L", lossless_webp_stream(side, side, false, w.bytes)));
}

/// The same of two such groups, an image of groups (of tiles of 512 x 512)
/// picking the second for every tile.
inline Bytes lossless_webp_of_two_groups_of_copies(std::uint32_t side) {
  BitWriter w;
  w.put(0, 2);  // no transform, no colour cache
  w.put(1, 1);  // an image of groups
  w.put(7, 3);  // of tiles of 512 x 512
  w.put(0, 1);  // its own colour cache: none
  for (const std::uint32_t symbol : {1u, 0u, 0u, 0u, 0u}) put_one_symbol_code(w, symbol);  // group 1 in green
  put_group_of_copies(w, 4, 2);
  put_group_of_copies(w, 1, 1);
  return make_webp_of_chunks(webp_chunk("VP8L", lossless_webp_stream(side, side, false, w.bytes)));
}

/// A lossless WebP of `width` x `height` whose every pixel is the one entry
/// of a colour cache its code names, read with no bit: the cache holds no
/// pixel yet, so every one is transparent black.
inline Bytes lossless_webp_of_a_colour_cache_entry(std::uint32_t width, std::uint32_t height) {
  BitWriter w;
  w.put(0, 1);  // no transform
  w.put(1, 1);  // a colour cache of 1 bit: its entries are green's symbols 280 and 281
  w.put(1, 4);
  w.put(0, 1);  // one group of codes
  put_code_of_one_symbol(w, 281);
  for (int i = 0; i < 4; ++i) put_one_symbol_code(w, 0);
  return make_webp_of_chunks(webp_chunk("VP8L", lossless_webp_stream(width, height, false, w.bytes)));
}

}  // namespace duviraza::image::test_files
