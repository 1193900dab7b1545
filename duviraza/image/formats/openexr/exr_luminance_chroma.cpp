#include "duviraza/image/formats/openexr/exr_luminance_chroma.hpp"

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfRgba.h>
#include <ImfRgbaFile.h>
#include <ImfRgbaYca.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "duviraza/image/codec_bridge.hpp"
#include "duviraza/image/float_copy.hpp"
#include "duviraza/image/formats/openexr/exr_channels.hpp"
#include "duviraza/image/formats/openexr/exr_chunks.hpp"
#include "duviraza/image/formats/openexr/threads.hpp"
#include "support/saturating.hpp"

namespace duviraza::image {
namespace {

using support::saturating_add;
using support::saturating_mul;

// OpenEXR's reader of RGBA hands back half red, green, blue and alpha.
constexpr std::uint64_t kRgbaBytes = sizeof(Imf::Rgba);
static_assert(kRgbaBytes == 8);

// The bytes of a file in memory, as OpenEXR reads a file: a read past the
// end throws, as a file's end does.
class MemoryStream final : public Imf::IStream {
 public:
  explicit MemoryStream(std::span<const std::uint8_t> bytes) : Imf::IStream("memory.exr"), bytes_(bytes) {}
  bool read(char c[], int n) override {
    const auto count = static_cast<std::size_t>(n);
    if (n < 0 || at_ > bytes_.size() || count > bytes_.size() - at_) throw Iex::InputExc("Unexpected end of file.");
    std::memcpy(c, bytes_.data() + at_, count);
    at_ += count;
    return at_ < bytes_.size();
  }
  std::uint64_t tellg() override { return at_; }
  void seekg(std::uint64_t pos) override { at_ = pos; }
  void clear() override {}

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t at_ = 0;
};

// The rows read at once: about as many bytes as the codec library's
// readers are given at once; OpenEXR's reader filters the chroma a row at
// a time whatever the band.
std::uint64_t band_rows(std::uint64_t width) {
  return std::max<std::uint64_t>(1, kBandBytes / std::max<std::uint64_t>(1, saturating_mul(width, kRgbaBytes)));
}

// OpenEXR's reader of RGBA asks for a row at a time, whose chunk is
// decoded on the thread that reads (`openexr::OnCallingThread`): one chunk
// in flight, as of a reader of no threads.
constexpr int kReaderThreads = 0;

// Besides the chunk in flight and OpenEXR's tables, its reader of RGBA
// keeps, for as long as the file is open, the rows its filters of the
// chroma work on: N + 2 rows filtered across, 3 rows filtered down, and
// one row of padding for the filter across, each of half RGBA over the
// width and the filter's taps (N).
DecodeFootprint footprint(const ExrPicture& header, std::uint64_t rows) {
  constexpr std::uint64_t kFilterRows = Imf::RgbaYca::N + 2 + 3 + 1;
  const std::uint64_t filter =
      saturating_mul(saturating_mul(kFilterRows, saturating_add(header.width, Imf::RgbaYca::N)), kRgbaBytes);
  const std::uint64_t band = saturating_mul(saturating_mul(rows, header.width), kRgbaBytes);
  return {saturating_mul(header.width, header.height),
          saturating_add(band, saturating_add(exr_reader_bytes(header, kReaderThreads, header.multi_part), filter)), 0};
}

// Whether the picture of the layer `layer` (with its dot) of `channels`
// has its chroma as OpenEXR's writer of RGBA stores it, sampled once for
// every 2 x 2 pixels: RY, BY or both, and none at other sampling.
bool has_subsampled_chroma(const Imf::ChannelList& channels, std::string_view layer) {
  bool any = false;
  for (const char* suffix : {"RY", "BY"}) {
    const Imf::Channel* chroma = channels.findChannel(std::string(layer) + suffix);
    if (!chroma) continue;
    if (chroma->xSampling != 2 || chroma->ySampling != 2) return false;
    any = true;
  }
  return any;
}

// The names of the channels of `channels`, in OpenEXR's order.
std::vector<std::string> names_of(const Imf::ChannelList& channels) {
  std::vector<std::string> names;
  for (auto c = channels.begin(); c != channels.end(); ++c) names.emplace_back(c.name());
  return names;
}

// The decode once admitted: OpenEXR throws on anything it cannot read.
std::optional<DecodedRgba> decode(std::span<const std::uint8_t> bytes, const ExrPicture& header, std::uint64_t rows,
                                  bool premultiply) {
  MemoryStream stream(bytes);
  Imf::RgbaInputFile file(stream, kReaderThreads);
  // The layer of the picture, as for a picture the codec library reads.
  const std::vector<std::string> names = names_of(file.header().channels());
  const std::string_view layer = exr_picture_layer(names);
  if (!layer.empty()) file.setLayerName(std::string(layer.substr(0, layer.size() - 1)));
  if (!has_subsampled_chroma(file.header().channels(), layer)) return std::nullopt;
  const Imath::Box2i window = file.dataWindow();
  const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
  const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
  if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) != header.width ||
      static_cast<std::uint64_t>(height) != header.height)
    return std::nullopt;

