/*
 * Walks a JPEG's marker segments with one forward cursor and hands each to a visitor, which
 * decides whether to go on. The removal of stray bytes is such a visitor: it notes the gaps the
 * walk reports up to the first scan, then copies what lies around them. Offsets count from the
 * start of the input, so the noted gaps can be cut from it directly.
 */
#include "duviraza/image/jpeg_markers.hpp"

#include "duviraza/image/byte_order.hpp"

namespace duviraza::image {
namespace {

// The markers that stand alone, without a length: TEM, the restart markers,
// start and end of image.
bool stands_alone(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

bool is_restart(std::uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

}  // namespace

JpegWalkEnd walk_jpeg_markers(std::span<const std::uint8_t> b,
                              const std::function<bool(const JpegSegment&)>& visit) {
  constexpr std::size_t kStartOfImage = 2;
  std::size_t at = kStartOfImage;
  while (true) {
    JpegSegment segment;
    segment.stray_at = at;
    // The next marker: a run of 0xFF and a byte other than 0x00.
    for (std::size_t run = at;;) {
      while (run < b.size() && b[run] != 0xFF) ++run;
      std::size_t after = run;
      while (after < b.size() && b[after] == 0xFF) ++after;
      if (after >= b.size()) return JpegWalkEnd::Cut;
      if (b[after] != 0x00) {
        segment.marker_at = run;
        at = after;
        break;
      }
      // A stuffed pair is stepped over while stray_at stays put, so it counts among the stray
      // bytes.
      run = after + 1;
    }
    segment.marker = b[at++];
    if (!stands_alone(segment.marker)) {
      // The cursor is at most b.size() here, so the subtraction cannot wrap.
      if (b.size() - at < 2) return JpegWalkEnd::Cut;
      const std::size_t length = be16(b, at);
      // The length counts its own two bytes: 00 04 leaves a payload of two and moves the cursor by
      // four.
      if (length < 2 || length > b.size() - at) return JpegWalkEnd::Cut;
      segment.payload = b.subspan(at + 2, length - 2);
      at += length;
    }
    if (!visit(segment)) return JpegWalkEnd::Stopped;
    if (segment.marker == 0xD9) return JpegWalkEnd::EndOfImage;
    if (segment.marker != 0xDA) continue;
    // The scan's entropy-coded data, up to a marker that ends it.
    while (true) {
      while (at < b.size() && b[at] != 0xFF) ++at;
      std::size_t after = at;
      while (after < b.size() && b[after] == 0xFF) ++after;
      if (after >= b.size()) return JpegWalkEnd::Cut;
      // The cursor stays on the first 0xFF of the run, so the outer loop finds this marker with no
      // stray bytes before it.
      if (b[after] != 0x00 && !is_restart(b[after])) break;
      at = after + 1;
    }
  }
}

std::optional<std::vector<std::uint8_t>> jpeg_without_stray_header_bytes(
    std::span<const std::uint8_t> bytes) {
  std::vector<std::pair<std::size_t, std::size_t>> stray;  // [from, to)
  walk_jpeg_markers(bytes, [&](const JpegSegment& segment) {
    if (segment.marker_at > segment.stray_at)
      stray.emplace_back(segment.stray_at, segment.marker_at);
    // The gap before the scan's own marker is already noted when the walk stops here.
    return segment.marker != 0xDA;
  });
  if (stray.empty()) return std::nullopt;
  std::vector<std::uint8_t> kept;
  kept.reserve(bytes.size());
  std::size_t from = 0;
  for (const auto& [begin, end] : stray) {
    kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(begin));
    from = end;
  }
  kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
  return kept;
}

}  // namespace duviraza::image
