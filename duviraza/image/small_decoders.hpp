#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "duviraza/image/bmp_header.hpp"
#include "duviraza/image/load.hpp"
#include "mathlib/vec.hpp"

// Decoders for the few formats the general image codec library lacks, and
// for the BMPs its reader shows wrong. Each checks every length against the
// input and the decoded-size limits, and asks its gate, before it
// allocates, and returns nothing for damaged input.
namespace duviraza::image {

struct DecodedRgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<mathlib::Vec4> pixels;  // top row first, not premultiplied
};

/// QOI ("qoif"): 8-bit RGB or RGBA.
std::optional<DecodedRgba> decode_qoi(std::span<const std::uint8_t> bytes, DecodeGate& gate);
/// farbfeld: 16-bit big-endian RGBA.
std::optional<DecodedRgba> decode_farbfeld(std::span<const std::uint8_t> bytes, DecodeGate& gate);
/// PAM ("P7"): depth 1 to 4, maxval up to 65535.
std::optional<DecodedRgba> decode_pam(std::span<const std::uint8_t> bytes, DecodeGate& gate);
/// BMP of 16 or 32 bits a pixel, uncompressed or in bit fields
/// (`has_masked_pixels` of `header`, the headers of `bytes`): each channel
/// its masked bits over the largest value they hold. Alpha comes from an
/// alpha mask alone (a header of 56 bytes or more, or bit fields with
/// alpha); without one every pixel is opaque, whatever the bits outside the
/// colours hold. The codec library's reader takes the fourth byte of 32
/// bits for alpha whatever the header says, and drops a 16-bit alpha.
std::optional<DecodedRgba> decode_masked_bmp(std::span<const std::uint8_t> bytes, const BmpHeader& header,
                                             DecodeGate& gate);

}  // namespace duviraza::image
