#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"

// farbfeld, which the codec library lacks: a decoder of our own, which
// checks every length against the input and the decoded-size limits, and
// asks its gate, before it allocates.
namespace duviraza::image {

/// Whether `bytes` start with "farbfeld". Pure.
bool has_farbfeld_signature(std::span<const std::uint8_t> bytes);

/// farbfeld: 16-bit big-endian RGBA. Nothing for damaged input or a decode
/// `gate` does not admit. Any thread; throws std::bad_alloc when memory
/// cannot be had.
std::optional<DecodedRgba> decode_farbfeld(std::span<const std::uint8_t> bytes, DecodeGate& gate);

}  // namespace duviraza::image
