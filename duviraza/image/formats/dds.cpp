#include "duviraza/image/formats/dds.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/codec_bridge.hpp"
#include "duviraza/image/signature.hpp"
#include "support/saturating.hpp"

namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;
using support::saturating_mul;

constexpr std::uint32_t kDdsMipMapCount = 0x20000;  // header flags
constexpr std::uint32_t kDdsAlpha = 0x1, kDdsAlphaOnly = 0x2, kDdsFourCc = 0x4,
                        kDdsLuminance = 0x20000;
constexpr std::uint32_t kDdsCubeMap = 0x200, kDdsCubeFaces = 0xfc00;  // second caps word
constexpr std::size_t kDdsHeader = 128;  // with the four characters "DDS "

// The bytes of a block of 4 x 4 pixels, by the compression's four
// characters at 84; 0 for those the reader does not know.
std::uint64_t dds_block_bytes(Bytes b) {
  constexpr std::pair<const char*, std::uint64_t> kBlocks[] = {
      {"DXT1", 8},  {"ATI1", 8},  {"BC4U", 8},  {"DXT2", 16}, {"DXT3", 16},
      {"DXT4", 16}, {"DXT5", 16}, {"ATI2", 16}, {"BC5U", 16}, {"RXGB", 16}};
  for (const auto& [name, bytes] : kBlocks)
    if (std::memcmp(b.data() + 84, name, 4) == 0) return bytes;
  return 0;
}

// Whether the bytes after the header hold the first level of every face
// the picture shows (one, or the faces a cube map lists): `block_bytes` a
// block of 4 x 4 pixels when compressed, else `pixel_bytes` a pixel. The
// reader makes room for the picture before it reads a level, so a header
// declaring more than the file holds is refused first. A compression the
// reader does not know is its to refuse.
bool has_dds_data_for_its_faces(Bytes b, std::uint64_t block_bytes, std::uint64_t pixel_bytes) {
  const std::uint64_t height = le32(b, 12), width = le32(b, 16);
  const std::uint32_t caps2 = le32(b, 112);
  std::uint64_t faces = 1;
  if (caps2 & kDdsCubeMap) faces = static_cast<std::uint64_t>(std::popcount(caps2 & kDdsCubeFaces));
  const std::uint64_t level =
      pixel_bytes > 0 ? saturating_mul(saturating_mul(width, height), pixel_bytes)
                      : saturating_mul(((width + 3) / 4) * ((height + 3) / 4), block_bytes);
  return (pixel_bytes == 0 && block_bytes == 0) || holds_bytes(b, kDdsHeader, saturating_mul(level, faces));
}

// Divides the colours of a premultiplied DDS by their alpha as the DDS
// reader would, in its 8-bit steps (each colour times 255 over the alpha,
// rounded down), but leaving the colours of a pixel without alpha as they
// are and keeping a colour above its alpha (damaged data) at 255.
void unpremultiply_dds(std::span<mathlib::Vec4> pixels) {
  const auto to_byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  for (mathlib::Vec4& px : pixels) {
    const int alpha = to_byte(px.w);
    if (alpha == 0) continue;
    const auto divide = [&](float c) { return static_cast<float>(std::min(255, to_byte(c) * 255 / alpha)) / 255.0f; };
    px = {divide(px.x), divide(px.y), divide(px.z), px.w};
  }
}

}  // namespace

bool has_dds_signature(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  return starts_with(bytes, "DDS "sv);
}

// The header is 128 bytes: flags at 8, height at 12, width at 16, the mip
// count at 28, the pixel format's flags at 80, its bits at 88 and its four
// channel masks at 92, the second caps word at 112.
bool is_sound_dds(std::span<const std::uint8_t> b) {
  if (b.size() < 128) return false;
  const std::uint32_t flags = le32(b, 8), height = le32(b, 12), width = le32(b, 16),
                      mip_count = le32(b, 28);
  const std::uint32_t format = le32(b, 80), bits = le32(b, 88), caps2 = le32(b, 112);
  // Before the face it reads, the reader walks past every mip level of
  // each face before it: no chain of 32-bit sizes has more than 32 levels,
  // and a count of billions keeps it walking for minutes.
  if ((flags & kDdsMipMapCount) && mip_count > 32) return false;
  // A cube map's faces are laid one below the other, its height times six
  // in 32-bit arithmetic, which a large face wraps round to a small picture
  // of huge faces. A picture past the decoded-size limit at one byte a
  // pixel is refused after opening anyway.
  const std::uint64_t faces = (caps2 & kDdsCubeMap) ? 6 : 1;
  if (!fits_decode_limit(width, std::uint64_t{height} * faces, 1)) return false;
  if (format & kDdsFourCc) return has_dds_data_for_its_faces(b, dds_block_bytes(b), 0);
  // Uncompressed pixels: the reader copies a pixel's bytes into a 32-bit
  // value (a larger pixel overflows it) and widens each channel from the
  // bits of its mask, a loop that never ends for an empty mask. The
  // channels it makes, by the masks they come from: grey (and alpha), alpha
  // alone (with the second mask, when also flagged with alpha), or red,
  // green and blue (and alpha).
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  std::vector<int> used;
  const bool alpha = format & kDdsAlpha;
  if (format & kDdsLuminance)
    used = alpha ? std::vector{0, 3} : std::vector{0};
  else if (format & kDdsAlphaOnly)
    used = alpha ? std::vector{3, 1} : std::vector{3};
  else
    used = alpha ? std::vector{0, 1, 2, 3} : std::vector{0, 1, 2};
  for (const int channel : used) {
    const std::uint64_t mask = le32(b, 92 + 4 * static_cast<std::size_t>(channel));
    if (mask == 0 || mask >> bits != 0) return false;
  }
  return has_dds_data_for_its_faces(b, 0, bits / 8);
}

// The compression's four characters sit at 84, with the flag that says
// they are there among the pixel format's flags at 80.
bool is_premultiplied_dds(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kDdsHeader || !(le32(bytes, 80) & kDdsFourCc)) return false;
  return std::memcmp(bytes.data() + 84, "DXT2", 4) == 0 || std::memcmp(bytes.data() + 84, "DXT4", 4) == 0;
}

std::vector<std::uint8_t> as_plain_dds(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> plain(bytes.begin(), bytes.end());
  plain[87] = plain[87] == '2' ? '3' : '5';
  return plain;
}

std::optional<DecodedRgba> read_dds(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply) {
  CodecFormat reading({"dds", "dds"});
  if (!is_premultiplied_dds(bytes)) return decode_with_codec(bytes, reading, gate, premultiply);
  std::optional<DecodedRgba> decoded = decode_with_codec(as_plain_dds(bytes), reading, gate, false);
  if (decoded) unpremultiply_dds(decoded->pixels);
  return decoded;
}

}  // namespace duviraza::image
