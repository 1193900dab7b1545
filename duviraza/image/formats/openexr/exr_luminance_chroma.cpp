#include "duviraza/image/formats/openexr/exr_luminance_chroma.hpp"

#include <Iex.h>
#include <ImfChromaticities.h>
#include <ImfFrameBuffer.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfRgba.h>
#include <ImfRgbaYca.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "duviraza/image/codec_bridge.hpp"
#include "duviraza/image/float_copy.hpp"
#include "duviraza/image/formats/openexr/exr_channels.hpp"
#include "duviraza/image/formats/openexr/exr_chunks.hpp"
#include "duviraza/image/formats/openexr/exr_core_chunks.hpp"
#include "duviraza/image/formats/openexr/threads.hpp"
#include "support/saturating.hpp"

namespace duviraza::image {
namespace {

using support::saturating_add;
using support::saturating_mul;

// Luminance and chroma become colour in half RGBA, as OpenEXR's reader of
// RGBA makes them.
constexpr std::uint64_t kRgbaBytes = sizeof(Imf::Rgba);
static_assert(kRgbaBytes == 8);
using Imf::RgbaYca::N;
using Imf::RgbaYca::N2;

// The channels of the picture's layer that luminance and chroma are made
// of, by their place in the channel list (absent: none).
struct YcaChannels {
  std::string prefix;  // the layer, with its dot
  std::optional<std::size_t> y, ry, by, a;
};

// The rows of luminance and chroma as they come from a file: a band of
// rows from an even one on, each pixel's Y in green and A in alpha, and on
// even rows, at even columns, RY in red and BY in blue. Channels the file
// does not hold are filled as OpenEXR's reader of RGBA fills them: Y 0.5,
// chroma 0, A 1.
class YcaSource {
 public:
  virtual ~YcaSource() = default;
  /// Rows `first` to `first + count` from the data window's top into
  /// `band`, a row of the data window's width each. False for damage.
  virtual bool read(std::uint64_t first, std::uint64_t count, Imf::Rgba* band) = 0;
};

// Chunks the core library decodes (every compression but DWA).
class CoreSource final : public YcaSource {
 public:
  CoreSource(std::unique_ptr<ExrCoreChunks> chunks, const YcaChannels& channels, std::uint64_t width)
      : chunks_(std::move(chunks)), channels_(channels), width_(width) {}
  bool read(std::uint64_t first, std::uint64_t count, Imf::Rgba* band) override {
    std::fill_n(band, static_cast<std::size_t>(count * width_), Imf::Rgba(0, 0.5, 0, 1));
    std::vector<ExrSamples> samples;
    const std::size_t pixel = sizeof(Imf::Rgba), row = static_cast<std::size_t>(width_) * pixel;
    const auto add = [&](const std::optional<std::size_t>& c, half Imf::Rgba::*member, std::size_t step) {
      if (c) samples.push_back({*c, reinterpret_cast<std::uint8_t*>(&(band->*member)), 1, pixel * step, row * step});
    };
    add(channels_.y, &Imf::Rgba::g, 1);
    add(channels_.ry, &Imf::Rgba::r, 2);
    add(channels_.by, &Imf::Rgba::b, 2);
    add(channels_.a, &Imf::Rgba::a, 1);
    return chunks_->decode_rows(first, count, samples);
  }

 private:
  std::unique_ptr<ExrCoreChunks> chunks_;
  YcaChannels channels_;
  std::uint64_t width_;
};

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

// OpenEXR's C++ reader, for DWA, which the core library does not decode;
// on the calling thread, one chunk in flight (`kReaderThreads`).
constexpr int kReaderThreads = 0;

class OpenExrSource final : public YcaSource {
 public:
  OpenExrSource(std::span<const std::uint8_t> bytes, const YcaChannels& channels, const ExrPicture& header)
      : stream_(bytes), file_(stream_, kReaderThreads), channels_(channels), header_(header) {}
  bool read(std::uint64_t first, std::uint64_t count, Imf::Rgba* band) override {
    // OpenEXR finds sample (x, y) of a channel sampled every s pixels at
    // base + (x / s) * x stride + (y / s) * y stride: each base moved back
    // by the data window's origin and the band's first row (even, as the
    // origin is), which may lie outside any object (the address is only
    // computed from, never read).
    const auto w = static_cast<std::intptr_t>(header_.width);
    const std::int64_t y0 = header_.y_min + static_cast<std::int64_t>(first);
    const auto pixel = static_cast<std::intptr_t>(sizeof(Imf::Rgba));
    Imf::FrameBuffer fb;
    const auto insert = [&](const std::optional<std::size_t>& c, half Imf::Rgba::*member, int s, float fill) {
      if (!c) return;
      const std::string name(header_.channel_list[*c].name);
      const std::intptr_t xs = pixel * s, ys = pixel * w * s;
      const auto at = reinterpret_cast<std::intptr_t>(&(band->*member));
      const std::intptr_t base = at - static_cast<std::intptr_t>(header_.x_min / s) * xs -
                                 static_cast<std::intptr_t>(y0 / s) * ys;
      fb.insert(name, Imf::Slice(Imf::HALF, reinterpret_cast<char*>(base), static_cast<std::size_t>(xs),
                                 static_cast<std::size_t>(ys), s, s, fill));
    };
    std::fill_n(band, static_cast<std::size_t>(count * header_.width), Imf::Rgba(0, 0.5, 0, 1));
    insert(channels_.y, &Imf::Rgba::g, 1, 0.5);
    insert(channels_.ry, &Imf::Rgba::r, 2, 0.0);
    insert(channels_.by, &Imf::Rgba::b, 2, 0.0);
    insert(channels_.a, &Imf::Rgba::a, 1, 1.0);
    file_.setFrameBuffer(fb);
    file_.readPixels(static_cast<int>(y0), static_cast<int>(y0 + static_cast<std::int64_t>(count) - 1));
    return true;
  }

