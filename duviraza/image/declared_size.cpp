#include "duviraza/image/declared_size.hpp"

#include <cstring>

#include "duviraza/image/formats/bmp/bmp_header.hpp"
#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/formats/jpeg/jpeg_reader.hpp"
#include "duviraza/image/formats/webp/webp_reader.hpp"

namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;

bool has_tag(Bytes b, std::size_t at, const char* tag) {
  return b.size() >= at + 4 && std::memcmp(b.data() + at, tag, 4) == 0;
}

// The logical screen; the reader builds it as RGBA.
std::optional<DeclaredPicture> gif_picture(Bytes b) {
  if (b.size() < 10) return std::nullopt;
  return DeclaredPicture{le16(b, 6), le16(b, 8), 4};
}

// The reader gives one grey channel for an 8-bit palette whose entries in
// use are all grey, else RGB (or RGBA).
std::optional<DeclaredPicture> bmp_picture(Bytes b) {
  const std::optional<BmpHeader> header = read_bmp_header(b);
  if (!header) return std::nullopt;
  std::uint64_t pixel = 3;
  if (header->bits == 8) {
    // Entries past the end of the bytes tell nothing: the fewest bytes are
    // then those of a grey picture.
    const std::uint64_t entries = bmp_palette_entries(*header);
    bool grey = true;
    for (std::uint64_t i = 0; i < entries && grey; ++i) {
      const std::size_t at = header->palette_at + i * header->palette_entry;
      if (at + 3 > b.size()) break;
      grey = b[at] == b[at + 1] && b[at + 1] == b[at + 2];
    }
    if (grey) pixel = 1;
  }
  return DeclaredPicture{header->width, header->height, pixel};
}

// The frame header, read by libjpeg as its decode reads it. The decode
// makes its rows floats as they come: no pixel is held in the reader's
// type, only what libjpeg and the reader hold besides.
std::optional<DeclaredPicture> jpeg_picture(Bytes b) {
  const std::optional<JpegFrame> frame = read_jpeg_frame(b);
  if (!frame) return std::nullopt;
  return DeclaredPicture{frame->width, frame->height, 0, frame->held_bytes};
}

// The picture libwebp's demuxer reads as the one a WebP shows first: its
// canvas, whose floats hold libwebp's 8-bit rows too, and libwebp's own
// memory besides. A canvas past the limits, as its first chunk declares it,
// is refused by them without the frame's headers being read (a lossless
// header's images would be decoded for nothing).
std::optional<DeclaredPicture> webp_picture(Bytes b) {
  const std::optional<DeclaredPicture> canvas = declared_webp_canvas(b);
  if (!canvas) return std::nullopt;
  if (!fits_decode_limit(canvas->width, canvas->height, 0)) return canvas;
  const std::optional<WebpFrame> frame = read_webp_frame(b);
  if (!frame) return std::nullopt;
  return DeclaredPicture{frame->width, frame->height, 0, frame->held_bytes};
}

}  // namespace

// The first chunk after "RIFF" size "WEBP": a lossy frame ("VP8 "), a
// lossless one ("VP8L") or the extended header ("VP8X"), with its canvas.
std::optional<DeclaredPicture> declared_webp_canvas(std::span<const std::uint8_t> b) {
  if (!has_tag(b, 0, "RIFF") || !has_tag(b, 8, "WEBP")) return std::nullopt;
  constexpr std::size_t kPayload = 20;
  if (has_tag(b, 12, "VP8 ")) {
    if (b.size() < kPayload + 10 || b[kPayload + 3] != 0x9D || b[kPayload + 4] != 0x01 || b[kPayload + 5] != 0x2A)
      return std::nullopt;
    return DeclaredPicture{le16(b, kPayload + 6) & 0x3FFF, le16(b, kPayload + 8) & 0x3FFF, 0};
  }
  if (has_tag(b, 12, "VP8L")) {
    if (b.size() < kPayload + 5 || b[kPayload] != 0x2F) return std::nullopt;
    const std::uint32_t bits = le32(b, kPayload + 1);
    return DeclaredPicture{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, 0};
  }
  if (has_tag(b, 12, "VP8X")) {
    if (b.size() < kPayload + 10) return std::nullopt;
    return DeclaredPicture{std::uint64_t{le24(b, kPayload + 4)} + 1, std::uint64_t{le24(b, kPayload + 7)} + 1, 0};
  }
  return std::nullopt;
}

bool reads_picture_at_open(ImageKind kind) {
  return kind == ImageKind::Gif || kind == ImageKind::Bmp || kind == ImageKind::Jpeg || kind == ImageKind::WebP;
}

std::optional<DeclaredPicture> declared_picture(ImageKind kind, std::span<const std::uint8_t> bytes) {
  switch (kind) {
    case ImageKind::Gif: return gif_picture(bytes);
    case ImageKind::Bmp: return bmp_picture(bytes);
    case ImageKind::Jpeg: return jpeg_picture(bytes);
    case ImageKind::WebP: return webp_picture(bytes);
    default: return std::nullopt;
  }
}

}  // namespace duviraza::image
