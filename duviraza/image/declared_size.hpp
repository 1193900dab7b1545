#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/load.hpp"
#include "duviraza/image/signature.hpp"

// The size of the decoded image as a file's header declares it, read from
// the header's bytes before any decoder sees them, and the rule that keeps a
// decode within the decoded-size limits. Some of the codec library's readers
// decode the whole picture while they open a file (GIF's logical screen,
// run-length BMP) or set up buffers of the whole picture (libjpeg, as a
// JPEG's decode starts; libwebp, as a WebP's does), before the size could
// be checked against the limits; for those kinds the header is read here (a
// JPEG's by libjpeg, which reads its markers up to the first scan, a WebP's
// by libwebp's demuxer, neither making room for the picture).
namespace duviraza::image {

/// Whether a decode of `footprint` stays within both limits: at most
/// `kMaxDecodedImageBytes` of samples held at once and a float copy of at
/// most `kMaxFloatCopyBytes`. A picture without pixels does not fit. The
/// file's own bytes are the caller's and count towards neither. Any thread.
bool fits_decode_limits(const DecodeFootprint& footprint);

/// The footprint of a decode that holds the whole picture of `width` x
/// `height` in its samples (`stored_pixel_bytes` a pixel as the reader gives
/// them, 0 for a decoder that writes the floats directly) beside its float
/// copy; saturating.
DecodeFootprint whole_picture_footprint(std::uint64_t width, std::uint64_t height,
                                        std::uint64_t stored_pixel_bytes);

/// Whether a decode that holds the whole picture in its samples fits the
/// limits (`fits_decode_limits` of `whole_picture_footprint`); an empty
/// picture does not. Any thread.
bool fits_decode_limit(std::uint64_t width, std::uint64_t height, std::uint64_t stored_pixel_bytes);

/// Whether a decode of `footprint` may go on: it fits the limits and `gate`
/// admits it (asked only then). Any thread.
bool admitted(const DecodeFootprint& footprint, DecodeGate& gate);

/// A picture as its header declares it.
struct DeclaredPicture {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t pixel_bytes = 0;  // the fewest bytes a pixel the reader gives
  std::uint64_t reader_bytes = 0;  // what the reader holds besides (a JPEG's coefficients and rows)
  bool operator==(const DeclaredPicture&) const = default;
};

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
