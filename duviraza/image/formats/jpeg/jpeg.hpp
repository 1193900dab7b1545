#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"

// JPEG, read through libjpeg itself (`jpeg_reader.hpp`), which judges every
// warning of a decode. libjpeg sets up buffers of the picture's size (a
// progressive file's coefficients) as a decode starts: the size is read
// from the frame header first.
namespace duviraza::image {

/// Whether `bytes` start with a start-of-image marker and a marker after
/// it. Pure.
bool has_jpeg_signature(std::span<const std::uint8_t> bytes);

/// The frame header, read by libjpeg as its decode reads it: no pixel is
/// held in the reader's type (its rows become floats as they come), only
/// what libjpeg and the reader hold besides (`reader_bytes`: libjpeg's
/// coefficients of a file of several scans among it). Nothing when libjpeg
/// cannot read that far. Any thread.
std::optional<DeclaredPicture> declared_jpeg_picture(std::span<const std::uint8_t> bytes);

/// Decodes a JPEG whose size was judged (`declared_jpeg_picture`): room for
/// the float copy is made at once and filled as libjpeg's rows come, so no
/// 8-bit copy of the picture is kept beside the floats (and libjpeg's
/// coefficients of a progressive file). Nothing for anything `decode_jpeg`
/// refuses. Opaque colour: `premultiply` changes nothing here. Any thread;
/// throws std::bad_alloc when memory cannot be had.
std::optional<DecodedRgba> read_jpeg(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply);

}  // namespace duviraza::image
