#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"

// PAM ("P7"), which the codec library lacks: a decoder of our own, which
// checks every length against the input and the decoded-size limits, and
// asks its gate, before it allocates.
namespace duviraza::image {

/// Whether `bytes` start with "P7". Pure.
bool has_pam_signature(std::span<const std::uint8_t> bytes);

/// PAM ("P7"): depth 1 to 4, maxval up to 65535. Nothing for damaged input
/// or a decode `gate` does not admit. Any thread; throws std::bad_alloc
/// when memory cannot be had.
std::optional<DecodedRgba> decode_pam(std::span<const std::uint8_t> bytes, DecodeGate& gate);

}  // namespace duviraza::image
