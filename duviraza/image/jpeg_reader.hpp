#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// JPEG read through libjpeg's own interface, with an error manager that
// judges every warning of a decode. libjpeg's standard one passes on only
// the first warning, so a harmless one (stray bytes between two segments,
// written by many cameras and editors) would hide any that came after it:
// a scan that ends early or holds a bad code, which libjpeg makes up with
// zeros.
namespace duviraza::image {

/// The picture a JPEG's frame header declares, and the channels its decode
/// gives: 1 for grey, 3 for colour (CMYK and YCCK become RGB), else the
/// components as stored.
struct JpegFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 0;
  /// What libjpeg holds of the whole picture while it decodes: the DCT
  /// coefficients of every component, for a file of several scans
  /// (progressive, or a scan a component); 0 for one scan, which it
  /// decodes a row of blocks at a time.
  std::uint64_t coefficient_bytes = 0;
};

/// The frame of `bytes` as libjpeg reads it, from the markers up to the
/// first scan; no room is made for the picture. Nothing when libjpeg cannot
/// read that far, or warns of damage on the way. Any thread.
std::optional<JpegFrame> read_jpeg_frame(std::span<const std::uint8_t> bytes);

/// A decoded JPEG: 8-bit samples, `frame.channels` a pixel, rows top first,
/// as stored (the orientation an EXIF block names is not applied).
struct JpegSamples {
  JpegFrame frame;
  std::vector<std::uint8_t> samples;
};

/// Decodes `bytes` whole, up to the end-of-image marker, making room for
/// the picture the frame declares: the caller judges its size first
/// (`read_jpeg_frame`). Nothing when libjpeg fails (12-bit samples among
/// it) or warns of anything but what leaves the picture whole (stray bytes
/// before a marker, an unknown Adobe colour transform, sequential scan
/// parameters outside the baseline range); so data that is corrupt or ends
/// early is refused, wherever it comes in the stream. Any thread; throws
/// std::bad_alloc when the picture's room cannot be had.
std::optional<JpegSamples> decode_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace duviraza::image
