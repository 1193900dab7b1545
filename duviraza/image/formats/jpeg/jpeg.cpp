#include "duviraza/image/formats/jpeg/jpeg.hpp"

#include <string_view>
#include <utility>

#include "duviraza/image/float_copy.hpp"
#include "duviraza/image/formats/jpeg/jpeg_reader.hpp"
#include "duviraza/image/signature.hpp"

namespace duviraza::image {

bool has_jpeg_signature(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  return starts_with(bytes, "\xff\xd8\xff"sv);
}

std::optional<DeclaredPicture> declared_jpeg_picture(std::span<const std::uint8_t> bytes) {
  const std::optional<JpegFrame> frame = read_jpeg_frame(bytes);
  if (!frame) return std::nullopt;
  return DeclaredPicture{frame->width, frame->height, 0, frame->held_bytes};
}

std::optional<DecodedRgba> read_jpeg(std::span<const std::uint8_t> bytes, DecodeGate&, bool) {
  struct Floats final : JpegRows {
    DecodedRgba out;
    int channels = 0;
    void start(const JpegFrame& frame) override {
      out = {frame.width, frame.height, {}, false};
      out.pixels.reserve(std::uint64_t{frame.width} * frame.height);
      channels = frame.channels;
    }
    void take(std::uint32_t count, const std::uint8_t* samples) override {
      const std::size_t at = out.pixels.size();
      out.pixels.resize(at + std::size_t{count} * out.width);
      store_pixels(samples, OIIO::TypeDesc::UINT8, channels, out.pixels.size() - at, out.pixels.data() + at);
    }
  } floats;
  if (!decode_jpeg(bytes, floats)) return std::nullopt;
  return std::move(floats.out);
}

}  // namespace duviraza::image
