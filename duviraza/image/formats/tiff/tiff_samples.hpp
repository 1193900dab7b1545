#pragma once

#include <cstdint>
#include <optional>
#include <span>

// What the samples of a TIFF's pixel mean, as libtiff reads the file's
// first directory (the codec library's reader reads it through libtiff
// too): its colour model, its colour samples and extra samples, and which
// of them is the alpha. One rule each, for every path a TIFF's samples
// take here (the codec's reader, libtiff's decoder, inks and L*a*b*
// converted here).
namespace duviraza::image {

/// The first directory of a TIFF as libtiff reads it, with what libtiff
/// mends as it reads it: samples past those of the colour model that
/// ExtraSamples leaves out become extra samples of no kind named (the
/// kinds it names given to the first of them), an ExtraSamples value 999
/// (a known writer's) an unassociated alpha.
struct TiffSamples {
  /// PhotometricInterpretation; nothing where the directory names none.
  std::optional<std::uint16_t> photometric;
  std::uint16_t compression = 1;
  std::uint16_t samples_per_pixel = 1;
  std::uint16_t bits_per_sample = 1;
  /// PlanarConfiguration: 2 where each sample lies in a plane of its own.
  std::uint16_t planar = 1;
  /// Extra samples as libtiff counts them.
  std::uint16_t extra_samples = 0;
  /// The kind libtiff gives the first extra sample (0 no kind named, 1
  /// associated alpha, 2 unassociated alpha); 0 where there are none.
  std::uint16_t first_extra_sample = 0;
  /// The samples the file's own ExtraSamples names the kinds of (0 without
  /// one); not `extra_samples` where libtiff counted others (they are the
  /// file's last samples).
  std::uint64_t named_extra_samples = 0;
};

/// The first directory of the TIFF in `bytes`, as libtiff reads it; nothing
/// where libtiff cannot open it. Quiet: libtiff's messages about the file
/// go nowhere (its reader reports them). Any thread.
std::optional<TiffSamples> read_tiff_samples(std::span<const std::uint8_t> bytes);

/// The colour model a TIFF's samples are read by.
struct TiffColourModel {
  /// PhotometricInterpretation.
  std::uint16_t photometric = 1;
  /// The first samples of each pixel, its colour; those after them are
  /// extra samples.
  std::uint16_t colour_samples = 1;
};

/// The colour model the samples of `s` are read by, as libtiff's RGBA
/// interface takes them: the one the directory names, where it is one the
/// reader reads (white or black at 0, RGB, a palette of one sample a pixel,
/// inks, YCbCr, CIE L*a*b*, LogL and LogLuv) and else nothing, which
/// refuses the file: other values (a mask, ICC's and ITU's L*a*b*, a colour
/// filter array, values no writer uses) would decode as something else than
/// the file means. Where the directory names none, libtiff takes the first
/// sample for grey (its colour samples and those after them for extra
/// samples): white at 0 for the CCITT codes, else black at 0. A colour
/// model's colour samples are the first ones: one of grey, a palette and
/// LogL, three of RGB, YCbCr, CIE L*a*b* and LogLuv, four of inks. Where
/// ExtraSamples leaves fewer, libtiff reads grey, a palette, inks, YCbCr
/// and LogL from the first samples all the same, and the rest of the
/// pixel's samples are its extra samples; the others (and a file of fewer
/// samples than its colour takes) it cannot read, and nor does the reader:
/// nothing. A palette of more than one sample a pixel the codec's reader
/// reads as one of a sample a pixel: nothing too. Pure.
std::optional<TiffColourModel> tiff_colour_model(const TiffSamples& s);

/// Whether the first extra sample of a TIFF is its alpha, and how its
/// colour is stored with it.
enum class TiffAlpha {
  kNone,          ///< no alpha: the picture is opaque
  kAssociated,    ///< colour stored multiplied by the alpha
  kUnassociated,  ///< colour stored apart from the alpha
};

/// The alpha of a TIFF of `s` read as the colour model `model`
/// (`tiff_colour_model`), its first extra sample where there is one. Where
/// libtiff's RGBA interface shows an alpha (RGB; grey in planes apart, and
/// in planes together of a byte a sample and one extra sample, a directory
/// naming no colour model alike), as it takes it: of the kind libtiff
/// gives it, an alpha where that is one, and where it is of no kind named,
/// an associated alpha of a picture of four samples or more (of writers of
/// RGBA that leave its kind out), else none. Where it shows none (grey of
/// other samples, inks, L*a*b*), the first extra sample is the alpha where
/// the file's ExtraSamples names all its extra samples (no more, no fewer)
/// and the first an alpha; else the picture is opaque. The samples after
/// it are never colour nor alpha. Pure.
TiffAlpha tiff_alpha(const TiffSamples& s, const TiffColourModel& model);

}  // namespace duviraza::image
