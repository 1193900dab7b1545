#include "duviraza/image/codec_bridge.hpp"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "duviraza/image/float_copy.hpp"
#include "support/saturating.hpp"

// Sections: the codec library's readers, damage the codec reports, a
// format's part, the reading plan, reading bands, decoding.
namespace duviraza::image {
namespace {

// ---------------------------------------------------------------- the codec library's readers

// A private temporary copy of the bytes, for the few readers that cannot
// read from memory. Removed when the object dies.
class TempCopy {
 public:
  bool create(std::span<const std::uint8_t> bytes, const char* extension) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quoda-image-XXXXXX").string() + "." + extension;
    const int fd = mkstemps(pattern.data(), static_cast<int>(std::strlen(extension) + 1));
    if (fd < 0) return false;
    path_ = pattern;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) {
        ::close(fd);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
  }
  const std::string& path() const { return path_; }
  ~TempCopy() {
    if (!path_.empty()) std::remove(path_.c_str());
  }

 private:
  std::string path_;
};

// OpenImageIO's memory reader trusts the offsets its format readers ask
// for, and a damaged header can make one seek before the start of the
// bytes (a read outside the buffer). This one gives no bytes there.
class BoundedMemReader final : public OIIO::Filesystem::IOMemReader {
 public:
  using IOMemReader::IOMemReader;
  bool seek(std::int64_t offset) override {
    // A reader that ignores the refusal reads nothing more.
    m_pos = offset < 0 ? static_cast<std::int64_t>(m_buf.size()) : offset;
    return offset >= 0;
  }
  std::size_t read(void* buf, std::size_t size) override {
    const std::size_t n = pread(buf, size, m_pos);
    m_pos += static_cast<std::int64_t>(n);
    return n;
  }
  std::size_t pread(void* buf, std::size_t size, std::int64_t offset) override {
    const auto total = static_cast<std::int64_t>(m_buf.size());
    if (offset < 0 || offset >= total) return 0;
    size = std::min(size, static_cast<std::size_t>(total - offset));
    std::memcpy(buf, m_buf.data() + offset, size);
    return size;
  }
};

// OpenImageIO keeps an input's error messages in a table of its own until
// they are read: an input destroyed with an unread message would leave it
// there for good. Every input is read empty as it is destroyed.
struct InputDeleter {
  void operator()(OIIO::ImageInput* input) const {
    (void)input->geterror();
    std::default_delete<OIIO::ImageInput>()(input);
  }
};
using InputPtr = std::unique_ptr<OIIO::ImageInput, InputDeleter>;

// ---------------------------------------------------------------- damage the codec reports

// Whether the codec's pending error message says the file is damaged (it
// reads the message, which clears it), or the format's own library has
// said so as the file was opened or its bands read
// (`CodecFormat::reported_damage`). A codec reports data that ends before
// the picture does (a TIFF strip or a DDS level cut short) as an error but
// still hands back the picture, filled up with zeros: such a file is
// damaged.
bool codec_reported_damage(OIIO::ImageInput& input, const CodecFormat* format = nullptr) {
  if (format && format->reported_damage()) return true;
  if (!input.has_error()) return false;
  (void)input.geterror();
  return true;
}

}  // namespace

// ---------------------------------------------------------------- a format's part

void CodecFormat::prepare_opening(OIIO::ImageSpec&, const void*) {}

std::optional<OIIO::ImageSpec> CodecFormat::settings_to_reopen(const OIIO::ImageSpec&, const OIIO::ImageSpec&) {
  return std::nullopt;
}

bool CodecFormat::takes(const OIIO::ImageSpec&) { return true; }

std::optional<Bands> CodecFormat::bands(const OIIO::ImageSpec&, std::uint64_t) const { return std::nullopt; }

// The readers of most kinds hand back colour as their files hold it, apart
// from alpha as their formats define it, and say nothing.
bool CodecFormat::hands_back_associated_alpha(const OIIO::ImageSpec&) const { return false; }

ChannelsTaken CodecFormat::channels_taken(const OIIO::ImageSpec& spec) const {
  return channels_by_position(spec.nchannels);
}

bool CodecFormat::reads_piece_by_piece(const OIIO::ImageSpec&) const { return false; }

bool CodecFormat::reads_rows_itself() const { return false; }

bool CodecFormat::read_rows(std::uint64_t, std::uint64_t, unsigned char*) { return false; }

void CodecFormat::begin_reading() {}

bool CodecFormat::reported_damage() const { return false; }

void CodecFormat::mend_samples(unsigned char*, OIIO::TypeDesc, int, std::uint64_t) const {}

bool CodecFormat::converts_samples() const { return false; }

void CodecFormat::convert(const unsigned char*, OIIO::TypeDesc, int, std::uint64_t, mathlib::Vec4*) const {}

// ---------------------------------------------------------------- reading plan

// Sizes come from files: they add and multiply without wrapping round.
using support::saturating_add;
using support::saturating_mul;

