#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "duviraza/image/decode_limits.hpp"
#include "mathlib/vec.hpp"

namespace duviraza::image {

/// A decoded picture, as every format's reader hands it to the dispatcher.
struct DecodedRgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<mathlib::Vec4> pixels;  // top row first
  /// Colour multiplied by alpha already: the caller asked for it so, and
  /// the codec library handed it back so, kept as the file holds it
  /// (dividing it to multiply it again would lose its last bits, and a
  /// transparent pixel's colour). Otherwise colour apart from alpha.
  bool multiplied = false;
};

/// A format's reader: decodes `bytes` of its kind into RGBA floats, colour
/// apart from alpha, or as the file holds it multiplied by alpha where the
/// caller wants it so (`premultiply`) and the reader can hand it back so
/// (the result then says so). It judges the decode against the limits and
/// asks `gate` before it makes room for the picture. Nothing for a file it
/// cannot read. Any thread; may throw std::bad_alloc.
using ImageReader = std::optional<DecodedRgba> (*)(std::span<const std::uint8_t> bytes, DecodeGate& gate,
                                                   bool premultiply);

}  // namespace duviraza::image
