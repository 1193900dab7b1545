#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"

// PNM (P1 to P6: bitmaps, grey maps and pixel maps, plain and binary),
// read through the codec library's PNM reader, which makes room for the
// picture before it reads the samples: its header and samples are judged
// first. PAM (P7) has a decoder of its own (`pam.hpp`).
namespace duviraza::image {

/// Whether `bytes` start with "P1" to "P6". Pure.
bool has_pnm_signature(std::span<const std::uint8_t> bytes);

/// Whether a PNM (P1 to P6) has a header of positive width and height and
/// a maximum value of 1 to 65535, followed by bytes enough for its samples.
/// Any thread.
bool is_sound_pnm(std::span<const std::uint8_t> bytes);

/// Decodes a PNM that passed `is_sound_pnm` through the codec library's
/// reader. Nothing for damage the reader reports or a decode `gate` does
/// not admit. Any thread; throws std::bad_alloc when memory cannot be had.
std::optional<DecodedRgba> read_pnm(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply);

}  // namespace duviraza::image
