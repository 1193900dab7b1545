#include "duviraza/image/formats/gif.hpp"

#include <string_view>

#include "duviraza/image/byte_order.hpp"
#include "duviraza/image/codec_bridge.hpp"
#include "duviraza/image/signature.hpp"

namespace duviraza::image {
namespace {

constexpr std::size_t kHeader = 10;  // the signature and the screen's width and height

}  // namespace

bool has_gif_signature(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  return starts_with(bytes, "GIF89a"sv) || starts_with(bytes, "GIF87a"sv);
}

bool has_gif_data_for_its_screen(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeader) return true;
  constexpr std::uint64_t kPixelsPerCode = 4096, kShortestCodeBits = 3;
  return std::uint64_t{le16(bytes, 6)} * le16(bytes, 8) <= bytes.size() * 8 / kShortestCodeBits * kPixelsPerCode;
}

std::optional<DeclaredPicture> declared_gif_picture(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeader) return std::nullopt;
  return DeclaredPicture{le16(bytes, 6), le16(bytes, 8), 4};
}

std::optional<DecodedRgba> read_gif(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply) {
  CodecFormat reading({"gif", "gif"});
  return decode_with_codec(bytes, reading, gate, premultiply);
}

}  // namespace duviraza::image
