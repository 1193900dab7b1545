/*
 * Turns a P7 picture into float RGBA in one pass over the bytes. The text header is parsed line by
 * line into four numbers, which are then checked together, and `pos` is left at the first sample.
 * Room for the pixels is made only once the samples are known to be present and the gate has
 * agreed. The sample loop relies on those checks and tests no bounds of its own.
 */
#include "duviraza/image/formats/pnm/pam.hpp"

#include <charconv>
#include <string_view>

#include "duviraza/image/signature.hpp"

namespace duviraza::image {

bool has_pam_signature(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  return starts_with(bytes, "P7"sv);
}

std::optional<DecodedRgba> decode_pam(std::span<const std::uint8_t> b, DecodeGate& gate) {
  // Header: "P7\n", then KEY VALUE lines up to "ENDHDR"; '#' starts a comment.
  std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  std::size_t pos = 3;
  if (text.size() < 3 || text.substr(0, 2) != "P7" || (text[2] != '\n' && text[2] != ' ' && text[2] != '\r'))
    return std::nullopt;
  std::uint64_t width = 0, height = 0, depth = 0, maxval = 0;
  bool ended = false;
  while (!ended && pos < text.size()) {
    const std::size_t eol = text.find('\n', pos);
    // A header line must end in a newline, so input cut off inside the header is refused here.
    if (eol == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t sp = line.find_first_of(" \t");
    const std::string_view key = line.substr(0, sp);
    // Without a separator `sp + 1` would wrap round to 0 and hand the key back as its own value.
    std::string_view value = sp == std::string_view::npos ? std::string_view{} : line.substr(sp + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    // Fails on an empty value or one too large for 64 bits.
    auto number = [&](std::uint64_t& out) {
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
      return ec == std::errc{};
    };
    if (key == "ENDHDR") {
      ended = true;
    } else if (key == "WIDTH") {
      if (!number(width)) return std::nullopt;
    } else if (key == "HEIGHT") {
      if (!number(height)) return std::nullopt;
    } else if (key == "DEPTH") {
      if (!number(depth)) return std::nullopt;
    } else if (key == "MAXVAL") {
      if (!number(maxval)) return std::nullopt;
    } else if (key != "TUPLTYPE") {
      return std::nullopt;
    }
  }
  // Depth and maxval start at 0, so a header that leaves either out is refused here too.
  if (!ended || depth < 1 || depth > 4 || maxval < 1 || maxval > 65535) return std::nullopt;
  const std::uint64_t sample_bytes = maxval < 256 ? 1 : 2;
  if (!fits_decode_limit(width, height, 0)) return std::nullopt;
  const std::uint64_t count = width * height;
  // Dividing the bytes left, rather than multiplying the count, cannot overflow: with depth 3 and
  // two-byte samples, 100 bytes left hold 100 / 6 = 16 whole pixels. The gate is asked only when
  // the data suffices.
  if ((b.size() - pos) / (depth * sample_bytes) < count || !admitted(whole_picture_footprint(width, height, 0), gate))
    return std::nullopt;

  DecodedRgba out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  out.pixels.resize(count);
  const std::uint8_t* p = b.data() + pos;
  const float scale = 1.0f / static_cast<float>(maxval);
  for (auto& px : out.pixels) {
    float s[4] = {0, 0, 0, 1};
    for (std::uint64_t c = 0; c < depth; ++c) {
      // Two-byte samples have the high byte first: 0x01 0x02 is 258.
      const unsigned v = sample_bytes == 1 ? p[0] : (p[0] << 8 | p[1]);
      p += sample_bytes;
      s[c] = static_cast<float>(v > maxval ? maxval : v) * scale;
    }
    if (depth <= 2) px = {s[0], s[0], s[0], depth == 2 ? s[1] : 1.0f};
    else px = {s[0], s[1], s[2], depth == 4 ? s[3] : 1.0f};
  }
  return out;
}

}  // namespace duviraza::image