 private:
  MemoryStream stream_;
  Imf::InputFile file_;
  YcaChannels channels_;
  const ExrPicture& header_;
};

// Luminance and chroma turned into colour a row at a time, as OpenEXR's
// reader of RGBA does it (and with the same arithmetic, its own
// functions): each even row's chroma filtered across, each odd row's
// filtered down from the rows above and below, colour made from luminance
// and chroma by the file's chromaticities, and colour more saturated than
// its neighbours' brought back. Its rows of luminance and chroma, its rows
// of colour and its staging row keep their values from row to row as
// OpenEXR's do (the staging row, padded at its ends, is also where the
// colour of a row is made), so every row comes out as OpenEXR's would.
class ChromaFilter {
 public:
  ChromaFilter(YcaSource& source, const ExrPicture& header, const Imath::V3f& yw, std::uint64_t band_rows)
      : source_(source),
        width_(static_cast<int>(header.width)),
        y_min_(header.y_min),
        y_max_(header.y_min + static_cast<std::int64_t>(header.height) - 1),
        current_(header.y_min - N - 2),
        yw_(yw),
        band_rows_(band_rows),
        rows_(static_cast<std::size_t>(width_) * (N + 2 + 3)),
        staging_(static_cast<std::size_t>(width_) + N - 1),
        band_(static_cast<std::size_t>(band_rows * header.width)) {
    for (int i = 0; i < N + 2; ++i) buf1_[i] = rows_.data() + static_cast<std::size_t>(i) * width_;
    for (int i = 0; i < 3; ++i) buf2_[i] = rows_.data() + static_cast<std::size_t>(i + N + 2) * width_;
  }

  // The colour of row `y` of the picture (from the data window's top), the
  // rows asked in order: the data window's width of half RGBA. Throws what
  // OpenEXR's reader throws for damage; false for damage the core library
  // reports.
  bool row(std::uint64_t y, const Imf::Rgba*& out) {
    const std::int64_t scan = y_min_ + static_cast<std::int64_t>(y);
    const std::int64_t dy = scan - current_;
    if (dy < N + 2) rotate(buf1_, N + 2, dy);
    if (dy < 3) rotate(buf2_, 3, dy);
    const int reads = static_cast<int>(std::min<std::int64_t>(dy, N + 2));
    for (int i = reads - 1; i >= 0; --i)
      if (!read_row(scan + N2 + 1 - i, buf1_[N + 1 - i])) return false;
    const int made = static_cast<int>(std::min<std::int64_t>(dy, 3));
    for (int i = 2; i > 2 - made; --i) {
      if ((scan + i) & 1) {
        Imf::RgbaYca::YCAtoRGBA(yw_, width_, buf1_[N2 + i], buf2_[i]);
      } else {
        Imf::RgbaYca::reconstructChromaVert(width_, buf1_ + i, buf2_[i]);
        Imf::RgbaYca::YCAtoRGBA(yw_, width_, buf2_[i], buf2_[i]);
      }
    }
    Imf::RgbaYca::fixSaturation(yw_, width_, buf2_, staging_.data());
    current_ = scan;
    out = staging_.data();
    return true;
  }

 private:
  static void rotate(Imf::Rgba** rows, int n, std::int64_t d) {
    Imf::Rgba* before[N + 2];
    std::copy_n(rows, n, before);
    const int by = static_cast<int>(d % n);
    for (int i = 0; i < n; ++i) rows[i] = before[(i + by) % n];
  }

