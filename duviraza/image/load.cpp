#include "duviraza/image/load.hpp"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "duviraza/image/declared_size.hpp"
#include "duviraza/image/signature.hpp"
#include "duviraza/image/small_decoders.hpp"
#include "filesys/text.hpp"

namespace duviraza::image {
namespace {

// OpenImageIO's reader name and a file name extension that reader accepts.
struct CodecName {
  const char* format;
  const char* extension;
};

std::optional<CodecName> codec_for(ImageKind kind) {
  switch (kind) {
    case ImageKind::Png: return CodecName{"png", "png"};
    case ImageKind::Jpeg: return CodecName{"jpeg", "jpg"};
    case ImageKind::Gif: return CodecName{"gif", "gif"};
    case ImageKind::WebP: return CodecName{"webp", "webp"};
    case ImageKind::Tiff: return CodecName{"tiff", "tif"};
    case ImageKind::Dds: return CodecName{"dds", "dds"};
    case ImageKind::Bmp: return CodecName{"bmp", "bmp"};
    case ImageKind::Ico: return CodecName{"ico", "ico"};
    case ImageKind::RadianceHdr: return CodecName{"hdr", "hdr"};
    case ImageKind::OpenExr: return CodecName{"openexr", "exr"};
    case ImageKind::Pnm: return CodecName{"pnm", "pnm"};
    default: return std::nullopt;
  }
}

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

// Whether the codec's pending error message says the file is damaged (it
// reads the message, which clears it). A codec reports data that ends
// before the picture does (a TIFF strip or a DDS level cut short, a JPEG
// scan that runs out) as an error but still hands back the picture, filled
// up with zeros: such a file is damaged. The JPEG codec passes on libjpeg's
// warnings as errors too, and some of them mark files that decode whole and
// are common in the wild (stray bytes between two segments, written by
// many cameras and editors): those are no damage.
bool codec_reported_damage(OIIO::ImageInput& input, CodecName codec) {
  if (!input.has_error()) return false;
  const std::string message = input.geterror();
  if (std::string_view(codec.format) != "jpeg") return true;
  constexpr std::string_view kWholePicture[] = {
      "extraneous bytes before marker",
      "Invalid SOS parameters for sequential JPEG",
      "Unknown Adobe color transform code",
  };
  return std::none_of(std::begin(kWholePicture), std::end(kWholePicture),
                      [&](std::string_view warning) { return message.find(warning) != std::string::npos; });
}

std::optional<DecodedRgba> decode_with_codec(std::span<const std::uint8_t> bytes, CodecName codec) {
  OIIO::ImageSpec config;
  // Keep alpha as stored: the reader would otherwise premultiply on its own.
  config.attribute("oiio:UnassociatedAlpha", 1);
  // The memory reader and the temporary copy outlive the reader object,
  // which may still touch them while it closes.
  BoundedMemReader memory(bytes.data(), bytes.size());
  TempCopy temp;
  InputPtr input(OIIO::ImageInput::create(codec.format, false, &config).release());
  if (!input) {
    (void)OIIO::geterror();
    return std::nullopt;
  }
  OIIO::ImageSpec spec;
  bool opened = false;
  if (input->supports("ioproxy")) {
    input->set_ioproxy(&memory);
    opened = input->open(std::string("memory.") + codec.extension, spec, config);
  } else if (temp.create(bytes, codec.extension)) {
    opened = input->open(temp.path(), spec, config);
  }
  if (!opened || codec_reported_damage(*input, codec) || spec.deep || spec.width <= 0 || spec.height <= 0 || spec.nchannels <= 0 ||
      spec.depth > 1)
    return std::nullopt;

  // The picture is read once in its own sample type and converted row by
  // row into the float pixels, so only one float copy ever exists. (Asking
  // the codec for floats would make it hold its own float buffer besides.)
  // Channels of mixed types are the codec's to convert.
  const int channels = spec.nchannels < 4 ? spec.nchannels : 4;
  const OIIO::TypeDesc stored = spec.channelformats.empty() ? spec.format : OIIO::TypeDesc(OIIO::TypeDesc::FLOAT);
  const std::size_t stored_pixel_bytes = stored.size() * static_cast<std::size_t>(channels);
  const auto width = static_cast<std::uint64_t>(spec.width);
  const auto height = static_cast<std::uint64_t>(spec.height);
  if (stored_pixel_bytes == 0 || !fits_decode_limit(width, height, stored_pixel_bytes)) return std::nullopt;
  const std::uint64_t pixel_count = width * height;
  std::unique_ptr<unsigned char[]> samples(new unsigned char[pixel_count * stored_pixel_bytes]);
  // Unknown: "as stored"; the codec then reads straight into `samples`.
  const OIIO::TypeDesc request = spec.channelformats.empty() ? OIIO::TypeDesc(OIIO::TypeDesc::UNKNOWN) : stored;
  if (!input->read_image(0, 0, 0, channels, request, samples.get()) || codec_reported_damage(*input, codec)) return std::nullopt;
  // The codec's own buffers go before the float copy is made.
  input->close();
  input.reset();

  DecodedRgba out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  out.pixels.resize(pixel_count);
  constexpr std::uint64_t kChunk = 1 << 14;  // pixels converted at a time
  std::vector<float> floats(kChunk * static_cast<std::size_t>(channels));
  for (std::uint64_t first = 0; first < pixel_count; first += kChunk) {
    const std::uint64_t n = std::min(kChunk, pixel_count - first);
    OIIO::convert_pixel_values(stored, samples.get() + first * stored_pixel_bytes, OIIO::TypeDesc::FLOAT,
                               floats.data(), static_cast<int>(n) * channels);
    const float* s = floats.data();
    mathlib::Vec4* px = out.pixels.data() + first;
    for (std::uint64_t k = 0; k < n; ++k, ++px, s += channels) {
      switch (channels) {
        case 1: *px = {s[0], s[0], s[0], 1.0f}; break;
        case 2: *px = {s[0], s[0], s[0], s[1]}; break;
        case 3: *px = {s[0], s[1], s[2], 1.0f}; break;
        default: *px = {s[0], s[1], s[2], s[3]}; break;
      }
    }
  }
  return out;
}

// Some readers decode the picture, or set up buffers of its size, while
// they open the file (`reads_picture_at_open`); so for those kinds the size
// the header declares is checked before anything is opened, and a header
// that cannot be read is refused. Other readers are checked after opening,
// before their pixels are read.
//
// A GIF's screen must also be one the file's bytes could fill: every pixel of
// a frame comes from an LZW code of at least 3 bits, and one code stands for
// at most 4096 pixels (the longest string its table holds). A header that
// declares more pixels than that (a few bytes claiming millions of pixels)
// is a damaged file; refusing it keeps the decoding work in proportion to
// the bytes read, whatever a dropped file declares.
bool declared_size_fits(ImageKind kind, std::span<const std::uint8_t> bytes) {
  if (!reads_picture_at_open(kind)) return true;
  const std::optional<DeclaredPicture> declared = declared_picture(kind, bytes);
  if (!declared || !fits_decode_limit(declared->width, declared->height, declared->pixel_bytes)) return false;
  if (kind != ImageKind::Gif) return true;
  constexpr std::uint64_t kPixelsPerCode = 4096, kShortestCodeBits = 3;
  return declared->width * declared->height <= bytes.size() * 8 / kShortestCodeBits * kPixelsPerCode;
}

}  // namespace

std::string_view image_load_error_name(ImageLoadError error) {
  return error == ImageLoadError::UnsupportedFormat ? "UnsupportedFormat" : "FormatCorrupt";
}

std::expected<IrTexture, ImageLoadError> decode_image_rgba32f(std::span<const std::uint8_t> bytes,
                                                               std::string_view name,
                                                               bool premultiply) {
  const ImageKind kind = recognise_image_kind(bytes);
  std::optional<DecodedRgba> decoded;
  // A decode whose memory cannot be had (an allocation that throws, here or
  // inside the codec library) is a file that cannot be decoded, like any
  // other failure; codecs that fail on their own report it as an error.
  try {
    switch (kind) {
      case ImageKind::Qoi: decoded = decode_qoi(bytes); break;
      case ImageKind::Farbfeld: decoded = decode_farbfeld(bytes); break;
      case ImageKind::Pam: decoded = decode_pam(bytes); break;
      default:
        if (auto codec = codec_for(kind); codec && declared_size_fits(kind, bytes))
          decoded = decode_with_codec(bytes, *codec);
        break;
    }
  } catch (const std::exception&) {
    decoded.reset();
  }
  if (!decoded) return std::unexpected(ImageLoadError::FormatCorrupt);

  if (premultiply) {
    for (auto& px : decoded->pixels) px = {px.x * px.w, px.y * px.w, px.z * px.w, px.w};
  }
  IrTexture texture;
  texture.name = std::string(name);
  texture.width = decoded->width;
  texture.height = decoded->height;
  texture.pixels = std::move(decoded->pixels);
  return texture;
}

std::expected<IrTexture, ImageLoadError> load_image_file(const filesys::PersistentFile& file,
                                                         bool premultiply) {
  // A file that cannot be read fails like a damaged one: the notifications
  // that show this error name only these two kinds.
  auto bytes = file.read_bytes();
  if (!bytes) return std::unexpected(ImageLoadError::FormatCorrupt);
  return decode_image_rgba32f(*bytes, filesys::path_to_text(file.path().filename()), premultiply);
}

std::expected<IrTexture, ImageLoadError> load_texture_image(const filesys::PersistentFile& file) {
  return load_image_file(file, false);
}

}  // namespace duviraza::image
