#include "duviraza/image/load.hpp"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duviraza/image/formats/bmp/bmp_header.hpp"
#include "duviraza/image/formats/tiff/cielab.hpp"
#include "duviraza/image/declared_size.hpp"
#include "duviraza/image/formats/openexr/exr_header.hpp"
#include "duviraza/image/formats/jpeg/jpeg_reader.hpp"
#include "duviraza/image/formats/openexr/threads.hpp"
#include "duviraza/image/signature.hpp"
#include "duviraza/image/small_decoders.hpp"
#include "duviraza/image/structure_checks.hpp"
#include "duviraza/image/formats/tiff/tiff_damage_watch.hpp"
#include "duviraza/image/formats/tiff/tiff_directory.hpp"
#include "duviraza/image/formats/webp/webp_reader.hpp"
#include "filesys/text.hpp"
#include "support/saturating.hpp"

// Sections: the codec library's readers, damage the codec reports, the
// reading plan, alpha, decoding with the codec, checks before opening,
// entry points.
namespace duviraza::image {
namespace {

// ---------------------------------------------------------------- the codec library's readers

// OpenImageIO's reader name and a file name extension that reader accepts.
struct CodecName {
  const char* format;
  const char* extension;
};

std::optional<CodecName> codec_for(ImageKind kind) {
  switch (kind) {
    case ImageKind::Png: return CodecName{"png", "png"};
    case ImageKind::Gif: return CodecName{"gif", "gif"};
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

// ---------------------------------------------------------------- damage the codec reports

// Whether the codec's pending error message says the file is damaged (it
// reads the message, which clears it), or, for a TIFF, libtiff has said so
// (`tiff_damage_watch.hpp`). A codec reports data that ends before the
// picture does (a TIFF strip or a DDS level cut short) as an error but
// still hands back the picture, filled up with zeros: such a file is
// damaged.
bool codec_reported_damage(OIIO::ImageInput& input, const TiffDamageWatch* tiff = nullptr) {
  if (tiff && tiff->reported_damage()) return true;
  if (!input.has_error()) return false;
  (void)input.geterror();
  return true;
}

// ---------------------------------------------------------------- reading plan

// Sizes come from files: they add and multiply without wrapping round.
using support::saturating_add;
using support::saturating_mul;

// How the picture is read, and what the decode holds of it at its highest,
// counting every channel the file stores: the codec reads all of them,
// whichever it is asked for.
struct ReadPlan {
  // Rows read at a time into the float copy; 0: the whole picture is read
  // in its stored type, the reader closed, then the floats made.
  int band_rows = 0;
  DecodeFootprint footprint;
};

// The bytes the reader of bands is given at once, where it lets the rows be
// chosen: large enough that the calls cost nothing, small beside a picture.
constexpr std::uint64_t kBandBytes = std::uint64_t{1} << 20;

// The TIFF compressions libtiff decodes a row at a time, holding no more
// than the strip's compressed bytes: none, the CCITT codes, LZW, Deflate,
// PackBits, LZMA and Zstandard. The others (JPEG, WebP, LERC among them)
// decode a whole strip or tile into a buffer of their own first.
bool tiff_decodes_by_rows(int compression) {
  constexpr int kByRows[] = {1, 2, 3, 4, 5, 8, 32946, 32773, 34925, 50000};
  return std::find(std::begin(kByRows), std::end(kByRows), compression) != std::end(kByRows);
}

// Whether the TIFF reader hands the file to libtiff's RGBA interface, which
// decodes the whole picture at 4 bytes a pixel before giving any row: for
// JPEG compression of other than three channels, and for the colour models
// the reader does not convert itself (YCbCr, ICC's and ITU's L*a*b*, LogL,
// LogLuv) but CIE L*a*b*, which is read as stored and converted here.
bool tiff_reads_whole_as_rgba(const OIIO::ImageSpec& spec) {
  const int compression = spec.get_int_attribute("tiff:Compression", 1);
  const int photometric = spec.get_int_attribute("tiff:PhotometricInterpretation", 1);
  constexpr int kConverted[] = {6, 9, 10, 32844, 32845};
  return ((compression == 6 || compression == 7) && spec.nchannels != 3) ||
         std::find(std::begin(kConverted), std::end(kConverted), photometric) !=
             std::end(kConverted);
}

// Whether the TIFF reader is given each plane of a strip apart: it reads
// them as whole strips only, since libtiff cannot read a row out of the
// middle of a compressed strip of one plane after a row of another.
bool tiff_planes_apart(const OIIO::ImageSpec& spec) {
  constexpr int kSeparate = 2, kPalette = 3;
  return spec.get_int_attribute("tiff:PlanarConfiguration", 1) == kSeparate && spec.nchannels > 1 &&
         spec.get_int_attribute("tiff:PhotometricInterpretation", 1) != kPalette;
}

// Readers of TIFF, OpenEXR and Radiance HDR decode a strip, tile, chunk or
// scanline when it is asked for, and the PNG reader inflates a row at a
// time when its rows are not interlaced, so a band of rows at a time is
// read into the float copy and the picture is never held in its stored
// type whole: a PNG whose data ends early (a few kilobytes may truly
// inflate to a picture of 8192 x 8192 palette indices of one bit, which
// the reader expands into colours of a byte a channel) has cost the rows
// it held. The other readers decode the whole picture into a buffer of their
// own (a GIF canvas, a decoded DDS or icon, an interlaced PNG) or have had
// their data checked against their header (`structure_checks.hpp`): it is
// read whole, in its stored type, and the reader's buffers are gone before
// the float copy is made; none of them takes more than the float copy's 16
// bytes a pixel, so the samples and the float copy are the most the decode
// holds. `exr` is the header of an OpenEXR file, `file` the file.
ReadPlan plan_reading(ImageKind kind, const OIIO::ImageSpec& spec, std::uint64_t pixel_bytes,
                      const ExrPicture* exr, std::span<const std::uint8_t> file) {
  const auto width = static_cast<std::uint64_t>(spec.width),
             height = static_cast<std::uint64_t>(spec.height);
  const std::uint64_t row = saturating_mul(width, pixel_bytes);
  const bool png_rows = kind == ImageKind::Png && !is_interlaced_png(file);
  if (kind != ImageKind::Tiff && kind != ImageKind::OpenExr && kind != ImageKind::RadianceHdr && !png_rows)
    return {0, whole_picture_footprint(width, height, pixel_bytes)};

  std::uint64_t band_rows = 0, codec = 0;
  // OpenEXR's buffers, whatever the rows it is given at once.
  if (kind == ImageKind::OpenExr) codec = exr ? exr_reader_bytes(*exr, openexr::kThreads) : UINT64_MAX;
  if (spec.tile_width > 0 && spec.tile_height > 0) {
    // A row of tiles at once; the codec reads and decompresses the whole
    // tiles, past the picture's right edge too.
    band_rows = static_cast<std::uint64_t>(spec.tile_height);
    const std::uint64_t tile_width = static_cast<std::uint64_t>(spec.tile_width);
    const std::uint64_t tile_row =
        saturating_mul(saturating_mul(band_rows, (width + tile_width - 1) / tile_width * tile_width), pixel_bytes);
    if (kind == ImageKind::Tiff) codec = saturating_mul(2, tile_row);
  } else if (png_rows) {
    // libpng holds the row it inflates and the one above it.
    band_rows = std::max<std::uint64_t>(1, kBandBytes / std::max<std::uint64_t>(row, 1));
    codec = saturating_mul(2, row);
  } else if (kind == ImageKind::RadianceHdr) {
    // The reader decodes a scanline at a time, keeping where each one it
    // has read starts in the file.
    band_rows = std::max<std::uint64_t>(1, kBandBytes / std::max<std::uint64_t>(row, 1));
    codec = saturating_mul(height, 16);
  } else if (kind == ImageKind::Tiff) {
    // Whole strips at once when they are small (the codec then reads them
    // straight into the band) or stored a plane apart, else a few rows at a
    // time.
    const auto strip_rows = static_cast<std::uint64_t>(std::clamp<std::int64_t>(
        spec.get_int_attribute("tiff:RowsPerStrip", spec.height), 1, spec.height));
    const std::uint64_t strip = saturating_mul(strip_rows, row);
    band_rows = strip <= kBandBytes || tiff_planes_apart(spec)
                    ? strip_rows * std::max<std::uint64_t>(1, kBandBytes / std::max<std::uint64_t>(strip, 1))
                    : std::max<std::uint64_t>(1, kBandBytes / row);
    if (!tiff_decodes_by_rows(spec.get_int_attribute("tiff:Compression", 1))) codec = strip;
  } else {
    // The codec names the compression as the header does, some with a
    // level after a colon.
    const std::string compression = spec.get_string_attribute("compression");
    const std::uint64_t lines = exr_chunk_lines(std::string_view(compression).substr(0, compression.find(':')));
    const std::uint64_t chunk = saturating_mul(lines, row);
    band_rows = lines * std::max<std::uint64_t>(1, kBandBytes / std::max<std::uint64_t>(chunk, 1));
  }
  band_rows = std::min(band_rows, height);
  const std::uint64_t band = saturating_mul(band_rows, row);
  // Besides the band it is given, the TIFF and HDR readers hold what they
  // decode it from (as much again), and libtiff's RGBA interface the whole
  // picture.
  if (kind == ImageKind::Tiff || kind == ImageKind::RadianceHdr) codec = saturating_add(codec, band);
  if (kind == ImageKind::Tiff && tiff_reads_whole_as_rgba(spec))
    codec = saturating_add(codec, saturating_mul(saturating_mul(width, height), 4));
  return {static_cast<int>(band_rows), {saturating_mul(width, height), saturating_add(band, codec), 0}};
}

// ---------------------------------------------------------------- alpha

// The channel of those the codec hands back that `store_pixels` takes for
// alpha: the second of two, the fourth of four or more; none (-1) of one or
// three.
int alpha_taken(int channels) { return channels == 2 ? 1 : channels >= 4 ? 3 : -1; }

// Whether the codec hands back the picture's colour multiplied by its
// alpha, which is divided here: every kind comes as colour apart from
// alpha. The TIFF and OpenEXR readers say so the codec's way, by an alpha
// channel and no "oiio:UnassociatedAlpha": asked to, the TIFF reader keeps
// colour stored apart from alpha as it is and says so (colour stored
// multiplied, an associated alpha, it hands back as stored and does not),
// and the OpenEXR reader, whose files hold colour multiplied by alpha by
// definition, never says so. Only where it reads through libtiff's RGBA
// interface (JPEG-compressed RGBA) is the TIFF reader wrong: libtiff
// multiplies RGB colour stored apart from alpha by it, in 8-bit steps,
// while the reader reports it apart. The readers of the other kinds hand
// back colour as their files hold it, apart from alpha as their formats
// define it, and say nothing (a DDS of colour premultiplied is decoded as
// its plain twin and divided apart: `unpremultiply_dds`).
bool codec_hands_back_associated_alpha(ImageKind kind, const OIIO::ImageSpec& spec) {
  if (kind != ImageKind::Tiff && kind != ImageKind::OpenExr) return false;
  if (spec.alpha_channel < 0 || spec.alpha_channel != alpha_taken(spec.nchannels)) return false;
  if (spec.get_int_attribute("oiio:UnassociatedAlpha", 0) == 0) return true;
  return kind == ImageKind::Tiff && tiff_reads_whole_as_rgba(spec) && spec.nchannels >= 4;
}

// Whether a TIFF's first extra sample is an associated alpha, as its first
// directory says: for CMYK, whose fifth channel the codec hands back as a
// fifth ink, saying nothing of it, and which is taken here for the alpha.
bool tiff_extra_sample_is_associated_alpha(std::span<const std::uint8_t> bytes) {
  constexpr std::uint16_t kExtraSamples = 338;
  constexpr std::uint64_t kAssociatedAlpha = 1;
  const std::optional<TiffDirectory> directory = TiffDirectory::read_first(bytes);
  const auto extra = directory ? directory->integers(kExtraSamples, 1) : std::nullopt;
  return extra && extra->size() == 1 && extra->front() == kAssociatedAlpha;
}

// Divides the colour of each pixel by its alpha, for colour handed back
// multiplied by it: in floats, so that colour above its alpha (OpenEXR's
// light brighter than its coverage) stays above 1, and a pixel without
// alpha keeps none of its colour (0). Apart from `unpremultiply_dds`, whose
// results are its codec's 8-bit steps, clamped, a transparent pixel's
// colour left as it is: one body for both would change one or the other.
void divide_by_alpha(std::span<mathlib::Vec4> pixels) {
  for (mathlib::Vec4& px : pixels)
    px = px.w == 0 ? mathlib::Vec4{0, 0, 0, px.w} : mathlib::Vec4{px.x / px.w, px.y / px.w, px.z / px.w, px.w};
}

// ---------------------------------------------------------------- decoding with the codec

// Converts `count` pixels of `channels` samples of type `stored` into RGBA
// floats: the first four channels, grey copied into red, green and blue, a
// missing alpha made 1.
void store_pixels(const unsigned char* samples, OIIO::TypeDesc stored, int channels,
                  std::uint64_t count, mathlib::Vec4* out) {
  const int used = std::min(channels, 4);
  const auto pixel_bytes = static_cast<OIIO::stride_t>(stored.size()) * channels;
  constexpr std::uint64_t kChunk = 1 << 14;  // pixels converted at a time
  // Sized for the pixels given: the JPEG reader hands on a few rows at a
  // time, and room for a whole chunk made (and cleared) for each few rows
  // of a narrow picture would cost more than their decode.
  std::vector<float> floats(static_cast<std::size_t>(std::min(kChunk, count)) * static_cast<std::size_t>(used));
  for (std::uint64_t first = 0; first < count; first += kChunk) {
    const std::uint64_t n = std::min(kChunk, count - first);
    OIIO::convert_image(
        used, static_cast<int>(n), 1, 1, samples + first * static_cast<std::uint64_t>(pixel_bytes),
        stored, pixel_bytes, OIIO::AutoStride, OIIO::AutoStride, floats.data(),
        OIIO::TypeDesc::FLOAT, OIIO::AutoStride, OIIO::AutoStride, OIIO::AutoStride);
    const float* s = floats.data();
    mathlib::Vec4* px = out + first;
    for (std::uint64_t k = 0; k < n; ++k, ++px, s += used) {
      switch (used) {
        case 1:
          *px = {s[0], s[0], s[0], 1.0f};
          break;
        case 2:
          *px = {s[0], s[0], s[0], s[1]};
          break;
        case 3:
          *px = {s[0], s[1], s[2], 1.0f};
          break;
        default:
          *px = {s[0], s[1], s[2], s[3]};
          break;
      }
    }
  }
}

// The TIFF reader converts CMYK into RGB as it reads strips, but reading
// tiles it writes the four samples of each pixel into room made for the
// three it reports, past the end of the buffer. So CMYK is read as stored,
// four channels, and converted here, strips and tiles alike: each of red,
// green and blue is what its ink and the black leave of white.
bool is_cmyk_tiff(ImageKind kind, const OIIO::ImageSpec& spec) {
  return kind == ImageKind::Tiff && spec.get_string_attribute("tiff:ColorSpace") == "CMYK";
}

// L*a*b* of the CIE, which the reader would convert through libtiff's RGBA
// interface (`cielab.hpp`).
bool is_cielab_tiff(ImageKind kind, const OIIO::ImageSpec& spec) {
  constexpr int kCielab = 8;
  return kind == ImageKind::Tiff && spec.get_int_attribute("tiff:PhotometricInterpretation", 0) == kCielab;
}

// Inks that the reader leaves as stored: a CMYK picture with an extra
// sample after its inks (its alpha) comes as five channels.
bool is_separated_tiff(ImageKind kind, const OIIO::ImageSpec& spec) {
  constexpr int kSeparated = 5;
  return kind == ImageKind::Tiff && spec.get_int_attribute("tiff:PhotometricInterpretation", 0) == kSeparated;
}

// What the inks of each pixel (its first four channels) leave of white; a
// fifth channel is the alpha, else alpha is 1. Inks stored multiplied by
// their alpha (`associated_alpha`) are divided by it first: what they
// leave of white is not in proportion to them. A pixel without alpha is
// then (0, 0, 0, 0).
void cmyk_to_rgb(std::span<mathlib::Vec4> pixels, std::span<const float> alpha, bool associated_alpha) {
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    mathlib::Vec4& px = pixels[i];
    const float a = alpha.empty() ? 1.0f : alpha[i];
    if (associated_alpha && !alpha.empty()) {
      if (a == 0) {
        px = {0, 0, 0, a};
        continue;
      }
      px = {px.x / a, px.y / a, px.z / a, px.w / a};
    }
    const float white = 1.0f - px.w;
    px = {(1.0f - px.x) * white, (1.0f - px.y) * white, (1.0f - px.z) * white, a};
  }
}

// The fifth channel of `count` pixels of `channels` samples of type
// `stored`, as floats.
std::vector<float> fifth_channel(const unsigned char* samples, OIIO::TypeDesc stored, int channels,
                                 std::uint64_t count) {
  std::vector<float> out(count);
  const auto pixel_bytes = static_cast<OIIO::stride_t>(stored.size()) * channels;
  OIIO::convert_image(1, static_cast<int>(count), 1, 1, samples + 4 * stored.size(), stored, pixel_bytes,
                      OIIO::AutoStride, OIIO::AutoStride, out.data(), OIIO::TypeDesc::FLOAT, OIIO::AutoStride,
                      OIIO::AutoStride, OIIO::AutoStride);
  return out;
}

// Whether the TIFF reader may inflate the file's data itself, reading a
// Deflate strip or tile raw from libtiff and inflating it with zlib (on
// threads of its own), where it is given several strips or tiles at once
// of a file whose planes are stored together: it drops zlib's failures,
// and hands back rows that never inflated as success. Given one row or one
// tile at a time, it has libtiff decode them, which reports a failure.
// (Planes stored apart are read as whole strips through libtiff.)
bool tiff_inflated_by_reader(const OIIO::ImageSpec& spec) {
  constexpr int kDeflate = 8;
  return spec.get_int_attribute("tiff:Compression", 1) == kDeflate && !tiff_planes_apart(spec);
}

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

// Decodes `bytes` of `kind` through the codec's reader `codec`: colour apart
// from alpha, but where the codec hands back colour multiplied by alpha
// (`codec_hands_back_associated_alpha`) and the caller wants it so
// (`keep_multiplied`): that colour is then kept as it comes, and
// `multiplied` set. Dividing it to multiply it again would lose its last
// bits, and a transparent pixel's colour (light that covers nothing).
std::optional<DecodedRgba> decode_with_codec(std::span<const std::uint8_t> bytes, ImageKind kind,
                                             CodecName codec, DecodeGate& gate, bool keep_multiplied,
                                             bool& multiplied) {
  multiplied = false;
  OIIO::ImageSpec config;
  // Keep alpha as stored: the reader would otherwise premultiply on its own.
  config.attribute("oiio:UnassociatedAlpha", 1);
  // L*a*b* is read as stored from the start: the reader refuses to open
  // some (those with an alpha) for its RGBA interface.
  const bool lab_tiff = kind == ImageKind::Tiff && tiff_declares_cielab(bytes);
  if (lab_tiff) config.attribute("oiio:RawColor", 1);
  // The memory reader and the temporary copy outlive the reader object,
  // which may still touch them while it closes.
  BoundedMemReader memory(bytes.data(), bytes.size());
  TempCopy temp;
  // libtiff's messages about the bytes, which its reader opens through the
  // memory reader; watched until the reader is gone.
  std::optional<TiffDamageWatch> tiff_messages;
  if (kind == ImageKind::Tiff) tiff_messages.emplace(static_cast<OIIO::Filesystem::IOProxy*>(&memory));
  if (kind == ImageKind::OpenExr) openexr::use_fixed_threads();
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
  if (opened && !lab_tiff && is_cmyk_tiff(kind, spec)) {
    OIIO::ImageSpec as_stored = config;
    as_stored.attribute("oiio:RawColor", 1);
    opened = open(as_stored) && is_cmyk_tiff(kind, spec) && spec.nchannels == 4;
  }
  // L*a*b* of one or two bytes a sample, converted here from the white
  // point the file names; of other samples, refused.
  std::optional<CielabToRgb> lab;
  // The reader and the directory read here see L*a*b* alike, or the
  // picture would show libtiff's colours: a file they disagree on is
  // refused.
  if (opened && !lab_tiff && is_cielab_tiff(kind, spec)) return std::nullopt;
  if (opened && lab_tiff) {
    if (!is_cielab_tiff(kind, spec) || spec.nchannels < 3) return std::nullopt;
    const std::optional<Chromaticity> white = tiff_white_point(bytes);
    const OIIO::TypeDesc format = spec.channelformats.empty() ? spec.format : OIIO::TypeDesc::UNKNOWN;
    if (!white || (format.basetype != OIIO::TypeDesc::UINT8 && format.basetype != OIIO::TypeDesc::INT8 &&
                   format.basetype != OIIO::TypeDesc::UINT16 && format.basetype != OIIO::TypeDesc::INT16))
      return std::nullopt;
    lab.emplace(*white);
  }
  // Read as stored, JPEG-compressed CMYK goes through libtiff's RGBA
  // interface, which converts the inks itself.
  bool cmyk = opened && is_cmyk_tiff(kind, spec) && !tiff_reads_whole_as_rgba(spec);
  if (opened && !cmyk && is_separated_tiff(kind, spec) && !tiff_reads_whole_as_rgba(spec)) {
    // Inks other than CMYK and an alpha have no colour of their own to
    // show: refused rather than shown as red, green and blue.
    if (spec.nchannels != 5 || spec.get_int_attribute("tiff:InkSet", 1) != 1) return std::nullopt;
    cmyk = true;
  }
  // The rows and columns are addressed from the picture's origin in int.
  const auto ends_in_range = [](int origin, int size) {
    return std::int64_t{origin} + size <= INT_MAX;
  };
  if (!opened || codec_reported_damage(*input) || spec.deep || spec.width <= 0 ||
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
  const std::optional<ExrPicture> exr = kind == ImageKind::OpenExr ? read_exr_header(bytes) : std::nullopt;
  const ReadPlan plan = plan_reading(kind, spec, pixel_bytes, exr ? &*exr : nullptr, bytes);
  if (pixel_bytes == 0 || !admitted(plan.footprint, gate)) return std::nullopt;
  const std::uint64_t pixel_count = width * height;
  // Unknown: "as stored"; the codec then reads straight into the buffer.
  const OIIO::TypeDesc request =
      spec.channelformats.empty() ? OIIO::TypeDesc(OIIO::TypeDesc::UNKNOWN) : stored;
  DecodedRgba out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  // Colour handed back multiplied by alpha is divided here, as it comes,
  // unless it is kept so. Inks and L*a*b* are divided before they are
  // converted, whatever the caller wants.
  const bool associated = cmyk ? channels == 5 && tiff_extra_sample_is_associated_alpha(bytes)
                               : codec_hands_back_associated_alpha(kind, spec);
  multiplied = associated && keep_multiplied && !cmyk && !lab;
  const bool divided = associated && !multiplied && !cmyk && !lab;

  if (plan.band_rows == 0) {
    std::unique_ptr<unsigned char[]> samples(new unsigned char[pixel_count * pixel_bytes]());
    if (!input->read_image(0, 0, 0, channels, request, samples.get()) ||
        codec_reported_damage(*input))
      return std::nullopt;
    // The codec's own buffers go before the float copy is made.
    input->close();
    input.reset();
    out.pixels.resize(pixel_count);
    store_pixels(samples.get(), stored, channels, pixel_count, out.pixels.data());
    if (cmyk)
      cmyk_to_rgb(out.pixels,
                  channels == 5 ? fifth_channel(samples.get(), stored, channels, pixel_count) : std::vector<float>{},
                  associated);
    else if (divided)
      divide_by_alpha(out.pixels);
    return out;
  }

  // Room for the float copy is made once the first band has decoded (a
  // file without its pixels makes none), and filled band by band: a file
  // whose pixels end early has touched no more of it than it gave.
  const auto band_rows = static_cast<std::uint64_t>(plan.band_rows);
  std::unique_ptr<unsigned char[]> band(new unsigned char[band_rows * width * pixel_bytes]());
  const BandReader reader{*input, spec, request, pixel_bytes, kind == ImageKind::Tiff && tiff_inflated_by_reader(spec)};
  if (tiff_messages) tiff_messages->judge_from_now();
  for (std::uint64_t y = 0; y < height; y += band_rows) {
    const int first = spec.y + static_cast<int>(y);
    const int end = first + static_cast<int>(std::min(band_rows, height - y));
    if (!reader.read(first, end, band.get()) ||
        codec_reported_damage(*input, tiff_messages ? &*tiff_messages : nullptr))
      return std::nullopt;
    if (y == 0) out.pixels.reserve(pixel_count);
    const std::size_t at = out.pixels.size();
    out.pixels.resize(at + static_cast<std::size_t>(end - first) * width);
    if (lab)
      lab->convert(band.get(), stored.size(), channels, out.pixels.size() - at, associated, out.pixels.data() + at);
    else
      store_pixels(band.get(), stored, channels, out.pixels.size() - at, out.pixels.data() + at);
    if (cmyk)
      cmyk_to_rgb(std::span(out.pixels).subspan(at),
                  channels == 5 ? fifth_channel(band.get(), stored, channels, out.pixels.size() - at)
                                : std::vector<float>{},
                  associated);
    else if (divided)
      divide_by_alpha(std::span(out.pixels).subspan(at));
  }
  return out;
}

// JPEG is read through libjpeg itself (`jpeg_reader.hpp`), which judges
// every warning of a decode; its rows become floats as they come, as the
// codec's samples do, so no 8-bit copy of the picture is kept beside the
// floats (and libjpeg's coefficients of a progressive file). Room for the
// float copy is made at once and filled as the rows come.
std::optional<DecodedRgba> decode_jpeg_rgba(std::span<const std::uint8_t> bytes) {
  struct Floats final : JpegRows {
    DecodedRgba out;
    int channels = 0;
    void start(const JpegFrame& frame) override {
      out = {frame.width, frame.height, {}};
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

// ---------------------------------------------------------------- checks before opening

// OpenEXR takes a header's attributes at the sizes they declare, and sets
// up its buffers of the chunks it may have in flight while it opens a file:
// an OpenEXR file is judged from its header first, by the same plan as
// after opening.
bool exr_header_admitted(std::span<const std::uint8_t> bytes, DecodeGate& gate) {
  const std::optional<ExrPicture> header = read_exr_header(bytes);
  if (!header || header->width > INT_MAX || header->height > INT_MAX) return false;
  OIIO::ImageSpec spec;
  spec.width = static_cast<int>(header->width);
  spec.height = static_cast<int>(header->height);
  spec.tile_width = static_cast<int>(std::min<std::uint32_t>(header->tile_width, INT_MAX));
  spec.tile_height = static_cast<int>(std::min<std::uint32_t>(header->tile_height, INT_MAX));
  spec.attribute("compression", std::string(header->compression));
  return admitted(plan_reading(ImageKind::OpenExr, spec, header->pixel_bytes, &*header, bytes).footprint,
                  gate);
}

// Some readers decode the picture, or set up buffers of its size, while
// they open the file (`reads_picture_at_open`); so for those kinds the size
// the header declares is checked, and the gate asked, before anything is
// opened, and a header that cannot be read is refused. Other readers are
// checked after opening, before their pixels are read.
//
// A GIF's screen must also be one the file's bytes could fill: every pixel of
// a frame comes from an LZW code of at least 3 bits, and one code stands for
// at most 4096 pixels (the longest string its table holds). A header that
// declares more pixels than that (a few bytes claiming millions of pixels)
// is a damaged file; refusing it keeps the decoding work in proportion to
// the bytes read, whatever a dropped file declares.
bool declared_size_fits(ImageKind kind, std::span<const std::uint8_t> bytes, DecodeGate& gate) {
  if (kind == ImageKind::OpenExr) return exr_header_admitted(bytes, gate);
  if (!reads_picture_at_open(kind)) return true;
  const std::optional<DeclaredPicture> declared = declared_picture(kind, bytes);
  if (!declared) return false;
  DecodeFootprint footprint = whole_picture_footprint(declared->width, declared->height, declared->pixel_bytes);
  footprint.sample_bytes = saturating_add(footprint.sample_bytes, declared->reader_bytes);
  if (!fits_decode_limits(footprint)) return false;
  constexpr std::uint64_t kPixelsPerCode = 4096, kShortestCodeBits = 3;
  if (kind == ImageKind::Gif &&
      declared->width * declared->height > bytes.size() * 8 / kShortestCodeBits * kPixelsPerCode)
    return false;
  return gate.admit(footprint);
}

// Gives the gate of a caller the footprint with the bytes of the file.
class CountingInput final : public DecodeGate {
 public:
  CountingInput(DecodeGate& gate, std::uint64_t input_bytes) : gate_(gate), input_bytes_(input_bytes) {}
  bool admit(const DecodeFootprint& footprint) override {
    DecodeFootprint with_input = footprint;
    with_input.input_bytes = input_bytes_;
    return gate_.admit(with_input);
  }

 private:
  DecodeGate& gate_;
  std::uint64_t input_bytes_;
};

// The gate of a decode whose caller shares nothing: only the limits hold it.
class OpenGate final : public DecodeGate {
 public:
  bool admit(const DecodeFootprint&) override { return true; }
};

}  // namespace

// ---------------------------------------------------------------- entry points

std::expected<IrTexture, ImageLoadError> decode_image_rgba32f(std::span<const std::uint8_t> bytes,
                                                               std::string_view name,
                                                               bool premultiply) {
  OpenGate gate;
  return decode_image_rgba32f(bytes, name, premultiply, gate);
}

std::expected<IrTexture, ImageLoadError> decode_image_rgba32f(std::span<const std::uint8_t> bytes,
                                                               std::string_view name,
                                                               bool premultiply, DecodeGate& caller_gate) {
  CountingInput gate(caller_gate, bytes.size());
  const ImageKind kind = recognise_image_kind(bytes);
  std::optional<DecodedRgba> decoded;
  // Whether `decoded` holds colour multiplied by alpha already.
  bool multiplied = false;
  // A decode whose memory cannot be had (an allocation that throws, here or
  // inside the codec library) is a file that cannot be decoded, like any
  // other failure; codecs that fail on their own report it as an error.
  try {
    switch (kind) {
      case ImageKind::Qoi: decoded = decode_qoi(bytes, gate); break;
      case ImageKind::Farbfeld: decoded = decode_farbfeld(bytes, gate); break;
      case ImageKind::Pam: decoded = decode_pam(bytes, gate); break;
      case ImageKind::Jpeg:
        if (declared_size_fits(kind, bytes, gate)) decoded = decode_jpeg_rgba(bytes);
        break;
      case ImageKind::WebP:
        // Read through libwebp itself (`webp_reader.hpp`): the codec
        // library's reader multiplies the colours by their alpha whatever
        // it is asked, and leaves an animation's canvas outside its first
        // frame as its memory held it.
        if (has_sound_structure(kind, bytes) && declared_size_fits(kind, bytes, gate)) decoded = decode_webp(bytes);
        break;
      case ImageKind::Bmp:
        // Pixels of 16 and 32 bits are decoded here: the codec's reader
        // takes the fourth byte of 32 for alpha whatever the header says,
        // and drops the alpha of 16. So are run-length pixels: it refuses
        // the end of line common writers put after the last row, and
        // writes the rows of a grey palette past their ends. The others go
        // to the codec.
        if (const auto header = read_bmp_header(bytes); header && has_masked_pixels(*header)) {
          decoded = decode_masked_bmp(bytes, *header, gate);
          break;
        } else if (header && has_run_length_pixels(*header)) {
          decoded = decode_run_length_bmp(bytes, *header, gate);
          break;
        }
        [[fallthrough]];
      default:
        if (auto codec = codec_for(kind);
            codec && has_sound_structure(kind, bytes) && declared_size_fits(kind, bytes, gate)) {
          // An icon's first image that is a PNG is decoded as a PNG: the
          // icon reader's own handling of a PNG it cannot read is a
          // division by zero.
          const auto png = kind == ImageKind::Ico ? first_icon_png(bytes) : std::nullopt;
          if (png) {
            decoded = decode_with_codec(*png, ImageKind::Png, *codec_for(ImageKind::Png), gate, premultiply,
                                        multiplied);
          } else if (kind == ImageKind::Dds && is_premultiplied_dds(bytes)) {
            decoded = decode_with_codec(as_plain_dds(bytes), kind, *codec, gate, false, multiplied);
            if (decoded) unpremultiply_dds(decoded->pixels);
          } else {
            decoded = decode_with_codec(bytes, kind, *codec, gate, premultiply, multiplied);
          }
        }
        break;
    }
  } catch (const std::exception&) {
    decoded.reset();
  }
  if (!decoded) return std::unexpected(ImageLoadError::FormatCorrupt);

  if (premultiply && !multiplied) {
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
