#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The headers at the start of a BMP file: the 14-byte file header, then a
// bitmap header of 12 bytes (OS/2 1.x: sizes of 16 bits, no compression),
// 40 (Windows 3), 52 and 56 (Windows 3 with the masks of red, green and
// blue, and of alpha), 108 or 124 bytes (Windows 4 and 5), the sizes the
// codec library's BMP reader reads. Read once here for the checks made
// before that reader sees a file, for the size it declares and for our own
// decoders of pixels of 16 and 32 bits and of run-length pixels.
namespace duviraza::image {

/// The compressions a BMP header names that are read: none, run-length of
/// 8 and of 4 bits a pixel, bit fields (the masks of red, green and blue),
/// and bit fields with alpha (and the mask of alpha).
inline constexpr std::uint32_t kBmpNoCompression = 0, kBmpRunLength8 = 1, kBmpRunLength4 = 2, kBmpBitFields = 3,
                               kBmpAlphaBitFields = 6;

struct BmpHeader {
  std::uint32_t size = 0;  ///< of the bitmap header
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  bool top_down = false;  ///< a negative height: the top row is stored first
  std::uint32_t bits = 0;  ///< a pixel
  std::uint32_t compression = kBmpNoCompression;
  std::uint32_t colours_used = 0;  ///< the palette's entries; 0: one for each value of the bits
  std::uint64_t pixels_at = 0;     ///< the offset of the rows, as the file header gives it
  std::size_t palette_at = 0;      ///< after the bitmap header and the masks that follow it
  std::size_t palette_entry = 4;   ///< bytes an entry: 3 after the 12-byte header
  /// Red, green, blue and alpha as the file gives them: in the bitmap header
  /// of 52 bytes and more (alpha from 56 on), after a 40-byte one for bit
  /// fields (alpha too for bit fields with alpha); 0 where it gives none.
  std::array<std::uint32_t, 4> masks{};
};

/// The headers at the start of `bytes`; nothing when the file header or the
/// bitmap header is cut short, the bitmap header is of another size than
/// 12, 40, 52, 56, 108 or 124 bytes, the width is negative, or the masks
/// that follow a 40-byte header of bit fields are cut short. Any thread.
std::optional<BmpHeader> read_bmp_header(std::span<const std::uint8_t> bytes);

/// The entries of the palette, which follows the bitmap header and its
/// masks (`palette_at`): the colours it says are used, or one for each
/// value of the bits a pixel when it says 0 or more than those; 0 for more
/// than 8 bits a pixel. Pure.
std::uint64_t bmp_palette_entries(const BmpHeader& header);

/// Whether the pixels are run-length coded (of 8 bits or of 4), whatever
/// the bits a pixel the header gives. Pure.
bool has_run_length_pixels(const BmpHeader& header);

/// Whether each pixel is a little-endian integer of 16 or 32 bits whose
/// channels are picked out by masks: given for bit fields, else those of
/// the bits (5:5:5 for 16, bytes of red, green and blue for 32). Pure.
bool has_masked_pixels(const BmpHeader& header);

}  // namespace duviraza::image