// The readers of bands read a band of rows at a time into the float copy:
// a file whose data ends early (a PNG's few kilobytes may truly inflate to
// a picture of 8192 x 8192 palette indices of one bit, which the reader
// expands into colours of a byte a channel) has cost the rows it held. The
// others read the whole picture; none of them takes more than the float
// copy's 16 bytes a pixel, so the samples and the float copy are the most
// the decode holds.
ReadPlan plan_reading(const CodecFormat& format, const OIIO::ImageSpec& spec, std::uint64_t pixel_bytes) {
  const auto width = static_cast<std::uint64_t>(spec.width),
             height = static_cast<std::uint64_t>(spec.height);
  const std::optional<Bands> bands = format.bands(spec, pixel_bytes);
  if (!bands) return {0, whole_picture_footprint(width, height, pixel_bytes)};
  const std::uint64_t band_rows = std::min(bands->rows, height);
  const std::uint64_t band = saturating_mul(band_rows, saturating_mul(width, pixel_bytes));
  const std::uint64_t reader =
      bands->holds_band_again ? saturating_add(bands->reader_bytes, band) : bands->reader_bytes;
  return {static_cast<int>(band_rows), {saturating_mul(width, height), saturating_add(band, reader), 0}};
}

namespace {

// ---------------------------------------------------------------- reading bands

// Reads a band of rows of the picture into a buffer, all at once or one
// piece (a row, or a tile) at a time.
struct BandReader {
  OIIO::ImageInput& input;
  const OIIO::ImageSpec& spec;
  OIIO::TypeDesc request;    // the type asked for, or unknown: as stored
  std::uint64_t pixel_bytes;  // of a pixel of the buffer
  bool piece_by_piece;

  // Rows [first, end) into `out`, `spec.width` pixels a row.
  bool read(int first, int end, unsigned char* out) const {
    const auto row = static_cast<OIIO::stride_t>(static_cast<std::uint64_t>(spec.width) * pixel_bytes);
    if (spec.tile_width <= 0) {
      if (!piece_by_piece)
        return input.read_scanlines(0, 0, first, end, spec.z, 0, spec.nchannels, request, out);
      for (int y = first; y < end; ++y, out += row)
        if (!input.read_scanlines(0, 0, y, y + 1, spec.z, 0, spec.nchannels, request, out)) return false;
      return true;
    }
    const int right = spec.x + spec.width;
    if (!piece_by_piece)
      return input.read_tiles(0, 0, spec.x, right, first, end, spec.z, spec.z + 1, 0, spec.nchannels, request, out);
    for (int x = spec.x; x < right; x += spec.tile_width) {
      const int tile_end = static_cast<int>(std::min<std::int64_t>(std::int64_t{x} + spec.tile_width, right));
      unsigned char* at = out + static_cast<std::uint64_t>(x - spec.x) * pixel_bytes;
      if (!input.read_tiles(0, 0, x, tile_end, first, end, spec.z, spec.z + 1, 0, spec.nchannels, request, at,
                            static_cast<OIIO::stride_t>(pixel_bytes), row))
        return false;
    }
    return true;
  }
};

}  // namespace

// ---------------------------------------------------------------- decoding

