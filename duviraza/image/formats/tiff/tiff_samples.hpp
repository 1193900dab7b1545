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
/// ExtraSamples leaves out become extra samples of no kind named, an
/// ExtraSamples value 999 (a known writer's) an unassociated alpha.
struct TiffSamples {
  /// PhotometricInterpretation; nothing where the directory names none.
  std::optional<std::uint16_t> photometric;
  std::uint16_t compression = 1;
  std::uint16_t samples_per_pixel = 1;
  /// Samples past the colour's.
  std::uint16_t extra_samples = 0;
  /// The kind of the first extra sample (0 no kind named, 1 associated
  /// alpha, 2 unassociated alpha); 0 where there are none.
  std::uint16_t first_extra_sample = 0;
};

/// The first directory of the TIFF in `bytes`, as libtiff reads it; nothing
/// where libtiff cannot open it. Quiet: libtiff's messages about the file
/// go nowhere (its reader reports them). Any thread.
std::optional<TiffSamples> read_tiff_samples(std::span<const std::uint8_t> bytes);

/// The colour model (PhotometricInterpretation) the samples of `s` are read
/// by, as libtiff's RGBA interface takes them: the one the directory names,
/// where it is one the reader reads (white or black at 0, RGB of three
/// colour samples or more, a palette, inks, YCbCr, CIE L*a*b*, LogL and
/// LogLuv) and else nothing, which refuses the file: other values (a mask,
/// ICC's and ITU's L*a*b*, a colour filter array, values no writer uses)
/// would decode as something else than the file means. Where the directory
/// names none, libtiff takes the first sample for grey (its colour samples
/// and those after them for extra samples): white at 0 for the CCITT
/// codes, else black at 0. Pure.
std::optional<std::uint16_t> tiff_colour_model(const TiffSamples& s);

/// Whether the first extra sample of a TIFF is its alpha, and how its
/// colour is stored with it.
enum class TiffAlpha {
  kNone,          ///< no alpha: the picture is opaque
  kAssociated,    ///< colour stored multiplied by the alpha
  kUnassociated,  ///< colour stored apart from the alpha
};

/// The alpha of a TIFF of `s` read as the colour model `model`
/// (`tiff_colour_model`), as libtiff's RGBA interface takes it: the first
/// extra sample, where ExtraSamples names it an associated or unassociated
/// alpha; where it names no kind (or the directory has no ExtraSamples),
/// an associated alpha of RGB (of writers of RGBA that leave its kind out)
/// and no alpha of any other model (grey and a sample of another meaning,
/// which libtiff shows opaque, inks, L*a*b*). The samples after it are
/// never colour nor alpha. Pure.
TiffAlpha tiff_alpha(const TiffSamples& s, std::uint16_t model);

}  // namespace duviraza::image
