#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// A JPEG's marker segments, walked as libjpeg reads them: from the start of
// the image, bytes that are not a marker skipped up to the next 0xFF (with a
// warning from libjpeg: "stray" bytes), fill bytes 0xFF skipped, a stuffed
// 0xFF 0x00 no marker, each scan's entropy-coded data skipped up to the
// next marker that is not a restart marker.
namespace duviraza::image {

/// One marker of the stream.
struct JpegSegment {
  std::uint8_t marker = 0;
  std::size_t stray_at = 0;   // where the stray bytes before the marker start
  std::size_t marker_at = 0;  // where the marker starts (its first 0xFF); stray bytes end there
  std::span<const std::uint8_t> payload;  // after the length; empty for markers without one
};

/// How a walk ended.
enum class JpegWalkEnd : std::uint8_t {
  EndOfImage,  // the end-of-image marker was reached (and visited)
  Stopped,     // the visitor stopped the walk
  Cut,         // the bytes ended first, or a segment was shorter than its length field
};

/// Walks the markers of `bytes` (the start-of-image marker at their start
/// is taken as read), visiting each in order; `visit` returns whether to go
/// on. Any thread; the segments borrow from `bytes`.
JpegWalkEnd walk_jpeg_markers(std::span<const std::uint8_t> bytes,
                              const std::function<bool(const JpegSegment&)>& visit);

/// `bytes` without the stray bytes between the marker segments before the
/// first scan, which libjpeg skips with a warning; nothing when there are
/// none. libjpeg passes on only the first warning of a decode: one about
/// stray bytes would hide a later one that says the data is damaged. Any
/// thread.
std::optional<std::vector<std::uint8_t>> jpeg_without_stray_header_bytes(
    std::span<const std::uint8_t> bytes);

}  // namespace duviraza::image
