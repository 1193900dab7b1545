#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/signature.hpp"

// The size of the decoded image as a file's header declares it, read from
// the header's bytes before any decoder sees them, and the rule that keeps a
// decode within the decoded-size limits. Some of the codec library's readers
// decode the whole picture while they open a file (GIF's logical screen,
// run-length BMP) or set up buffers of the whole picture (libjpeg, as a
// JPEG's decode starts; libwebp, as a WebP's does), before the size could
// be checked against the limits; for those kinds the header is read here (a
// JPEG's by libjpeg, which reads its markers up to the first scan, a WebP's
// by libwebp's demuxer, neither making room for the picture). The limits
// themselves are `decode_limits.hpp`'s.
namespace duviraza::image {

/// Whether the codec library's reader of `kind` may allocate memory in
/// proportion to the declared picture while it opens the file. The size of
/// such a file must be checked before it is opened.
bool reads_picture_at_open(ImageKind kind);

/// The picture the header at the start of `bytes` declares, with the
/// smallest pixel the header allows in the type its reader gives, for the
/// kinds `reads_picture_at_open` names: GIF (4 bytes a pixel), BMP (1 for
/// 8-bit palettes of greys only, else 3), JPEG (none: its rows become
/// floats as they come; what its decode holds besides, libjpeg's
/// coefficients of a file of several scans among it, in `reader_bytes`),
/// WebP (none: libwebp's rows are written into the float copy's room; what
/// libwebp holds besides in `reader_bytes`, `webp_reader.hpp`, but for a
/// canvas past the limits, whose frame is not read). Nothing for other kinds
/// and for a header cut short or not of its kind (for WebP, a file the
/// demuxer refuses or whose frame's header is refused). Any thread.
std::optional<DeclaredPicture> declared_picture(ImageKind kind, std::span<const std::uint8_t> bytes);

/// The canvas a WebP's first chunk declares (the extended header's, or the
/// one frame's of a simple file), read from that chunk alone, with no bytes
/// a pixel; nothing when it is cut short or not of WebP. Any thread.
std::optional<DeclaredPicture> declared_webp_canvas(std::span<const std::uint8_t> bytes);

}  // namespace duviraza::image
