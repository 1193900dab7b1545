#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"

// WebP, read through libwebp itself (`webp_reader.hpp`): its demuxer reads
// the container, its decoder the first frame. libwebp makes room for the
// picture as a decode starts: the frame's data is judged against its
// header (`webp_lossless.hpp` for a lossless frame's) and its size read
// first.
namespace duviraza::image {

/// Whether `bytes` start with a RIFF container of WebP ("RIFF", its size,
/// "WEBP"). Pure.
bool has_webp_signature(std::span<const std::uint8_t> bytes);

/// Whether the frame the reader decodes (the first, of an animation) has
/// data for it: a lossy one's first partition a bit at least for each
/// macroblock, a lossless one's header as libwebp's decoder takes it and
/// bits enough for its pixels (`webp_lossless.hpp`), each from the bytes
/// of its chunk that are there. A canvas past the decode's limits passes:
/// the limits refuse it before the file is opened, and a lossless header's
/// images would be decoded for nothing. Any thread.
bool has_webp_data_for_its_picture(std::span<const std::uint8_t> bytes);

/// The canvas a WebP's first chunk declares (the extended header's, or the
/// one frame's of a simple file), read from that chunk alone, with no bytes
/// a pixel; nothing when it is cut short or not of WebP. Any thread.
std::optional<DeclaredPicture> declared_webp_canvas(std::span<const std::uint8_t> bytes);

/// The picture libwebp's demuxer reads as the one a WebP shows first: its
/// canvas, with no bytes a pixel (libwebp's rows are written into the float
/// copy's room), and what libwebp holds besides (`webp_reader.hpp`), but
/// for a canvas past the limits, whose frame is not read. Nothing for a
/// file the demuxer refuses or whose frame's header is refused. Any thread.
std::optional<DeclaredPicture> declared_webp_picture(std::span<const std::uint8_t> bytes);

/// Decodes the picture a WebP whose data and size were judged shows first
/// (`decode_webp`): colours as stored, apart from alpha. Any thread; throws
/// std::bad_alloc when memory cannot be had.
std::optional<DecodedRgba> read_webp(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply);

}  // namespace duviraza::image
