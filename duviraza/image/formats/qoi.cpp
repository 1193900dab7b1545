/*
 * Decodes a QOI stream into float RGBA, one operation at a time. Each operation changes the
 * current pixel, which is then stored in a table of 64 recent colours and emitted; later
 * operations refer back to either. Decoding stops once the declared number of pixels is out, and a
 * stream that ends sooner gives nothing.
 */
#include "duviraza/image/formats/qoi.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/signature.hpp"

namespace duviraza::image {

bool has_qoi_signature(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  return starts_with(bytes, "qoif"sv);
}

std::optional<DecodedRgba> decode_qoi(std::span<const std::uint8_t> b, DecodeGate& gate) {
  if (b.size() < 14) return std::nullopt;
  const std::uint32_t w = be32(b, 4), h = be32(b, 8);
  const std::uint8_t channels = b[12];
  if ((channels != 3 && channels != 4) || !admitted(whole_picture_footprint(w, h, 0), gate)) return std::nullopt;

  DecodedRgba out{w, h, {}};
  const std::uint64_t count = std::uint64_t{w} * h;
  // One byte of the stream yields at most 62 pixels (a run); a header alone
  // must not reserve room for the whole declared image.
  out.pixels.reserve(std::min<std::uint64_t>(count, (b.size() - 14) * 62));
  std::array<std::array<std::uint8_t, 4>, 64> index{};
  std::array<std::uint8_t, 4> px{0, 0, 0, 255};
  std::size_t pos = 14;
  std::uint32_t run = 0;
  // With three channels the alpha shown is 1, though the stored `px[3]` still counts in the
  // table's hash.
  auto emit = [&] {
    out.pixels.push_back({px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f,
                          channels == 4 ? px[3] / 255.0f : 1.0f});
  };
  while (out.pixels.size() < count) {
    // Repeats owed by a run come before the next byte is read; the pixel is unchanged, so its
    // table entry stands.
    if (run > 0) {
      --run;
      emit();
      continue;
    }
    if (pos >= b.size()) return std::nullopt;
    const std::uint8_t op = b[pos++];
    // Tested before the two-bit tags, since both values would otherwise pass for runs.
    if (op == 0xfe || op == 0xff) {
      const std::size_t n = op == 0xfe ? 3 : 4;
      if (pos + n > b.size()) return std::nullopt;
      for (std::size_t i = 0; i < n; ++i) px[i] = b[pos + i];
      pos += n;
    } else if ((op >> 6) == 0) {
      px = index[op & 63];
    } else if ((op >> 6) == 1) {
      // Two-bit differences are stored plus 2 and wrap round a byte: 0 with stored bits 0 becomes
      // 254.
      px[0] = static_cast<std::uint8_t>(px[0] + ((op >> 4) & 3) - 2);
      px[1] = static_cast<std::uint8_t>(px[1] + ((op >> 2) & 3) - 2);
      px[2] = static_cast<std::uint8_t>(px[2] + (op & 3) - 2);
    } else if ((op >> 6) == 2) {
      if (pos >= b.size()) return std::nullopt;
      // Red and blue move by green's difference plus their own: 0xa5 then 0x7a gives green +5, red
      // 5 + 7 - 8 = +4 and blue 5 + 10 - 8 = +7.
      const int dg = (op & 63) - 32;
      const std::uint8_t next = b[pos++];
      px[0] = static_cast<std::uint8_t>(px[0] + dg + ((next >> 4) & 15) - 8);
      px[1] = static_cast<std::uint8_t>(px[1] + dg);
      px[2] = static_cast<std::uint8_t>(px[2] + dg + (next & 15) - 8);
    } else {
      run = op & 63;  // this pixel plus `run` repeats
    }
    index[(px[0] * 3 + px[1] * 5 + px[2] * 7 + px[3] * 11) % 64] = px;
    emit();
  }
  return out;
}

}  // namespace duviraza::image
