#include "duviraza/image/formats/bmp/bmp_decoders.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "duviraza/image/byte_order.hpp"
#include "support/saturating.hpp"

namespace duviraza::image {
namespace {

// A channel of a pixel picked out by its mask, not empty: the bits under
// it shifted down, over the largest value they hold (v / 31 for 5 bits).
class MaskedChannel {
 public:
  explicit MaskedChannel(std::uint32_t mask)
      : mask_(mask), shift_(std::countr_zero(mask)), largest_(static_cast<float>(mask >> shift_)) {}
  float of(std::uint32_t pixel) const { return static_cast<float>((pixel & mask_) >> shift_) / largest_; }

 private:
  std::uint32_t mask_;
  int shift_;
  float largest_;
};

// Run-length codes, two bytes each: a count of 1 to 255 and the index
// those pixels take (for 4 bits a pixel, a byte of two indices the pixels
// take in turn, the high half first); or 0 and an escape: 0 ends the row,
// 1 ends the bitmap, 2 moves right and up (rows on) by the next two bytes,
// 3 to 255 are that many indices as they are (4 bits each for 4 bits a
// pixel, padded to a whole number of 16-bit words). They are walked from the
// bottom row up; `paint(row, column, index)` is called for each pixel they
// give inside the picture, the row counted from the bottom. False when a
// code is cut short, or the data ends before the last row is done without
// an end of the bitmap; a row is done at its end of line, or once it is
// full.
template <typename Paint>
bool walk_run_length(std::span<const std::uint8_t> data, const BmpHeader& h, Paint&& paint) {
  const bool four = h.compression == kBmpRunLength4;
  const auto index = [four](std::uint8_t byte, std::uint64_t i) -> std::uint8_t {
    return four ? (i % 2 == 0 ? byte >> 4 : byte & 0x0f) : byte;
  };
  std::uint64_t x = 0, y = 0;
  // The pixels of a run of `n` from x that lie in the row: a run past the
  // row's end is cut at it (writers that code each row with its padding to
  // 4 bytes run past it).
  const auto shown = [&](std::uint64_t n) { return x < h.width ? std::min(n, h.width - x) : 0; };
  std::size_t at = 0;
  while (y < h.height) {
    if (data.size() - at < 2) return y + 1 == h.height && x >= h.width;
    const std::uint8_t count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (std::uint64_t i = 0, n = shown(count); i < n; ++i) paint(y, x + i, index(value, i));
      x += count;
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      if (data.size() - at < 2) return false;
      x += data[at];
      y += data[at + 1];
      at += 2;
    } else {
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      if (data.size() - at < bytes) return false;
      for (std::uint64_t i = 0, n = shown(value); i < n; ++i) paint(y, x + i, index(data[at + (four ? i / 2 : i)], i));
      x += value;
      // The word's padding may be missing at the end of the data.
      at += std::min(bytes + bytes % 2, data.size() - at);
    }
  }
  return true;
}

// The most pixels 4 bytes of run-length data may stand for: a delta's
// largest move, 255 columns by 255 rows. Runs give at most 255 pixels for
// 2 bytes; an end of line, or a delta in a picture wider than 255, skips
// more, but a picture of more pixels than its data reaches at this rate is
// nearly all skipped, and is refused: a few bytes would otherwise cost the
// time and memory of gigabytes of floats. An 8192 x 8192 picture needs
// 4,129 bytes of data.
constexpr std::uint64_t kRunLengthMostPixelsPerFourBytes = 255 * 255;

}  // namespace

