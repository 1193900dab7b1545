#pragma once

#include <OpenImageIO/oiioversion.h>
#include <OpenImageIO/typedesc.h>

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"
#include "duviraza/image/float_copy.hpp"
#include "mathlib/vec.hpp"

OIIO_NAMESPACE_BEGIN
class ImageSpec;
OIIO_NAMESPACE_END

// The bridge to the codec library's general reader (OpenImageIO), which
// reads the formats that have no reader of their own here: the bytes in
// memory (or, for the few readers that cannot read memory, a private
// temporary copy), the picture read in its stored type, whole or a band of
// rows at a time, into the float copy, and what the decode holds judged
// before room is made for it. What a format knows of its files that
// changes a decode (how its reader reads bands and what it holds, which
// channels are colour and alpha, colour it hands back multiplied by alpha,
// samples it mends, colours it converts itself, pictures it reads itself,
// damage its own library reports) the format says through its
// `CodecFormat`; the bridge holds no format's knowledge.
namespace duviraza::image {

/// OpenImageIO's reader name and a file name extension that reader accepts.
struct CodecName {
  const char* format;
  const char* extension;
};

/// The bytes the reader of bands is given at once, where it lets the rows
/// be chosen: large enough that the calls cost nothing, small beside a
/// picture.
inline constexpr std::uint64_t kBandBytes = std::uint64_t{1} << 20;

/// How a format's reader reads its picture a band of rows at a time: it
/// decodes a strip, tile, chunk or scanline when it is asked for (or, for
/// PNG, inflates a row at a time), so the picture is never held in its
/// stored type whole.
struct Bands {
  std::uint64_t rows = 0;          ///< read at once; the bridge keeps them within the picture
  std::uint64_t reader_bytes = 0;  ///< the reader's own buffers, whatever the band
  /// The reader holds what it decodes the band from besides the band it is
  /// given: as much again (TIFF, Radiance HDR).
  bool holds_band_again = false;
};

/// How the picture is read, and what the decode holds of it at its highest,
/// counting every channel the file stores: the codec reads all of them,
/// whichever it is asked for.
struct ReadPlan {
  /// Rows read at a time into the float copy; 0: the whole picture is read
  /// in its stored type, the reader closed, then the floats made.
  int band_rows = 0;
  DecodeFootprint footprint;
};

/// A format's part in a decode through the codec library: the reader it is
/// read with, and what it knows of its files that the bridge asks at each
/// step of a decode. The defaults are those of a format with nothing to
/// add: read whole, colour as its files hold it, apart from alpha, the
/// codec's own report of damage alone. A format whose decodes need more
/// derives from it, one object a decode; it is used on the decode's thread
/// alone.
class CodecFormat {
 public:
  explicit CodecFormat(CodecName codec) : codec_(codec) {}
  virtual ~CodecFormat() = default;
  CodecFormat(const CodecFormat&) = delete;
  CodecFormat& operator=(const CodecFormat&) = delete;

  CodecName codec() const { return codec_; }

  /// Before the file is opened: settings of the format's own are added to
  /// those the reader is opened with (`settings`), and `handle` is the one
  /// the reader reads the bytes through (a codec's own library names it in
  /// the messages it reports about the file).
  virtual void prepare_opening(OIIO::ImageSpec& settings, const void* handle);

  /// Once the file is opened with `settings` into `opened`: other settings
  /// to open it again with, in a reader of its own; nothing keeps it open
  /// as it is.
  virtual std::optional<OIIO::ImageSpec> settings_to_reopen(const OIIO::ImageSpec& settings,
                                                            const OIIO::ImageSpec& opened);

  /// Whether the picture the file opened (last) into, `opened`, is one the
  /// format reads; false refuses the file. The format takes from it what it
  /// needs for the steps below.
  virtual bool takes(const OIIO::ImageSpec& opened);

