#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/formats/tiff/tiff_samples.hpp"
#include "mathlib/vec.hpp"

// TIFFs of CIE L*a*b* samples, converted here: the codec library hands
// them to libtiff's RGBA interface, which converts them with no adaptation
// of their white to sRGB's and a plain power curve for sRGB's, off by up to
// a third of the range. Their samples are read as stored and each pixel is
// converted by the standard formulas: L*a*b* to XYZ relative to the file's
// white point, Bradford's adaptation of that white to D65, and XYZ to sRGB
// (its primaries, and its transfer curve, as the samples of other 8- and
// 16-bit files are stored).
namespace duviraza::image {

/// A white point as a chromaticity.
struct Chromaticity {
  double x = 0;
  double y = 0;
};

/// The white point L*a*b* samples are relative to where a TIFF names none:
/// D50 (96.422, 100, 82.521), as libtiff and the writers of such files
/// take it.
inline constexpr Chromaticity kTiffDefaultWhite = {0.34567, 0.35850};

/// Whether the first directory of the TIFF in `bytes` (classic or
/// BigTIFF, either byte order) declares CIE L*a*b* samples: its
/// PhotometricInterpretation is 8, of any integer type (libtiff reads the
/// tag from each of them). Any thread.
bool tiff_declares_cielab(std::span<const std::uint8_t> bytes);

/// The WhitePoint tag of the first directory of the TIFF in `bytes`
/// (classic or BigTIFF, either byte order): `kTiffDefaultWhite` when it has
/// none; nothing when the file's directory cannot be read or the tag is not
/// two rationals of a chromaticity (both above zero, summing below one).
/// Any thread.
std::optional<Chromaticity> tiff_white_point(std::span<const std::uint8_t> bytes);

/// Converts L*a*b* samples relative to a white point into sRGB-encoded
/// RGBA. Immutable once made; any thread.
class CielabToRgb {
 public:
  /// A conversion from L*a*b* relative to `white`.
  explicit CielabToRgb(Chromaticity white);

  /// Converts `count` pixels of `channels` samples of `sample_bytes` each
  /// (1 or 2), as TIFF stores L*a*b*: L* unsigned over 0 to 100, a* and b*
  /// signed (in 1/256 for two bytes); the fourth sample is the alpha
  /// (unsigned over 0 to 1) where `alpha` says it is one (else the picture
  /// is opaque), and samples past the colour and alpha are left out. Of an
  /// associated alpha L*, a* and b* are stored multiplied by it and are
  /// divided by it first, but where the alpha is 0 they are taken as
  /// stored. Colours outside sRGB are clamped to its range. `samples` holds
  /// `count` x `channels` samples in this machine's byte order, `out`
  /// `count` pixels.
  void convert(const unsigned char* samples, std::size_t sample_bytes, int channels, std::uint64_t count,
               TiffAlpha alpha, mathlib::Vec4* out) const;

 private:
  double xyz_to_rgb_[3][3];  // XYZ relative to the white, adapted, to linear sRGB
  double white_x_, white_z_;  // the white's X and Z for Y = 1
};

}  // namespace duviraza::image
