#include "duviraza/image/formats/tiff/tiff.hpp"

#include <OpenImageIO/imageio.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "duviraza/image/codec_bridge.hpp"
#include "duviraza/image/float_copy.hpp"
#include "duviraza/image/formats/tiff/cielab.hpp"
#include "duviraza/image/formats/tiff/tiff_damage_watch.hpp"
#include "duviraza/image/formats/tiff/tiff_grey.hpp"
#include "duviraza/image/formats/tiff/tiff_samples.hpp"
#include "duviraza/image/formats/tiff/tiff_stored_reader.hpp"
#include "duviraza/image/signature.hpp"
#include "support/saturating.hpp"

// Sections: how the reader reads a TIFF, colours converted here, the
// reading.
namespace duviraza::image {
namespace {

using support::saturating_add;
using support::saturating_mul;

// ---------------------------------------------------------------- how the reader reads a TIFF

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
// the reader does not convert itself (YCbCr, LogL, LogLuv) but CIE
// L*a*b*, which is read as stored and converted here.
bool tiff_reads_whole_as_rgba(const OIIO::ImageSpec& spec) {
  const int compression = spec.get_int_attribute("tiff:Compression", 1);
  const int photometric = spec.get_int_attribute("tiff:PhotometricInterpretation", 1);
  constexpr int kConverted[] = {PHOTOMETRIC_YCBCR, PHOTOMETRIC_LOGL, PHOTOMETRIC_LOGLUV};
  return ((compression == 6 || compression == 7) && spec.nchannels != 3) ||
         std::find(std::begin(kConverted), std::end(kConverted), photometric) !=
             std::end(kConverted);
}

// Whether the colour model (`tiff_colour_model`) is grey, black at 0 or
// white at 0 (`tiff_grey.hpp`).
bool is_grey(std::uint16_t model) { return model == PHOTOMETRIC_MINISWHITE || model == PHOTOMETRIC_MINISBLACK; }

// Whether the TIFF reader reads grey (`model`) and extra samples, of a byte
// each, through libtiff's RGBA interface (JPEG-compressed), and hands back
// the grey in the alpha's place (`tiff_stored_reader.hpp`).
bool tiff_loses_alpha_of_grey(const OIIO::ImageSpec& spec, std::uint16_t model) {
  return tiff_reads_whole_as_rgba(spec) && spec.nchannels >= 2 && is_grey(model) &&
         spec.channelformats.empty() && spec.format == OIIO::TypeDesc::UINT8;
}

// Whether the TIFF reader hands back 64-bit floats wrong: it reads them
// right in uncompressed strips only (`tiff_stored_reader.hpp`), so all are
// read here.
bool tiff_misreads_doubles(const OIIO::ImageSpec& spec) {
  return spec.channelformats.empty() && spec.format == OIIO::TypeDesc::DOUBLE;
}

// Whether the TIFF reader takes the samples of a file for samples of other
// bits than libtiff decodes (`bits`, as libtiff reads the directory): a
// directory without BitsPerSample, which TIFF and libtiff take for 1 bit a
// sample, it takes for a byte, and it would read each piece past what
// libtiff decoded into it. A palette's indices it widens into colours of a
// byte itself.
bool tiff_reader_bits_differ(const OIIO::ImageSpec& spec, std::uint16_t model, std::uint16_t bits) {
  return model != PHOTOMETRIC_PALETTE && spec.get_int_attribute("oiio:BitsPerSample", 0) != bits;
}

// Whether the TIFF reader is given each plane of a strip apart: it reads
// them as whole strips only, since libtiff cannot read a row out of the
// middle of a compressed strip of one plane after a row of another.
bool tiff_planes_apart(const OIIO::ImageSpec& spec) {
  constexpr int kSeparate = 2, kPalette = 3;
  return spec.get_int_attribute("tiff:PlanarConfiguration", 1) == kSeparate && spec.nchannels > 1 &&
         spec.get_int_attribute("tiff:PhotometricInterpretation", 1) != kPalette;
}

// Whether the TIFF reader reads RGB (`model`) of a byte a sample,
// JPEG-compressed in planes apart, through libtiff's RGBA interface and
// copies each pixel's samples out of libtiff's four: of five samples or
// more, it reads past the end of libtiff's picture. They are read here
// (`tiff_stored_reader.hpp`).
bool tiff_overreads_rgba_planes(const OIIO::ImageSpec& spec, std::uint16_t model) {
  return tiff_reads_whole_as_rgba(spec) && tiff_planes_apart(spec) && spec.nchannels > 4 &&
         model == PHOTOMETRIC_RGB && spec.channelformats.empty() && spec.format == OIIO::TypeDesc::UINT8;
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

// The TIFF reader decodes a strip or tile when it is asked for, so a band
// of rows at a time is read: a row of tiles for tiled files (the codec
// reads and decompresses the whole tiles, past the picture's right edge
// too); else whole strips at once when they are small (the codec then
// reads them straight into the band) or stored a plane apart, else a few
// rows at a time. Besides the band it is given, the reader holds what it
// decodes it from (as much again), and libtiff's RGBA interface the whole
// picture (`whole_as_rgba`). What is read here through libtiff's decoder
// holds no more (`tiff_stored_reader.hpp`).
Bands tiff_bands(const OIIO::ImageSpec& spec, std::uint64_t pixel_bytes, bool whole_as_rgba) {
  const auto width = static_cast<std::uint64_t>(spec.width),
             height = static_cast<std::uint64_t>(spec.height);
  const std::uint64_t row = saturating_mul(width, pixel_bytes);
  std::uint64_t band_rows = 0, codec = 0;
  if (spec.tile_width > 0 && spec.tile_height > 0) {
    band_rows = static_cast<std::uint64_t>(spec.tile_height);
    const std::uint64_t tile_width = static_cast<std::uint64_t>(spec.tile_width);
    const std::uint64_t tile_row =
        saturating_mul(saturating_mul(band_rows, (width + tile_width - 1) / tile_width * tile_width), pixel_bytes);
    codec = saturating_mul(2, tile_row);
  } else {
    const auto strip_rows = static_cast<std::uint64_t>(std::clamp<std::int64_t>(
        spec.get_int_attribute("tiff:RowsPerStrip", spec.height), 1, spec.height));
    const std::uint64_t strip = saturating_mul(strip_rows, row);
    band_rows = strip <= kBandBytes || tiff_planes_apart(spec)
                    ? strip_rows * std::max<std::uint64_t>(1, kBandBytes / std::max<std::uint64_t>(strip, 1))
                    : std::max<std::uint64_t>(1, kBandBytes / row);
    if (!tiff_decodes_by_rows(spec.get_int_attribute("tiff:Compression", 1))) codec = strip;
  }
  if (whole_as_rgba) {
    const std::uint64_t pixel = std::max<std::uint64_t>(4, static_cast<std::uint64_t>(spec.nchannels));
    codec = saturating_add(codec, saturating_mul(saturating_mul(width, height), pixel));
  }
  return {band_rows, codec, true};
}

// ---------------------------------------------------------------- colours converted here

// The TIFF reader converts CMYK into RGB as it reads strips, but reading
// tiles it writes the four samples of each pixel into room made for the
// three it reports, past the end of the buffer. So CMYK is read as stored,
// four channels, and converted here, strips and tiles alike: each of red,
// green and blue is what its ink and the black leave of white.
bool is_cmyk_tiff(const OIIO::ImageSpec& spec) { return spec.get_string_attribute("tiff:ColorSpace") == "CMYK"; }

// L*a*b* of the CIE, which the reader would convert through libtiff's RGBA
// interface (`cielab.hpp`).
bool is_cielab_tiff(const OIIO::ImageSpec& spec) {
  constexpr int kCielab = 8;
  return spec.get_int_attribute("tiff:PhotometricInterpretation", 0) == kCielab;
}

// Inks that the reader leaves as stored: a CMYK picture with an extra
// sample after its inks (its alpha) comes as five channels.
bool is_separated_tiff(const OIIO::ImageSpec& spec) {
  constexpr int kSeparated = 5;
  return spec.get_int_attribute("tiff:PhotometricInterpretation", 0) == kSeparated;
}

// What the inks of each pixel (its first four channels) leave of white;
// its alpha is `alpha` (the fifth channel, where it is one), else 1. Inks
// stored multiplied by their alpha (`associated_alpha`) are divided by it
// first: what they leave of white is not in proportion to them. Where
// alpha is 0, or so small that a quotient is not finite, the inks stay as
// stored, as colour does (`divide_by_alpha`).
void cmyk_to_rgb(std::span<mathlib::Vec4> pixels, std::span<const float> alpha, bool associated_alpha) {
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    mathlib::Vec4& px = pixels[i];
    const float a = alpha.empty() ? 1.0f : alpha[i];
    if (associated_alpha && !alpha.empty()) {
      const mathlib::Vec4 divided{px.x / a, px.y / a, px.z / a, px.w / a};
      if (std::isfinite(divided.x) && std::isfinite(divided.y) && std::isfinite(divided.z) && std::isfinite(divided.w))
        px = divided;
    }
    // Inks far past 1 (a float file's) leave products past a float's
    // reach: held to the largest finite value, as the samples themselves are.
    const auto left_of_white = [white = 1.0f - px.w](float ink) {
      return finite_sample((1.0f - ink) * white, std::numeric_limits<float>::max());
    };
    px = {left_of_white(px.x), left_of_white(px.y), left_of_white(px.z), a};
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
  const float largest = largest_finite_sample(stored);
  for (float& v : out) v = finite_sample(v, largest);
  return out;
}

// ---------------------------------------------------------------- the reading

// A TIFF's part in its decode through the codec library.
class TiffReading final : public CodecFormat {
 public:
  explicit TiffReading(std::span<const std::uint8_t> bytes) : CodecFormat({"tiff", "tif"}), bytes_(bytes) {}

  void prepare_opening(OIIO::ImageSpec& settings, const void* handle) override {
    // L*a*b* is read as stored from the start: the reader refuses to open
    // some (those with an alpha) for its RGBA interface.
    declares_cielab_ = tiff_declares_cielab(bytes_);
    if (declares_cielab_) settings.attribute("oiio:RawColor", 1);
    // libtiff's messages about the bytes, which its reader opens through the
    // memory reader; watched until the reader is gone.
    messages_.emplace(handle);
  }

  std::optional<OIIO::ImageSpec> settings_to_reopen(const OIIO::ImageSpec& settings,
                                                    const OIIO::ImageSpec& opened) override {
    if (declares_cielab_ || !is_cmyk_tiff(opened)) return std::nullopt;
    reopened_as_stored_ = true;
    OIIO::ImageSpec as_stored = settings;
    as_stored.attribute("oiio:RawColor", 1);
    return as_stored;
  }

  bool takes(const OIIO::ImageSpec& spec) override {
    if (reopened_as_stored_ && !(is_cmyk_tiff(spec) && spec.nchannels == 4)) return false;
    // A colour model the reader does not read (or one without the colour
    // samples it takes) would decode as another: refused.
    const std::optional<TiffSamples> samples = read_tiff_samples(bytes_);
    const std::optional<TiffColourModel> model = samples ? tiff_colour_model(*samples) : std::nullopt;
    if (!model) return false;
    model_ = model->photometric;
    alpha_ = tiff_alpha(*samples, *model);
    // The reader and the directory read here see L*a*b* alike, or the
    // picture would show libtiff's colours: a file they disagree on is
    // refused.
    if (!declares_cielab_ && is_cielab_tiff(spec)) return false;
    if (declares_cielab_) {
      // L*a*b* of one or two bytes a sample, converted here from the white
      // point the file names; of other samples (of fewer bits too, which the
      // reader widens into bytes), refused.
      if (!is_cielab_tiff(spec) || spec.nchannels < 3 ||
          (samples->bits_per_sample != 8 && samples->bits_per_sample != 16))
        return false;
      const std::optional<Chromaticity> white = tiff_white_point(bytes_);
      const OIIO::TypeDesc format = spec.channelformats.empty() ? spec.format : OIIO::TypeDesc::UNKNOWN;
      if (!white || (format.basetype != OIIO::TypeDesc::UINT8 && format.basetype != OIIO::TypeDesc::INT8 &&
                     format.basetype != OIIO::TypeDesc::UINT16 && format.basetype != OIIO::TypeDesc::INT16))
        return false;
      lab_.emplace(*white);
    }
    // Read as stored, JPEG-compressed CMYK goes through libtiff's RGBA
    // interface, which converts the inks itself.
    cmyk_ = is_cmyk_tiff(spec) && !tiff_reads_whole_as_rgba(spec);
    if (!cmyk_ && is_separated_tiff(spec) && !tiff_reads_whole_as_rgba(spec)) {
      // Inks other than CMYK and an alpha have no colour of their own to
      // show: refused rather than shown as red, green and blue.
      if (spec.nchannels != 5 || spec.get_int_attribute("tiff:InkSet", 1) != 1) return false;
      cmyk_ = true;
    }
    const bool doubles = tiff_misreads_doubles(spec);
    // Samples of fewer bits than a byte that the reader takes for bytes are
    // read here as stored, widened into bytes as the reader widens those it
    // reads right; of other bits, or read otherwise, refused.
    const bool widened = tiff_reader_bits_differ(spec, model_, samples->bits_per_sample);
    if (widened && !(samples->bits_per_sample < 8 && spec.channelformats.empty() &&
                     spec.format == OIIO::TypeDesc::UINT8 && !tiff_reads_whole_as_rgba(spec) && !declares_cielab_))
      return false;
    if (doubles || tiff_loses_alpha_of_grey(spec, model_) || tiff_overreads_rgba_planes(spec, model_) || widened) {
      const std::uint16_t bits = widened ? samples->bits_per_sample : doubles ? 64 : 8;
      const TiffStoredReader::Picture picture{.width = static_cast<std::uint32_t>(spec.width),
                                              .height = static_cast<std::uint32_t>(spec.height),
                                              .samples = static_cast<std::uint16_t>(spec.nchannels),
                                              .bits = bits,
                                              .sample_format = static_cast<std::uint16_t>(
                                                  doubles ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT)};
      stored_ = TiffStoredReader::open(bytes_, picture, *messages_);
      if (!stored_) return false;
    }
    // What libtiff's RGBA interface hands back: it reads the colour model
    // itself.
    rgba_ = !stored_ && tiff_reads_whole_as_rgba(spec);
    // Grey is taken as grey wherever its samples come as stored: not through
    // libtiff's RGBA interface, which gives grey in all three colours.
    grey_ = is_grey(model_) && !rgba_;
    if (model_ == PHOTOMETRIC_MINISWHITE) {
      // The codec's reader turns round what it takes for white at 0; a
      // directory that names no colour model it takes for black at 0.
      const bool codec_turns = spec.get_int_attribute("tiff:PhotometricInterpretation", -1) == model_;
      white_at_0_reader_ = rgba_                   ? GreyReader::kRgbaInterface
                           : stored_ || !codec_turns ? GreyReader::kAsStored
                                                     : GreyReader::kCodec;
    }
    // Inks and L*a*b* stored multiplied by an associated alpha are divided
    // before they are converted, whatever the caller wants. A CMYK TIFF's
    // fifth channel is its alpha, where it is one.
    cmyk_alpha_ = cmyk_ && spec.nchannels == 5 && alpha_ != TiffAlpha::kNone;
    return true;
  }

  std::optional<Bands> bands(const OIIO::ImageSpec& spec, std::uint64_t pixel_bytes) const override {
    return tiff_bands(spec, pixel_bytes, rgba_);
  }

  // The TIFF reader hands back colour as stored, apart from an
  // unassociated alpha or multiplied by an associated one, as the first
  // directory's ExtraSamples names the alpha taken (`tiff_alpha`). Only
  // where it reads through libtiff's RGBA interface is it otherwise:
  // libtiff multiplies RGB colour stored apart from alpha by it, in 8-bit
  // steps, and hands back an opaque alpha of colour models it shows
  // without one (grey libtiff leaves as stored).
  bool hands_back_associated_alpha(const OIIO::ImageSpec& spec) const override {
    if (channels_taken(spec).alpha < 0) return false;
    return rgba_ || alpha_ == TiffAlpha::kAssociated;
  }

  // Grey (the first channel) or RGB (the first three), and the first extra
  // sample where it is the alpha (`tiff_alpha`); libtiff's RGBA interface
  // hands back RGB and its own alpha, the fourth of its samples, of which
  // the reader hands back as many as the file stores.
  ChannelsTaken channels_taken(const OIIO::ImageSpec& spec) const override {
    if (rgba_)
      return spec.nchannels >= 3 ? ChannelsTaken{0, 1, 2, spec.nchannels >= 4 ? 3 : -1} : ChannelsTaken{0, 0, 0, -1};
    if (grey_) return grey_channels_taken(alpha_ != TiffAlpha::kNone);
    return {0, 1, 2, spec.nchannels >= 4 && alpha_ != TiffAlpha::kNone ? 3 : -1};
  }

  bool reads_piece_by_piece(const OIIO::ImageSpec& spec) const override { return tiff_inflated_by_reader(spec); }

  bool reads_rows_itself() const override { return stored_ != nullptr; }

  bool read_rows(std::uint64_t first, std::uint64_t count, unsigned char* out) override {
    return stored_->read_rows(first, count, out);
  }

  void begin_reading() override { messages_->judge_from_now(); }

  void mend_samples(unsigned char* samples, OIIO::TypeDesc stored, int channels, std::uint64_t count) const override {
    if (white_at_0_reader_)
      turn_samples_round(samples, stored, channels, count, samples_to_turn_round(*white_at_0_reader_, stored));
  }

  bool reported_damage() const override { return messages_->reported_damage(); }

  bool converts_samples() const override { return cmyk_ || lab_.has_value(); }

  void convert(const unsigned char* samples, OIIO::TypeDesc stored, int channels, std::uint64_t count,
               mathlib::Vec4* out) const override {
    if (lab_) {
      lab_->convert(samples, stored.size(), channels, count, alpha_, out);
      return;
    }
    store_pixels(samples, stored, channels, count, out);
    cmyk_to_rgb(std::span(out, count),
                cmyk_alpha_ ? fifth_channel(samples, stored, channels, count) : std::vector<float>{},
                alpha_ == TiffAlpha::kAssociated);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool declares_cielab_ = false;
  bool reopened_as_stored_ = false;
  std::optional<TiffDamageWatch> messages_;
  // The colour model the samples are read by, and what the first extra
  // sample is.
  std::uint16_t model_ = PHOTOMETRIC_MINISBLACK;
  TiffAlpha alpha_ = TiffAlpha::kNone;
  // L*a*b* of one or two bytes a sample, converted from the file's white
  // point; CMYK (and its alpha, where it has one) read as stored.
  std::optional<CielabToRgb> lab_;
  bool cmyk_ = false;
  bool cmyk_alpha_ = false;
  // Grey and its alpha taken, the other extra samples left out; who hands
  // back the samples of grey whose white is 0.
  bool grey_ = false;
  std::optional<GreyReader> white_at_0_reader_;
  // The picture as libtiff's RGBA interface hands it back.
  bool rgba_ = false;
  // Samples decoded here by libtiff, not by the reader.
  std::unique_ptr<TiffStoredReader> stored_;
};

}  // namespace

// Classic TIFF, and BigTIFF (64-bit offsets), which libtiff reads alike.
bool has_tiff_signature(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  return starts_with(b, "MM\x00\x2a"sv) || starts_with(b, "II\x2a\x00"sv) || starts_with(b, "MM\x00\x2b"sv) ||
         starts_with(b, "II\x2b\x00"sv);
}

std::optional<DecodedRgba> read_tiff(std::span<const std::uint8_t> bytes, DecodeGate& gate, bool premultiply) {
  TiffReading reading(bytes);
  return decode_with_codec(bytes, reading, gate, premultiply);
}

}  // namespace duviraza::image
