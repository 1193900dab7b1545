#include "duviraza/image/formats/tiff/tiff_samples.hpp"

#include "duviraza/image/formats/tiff/tiff_directory.hpp"
#include "duviraza/image/formats/tiff/tiff_memory.hpp"

#include <tiffio.h>

#include <algorithm>
#include <iterator>

namespace duviraza::image {
namespace {

// The samples the colour of `photometric` takes; 0 for a colour model the
// reader does not read.
int colour_samples_of(std::uint16_t photometric) {
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_LOGL:
      return 1;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_LOGLUV:
      return 3;
    case PHOTOMETRIC_SEPARATED:
      return 4;
    default:
      return 0;
  }
}

// Whether libtiff's RGBA interface reads the colour of `photometric` from
// the first samples of a pixel whatever ExtraSamples names: grey, a
// palette, inks, YCbCr and LogL.
bool colour_read_by_place(std::uint16_t photometric) {
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_SEPARATED:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_LOGL:
      return true;
    default:
      return false;
  }
}

// The alpha an extra sample of `kind` is; nothing of no kind named.
std::optional<TiffAlpha> alpha_of_kind(std::uint16_t kind) {
  if (kind == EXTRASAMPLE_ASSOCALPHA) return TiffAlpha::kAssociated;
  if (kind == EXTRASAMPLE_UNASSALPHA) return TiffAlpha::kUnassociated;
  return std::nullopt;
}

}  // namespace

std::optional<TiffSamples> read_tiff_samples(std::span<const std::uint8_t> bytes) {
  TiffMemorySource source{bytes};
  const TiffPtr tif = open_quiet_tiff_in_memory(source);
  if (!tif) return std::nullopt;
  TiffSamples s;
  std::uint16_t photometric = 0;
  if (TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric)) s.photometric = photometric;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &s.compression);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &s.samples_per_pixel);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &s.bits_per_sample);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &s.planar);
  // libtiff has counted the samples past the colour's as extra samples,
  // and their kinds are as many.
  std::uint16_t* kinds = nullptr;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &s.extra_samples, &kinds);
  if (s.extra_samples > 0 && kinds) s.first_extra_sample = kinds[0];
  if (!kinds) s.extra_samples = 0;
  // What the file's own ExtraSamples counts, read from the same directory
  // (libtiff's count where it cannot be read here).
  s.named_extra_samples = s.extra_samples;
  if (const std::optional<TiffDirectory> directory = TiffDirectory::read_first(bytes))
    s.named_extra_samples = directory->count(TIFFTAG_EXTRASAMPLES).value_or(0);
  return s;
}

std::optional<TiffColourModel> tiff_colour_model(const TiffSamples& s) {
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  if (s.photometric) {
    photometric = *s.photometric;
  } else {
    constexpr std::uint16_t kCcitt[] = {COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4,
                                        COMPRESSION_CCITTRLEW};
    if (std::find(std::begin(kCcitt), std::end(kCcitt), s.compression) != std::end(kCcitt))
      photometric = PHOTOMETRIC_MINISWHITE;
  }
  const int colour = colour_samples_of(photometric);
  if (colour == 0 || s.samples_per_pixel < colour) return std::nullopt;
  // ExtraSamples leaving the colour fewer samples than it takes: libtiff
  // takes those it needs all the same, or (a directory naming no colour
  // model among them) cannot read the file.
  const bool colour_left = int{s.samples_per_pixel} - int{s.extra_samples} >= colour;
  if (!colour_left && !(s.photometric && colour_read_by_place(photometric))) return std::nullopt;
  if (photometric == PHOTOMETRIC_PALETTE && s.samples_per_pixel > 1) return std::nullopt;
  return TiffColourModel{photometric, static_cast<std::uint16_t>(colour)};
}

TiffAlpha tiff_alpha(const TiffSamples& s, const TiffColourModel& model) {
  const int extra = int{s.samples_per_pixel} - int{model.colour_samples};
  if (extra <= 0) return TiffAlpha::kNone;
  const bool grey = model.photometric == PHOTOMETRIC_MINISWHITE || model.photometric == PHOTOMETRIC_MINISBLACK;
  const bool planes_apart = s.planar == PLANARCONFIG_SEPARATE && s.samples_per_pixel > 1;
  const bool shown_by_libtiff =
      model.photometric == PHOTOMETRIC_RGB ||
      (grey && (planes_apart || (s.bits_per_sample == 8 && s.samples_per_pixel == 2)));
  if (shown_by_libtiff) {
    if (const std::optional<TiffAlpha> alpha = alpha_of_kind(s.first_extra_sample)) return *alpha;
    return s.first_extra_sample == EXTRASAMPLE_UNSPECIFIED && s.samples_per_pixel > 3 ? TiffAlpha::kAssociated
                                                                                      : TiffAlpha::kNone;
  }
  if (s.named_extra_samples != static_cast<std::uint64_t>(extra)) return TiffAlpha::kNone;
  return alpha_of_kind(s.first_extra_sample).value_or(TiffAlpha::kNone);
}

}  // namespace duviraza::image
