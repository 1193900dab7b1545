#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "duviraza/image/load.hpp"
#include "mathlib/vec.hpp"

// Decoders for the few formats the general image codec library lacks. Each
// checks every length against the input and the decoded-size limits, and
// asks its gate, before it allocates, and returns nothing for damaged input.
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

}  // namespace duviraza::image
