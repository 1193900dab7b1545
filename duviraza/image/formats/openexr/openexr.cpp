#include "duviraza/image/formats/openexr/openexr.hpp"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duviraza/image/codec_bridge.hpp"
#include "duviraza/image/formats/openexr/exr_channels.hpp"
#include "duviraza/image/formats/openexr/exr_chunks.hpp"
#include "duviraza/image/formats/openexr/exr_core_chunks.hpp"
#include "duviraza/image/formats/openexr/exr_header.hpp"
#include "duviraza/image/formats/openexr/exr_luminance_chroma.hpp"
#include "duviraza/image/formats/openexr/threads.hpp"
#include "duviraza/image/signature.hpp"
#include "support/saturating.hpp"

namespace duviraza::image {
namespace {

using support::saturating_add;
using support::saturating_mul;

// An OpenEXR file's part in its decode through the codec library. The
// codec library opens the file and names its channels; the chunks of every
// compression but DWA are decoded by OpenEXR's core library
// (`exr_core_chunks.hpp`), which refuses data that does not decompress to
// its rows, where the codec library's reader (OpenEXR's C++ library) would
// hand back rows its decompressors did not give.
class ExrReading final : public CodecFormat {
 public:
  explicit ExrReading(std::span<const std::uint8_t> bytes)
      : CodecFormat({"openexr", "exr"}), bytes_(bytes), header_(read_exr_header(bytes)) {}

  const std::optional<ExrPicture>& header() const { return header_; }

  void prepare_opening(OIIO::ImageSpec&, const void*) override { openexr::use_fixed_threads(); }

  // The picture the codec opened is the header's, channel by channel, and
  // the core library opens it too where it decodes the chunks.
  bool takes(const OIIO::ImageSpec& spec) override {
    if (!header_ || !ExrCoreChunks::decodes(header_->compression)) return true;
    core_ = ExrCoreChunks::open(bytes_, *header_);
    if (!core_ || spec.channelnames.size() != static_cast<std::size_t>(spec.nchannels)) return false;
    // The codec hands back every channel in the type it stores them all
    // in, or as floats where their types differ (unsigned ints scaled to 0
    // to 1, as the codec scales them).
    stored_ = spec.channelformats.empty() ? spec.format : OIIO::TypeDesc(OIIO::TypeDesc::FLOAT);
    const std::uint32_t type = stored_ == OIIO::TypeDesc::HALF ? 1 : stored_ == OIIO::TypeDesc::FLOAT ? 2 : 0;
    if (type == 0 && stored_ != OIIO::TypeDesc::UINT) return false;
    pixel_bytes_ = stored_.size() * static_cast<std::size_t>(spec.nchannels);
    row_bytes_ = static_cast<std::size_t>(spec.width) * pixel_bytes_;
    samples_.clear();
    scaled_.clear();
    for (int i = 0; i < spec.nchannels; ++i) {
      const auto& list = header_->channel_list;
      const auto c = std::ranges::find(list, std::string_view(spec.channelnames[static_cast<std::size_t>(i)]),
                                       &ExrChannel::name);
      if (c == list.end()) return false;
      const bool scaled = type == 2 && c->type == 0;
      if (scaled) scaled_.push_back(i);
      samples_.push_back({static_cast<std::size_t>(c - list.begin()), nullptr, scaled ? 0 : type, pixel_bytes_,
                          row_bytes_});
    }
    return true;
  }

  bool reads_rows_itself() const override { return core_ != nullptr; }

  bool read_rows(std::uint64_t first, std::uint64_t count, unsigned char* out) override {
    for (std::size_t i = 0; i < samples_.size(); ++i) samples_[i].first = out + i * stored_.size();
    if (!core_->decode_rows(first, count, samples_)) return false;
    const std::uint64_t pixels = count * (row_bytes_ / pixel_bytes_);
    for (const int i : scaled_) {
      unsigned char* at = out + static_cast<std::size_t>(i) * 4;
      for (std::uint64_t p = 0; p < pixels; ++p, at += pixel_bytes_) {
        std::uint32_t u = 0;
        float f = 0;
        std::memcpy(&u, at, 4);
        OIIO::convert_pixel_values(OIIO::TypeDesc::UINT, &u, OIIO::TypeDesc::FLOAT, &f, 1);
        std::memcpy(at, &f, 4);
      }
    }
    return true;
  }

  // The reader decodes a chunk (or a tile) when it is asked for: a row of
  // tiles at once for tiled files, else whole chunks. OpenEXR's buffers
  // are the same whatever the rows it is given at once.
  std::optional<Bands> bands(const OIIO::ImageSpec& spec, std::uint64_t pixel_bytes) const override {
    // The codec library opens every file as OpenEXR's reader of several
    // parts does, and sets up its buffers whether it decodes or not.
    const std::uint64_t codec = header_ ? exr_reader_bytes(*header_, openexr::kThreads, true) : UINT64_MAX;
    const bool core = header_ && ExrCoreChunks::decodes(header_->compression);
    if (spec.tile_width > 0 && spec.tile_height > 0) {
      const std::uint64_t across = (static_cast<std::uint64_t>(spec.width) + spec.tile_width - 1) /
                                   static_cast<std::uint64_t>(spec.tile_width);
      return Bands{static_cast<std::uint64_t>(spec.tile_height),
                   core ? saturating_add(codec, ExrCoreChunks::buffer_bytes(*header_, across)) : codec, false};
    }
    // The codec names the compression as the header does, some with a
    // level after a colon.
    const std::string compression = spec.get_string_attribute("compression");
    const std::uint64_t lines = exr_chunk_lines(std::string_view(compression).substr(0, compression.find(':')));
    const std::uint64_t row = saturating_mul(static_cast<std::uint64_t>(spec.width), pixel_bytes);
    const std::uint64_t chunk = saturating_mul(lines, row);
    const std::uint64_t chunks = std::max<std::uint64_t>(1, kBandBytes / std::max<std::uint64_t>(chunk, 1));
    return Bands{lines * chunks, core ? saturating_add(codec, ExrCoreChunks::buffer_bytes(*header_, chunks)) : codec,
                 false};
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
  std::span<const std::uint8_t> bytes_;
  std::optional<ExrPicture> header_;
  std::unique_ptr<ExrCoreChunks> core_;
  OIIO::TypeDesc stored_;
  std::size_t pixel_bytes_ = 0;
  std::size_t row_bytes_ = 0;
  std::vector<ExrSamples> samples_;
  std::vector<int> scaled_;  // unsigned int channels handed back as floats
};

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
  if (!exr_header_admitted(reading, gate)) return std::nullopt;
  // The core library's chunks go to the pool a band's share at a time,
  // however small; OpenEXR's C++ reader hands over each chunk.
  std::optional<openexr::OnCallingThread> on_this_thread;
  if (!ExrCoreChunks::decodes(reading.header()->compression) && !exr_chunks_worth_the_pool(*reading.header()))
    on_this_thread.emplace();
  std::optional<DecodedRgba> decoded;
  const bool held = exr_chunks_hold_their_rows(bytes, *reading.header(), [&] {
    decoded = decode_with_codec(bytes, reading, gate, premultiply);
    return decoded.has_value();
  });
  if (!held) return std::nullopt;
  return decoded;
}

}  // namespace duviraza::image
