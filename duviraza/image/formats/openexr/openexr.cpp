#include "duviraza/image/formats/openexr/openexr.hpp"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <string_view>

#include "duviraza/image/codec_bridge.hpp"
#include "duviraza/image/formats/openexr/exr_channels.hpp"
#include "duviraza/image/formats/openexr/exr_chunks.hpp"
#include "duviraza/image/formats/openexr/exr_header.hpp"
#include "duviraza/image/formats/openexr/exr_luminance_chroma.hpp"
#include "duviraza/image/formats/openexr/threads.hpp"
#include "duviraza/image/signature.hpp"
#include "support/saturating.hpp"

namespace duviraza::image {
namespace {

using support::saturating_mul;

// An OpenEXR file's part in its decode through the codec library.
class ExrReading final : public CodecFormat {
 public:
  explicit ExrReading(std::span<const std::uint8_t> bytes)
      : CodecFormat({"openexr", "exr"}), header_(read_exr_header(bytes)) {}

  const std::optional<ExrPicture>& header() const { return header_; }

  void prepare_opening(OIIO::ImageSpec&, const void*) override { openexr::use_fixed_threads(); }

  // The reader decodes a chunk (or a tile) when it is asked for: a row of
  // tiles at once for tiled files, else whole chunks. OpenEXR's buffers
  // are the same whatever the rows it is given at once.
  std::optional<Bands> bands(const OIIO::ImageSpec& spec, std::uint64_t pixel_bytes) const override {
    // The codec library opens every file as OpenEXR's reader of several
    // parts does.
    const std::uint64_t codec = header_ ? exr_reader_bytes(*header_, openexr::kThreads, true) : UINT64_MAX;
    if (spec.tile_width > 0 && spec.tile_height > 0)
      return Bands{static_cast<std::uint64_t>(spec.tile_height), codec, false};
    // The codec names the compression as the header does, some with a
    // level after a colon.
    const std::string compression = spec.get_string_attribute("compression");
    const std::uint64_t lines = exr_chunk_lines(std::string_view(compression).substr(0, compression.find(':')));
    const std::uint64_t row = saturating_mul(static_cast<std::uint64_t>(spec.width), pixel_bytes);
    const std::uint64_t chunk = saturating_mul(lines, row);
    return Bands{lines * std::max<std::uint64_t>(1, kBandBytes / std::max<std::uint64_t>(chunk, 1)), codec, false};
  }

  // OpenEXR's files hold colour multiplied by alpha by definition: the
  // reader says so the codec's way, by no "oiio:UnassociatedAlpha", which
  // it never sets. A picture without an A channel is opaque.
  bool hands_back_associated_alpha(const OIIO::ImageSpec& spec) const override {
    return channels_taken(spec).alpha >= 0 && spec.get_int_attribute("oiio:UnassociatedAlpha", 0) == 0;
  }

  // Colour and alpha are the channels named so, whatever their place; a
  // picture whose names the codec does not give has no alpha.
  ChannelsTaken channels_taken(const OIIO::ImageSpec& spec) const override {
    if (spec.channelnames.size() == static_cast<std::size_t>(spec.nchannels))
      return exr_channels_taken(spec.channelnames);
    ChannelsTaken by_place = channels_by_position(spec.nchannels);
    by_place.alpha = -1;
    return by_place;
  }

 private:
  std::optional<ExrPicture> header_;
};

// Whether OpenEXR's pool is worth handing the chunks of `picture` to: a
// chunk handed over and back costs about as much as decoding some tens of
// KiB of it, so a picture of small chunks (a tall picture of few columns,
// whose chunks are a row or a few) decodes on the reading thread, which
// takes it a chunk at a time at the cost of the work alone.
bool worth_the_pool(const ExrPicture& picture) {
  constexpr std::uint64_t kSmallChunk = 64 * 1024;
  const bool tiled = picture.tile_width > 0;
  const std::uint64_t pixels = tiled ? saturating_mul(picture.tile_width, picture.tile_height)
                                     : saturating_mul(picture.width, exr_chunk_lines(picture.compression));
  return saturating_mul(pixels, picture.pixel_bytes) >= kSmallChunk;
}

// An OpenEXR file is judged from its header first, by the same plan as
// after opening.
bool exr_header_admitted(const ExrReading& reading, DecodeGate& gate) {
  const std::optional<ExrPicture>& header = reading.header();
  if (!header || header->width > INT_MAX || header->height > INT_MAX) return false;
  OIIO::ImageSpec spec;
  spec.width = static_cast<int>(header->width);
  spec.height = static_cast<int>(header->height);
  spec.tile_width = static_cast<int>(std::min<std::uint32_t>(header->tile_width, INT_MAX));
  spec.tile_height = static_cast<int>(std::min<std::uint32_t>(header->tile_height, INT_MAX));
  spec.attribute("compression", std::string(header->compression));
  return admitted(plan_reading(reading, spec, header->pixel_bytes).footprint, gate);
}

}  // namespace

bool has_openexr_signature(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  return starts_with(bytes, "\x76\x2f\x31\x01"sv);
}

std::optional<DecodedRgba> read_openexr(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply) {
  ExrReading reading(bytes);
  // The codec library refuses every picture with a channel subsampled;
  // OpenEXR's own reader reads those of luminance and chroma.
  if (reading.header() && reading.header()->subsampled)
    return read_exr_luminance_chroma(bytes, *reading.header(), gate, premultiply);
  if (!exr_header_admitted(reading, gate) || !exr_chunks_hold_their_rows(bytes, *reading.header()))
    return std::nullopt;
  std::optional<openexr::OnCallingThread> on_this_thread;
  if (!worth_the_pool(*reading.header())) on_this_thread.emplace();
  return decode_with_codec(bytes, reading, gate, premultiply);
}

}  // namespace duviraza::image
