#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"

// BMP: pixels of 16 and 32 bits and run-length pixels are decoded by our
// own decoders (`bmp_decoders.hpp`), the others by the codec library's BMP
// reader, which makes room for the picture as it opens the file: its size
// is read from the header first (`bmp_header.hpp`).
namespace duviraza::image {

/// Whether `bytes` start with "BM". Pure.
bool has_bmp_signature(std::span<const std::uint8_t> bytes);

/// The decoder of our own for the pixels of a BMP, which judges the file
/// itself: of 16 and 32 bits (uncompressed or in bit fields: the codec
/// library's reader takes the fourth byte of 32 for alpha whatever the
/// header says, and drops the alpha of 16) and run-length ones (the
/// codec's reader refuses the end of line common writers put after the
/// last row, and writes the rows of a grey palette past their ends).
/// Nothing for the others (and for headers that cannot be read), which go
/// to the codec library's reader. Any thread.
ImageReader bmp_decoder_of_our_own(std::span<const std::uint8_t> bytes);

/// Whether a BMP that goes to the codec library's reader has a bitmap
/// header of a size that reader reads (of any other, OS/2 2.x's 16 and 64
/// bytes among them, it reads nothing but the size, and takes whatever its
/// memory held for the picture's width and height), pixels it reads as the
/// header means them (uncompressed: bit fields and run-length pixels go to
/// our own decoders, of other bits they mean nothing; other compressions,
/// JPEG, PNG, CMYK, it would take for pixels as they are), and every row
/// of them, each padded to 4 bytes, in the file from the offset the header
/// gives: the reader makes room for the picture before it reads them. Any
/// thread.
bool is_sound_bmp(std::span<const std::uint8_t> bytes);

/// The picture the header declares, with the fewest bytes a pixel the
/// codec library's reader gives: 1 for 8-bit palettes of greys only, else 3
/// (RGB or RGBA). Nothing for a header that cannot be read. Any thread.
std::optional<DeclaredPicture> declared_bmp_picture(std::span<const std::uint8_t> bytes);

/// Decodes a BMP that passed `is_sound_bmp` through the codec library's
/// reader. Nothing for damage the reader reports or a decode `gate` does
/// not admit. Any thread; throws std::bad_alloc when memory cannot be had.
std::optional<DecodedRgba> read_bmp(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply);

}  // namespace duviraza::image
