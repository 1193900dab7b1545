#include "duviraza/image/formats/radiance_hdr.hpp"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <string_view>

#include "duviraza/image/codec_bridge.hpp"
#include "duviraza/image/signature.hpp"
#include "support/saturating.hpp"

namespace duviraza::image {
namespace {

// A Radiance HDR file's part in its decode through the codec library. The
// reader decodes a scanline at a time, keeping where each one it has read
// starts in the file, and holds what it decodes a band from besides the
// band.
class HdrReading final : public CodecFormat {
 public:
  HdrReading() : CodecFormat({"hdr", "hdr"}) {}

  std::optional<Bands> bands(const OIIO::ImageSpec& spec, std::uint64_t pixel_bytes) const override {
    const std::uint64_t row = support::saturating_mul(static_cast<std::uint64_t>(spec.width), pixel_bytes);
    return Bands{std::max<std::uint64_t>(1, kBandBytes / std::max<std::uint64_t>(row, 1)),
                 support::saturating_mul(static_cast<std::uint64_t>(spec.height), 16), true};
  }
};

}  // namespace

bool has_radiance_hdr_signature(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  return starts_with(bytes, "#?RADIANCE"sv) || starts_with(bytes, "#?RGBE"sv);
}

std::optional<DecodedRgba> read_radiance_hdr(std::span<const std::uint8_t> bytes, DecodeGate& gate,
                                             bool premultiply) {
  HdrReading reading;
  return decode_with_codec(bytes, reading, gate, premultiply);
}

}  // namespace duviraza::image
