#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"

// PNG, read through the codec library's PNG reader (over libpng): a band
// of rows at a time where the rows are not interlaced, its data judged
// against its header first.
namespace duviraza::image {

/// Whether `bytes` start with the PNG signature. Pure.
bool has_png_signature(std::span<const std::uint8_t> bytes);

/// Whether the IDAT chunks present hold enough bytes to inflate to the rows
/// of the picture the IHDR chunk declares (deflate gives at most 1032 bytes
/// a byte): a valid file's data inflates to exactly those. Inflating makes
/// the reader's work (and the pixels it expands: palette indices into
/// colours, samples of fewer bits than a byte into bytes) in proportion to
/// the bytes that are there. A header the reader refuses itself (no IHDR
/// first, an unknown colour type) is left to it. Any thread.
bool has_png_data_for_its_picture(std::span<const std::uint8_t> png);

/// Whether `bytes`, a PNG, declares its rows interlaced (Adam7) in its
/// header, the IHDR chunk first. Any thread.
bool is_interlaced_png(std::span<const std::uint8_t> bytes);

/// Decodes a PNG whose data was judged (`has_png_data_for_its_picture`):
/// its rows a band at a time, as libpng inflates them, unless they are
/// interlaced (then the reader builds the whole picture first). Nothing for
/// damage the reader reports or a decode `gate` does not admit. Any thread;
/// throws std::bad_alloc when memory cannot be had.
std::optional<DecodedRgba> read_png(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply);

}  // namespace duviraza::image