std::optional<DecodedRgba> decode_masked_bmp(std::span<const std::uint8_t> b, const BmpHeader& h, DecodeGate& gate) {
  if (!has_masked_pixels(h) || !fits_decode_limit(h.width, h.height, 0)) return std::nullopt;
  // Each row is padded to 4 bytes; the last needs its pixels alone.
  const std::uint64_t pixel_bytes = h.bits / 8, row = (h.width * pixel_bytes + 3) / 4 * 4;
  const std::uint64_t rows_bytes = (h.height - 1) * row + h.width * pixel_bytes;
  if (h.pixels_at > b.size() || rows_bytes > b.size() - h.pixels_at ||
      !admitted(whole_picture_footprint(h.width, h.height, 0), gate))
    return std::nullopt;

  const std::uint32_t in_pixel = h.bits == 32 ? 0xffffffffu : 0xffffu;
  std::array<std::uint32_t, 4> masks = h.masks;
  for (std::uint32_t& mask : masks) mask &= in_pixel;
  // Uncompressed, the colours lie where the bits put them: the masks a
  // header of 52 bytes or more holds are for bit fields. Bit fields that
  // leave a colour without bits are read the same way.
  if (h.compression == kBmpNoCompression || masks[0] == 0 || masks[1] == 0 || masks[2] == 0) {
    constexpr std::array<std::uint32_t, 3> k16 = {0x7c00, 0x03e0, 0x001f}, k32 = {0xff0000, 0xff00, 0xff};
    std::copy_n((h.bits == 16 ? k16 : k32).begin(), 3, masks.begin());
  }
  // A mask of alpha over a colour's bits, or past the pixel's, gives none.
  const bool alpha = masks[3] != 0 && (masks[3] & (masks[0] | masks[1] | masks[2])) == 0;
  const MaskedChannel red(masks[0]), green(masks[1]), blue(masks[2]), opacity(alpha ? masks[3] : 1);

  DecodedRgba out{static_cast<std::uint32_t>(h.width), static_cast<std::uint32_t>(h.height), {}};
  out.pixels.reserve(h.width * h.height);
  const auto decode_rows = [&](auto read_pixel) {
    for (std::uint64_t y = 0; y < h.height; ++y) {
      std::size_t at = h.pixels_at + (h.top_down ? y : h.height - 1 - y) * row;
      for (std::uint64_t x = 0; x < h.width; ++x, at += pixel_bytes) {
        const std::uint32_t v = read_pixel(at);
        out.pixels.push_back({red.of(v), green.of(v), blue.of(v), alpha ? opacity.of(v) : 1.0f});
      }
    }
  };
  if (h.bits == 16)
    decode_rows([b](std::size_t at) { return le16(b, at); });
  else
    decode_rows([b](std::size_t at) { return le32(b, at); });
  return out;
}

std::optional<DecodedRgba> decode_run_length_bmp(std::span<const std::uint8_t> b, const BmpHeader& h,
                                                 DecodeGate& gate) {
  const bool bits_agree = (h.compression == kBmpRunLength8 && h.bits == 8) ||
                          (h.compression == kBmpRunLength4 && h.bits == 4);
  if (!bits_agree || h.top_down || !fits_decode_limit(h.width, h.height, 0) || h.pixels_at > b.size())
    return std::nullopt;
  const std::uint64_t entries = bmp_palette_entries(h);
  if (h.palette_at > b.size() || entries * h.palette_entry > b.size() - h.palette_at) return std::nullopt;
  const std::span<const std::uint8_t> data = b.subspan(static_cast<std::size_t>(h.pixels_at));
  if (h.width * h.height * 4 > support::saturating_mul(data.size(), kRunLengthMostPixelsPerFourBytes))
    return std::nullopt;
  // The codes are judged whole before any room is made: a damaged file
  // costs the walk of its bytes alone.
  std::uint8_t highest = 0;
  const auto note_index = [&](std::uint64_t, std::uint64_t, std::uint8_t i) { highest = std::max(highest, i); };
  if (!walk_run_length(data, h, note_index) || highest >= entries ||
      !admitted(whole_picture_footprint(h.width, h.height, 0), gate))
    return std::nullopt;

  std::vector<mathlib::Vec4> colours(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint8_t* entry = b.data() + h.palette_at + i * h.palette_entry;  // blue, green, red
    colours[i] = {entry[2] / 255.0f, entry[1] / 255.0f, entry[0] / 255.0f, 1.0f};
  }
  DecodedRgba out{static_cast<std::uint32_t>(h.width), static_cast<std::uint32_t>(h.height), {}};
  out.pixels.assign(h.width * h.height, colours[0]);
  walk_run_length(data, h, [&](std::uint64_t row, std::uint64_t column, std::uint8_t i) {
    out.pixels[(h.height - 1 - row) * h.width + column] = colours[i];
  });
  return out;
}

}  // namespace duviraza::image
