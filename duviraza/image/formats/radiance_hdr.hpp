#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"

// Radiance HDR (RGBE), read through the codec library's HDR reader a band
// of scanlines at a time.
namespace duviraza::image {

/// Whether `bytes` start "#?RADIANCE" or, as some writers head their
/// files, "#?RGBE". Pure.
bool has_radiance_hdr_signature(std::span<const std::uint8_t> bytes);

/// Decodes a Radiance HDR file's float RGB, values above 1 kept, a band of
/// scanlines at a time. Nothing for damage the reader reports or a decode
/// `gate` does not admit. Any thread; throws std::bad_alloc when memory
/// cannot be had.
std::optional<DecodedRgba> read_radiance_hdr(std::span<const std::uint8_t> bytes, DecodeGate& gate,
                                             bool premultiply);

}  // namespace duviraza::image
