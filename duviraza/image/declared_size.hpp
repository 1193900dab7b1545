#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/signature.hpp"

// The size of the decoded image as a file's header declares it, read from
// the header's bytes before any decoder sees them. Some of the codec
// library's readers decode the whole picture while they open a file (GIF's
// logical screen, run-length BMP, WebP) or set up buffers of the whole
// picture (progressive and multi-scan JPEG), before the size could be checked
// against the decoded-size limit; for those kinds the header is read here.
namespace duviraza::image {

/// Whether the codec library's reader of `kind` may allocate memory in
/// proportion to the declared picture while it opens the file. The size of
/// such a file must be checked before it is opened.
bool reads_picture_at_open(ImageKind kind);

/// The fewest bytes the decoded picture of the header at the start of
/// `bytes` takes in the pixel type its reader gives (width x height x the
/// smallest pixel the header allows), for the kinds `reads_picture_at_open`
/// names: GIF (4 bytes a pixel), BMP (1 for 8-bit palettes of greys only,
/// else 3), JPEG (1 for one component, else 3), WebP (4 with alpha, else 3).
/// Nothing for other kinds and for a header cut short or not of its kind.
std::optional<std::uint64_t> declared_decoded_bytes(ImageKind kind, std::span<const std::uint8_t> bytes);

}  // namespace duviraza::image
