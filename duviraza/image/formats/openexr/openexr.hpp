#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"

// OpenEXR, opened by the codec library's OpenEXR reader and read a band of
// rows at a time, its chunks decoded by OpenEXR's core library (DWA's by
// the codec library's reader, OpenEXR's C++ library), with a fixed pool of
// threads (`threads.hpp`), its header judged first (`exr_header.hpp`);
// luminance and chroma subsampled turned into colour as OpenEXR's own
// reader of RGBA does it (`exr_luminance_chroma.hpp`).
namespace duviraza::image {

/// Whether `bytes` start with OpenEXR's magic number. Pure.
bool has_openexr_signature(std::span<const std::uint8_t> bytes);

/// Decodes the first part of an OpenEXR file. OpenEXR takes a header's
/// attributes at the sizes they declare, and sets up its buffers of the
/// chunks it may have in flight while it opens a file: so its header is
/// judged first (`read_exr_header`), the decode planned from it and `gate`
/// asked, before the file is opened; then again, by the same plan, from the
/// picture the reader opened. Colour, which OpenEXR files hold multiplied
/// by alpha, is divided by it (in floats: light above its alpha stays above
/// 1), or kept as the file holds it with `premultiply`. Nothing for a header
/// refused, a chunk that does not hold its rows (`exr_chunks.hpp`, judged
/// once the decode is admitted; `exr_core_chunks.hpp`, as it is decoded),
/// damage the reader reports or a decode not admitted. Any thread; throws
/// std::bad_alloc when memory cannot be had.
///
/// Colour and alpha are the channels named so (`exr_channels.hpp`): a
/// picture without an A channel is opaque. A picture of luminance and
/// chroma subsampled becomes colour as OpenEXR's own reader of RGBA makes
/// it (`exr_luminance_chroma.hpp`).
std::optional<DecodedRgba> read_openexr(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply);

}  // namespace duviraza::image