  // Row `scan` (clamped to the picture as OpenEXR clamps it: above the
  // first the first, below the last the one before the last) into the
  // staging row, then into `out`: as it is for an odd row, its chroma
  // filtered across for an even one.
  bool read_row(std::int64_t scan, Imf::Rgba* out) {
    if (scan < y_min_)
      scan = y_min_;
    else if (scan > y_max_)
      scan = y_max_ - 1;
    const auto y = static_cast<std::uint64_t>(scan - y_min_);
    if (!band_first_ || y < *band_first_ || y >= *band_first_ + band_count_) {
      const std::uint64_t first = y / band_rows_ * band_rows_;
      const std::uint64_t height = static_cast<std::uint64_t>(y_max_ - y_min_ + 1);
      band_count_ = std::min(band_rows_, height - first);
      band_first_.reset();
      if (!source_.read(first, band_count_, band_.data())) return false;
      band_first_ = first;
    }
    const Imf::Rgba* in = band_.data() + static_cast<std::size_t>(y - *band_first_) * width_;
    Imf::Rgba* staged = staging_.data() + N2;
    const bool chroma = (scan & 1) == 0;
    for (int x = 0; x < width_; ++x) {
      staged[x].g = in[x].g;
      staged[x].a = in[x].a;
      if (chroma && (x & 1) == 0) {
        staged[x].r = in[x].r;
        staged[x].b = in[x].b;
      }
    }
    if (scan & 1) {
      std::copy_n(staged, width_, out);
      return true;
    }
    for (int i = 0; i < N2; ++i) {
      staging_[static_cast<std::size_t>(i)] = staging_[N2];
      staging_[static_cast<std::size_t>(width_ + N2 + i)] = staging_[static_cast<std::size_t>(width_ + N2 - 2)];
    }
    Imf::RgbaYca::reconstructChromaHoriz(width_, staging_.data(), out);
    return true;
  }