  // Colour multiplied by alpha is divided as it comes, unless the caller
  // keeps it so; without an A the picture is opaque and there is nothing to
  // divide.
  const bool has_alpha = (file.channels() & Imf::WRITE_A) != 0;
  DecodedRgba out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}, has_alpha && premultiply};
  const bool divided = has_alpha && !premultiply;
  const auto w = static_cast<std::uint64_t>(width);
  std::vector<Imf::Rgba> band(static_cast<std::size_t>(rows * w), Imf::Rgba(0, 0, 0, 0));
  for (std::uint64_t y = 0; y < header.height; y += rows) {
    const std::uint64_t count = std::min(rows, header.height - y);
    const auto first = static_cast<int>(window.min.y + static_cast<std::int64_t>(y));
    // OpenEXR finds pixel (x, y) at base + x + y * width, in the data
    // window's coordinates: the base of the band's first row, moved back by
    // the window's origin and the band's first row, which may lie outside
    // any object (the address is only computed from, never read).
    const std::uint64_t back =
        (static_cast<std::uint64_t>(window.min.x) + static_cast<std::uint64_t>(first) * w) * kRgbaBytes;
    file.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(reinterpret_cast<std::uintptr_t>(band.data()) - back), 1, w);
    file.readPixels(first, first + static_cast<int>(count) - 1);
    // Room for the float copy is made once the first band has decoded.
    if (y == 0) out.pixels.reserve(static_cast<std::size_t>(w * header.height));
    const std::size_t at = out.pixels.size();
    out.pixels.resize(at + static_cast<std::size_t>(count * w));
    store_pixels(reinterpret_cast<const unsigned char*>(band.data()), OIIO::TypeDesc::HALF, 4, count * w,
                 ChannelsTaken{0, 1, 2, 3}, out.pixels.data() + at);
    if (divided) divide_by_alpha(std::span(out.pixels).subspan(at));
  }
  return out;
}

}  // namespace

std::optional<DecodedRgba> read_exr_luminance_chroma(std::span<const std::uint8_t> bytes, const ExrPicture& header,
                                                     DecodeGate& gate, bool premultiply) {
  // OpenEXR sets up the buffers of its chunks in flight, and its reader of
  // RGBA those of its filters, while it opens the file: the decode is
  // judged from the header first.
  if (header.width > INT_MAX || header.height > INT_MAX) return std::nullopt;
  const std::uint64_t rows = std::min(band_rows(header.width), header.height);
  if (!admitted(footprint(header, rows), gate) || !exr_chunks_hold_their_rows(bytes, header)) return std::nullopt;
  openexr::use_fixed_threads();
  const openexr::OnCallingThread on_this_thread;
  try {
    return decode(bytes, header, rows, premultiply);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // OpenEXR's exceptions (Iex's derive from std::exception) say the file
    // is damaged or not one it reads.
    return std::nullopt;
  }
}

}  // namespace duviraza::image
