#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decoded_rgba.hpp"

// WebP read through libwebp's own interface: its demuxer reads the
// container, its decoder the first frame, straight to colours as stored
// (never multiplied by their alpha) at 8 bits a channel, which become
// floats here. The codec library's reader multiplied the colours by their
// alpha whatever it was asked, and left the canvas of an animation outside
// its first frame as its memory held it.
namespace duviraza::image {

/// The picture a WebP file shows first, as libwebp's demuxer reads the
/// file: its canvas, and what a decode of it holds at its highest besides
/// the float copy.
struct WebpFrame {
  std::uint32_t width = 0;   ///< of the canvas
  std::uint32_t height = 0;  ///< of the canvas
  /// The demuxer's list of the file's chunks (and a copy of a file whose
  /// RIFF size leaves out its last padding byte) throughout, and libwebp's
  /// own memory of the decode: for a lossy frame its rows of macroblocks,
  /// and with an alpha its alpha plane (a byte a pixel) and the alpha's
  /// decoder, beside the float copy, into whose room its 8-bit rows are
  /// written; for a lossless one its 8-bit rows (4 bytes a pixel) beside
  /// its ARGB picture (4 bytes a pixel) with its header's images, groups
  /// and code tables (`webp_lossless.hpp`), then the rows, or for a picture
  /// of a colour map of 16 colours at most indices of 4 bits, beside the
  /// float copy, made once the rest is given back.
  std::uint64_t held_bytes = 0;
};

/// The first frame of `bytes` as the demuxer reads it, its headers read (a
/// lossless frame's, or a lossy frame's lossless alpha, judged as
/// `webp_lossless.hpp` judges them); no room is made for the picture.
/// Nothing when the demuxer refuses the file (a chunk running past the
/// file's end among it: a file cut short), when it holds no frame, or
/// when a header is refused. A still picture whose RIFF size leaves out the
/// padding byte of its last chunk, which the demuxer refuses and libwebp's
/// decoder reads, is read as the file with that byte in its RIFF. Any
/// thread.
std::optional<WebpFrame> read_webp_frame(std::span<const std::uint8_t> bytes);

/// Decodes the picture `bytes` shows first, as RGBA floats of the canvas,
/// colours as stored (not multiplied by alpha); a lossy frame without an
/// alpha is opaque, a lossless one has its alpha whatever its header's hint
/// says (the hint must not change the decode). An animation's first frame
/// is drawn where it lies on its canvas over nothing, the canvas outside it
/// transparent black: the background colour the animation names is a hint
/// the format lets readers ignore, as libwebp's own animation decoder does,
/// and a colour made up there would hide that those pixels were never
/// painted. The caller judges the size first (`read_webp_frame`). For a
/// lossy frame room for the canvas is made at once; libwebp writes its
/// 8-bit rows into its last bytes, which then become floats from the first
/// pixel on. A lossless frame is decoded whole into 8-bit rows apart from
/// the canvas first, and room for the canvas made only once libwebp has read
/// every pixel: a stream that ends early is refused before it. Nothing when
/// the demuxer or the decoder report any error: data that ends early or is
/// damaged, a frame that does not lie inside its canvas, a picture other
/// than the demuxer declared. Any thread; throws std::bad_alloc when the
/// room cannot be had.
std::optional<DecodedRgba> decode_webp(std::span<const std::uint8_t> bytes);

}  // namespace duviraza::image
