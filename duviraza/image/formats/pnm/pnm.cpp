#include "duviraza/image/formats/pnm/pnm.hpp"

#include <charconv>
#include <string_view>

#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/codec_bridge.hpp"
#include "support/saturating.hpp"

namespace duviraza::image {
namespace {

using support::saturating_mul;

bool is_pnm_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

bool has_pnm_signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6';
}

// The header of P1 to P6: the magic, then width, height and (but for the
// bitmaps P1 and P4) the maximum value, as decimal numbers between
// whitespace, with comments from '#' to the end of a line; one whitespace
// character ends it. The samples follow, which must all be there: the
// reader makes room for the picture before it reads them. Binary ones
// (P4 to P6) take a known number of bytes: a bit a sample (each row starting
// on a byte), or one or two bytes a sample by the maximum value. Plain ones
// (P1 to P3) take a decimal number a sample, with something between two
// numbers: at least two characters a sample but the last.
bool is_sound_pnm(std::span<const std::uint8_t> b) {
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  std::size_t at = 2;
  const auto next_number = [&](std::uint64_t& value) {
    while (at < text.size()) {
      const char c = text[at];
      if (c == '#') {
        const std::size_t eol = text.find('\n', at);
        at = eol == std::string_view::npos ? text.size() : eol;
      } else if (is_pnm_space(c)) {
        ++at;
      } else {
        break;
      }
    }
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    at = static_cast<std::size_t>(end - text.data());
    return ec == std::errc{};
  };
  std::uint64_t width = 0, height = 0, maxval = 1;
  const bool bitmap = text[1] == '1' || text[1] == '4';
  if (!next_number(width) || !next_number(height) || (!bitmap && !next_number(maxval)))
    return false;
  if (width == 0 || height == 0 || maxval == 0 || maxval > 65535 || at >= text.size() ||
      !is_pnm_space(text[at]))
    return false;
  const std::uint64_t channels = text[1] == '3' || text[1] == '6' ? 3 : 1;
  const std::uint64_t samples = saturating_mul(saturating_mul(width, height), channels);
  std::uint64_t data = 0;
  if (text[1] == '4')
    data = saturating_mul(width / 8 + (width % 8 != 0), height);  // whole bytes a row, without wrapping round
  else if (text[1] == '5' || text[1] == '6')
    data = saturating_mul(samples, maxval > 255 ? 2 : 1);
  else
    data = saturating_mul(samples, 2) - 1;
  return holds_bytes(b, at + 1, data);
}

std::optional<DecodedRgba> read_pnm(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply) {
  CodecFormat reading({"pnm", "pnm"});
  return decode_with_codec(bytes, reading, gate, premultiply);
}

}  // namespace duviraza::image
