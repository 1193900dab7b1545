/*
 * Decodes farbfeld straight from its bytes: a 16-byte header, then 8 bytes a pixel, turned into
 * four floats.
 */
#include "duviraza/image/formats/farbfeld.hpp"

#include <string_view>

#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/signature.hpp"

namespace duviraza::image {

bool has_farbfeld_signature(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  return starts_with(bytes, "farbfeld"sv);
}

std::optional<DecodedRgba> decode_farbfeld(std::span<const std::uint8_t> b, DecodeGate& gate) {
  if (b.size() < 16) return std::nullopt;
  const std::uint32_t w = be32(b, 8), h = be32(b, 12);
  if (!fits_decode_limit(w, h, 0)) return std::nullopt;
  const std::uint64_t count = std::uint64_t{w} * h;
  // Dividing the bytes at hand, not multiplying the count, avoids overflow; bytes after the last
  // pixel are ignored.
  if ((b.size() - 16) / 8 < count || !admitted(whole_picture_footprint(w, h, 0), gate)) return std::nullopt;
  DecodedRgba out{w, h, {}};
  out.pixels.resize(count);
  const std::uint8_t* p = b.data() + 16;
  for (auto& px : out.pixels) {
    // High byte first: 0x80 0x00 is 32768, about 0.5 over 65535.
    for (int c = 0; c < 4; ++c, p += 2) px[c] = (p[0] << 8 | p[1]) / 65535.0f;
  }
  return out;
}

}  // namespace duviraza::image
