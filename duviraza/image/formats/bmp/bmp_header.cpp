/*
 * Turns the first bytes of a BMP into one `BmpHeader`, whichever of the accepted header sizes it
 * has, and answers questions about the palette and pixel kind from it. Lengths are checked before
 * the fields behind them are read, but width, height, bits and compression are passed on largely
 * unjudged, so callers must check them.
 */
#include "duviraza/image/formats/bmp/bmp_header.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "duviraza/image/byte_order.hpp"

namespace duviraza::image {

std::optional<BmpHeader> read_bmp_header(std::span<const std::uint8_t> b) {
  constexpr std::size_t kFileHeader = 14;
  constexpr std::uint32_t kSizes[] = {12, 40, 52, 56, 108, 124};
  // The 4 bytes past the file header are the bitmap header's own size, needed before anything else
  // can be placed.
  if (b.size() < kFileHeader + 4) return std::nullopt;
  BmpHeader h;
  h.size = le32(b, kFileHeader);
  if (std::find(std::begin(kSizes), std::end(kSizes), h.size) == std::end(kSizes) ||
      b.size() - kFileHeader < h.size)
    return std::nullopt;
  h.pixels_at = le32(b, 10);
  h.palette_at = kFileHeader + h.size;
  if (h.size == 12) {
    h.width = le16(b, 18);
    h.height = le16(b, 20);
    h.bits = le16(b, 24);
    h.palette_entry = 3;
    // Compression, colours used and masks stay at their defaults of 0.
    return h;
  }
  const auto width = static_cast<std::int32_t>(le32(b, 18));
  const auto height = static_cast<std::int32_t>(le32(b, 22));
  if (width < 0) return std::nullopt;
  h.width = static_cast<std::uint64_t>(width);
  // Widened before the sign is dropped: -2147483648 has no positive twin in 32 bits.
  h.height = static_cast<std::uint64_t>(std::llabs(std::int64_t{height}));
  h.top_down = height < 0;
  h.bits = le16(b, 28);
  h.compression = le32(b, 30);
  h.colours_used = le32(b, 46);
  constexpr std::size_t kMasks = kFileHeader + 40;
  std::size_t masks = h.size >= 56 ? 4 : h.size == 52 ? 3 : 0;
  if (h.size == 40 && (h.compression == kBmpBitFields || h.compression == kBmpAlphaBitFields)) {
    masks = h.compression == kBmpBitFields ? 3 : 4;
    // Cannot wrap below zero: a 40-byte header has already been found whole, so there are at least
    // 54 bytes.
    if (b.size() - kMasks < 4 * masks) return std::nullopt;
    // Three masks move the palette from 54 to 66, four to 70.
    h.palette_at += 4 * masks;
  }
  // Offset 54 serves both layouts: right after a 40-byte header, or inside a longer one.
  for (std::size_t i = 0; i < masks; ++i) h.masks[i] = le32(b, kMasks + 4 * i);
  return h;
}

std::uint64_t bmp_palette_entries(const BmpHeader& header) {
  // Also keeps the shift below in range, as `bits` may be up to 65535.
  if (header.bits > 8) return 0;
  const std::uint64_t values = std::uint64_t{1} << header.bits;
  return header.colours_used == 0 || header.colours_used > values ? values : header.colours_used;
}

bool has_run_length_pixels(const BmpHeader& header) {
  return header.compression == kBmpRunLength8 || header.compression == kBmpRunLength4;
}

bool has_masked_pixels(const BmpHeader& header) {
  return (header.bits == 16 || header.bits == 32) &&
         (header.compression == kBmpNoCompression || header.compression == kBmpBitFields ||
          header.compression == kBmpAlphaBitFields);
}

}  // namespace duviraza::image
