#include "duviraza/image/formats/png.hpp"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/codec_bridge.hpp"
#include "duviraza/image/png_signature.hpp"
#include "duviraza/image/signature.hpp"
#include "support/deflate.hpp"
#include "support/saturating.hpp"

namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;
using support::saturating_mul;

// The bytes a PNG's deflate data inflates to: each row a filter byte and
// its pixels packed (a row of pixels of fewer bits than a byte ends on a
// byte); the seven passes of an interlaced picture (Adam7, each on a grid
// of its own) each have rows of their own, and a pass without pixels none.
std::uint64_t png_inflated_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t pixel_bits,
                                 bool interlaced) {
  const auto rows = [&](std::uint64_t w, std::uint64_t h) {
    return w == 0 ? 0 : saturating_mul(h, 1 + (saturating_mul(w, pixel_bits) + 7) / 8);
  };
  if (!interlaced) return rows(width, height);
  // A pass's first column and row, and its steps across and down.
  constexpr std::uint64_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::uint64_t bytes = 0;
  for (const auto& [x, y, across, down] : kPasses)
    bytes = support::saturating_add(
        bytes, rows((width + across - 1 - x) / across, (height + down - 1 - y) / down));
  return bytes;
}

// A PNG's part in its decode through the codec library. The PNG reader
// inflates a row at a time when its rows are not interlaced, so a band of
// rows at a time is read into the float copy and the picture is never held
// in its stored type whole: a PNG whose data ends early (a few kilobytes
// may truly inflate to a picture of 8192 x 8192 palette indices of one
// bit, which the reader expands into colours of a byte a channel) has cost
// the rows it held. An interlaced picture the reader builds whole in a
// buffer of its own.
class PngReading final : public CodecFormat {
 public:
  explicit PngReading(Bytes bytes) : CodecFormat({"png", "png"}), interlaced_(is_interlaced_png(bytes)) {}

  // libpng holds the row it inflates and the one above it.
  std::optional<Bands> bands(const OIIO::ImageSpec& spec, std::uint64_t pixel_bytes) const override {
    if (interlaced_) return std::nullopt;
    const std::uint64_t row = saturating_mul(static_cast<std::uint64_t>(spec.width), pixel_bytes);
    return Bands{std::max<std::uint64_t>(1, kBandBytes / std::max<std::uint64_t>(row, 1)), saturating_mul(2, row),
                 false};
  }

 private:
  bool interlaced_;
};

}  // namespace

bool has_png_signature(std::span<const std::uint8_t> bytes) { return starts_with(bytes, kPngSignature); }

bool has_png_data_for_its_picture(std::span<const std::uint8_t> png) {
  constexpr std::size_t kIhdr = 8, kChunkFrame = 12;  // length, type, CRC
  if (!holds_bytes(png, kIhdr, kChunkFrame + 13) || be32(png, kIhdr) != 13 ||
      std::memcmp(png.data() + kIhdr + 4, "IHDR", 4) != 0)
    return true;
  const std::uint64_t width = be32(png, kIhdr + 8), height = be32(png, kIhdr + 12);
  const std::uint32_t depth = png[kIhdr + 16], colour_type = png[kIhdr + 17];
  // Samples a pixel by colour type: grey, -, RGB, palette index, grey and
  // alpha, -, RGBA.
  constexpr std::uint32_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};
  if (colour_type >= std::size(kChannels) || kChannels[colour_type] == 0) return true;
  std::uint64_t data = 0;
  for (std::size_t at = kIhdr; holds_bytes(png, at, 8);) {
    const std::uint64_t length = be32(png, at);
    const std::string_view type(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    const std::uint64_t present = std::min<std::uint64_t>(length, png.size() - at - 8);
    if (type == "IDAT") data += present;
    if (type == "IEND" || present < length) break;
    at += static_cast<std::size_t>(length) + kChunkFrame;
  }
  const std::uint64_t pixel_bits = std::uint64_t{kChannels[colour_type]} * depth;
  return png_inflated_bytes(width, height, pixel_bits, is_interlaced_png(png)) <=
         saturating_mul(data, support::kDeflateMostBytesPerByte);
}

bool is_interlaced_png(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kInterlaceMethod = 8 + 8 + 12;  // the IHDR chunk's last byte
  return has_png_signature(bytes) && bytes.size() > kInterlaceMethod && bytes[kInterlaceMethod] != 0;
}

std::optional<DecodedRgba> read_png(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply) {
  PngReading reading(bytes);
  return decode_with_codec(bytes, reading, gate, premultiply);
}

}  // namespace duviraza::image