  /// The bands the picture of `spec`, `pixel_bytes` a pixel, is read in;
  /// nothing: the reader decodes the whole picture into a buffer of its own
  /// anyway (or has had its data checked against its header), so it is
  /// read whole, in its stored type, and the reader's buffers are gone
  /// before the float copy is made.
  virtual std::optional<Bands> bands(const OIIO::ImageSpec& spec, std::uint64_t pixel_bytes) const;

  /// Whether the reader hands back the picture's colour multiplied by its
  /// alpha, which is divided (or kept, where the caller wants it so): every
  /// kind comes as colour apart from alpha.
  virtual bool hands_back_associated_alpha(const OIIO::ImageSpec& spec) const;

  /// The channels of those the reader hands back for the picture of `spec`
  /// that are its colour and its alpha: by their place
  /// (`channels_by_position`), unless the format names them otherwise.
  virtual ChannelsTaken channels_taken(const OIIO::ImageSpec& spec) const;

  /// Whether the reader is given a band one piece (a row, or a tile) at a
  /// time rather than all at once.
  virtual bool reads_piece_by_piece(const OIIO::ImageSpec& spec) const;

  /// Whether the format reads the picture's samples itself (`read_rows`),
  /// for a picture the codec's reader opens but would hand back wrong; the
  /// rest of the decode is as for any other.
  virtual bool reads_rows_itself() const;

  /// Reads `count` rows of the picture from row `first` (from its top, 0)
  /// into `out`, each pixel the samples of every channel of the picture the
  /// file opened into, in its stored type, as the codec's reader would:
  /// for a format that `reads_rows_itself`, in the order of its rows. False
  /// when they cannot be read.
  virtual bool read_rows(std::uint64_t first, std::uint64_t count, unsigned char* out);

  /// Called once the file is open and judged, before its first band is
  /// read.
  virtual void begin_reading();

  /// Whether the codec's own library has reported damage that the reader
  /// does not report itself: while the file was opened (a header or
  /// directory it read on past), or since `begin_reading`. Asked once the
  /// file is open, and after every band.
  virtual bool reported_damage() const;

  /// Mends in place `count` pixels of `channels` samples of type `stored`,
  /// as the reader (or `read_rows`) handed them back, where some are not
  /// what the file means by them, before they become floats: a format's
  /// samples that a reader turned round, or did not. Nothing by default.
  virtual void mend_samples(unsigned char* samples, OIIO::TypeDesc stored, int channels, std::uint64_t count) const;

  /// Whether the format makes the floats of its samples itself (`convert`),
  /// colours the reader does not convert: then nothing the bridge divides
  /// or keeps multiplied.
  virtual bool converts_samples() const;

  /// Converts `count` pixels of `channels` samples of type `stored` into
  /// `out`, for a format that `converts_samples`.
  virtual void convert(const unsigned char* samples, OIIO::TypeDesc stored, int channels, std::uint64_t count,
                       mathlib::Vec4* out) const;

 private:
  CodecName codec_;
};

/// The plan of reading the picture of `spec`, `pixel_bytes` a pixel, as
/// `format` reads it: whole, or in its bands, with the band, the reader's
/// buffers and the float copy counted. Saturating. Any thread.
ReadPlan plan_reading(const CodecFormat& format, const OIIO::ImageSpec& spec, std::uint64_t pixel_bytes);

/// Decodes `bytes` through the codec library's reader `format` names, as
/// `format` reads them: colour apart from alpha, but where the reader hands
/// back colour multiplied by alpha and the caller wants it so
/// (`keep_multiplied`): that colour is then kept as it comes, and the
/// result says so. The plan's footprint is judged against the limits and
/// `gate` asked before any room is made for the picture. Nothing when the
/// reader cannot open the file or reports damage (or the format does), the
/// picture is deep, empty, of a volume or past `int`'s range, the format
/// refuses it, or the decode is not admitted. Any thread; throws
/// std::bad_alloc when memory cannot be had.
std::optional<DecodedRgba> decode_with_codec(std::span<const std::uint8_t> bytes, CodecFormat& format,
                                             DecodeGate& gate, bool keep_multiplied);

}  // namespace duviraza::image
