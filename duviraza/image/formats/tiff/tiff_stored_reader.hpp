#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "duviraza/image/formats/tiff/tiff_damage_watch.hpp"

// The samples of a TIFF read as stored through libtiff's own decoder, for
// the pictures the codec library's reader opens but hands back wrong:
// - JPEG-compressed grey and extra samples of a byte each, two samples or
//   four or more (three the codec's reader reads from libtiff's decoder):
//   the reader hands them to libtiff's RGBA interface, which gives each
//   pixel as (grey, grey, grey, alpha), or of more than one extra sample
//   (grey, grey, grey, opaque), and hands back the first samples of those
//   four: of two, the grey twice, the alpha lost. (The RGBA interface gives
//   the same grey and alpha of two samples, as stored whatever the alpha,
//   but misplaces the rows of a tile that passes the picture's right edge.)
// - 64-bit floats in tiles or in compressed strips, which the reader
//   hands back as zeros, or as samples of other pixels (it reads them
//   right in uncompressed strips only).
// - JPEG-compressed RGB of a byte a sample and five samples or more in
//   planes apart, whose samples the reader copies from libtiff's RGBA
//   interface's four a pixel, past the end of its picture.
// - Samples of 1, 2 or 4 bits that the reader takes for bytes (of a
//   directory without BitsPerSample, which is 1 bit): it reads each piece
//   past what libtiff decoded into it. They are handed back widened into
//   bytes, as the reader widens such samples where it reads them right.
// They are read here a strip or tile at a time, as the reader reads those
// of any other kind, and handed back as stored, in this machine's byte
// order (`tiff_grey.hpp` and `tiff_samples.hpp` say which are colour and
// alpha; `tiff_grey.hpp` turns round the grey of a file whose white is 0).
namespace duviraza::image {

/// Reads the samples of the first picture of a TIFF in memory through
/// libtiff's decoder, a band of rows at a time. Used on one thread at a
/// time.
class TiffStoredReader {
 public:
  /// The picture the reader expects the file to hold.
  struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 0;        ///< a pixel's
    std::uint16_t bits = 0;           ///< a sample's: 1, 2 or 4 (unsigned), or whole bytes
    std::uint16_t sample_format = 1;  ///< libtiff's SAMPLEFORMAT_...
  };

  /// Opens the first directory of the TIFF in `bytes`, which outlive the
  /// reader, as libtiff reads it; what libtiff then reports about its
  /// pixels goes to `watch`, which outlives the reader too. Nothing when
  /// libtiff cannot open it, or its picture is not `picture` (its samples
  /// of whole bytes, or unsigned of 1, 2 or 4 bits).
  static std::unique_ptr<TiffStoredReader> open(std::span<const std::uint8_t> bytes, const Picture& picture,
                                                TiffDamageWatch& watch);

  ~TiffStoredReader();
  TiffStoredReader(const TiffStoredReader&) = delete;
  TiffStoredReader& operator=(const TiffStoredReader&) = delete;

  /// Writes `count` rows from row `first` (0 at the top) into `out`, every
  /// sample of each pixel as stored (of fewer bits than a byte, widened
  /// into a byte). Strips are decoded a row at a time (a
  /// plane's row apart where planes are stored apart, through a buffer of
  /// one such row), tiles a tile at a time through a buffer of one tile;
  /// rows are best asked for in order, in bands of whole strips or rows of
  /// tiles. False when libtiff cannot decode them, or the rows lie outside
  /// the picture.
  bool read_rows(std::uint64_t first, std::uint64_t count, unsigned char* out);

 private:
  struct State;
  explicit TiffStoredReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace duviraza::image
