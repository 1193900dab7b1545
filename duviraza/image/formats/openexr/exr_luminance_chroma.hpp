#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"
#include "duviraza/image/formats/openexr/exr_header.hpp"

// OpenEXR's luminance and chroma pictures: a full-resolution Y, chroma RY
// and BY sampled once for every 2 x 2 pixels, and an optional A, as
// OpenEXR's own writer of RGBA stores colour to save space. The codec
// library refuses every file with a channel sampled at fewer pixels than
// all; OpenEXR's own reader of RGBA turns these back into colour, filtering
// the chroma up to every pixel and converting by the file's chromaticities.
// So such a file is turned into colour here as that reader does it, with
// its own filters and in its order (every row as it would give it), from
// rows decoded once: by OpenEXR's core library (`exr_core_chunks.hpp`), or
// for DWA, which it does not decode, by OpenEXR's C++ reader. Its half
// RGBA becomes the float copy as any other reader's samples do
// (`float_copy.hpp`).
namespace duviraza::image {

/// Decodes the first part of the OpenEXR file `bytes`, whose header is
/// `header` (read by `read_exr_header`, of a subsampled picture), when its
/// picture (the layer `exr_picture_layer` names) holds chroma RY or BY
/// sampled once for every 2 x 2 pixels (and Y and A, where it has them, at
/// every pixel): colour as OpenEXR's reader of RGBA gives it, and alpha
/// from A (opaque without). Colour, which the file holds multiplied by
/// alpha, is divided by it, or kept so with `premultiply` where the picture
/// has an A (the result then says so). The decode's footprint is judged
/// against the limits and `gate` asked before the file is opened. Nothing
/// for a picture of other channels subsampled, a chunk that does not hold
/// its rows (`exr_chunks.hpp`, `exr_core_chunks.hpp`), damage OpenEXR
/// reports (a data window or origin of odd size, tiles, chunks cut short or
/// undecodable) or a decode not admitted. The core library's chunks are
/// decoded on OpenEXR's pool, a band's in shares; OpenEXR's C++ reader's on
/// the calling thread. Any thread; throws std::bad_alloc when memory cannot
/// be had.
std::optional<DecodedRgba> read_exr_luminance_chroma(std::span<const std::uint8_t> bytes, const ExrPicture& header,
                                                     DecodeGate& gate, bool premultiply);

}  // namespace duviraza::image