std::optional<DecodedRgba> decode_with_codec(std::span<const std::uint8_t> bytes, CodecFormat& format,
                                             DecodeGate& gate, bool keep_multiplied) {
  const CodecName codec = format.codec();
  OIIO::ImageSpec config;
  // Keep alpha as stored: the reader would otherwise premultiply on its own.
  config.attribute("oiio:UnassociatedAlpha", 1);
  // The memory reader and the temporary copy outlive the reader object,
  // which may still touch them while it closes.
  BoundedMemReader memory(bytes.data(), bytes.size());
  TempCopy temp;
  // The reader opens the bytes through the memory reader.
  format.prepare_opening(config, static_cast<OIIO::Filesystem::IOProxy*>(&memory));
  InputPtr input;
  OIIO::ImageSpec spec;
  // Opens the bytes with `settings`, in a reader of its own.
  const auto open = [&](const OIIO::ImageSpec& settings) {
    input.reset();
    input.reset(OIIO::ImageInput::create(codec.format, false, &settings).release());
    if (!input) {
      (void)OIIO::geterror();
      return false;
    }
    if (input->supports("ioproxy")) {
      memory.seek(0);
      input->set_ioproxy(&memory);
      return input->open(std::string("memory.") + codec.extension, spec, settings);
    }
    return (!temp.path().empty() || temp.create(bytes, codec.extension)) && input->open(temp.path(), spec, settings);
  };
  bool opened = open(config);
  if (opened)
    if (const std::optional<OIIO::ImageSpec> again = format.settings_to_reopen(config, spec)) opened = open(*again);
  if (opened && !format.takes(spec)) return std::nullopt;
  // The rows and columns are addressed from the picture's origin in int.
  const auto ends_in_range = [](int origin, int size) {
    return std::int64_t{origin} + size <= INT_MAX;
  };
  if (!opened || codec_reported_damage(*input, &format) || spec.deep || spec.width <= 0 ||
      spec.height <= 0 || spec.nchannels <= 0 || spec.depth > 1 ||
      !ends_in_range(spec.x, spec.width) || !ends_in_range(spec.y, spec.height))
    return std::nullopt;

  // Every channel is read in its own sample type (asking the codec for
  // floats, or for fewer channels, would make it hold buffers of its own
  // besides) and converted into the float pixels. Channels of mixed types
  // are the codec's to convert. The buffers it reads into start as zeros:
  // a reader that reports success without filling them all (a TIFF of
  // damaged strips can) then gives zeros, never what the memory held.
  const int channels = spec.nchannels;
  const OIIO::TypeDesc stored = spec.channelformats.empty() ? spec.format : OIIO::TypeDesc(OIIO::TypeDesc::FLOAT);
  const std::uint64_t pixel_bytes = stored.size() * static_cast<std::uint64_t>(channels);
  const auto width = static_cast<std::uint64_t>(spec.width);
  const auto height = static_cast<std::uint64_t>(spec.height);
  // Colours the format converts itself it takes from the samples itself;
  // a channel taken of others that the reader does not hand back would be
  // the next pixel's samples, and past the last one's memory the file
  // never gave: refused.
  const bool converted = format.converts_samples();
  const ChannelsTaken taken = format.channels_taken(spec);
  if (!converted && std::max({taken.red, taken.green, taken.blue, taken.alpha}) >= channels) return std::nullopt;
  const ReadPlan plan = plan_reading(format, spec, pixel_bytes);
  if (pixel_bytes == 0 || !admitted(plan.footprint, gate)) return std::nullopt;
  const std::uint64_t pixel_count = width * height;
  // Unknown: "as stored"; the codec then reads straight into the buffer.
  const OIIO::TypeDesc request =
      spec.channelformats.empty() ? OIIO::TypeDesc(OIIO::TypeDesc::UNKNOWN) : stored;
  DecodedRgba out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}, false};
  // Colour handed back multiplied by alpha is divided here, as it comes,
  // unless it is kept so. Colours the format converts itself it divides
  // itself first, whatever the caller wants.
  const bool associated = !converted && format.hands_back_associated_alpha(spec);
  out.multiplied = associated && keep_multiplied;
  const bool divided = associated && !out.multiplied;
  // The band's pixels, of `count`, into the float copy from `at` on, once
  // the format has mended them.
  const auto make_floats = [&](unsigned char* samples, std::uint64_t count, std::size_t at) {
    format.mend_samples(samples, stored, channels, count);
    if (converted) {
      format.convert(samples, stored, channels, count, out.pixels.data() + at);
      return;
    }
    store_pixels(samples, stored, channels, count, taken, out.pixels.data() + at, spec.channelformats);
    if (divided) divide_by_alpha(std::span(out.pixels).subspan(at));
  };

  if (plan.band_rows == 0) {
    std::unique_ptr<unsigned char[]> samples(new unsigned char[pixel_count * pixel_bytes]());
    const bool read = format.reads_rows_itself() ? format.read_rows(0, height, samples.get())
                                                 : input->read_image(0, 0, 0, channels, request, samples.get());
    if (!read || codec_reported_damage(*input)) return std::nullopt;
    // The codec's own buffers go before the float copy is made.
    input->close();
    input.reset();
    out.pixels.resize(pixel_count);
    make_floats(samples.get(), pixel_count, 0);
    return out;
  }

  // Room for the float copy is made once the first band has decoded (a
  // file without its pixels makes none), and filled band by band: a file
  // whose pixels end early has touched no more of it than it gave.
  const auto band_rows = static_cast<std::uint64_t>(plan.band_rows);
  std::unique_ptr<unsigned char[]> band(new unsigned char[band_rows * width * pixel_bytes]());
  const BandReader reader{*input, spec, request, pixel_bytes, format.reads_piece_by_piece(spec)};
  format.begin_reading();
  for (std::uint64_t y = 0; y < height; y += band_rows) {
    const int first = spec.y + static_cast<int>(y);
    const int end = first + static_cast<int>(std::min(band_rows, height - y));
    const bool read = format.reads_rows_itself()
                          ? format.read_rows(y, static_cast<std::uint64_t>(end - first), band.get())
                          : reader.read(first, end, band.get());
    if (!read || codec_reported_damage(*input, &format)) return std::nullopt;
    if (y == 0) out.pixels.reserve(pixel_count);
    const std::size_t at = out.pixels.size();
    out.pixels.resize(at + static_cast<std::size_t>(end - first) * width);
    make_floats(band.get(), out.pixels.size() - at, at);
  }
  return out;
}

}  // namespace duviraza::image
