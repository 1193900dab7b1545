#include "duviraza/image/formats/webp/webp.hpp"

#include <algorithm>
#include <string_view>

#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/formats/webp/webp_lossless.hpp"
#include "duviraza/image/formats/webp/webp_reader.hpp"
#include "duviraza/image/signature.hpp"

namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Whether a lossy frame's first partition could hold the modes of every
// macroblock (16 x 16 pixels) of its frame. A key frame codes each
// macroblock's prediction modes there with fixed probabilities, which
// take at least 3.4 bits (its luma mode at least 2.5, its chroma mode 0.85):
// a partition of fewer bytes than an eighth of its macroblocks cannot be
// read whole, and the decode would make room for the picture first.
bool has_lossy_data_for_its_frame(Bytes frame) {
  constexpr std::size_t kFrameHeader = 10;
  if (frame.size() < kFrameHeader) return false;
  const std::uint64_t first_partition = le24(frame, 0) >> 5;
  const std::uint64_t macroblocks =
      std::uint64_t{(le16(frame, 6) & 0x3fff) + 15} / 16 * (((le16(frame, 8) & 0x3fff) + 15) / 16);
  return first_partition <= frame.size() - kFrameHeader && first_partition * 8 >= macroblocks;
}

}  // namespace

bool has_webp_signature(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  return starts_with(bytes, "RIFF"sv) && starts_with(bytes, "WEBP"sv, 8);
}

// The frame is the first chunk, a chunk of the extended format's, or the
// first chunk of the first frame of an animation (an "ANMF" chunk: a
// 16-byte frame header, then the frame's chunks); the reader decodes the
// first frame alone. (An animation's canvas may be far larger than its
// first frame: the decode makes room for the canvas however small the
// frames are.)
bool has_webp_data_for_its_picture(std::span<const std::uint8_t> b) {
  constexpr std::size_t kChunks = 12, kChunkHeader = 8, kFrameHeader = 16;
  const std::optional<DeclaredPicture> declared = declared_webp_canvas(b);
  if (declared && !fits_decode_limit(declared->width, declared->height, declared->pixel_bytes))
    return true;
  for (std::size_t at = kChunks; holds_bytes(b, at, kChunkHeader);) {
    const std::string_view type(reinterpret_cast<const char*>(b.data() + at), 4);
    const std::uint64_t size = le32(b, at + 4);
    // The decoder is given a chunk with its padding byte (of an odd size).
    const std::uint64_t padded = size + size % 2;
    const auto data = [&](std::uint64_t n) {
      return b.subspan(at + kChunkHeader, std::min<std::uint64_t>(n, b.size() - at - kChunkHeader));
    };
    if (type == "VP8 ") return has_lossy_data_for_its_frame(data(size));
    if (type == "VP8L") return has_lossless_webp_data_for_its_picture(data(padded));
    at += kChunkHeader +
          (type == "ANMF" ? kFrameHeader : static_cast<std::size_t>(std::min<std::uint64_t>(padded, b.size())));
  }
  return true;
}

// The first chunk after "RIFF" size "WEBP": a lossy frame ("VP8 "), a
// lossless one ("VP8L") or the extended header ("VP8X"), with its canvas.
std::optional<DeclaredPicture> declared_webp_canvas(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  if (!starts_with(b, "RIFF"sv) || !starts_with(b, "WEBP"sv, 8)) return std::nullopt;
  constexpr std::size_t kPayload = 20;
  if (starts_with(b, "VP8 "sv, 12)) {
    if (b.size() < kPayload + 10 || b[kPayload + 3] != 0x9D || b[kPayload + 4] != 0x01 || b[kPayload + 5] != 0x2A)
      return std::nullopt;
    return DeclaredPicture{le16(b, kPayload + 6) & 0x3FFF, le16(b, kPayload + 8) & 0x3FFF, 0};
  }
  if (starts_with(b, "VP8L"sv, 12)) {
    if (b.size() < kPayload + 5 || b[kPayload] != 0x2F) return std::nullopt;
    const std::uint32_t bits = le32(b, kPayload + 1);
    return DeclaredPicture{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, 0};
  }
  if (starts_with(b, "VP8X"sv, 12)) {
    if (b.size() < kPayload + 10) return std::nullopt;
    return DeclaredPicture{std::uint64_t{le24(b, kPayload + 4)} + 1, std::uint64_t{le24(b, kPayload + 7)} + 1, 0};
  }
  return std::nullopt;
}

// A canvas past the limits, as its first chunk declares it, is refused by
// them without the frame's headers being read (a lossless header's images
// would be decoded for nothing).
std::optional<DeclaredPicture> declared_webp_picture(std::span<const std::uint8_t> b) {
  const std::optional<DeclaredPicture> canvas = declared_webp_canvas(b);
  if (!canvas) return std::nullopt;
  if (!fits_decode_limit(canvas->width, canvas->height, 0)) return canvas;
  const std::optional<WebpFrame> frame = read_webp_frame(b);
  if (!frame) return std::nullopt;
  return DeclaredPicture{frame->width, frame->height, 0, frame->held_bytes};
}

// The codec library's reader multiplied the colours by their alpha
// whatever it was asked, and left an animation's canvas outside its first
// frame as its memory held it: WebP is read through libwebp itself.
std::optional<DecodedRgba> read_webp(std::span<const std::uint8_t> bytes, DecodeGate&, bool) {
  return decode_webp(bytes);
}

}  // namespace duviraza::image