  YcaSource& source_;
  int width_;
  std::int64_t y_min_, y_max_;
  std::int64_t current_;  // the row last made
  Imath::V3f yw_;
  std::uint64_t band_rows_;
  std::vector<Imf::Rgba> rows_;
  Imf::Rgba* buf1_[N + 2];  // rows of luminance and chroma around the current one
  Imf::Rgba* buf2_[3];      // rows of colour around it
  std::vector<Imf::Rgba> staging_;
  std::vector<Imf::Rgba> band_;
  std::optional<std::uint64_t> band_first_;
  std::uint64_t band_count_ = 0;
};

// The rows read at once: about as many bytes as the codec library's
// readers are given at once, from an even row on; in whole chunks for the
// core library, which decodes nothing less.
std::uint64_t band_rows(const ExrPicture& header) {
  const std::uint64_t lines = exr_chunk_lines(header.compression);
  const std::uint64_t step = !ExrCoreChunks::decodes(header.compression) ? 2 : lines % 2 == 0 ? lines : 2 * lines;
  const std::uint64_t rows =
      std::max<std::uint64_t>(1, kBandBytes / std::max<std::uint64_t>(1, saturating_mul(header.width, kRgbaBytes)));
  return std::min(saturating_mul((rows + step - 1) / step, step), std::max<std::uint64_t>(header.height, step));
}

// The filter's rows (N + 2 of luminance and chroma, 3 of colour) and its
// staging row, of half RGBA over the width; the band of rows as they come;
// and what reads them: OpenEXR's buffers of its chunk in flight and its
// tables, or the core library's.
DecodeFootprint footprint(const ExrPicture& header, std::uint64_t rows) {
  const std::uint64_t filter = saturating_mul(
      saturating_add(saturating_mul(N + 2 + 3, header.width), saturating_add(header.width, N)), kRgbaBytes);
  const std::uint64_t band = saturating_mul(saturating_mul(rows, header.width), kRgbaBytes);
  const std::uint64_t lines = exr_chunk_lines(header.compression);
  const std::uint64_t reader = ExrCoreChunks::decodes(header.compression)
                                   ? ExrCoreChunks::buffer_bytes(header, (rows + lines - 1) / lines)
                                   : exr_reader_bytes(header, kReaderThreads, header.multi_part);
  return {saturating_mul(header.width, header.height), saturating_add(band, saturating_add(reader, filter)), 0};
}

// The channels of the picture's layer, sampled as OpenEXR's reader of RGBA
// reads luminance and chroma (Y and A at every pixel, RY and BY once for
// every 2 x 2, one of them at least): nothing otherwise.
std::optional<YcaChannels> yca_channels(const ExrPicture& header) {
  std::vector<std::string> names;
  for (const ExrChannel& c : header.channel_list) names.emplace_back(c.name);
  // In the order OpenEXR's channel list holds them, as the codec library
  // hands them back.
  std::ranges::sort(names);
  YcaChannels out;
  out.prefix = std::string(exr_picture_layer(names));
  const auto find = [&](const char* suffix, std::int32_t sampling) -> std::optional<std::optional<std::size_t>> {
    const std::string name = out.prefix + suffix;
    const auto c = std::ranges::find(header.channel_list, std::string_view(name), &ExrChannel::name);
    if (c == header.channel_list.end()) return std::optional<std::size_t>{};
    if (c->x_sampling != sampling || c->y_sampling != sampling) return std::nullopt;
    return std::optional<std::size_t>(static_cast<std::size_t>(c - header.channel_list.begin()));
  };
  const auto y = find("Y", 1), ry = find("RY", 2), by = find("BY", 2), a = find("A", 1);
  if (!y || !ry || !by || !a || (!*ry && !*by)) return std::nullopt;
  out.y = *y;
  out.ry = *ry;
  out.by = *by;
  out.a = *a;
  return out;
}

// The weights of red, green and blue in luminance, by the file's
// chromaticities (or the default ones).
Imath::V3f luminance_weights(const ExrPicture& header) {
  Imf::Chromaticities cr;
  if (const auto& xy = header.chromaticities)
    cr = Imf::Chromaticities({(*xy)[0], (*xy)[1]}, {(*xy)[2], (*xy)[3]}, {(*xy)[4], (*xy)[5]}, {(*xy)[6], (*xy)[7]});
  return Imf::RgbaYca::computeYw(cr);
}

// The decode once admitted: OpenEXR's C++ reader throws on anything it
// cannot read.
std::optional<DecodedRgba> decode(std::span<const std::uint8_t> bytes, const ExrPicture& header,
                                  const YcaChannels& channels, std::uint64_t rows, bool premultiply) {
  std::unique_ptr<YcaSource> source;
  if (ExrCoreChunks::decodes(header.compression)) {
    std::unique_ptr<ExrCoreChunks> chunks = ExrCoreChunks::open(bytes, header);
    if (!chunks) return std::nullopt;
    source = std::make_unique<CoreSource>(std::move(chunks), channels, header.width);
  } else {
    source = std::make_unique<OpenExrSource>(bytes, channels, header);
  }
  ChromaFilter filter(*source, header, luminance_weights(header), rows);
  // Colour multiplied by alpha is divided as it comes, unless the caller
  // keeps it so; without an A the picture is opaque and there is nothing to
  // divide.
  const bool has_alpha = channels.a.has_value();
  const auto w = static_cast<std::size_t>(header.width);
  DecodedRgba out{static_cast<std::uint32_t>(header.width), static_cast<std::uint32_t>(header.height), {},
                  has_alpha && premultiply};
  const bool divided = has_alpha && !premultiply;
  for (std::uint64_t y = 0; y < header.height; ++y) {
    const Imf::Rgba* row = nullptr;
    if (!filter.row(y, row)) return std::nullopt;
    // Room for the float copy is made once the first band has decoded.
    if (y == 0) out.pixels.reserve(static_cast<std::size_t>(w * header.height));
    const std::size_t at = out.pixels.size();
    out.pixels.resize(at + w);
    store_pixels(reinterpret_cast<const unsigned char*>(row), OIIO::TypeDesc::HALF, 4, w, ChannelsTaken{0, 1, 2, 3},
                 out.pixels.data() + at);
    if (divided) divide_by_alpha(std::span(out.pixels).subspan(at));
  }
  return out;
}

}  // namespace

std::optional<DecodedRgba> read_exr_luminance_chroma(std::span<const std::uint8_t> bytes, const ExrPicture& header,
                                                     DecodeGate& gate, bool premultiply) {
  // Its buffers are set up while the file opens: the decode is judged from
  // the header first.
  if (header.width > INT_MAX || header.height > INT_MAX) return std::nullopt;
  const std::optional<YcaChannels> channels = yca_channels(header);
  if (!channels) return std::nullopt;
  const std::uint64_t rows = band_rows(header);
  if (!admitted(footprint(header, rows), gate)) return std::nullopt;
  openexr::use_fixed_threads();
  // OpenEXR's C++ reader decodes a chunk at a time, each on the calling
  // thread; the core library hands a band's chunks to the pool in shares,
  // however small they are.
  std::optional<openexr::OnCallingThread> on_this_thread;
  if (!ExrCoreChunks::decodes(header.compression)) on_this_thread.emplace();
  try {
    std::optional<DecodedRgba> decoded;
    const bool held = exr_chunks_hold_their_rows(bytes, header, [&] {
      decoded = decode(bytes, header, *channels, rows, premultiply);
      return decoded.has_value();
    });
    if (!held) return std::nullopt;
    return decoded;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // OpenEXR's exceptions (Iex's derive from std::exception) say the file
    // is damaged or not one it reads.
    return std::nullopt;
  }
}

}  // namespace duviraza::image
