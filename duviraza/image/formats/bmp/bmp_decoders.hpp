#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"
#include "duviraza/image/formats/bmp/bmp_header.hpp"

// Decoders of our own for the BMPs the codec library's reader shows wrong.
// Each checks every length against the input and the decoded-size limits,
// and asks its gate, before it allocates, and returns nothing for damaged
// input.
namespace duviraza::image {

/// BMP of 16 or 32 bits a pixel, uncompressed or in bit fields
/// (`has_masked_pixels` of `header`, the headers of `bytes`): each channel
/// its masked bits over the largest value they hold. Alpha comes from an
/// alpha mask alone (a header of 56 bytes or more, or bit fields with
/// alpha); without one every pixel is opaque, whatever the bits outside the
/// colours hold. The codec library's reader takes the fourth byte of 32
/// bits for alpha whatever the header says, and drops a 16-bit alpha.
std::optional<DecodedRgba> decode_masked_bmp(std::span<const std::uint8_t> bytes, const BmpHeader& header,
                                             DecodeGate& gate);
/// BMP of run-length pixels (`has_run_length_pixels` of `header`): of 8
/// bits a pixel for run-length of 8, of 4 for run-length of 4, bottom row
/// first (a negative height, top row first, is no run-length picture). Each
/// index is looked up in the palette, alpha 1; pixels the codes never reach
/// (skipped by a delta, or by an end of line or of the bitmap before the
/// row or the picture is full) show the palette's first colour, as an index
/// of 0 would. A run past a row's end is cut at it. The data may end
/// without an end-of-bitmap code once the last row is done (by an end of
/// line, or full), and whatever follows the last row is not read. Nothing
/// (damage) when a code is cut short, the data ends before the last row
/// is done, an index lies past the palette, or the palette past the end of
/// the file; and, so that the work stays in proportion to the file, when
/// the picture has more pixels than its data could reach (16,256 a byte:
/// see the source). All is judged before the gate is asked and room is made
/// for the picture, which is the decode's only buffer. The codec library's
/// reader refuses any code after the last row, as the end of line common
/// writers end it with, and writes the rows of an 8-bit palette all of
/// greys past their ends.
std::optional<DecodedRgba> decode_run_length_bmp(std::span<const std::uint8_t> bytes, const BmpHeader& header,
                                                 DecodeGate& gate);

}  // namespace duviraza::image
