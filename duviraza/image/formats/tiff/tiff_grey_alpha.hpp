#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "duviraza/image/formats/tiff/tiff_damage_watch.hpp"

// A JPEG-compressed TIFF of grey and extra samples of a byte each, two
// samples or four or more (three the codec library's reader reads from
// libtiff's decoder). The reader hands it to libtiff's RGBA interface,
// which gives each pixel as (grey, grey, grey, alpha), or of more than one
// extra sample (grey, grey, grey, opaque), and hands back the first samples
// of those four: of two, the grey twice, the alpha lost. So its samples are
// decoded here by libtiff's own decoder, as the reader reads those of any
// other compression, and handed back as stored (`tiff_grey.hpp` says which
// are colour and alpha, and turns round the grey of a file whose white is
// 0). (The RGBA interface gives the same grey and alpha of two samples, as
// stored whatever the alpha, but drops an extra sample of no kind named,
// which is alpha here as in any other TIFF, and misplaces the rows of a
// tile that passes the picture's right edge.)
namespace duviraza::image {

/// Reads the grey and extra samples of the first picture of a TIFF in
/// memory, of a byte each, through libtiff's decoder. Used on one thread at
/// a time.
class TiffGreyAlphaReader {
 public:
  /// Opens the first directory of the TIFF in `bytes`, which outlive the
  /// reader, as libtiff reads it; what libtiff then reports about its
  /// pixels goes to `watch`, which outlives the reader too. Nothing when
  /// libtiff cannot open it, or its picture is not `width` x `height` of
  /// `samples` samples of 8 bits (two or more), grey (0 black or 0 white)
  /// and others.
  static std::unique_ptr<TiffGreyAlphaReader> open(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                   std::uint32_t height, std::uint16_t samples,
                                                   TiffDamageWatch& watch);

  ~TiffGreyAlphaReader();
  TiffGreyAlphaReader(const TiffGreyAlphaReader&) = delete;
  TiffGreyAlphaReader& operator=(const TiffGreyAlphaReader&) = delete;

  /// Writes `count` rows from row `first` (0 at the top) into `out`, a byte
  /// of grey and one of each extra sample a pixel, as stored. The whole
  /// picture is decoded at the first call, a strip or tile at a time (width
  /// x height x samples bytes held until the reader goes). False when
  /// libtiff cannot decode it, or the rows lie outside the picture.
  bool read_rows(std::uint64_t first, std::uint64_t count, unsigned char* out);

 private:
  struct State;
  explicit TiffGreyAlphaReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace duviraza::image
