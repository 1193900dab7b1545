#include "duviraza/image/formats/tiff/tiff_samples.hpp"

#include "duviraza/image/formats/tiff/tiff_memory.hpp"

#include <tiffio.h>

#include <algorithm>
#include <iterator>

namespace duviraza::image {

std::optional<TiffSamples> read_tiff_samples(std::span<const std::uint8_t> bytes) {
  TiffMemorySource source{bytes};
  const TiffPtr tif = open_quiet_tiff_in_memory(source);
  if (!tif) return std::nullopt;
  TiffSamples s;
  std::uint16_t photometric = 0;
  if (TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric)) s.photometric = photometric;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &s.compression);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &s.samples_per_pixel);
  // libtiff has counted the samples past the colour's as extra samples,
  // and their kinds are as many.
  std::uint16_t* kinds = nullptr;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &s.extra_samples, &kinds);
  if (s.extra_samples > 0 && kinds) s.first_extra_sample = kinds[0];
  if (!kinds) s.extra_samples = 0;
  return s;
}

std::optional<std::uint16_t> tiff_colour_model(const TiffSamples& s) {
  const int colour_samples = int{s.samples_per_pixel} - int{s.extra_samples};
  if (!s.photometric) {
    constexpr std::uint16_t kCcitt[] = {COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4,
                                        COMPRESSION_CCITTRLEW};
    if (colour_samples < 1) return std::nullopt;
    return std::find(std::begin(kCcitt), std::end(kCcitt), s.compression) != std::end(kCcitt)
               ? std::uint16_t{PHOTOMETRIC_MINISWHITE}
               : std::uint16_t{PHOTOMETRIC_MINISBLACK};
  }
  switch (*s.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_SEPARATED:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
      return s.photometric;
    case PHOTOMETRIC_RGB:
      // One or two samples of RGB are no colour: libtiff cannot read them,
      // and the codec's reader would show them as grey.
      if (colour_samples < 3) return std::nullopt;
      return s.photometric;
    default:
      return std::nullopt;
  }
}

TiffAlpha tiff_alpha(const TiffSamples& s, std::uint16_t model) {
  if (s.extra_samples == 0) return TiffAlpha::kNone;
  switch (s.first_extra_sample) {
    case EXTRASAMPLE_ASSOCALPHA:
      return TiffAlpha::kAssociated;
    case EXTRASAMPLE_UNASSALPHA:
      return TiffAlpha::kUnassociated;
    case EXTRASAMPLE_UNSPECIFIED:
      return model == PHOTOMETRIC_RGB ? TiffAlpha::kAssociated : TiffAlpha::kNone;
    default:
      return TiffAlpha::kNone;
  }
}

}  // namespace duviraza::image
