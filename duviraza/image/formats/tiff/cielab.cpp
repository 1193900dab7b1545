#include "duviraza/image/formats/tiff/cielab.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "duviraza/image/formats/tiff/tiff_directory.hpp"

namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Matrix = double[3][3];

constexpr std::uint16_t kPhotometricTag = 262, kWhitePointTag = 318;

// ---------------------------------------------------------------- colour

// Bradford's cone responses of XYZ.
constexpr Matrix kBradford = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};

void multiply(const Matrix& a, const Matrix& b, Matrix& out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

void invert(const Matrix& m, Matrix& out) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // The cofactor of (c, r), from the rows and columns after each.
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
}

void apply(const Matrix& m, const double (&v)[3], double (&out)[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
}

// XYZ (Y = 1) of a chromaticity.
void xyz_of(Chromaticity c, double (&out)[3]) {
  out[0] = c.x / c.y;
  out[1] = 1;
  out[2] = (1 - c.x - c.y) / c.y;
}

// sRGB's primaries and white (D65), which give its matrix from XYZ.
constexpr Chromaticity kSrgbPrimaries[3] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
constexpr Chromaticity kD65 = {0.3127, 0.3290};

// Linear sRGB of XYZ relative to D65: the primaries' XYZ, scaled so that
// together they give the white, inverted.
void srgb_from_xyz(Matrix& out) {
  Matrix primaries;
  for (int p = 0; p < 3; ++p) {
    double xyz[3];
    xyz_of(kSrgbPrimaries[p], xyz);
    for (int r = 0; r < 3; ++r) primaries[r][p] = xyz[r];
  }
  Matrix inverse;
  invert(primaries, inverse);
  double white[3], scale[3];
  xyz_of(kD65, white);
  apply(inverse, white, scale);
  for (int r = 0; r < 3; ++r)
    for (int p = 0; p < 3; ++p) primaries[r][p] *= scale[p];
  invert(primaries, out);
}

// The inverse of L*a*b*'s cube-root curve.
double lab_curve_inverse(double t) {
  constexpr double kDelta = 6.0 / 29.0;
  return t > kDelta ? t * t * t : 3 * kDelta * kDelta * (t - 4.0 / 29.0);
}

float srgb_encoded(double linear) {
  const double v = std::clamp(linear, 0.0, 1.0);
  return static_cast<float>(v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
}

}  // namespace

bool tiff_declares_cielab(Bytes b) {
  constexpr std::uint64_t kCielab = 8;
  const std::optional<TiffDirectory> directory = TiffDirectory::read_first(b);
  const auto photometric = directory ? directory->integers(kPhotometricTag, 1) : std::nullopt;
  return photometric && photometric->size() == 1 && photometric->front() == kCielab;
}

std::optional<Chromaticity> tiff_white_point(Bytes b) {
  const std::optional<TiffDirectory> directory = TiffDirectory::read_first(b);
  if (!directory) return std::nullopt;
  if (!directory->has(kWhitePointTag)) return kTiffDefaultWhite;
  const std::optional<std::vector<double>> xy = directory->rationals(kWhitePointTag, 2);
  if (!xy) return std::nullopt;
  const Chromaticity white{(*xy)[0], (*xy)[1]};
  if (!(white.x > 0 && white.y > 0 && white.x + white.y < 1)) return std::nullopt;
  return white;
}

CielabToRgb::CielabToRgb(Chromaticity white) {
  double source[3], target[3], source_cones[3], target_cones[3];
  xyz_of(white, source);
  xyz_of(kD65, target);
  apply(kBradford, source, source_cones);
  apply(kBradford, target, target_cones);
  Matrix scaled, bradford_inverse, adaptation, srgb;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) scaled[r][c] = kBradford[r][c] * target_cones[r] / source_cones[r];
  invert(kBradford, bradford_inverse);
  multiply(bradford_inverse, scaled, adaptation);
  srgb_from_xyz(srgb);
  multiply(srgb, adaptation, xyz_to_rgb_);
  white_x_ = source[0];
  white_z_ = source[2];
}

void CielabToRgb::convert(const unsigned char* samples, std::size_t sample_bytes, int channels, std::uint64_t count,
                          TiffAlpha alpha_kind, mathlib::Vec4* out) const {
  // A sample as an unsigned fraction of its range, or as a signed number
  // (of a* or b*'s units).
  const auto unsigned_at = [&](const unsigned char* s) {
    if (sample_bytes == 1) return s[0] / 255.0;
    std::uint16_t v;
    std::memcpy(&v, s, 2);
    return v / 65535.0;
  };
  const auto signed_at = [&](const unsigned char* s) {
    if (sample_bytes == 1) return static_cast<double>(static_cast<std::int8_t>(s[0]));
    std::int16_t v;
    std::memcpy(&v, s, 2);
    return v / 256.0;
  };
  const std::size_t pixel = sample_bytes * static_cast<std::size_t>(channels);
  const bool has_alpha = alpha_kind != TiffAlpha::kNone && channels >= 4;
  for (std::uint64_t i = 0; i < count; ++i, samples += pixel) {
    const double alpha = has_alpha ? unsigned_at(samples + 3 * sample_bytes) : 1.0;
    // Samples stored multiplied by their alpha are its share of the
    // colour's: the colour is theirs divided by it, before the curve. An
    // alpha of 0 leaves nothing to divide: the samples stay as stored, as
    // colour does (`divide_by_alpha`).
    const bool divided = alpha_kind == TiffAlpha::kAssociated && has_alpha && alpha != 0;
    const double share = divided ? alpha : 1.0;
    const double lightness = unsigned_at(samples) * 100 / share;
    const double fy = (lightness + 16) / 116;
    const double xyz[3] = {white_x_ * lab_curve_inverse(fy + signed_at(samples + sample_bytes) / share / 500),
                           lab_curve_inverse(fy),
                           white_z_ * lab_curve_inverse(fy - signed_at(samples + 2 * sample_bytes) / share / 200)};
    double rgb[3];
    apply(xyz_to_rgb_, xyz, rgb);
    out[i] = {srgb_encoded(rgb[0]), srgb_encoded(rgb[1]), srgb_encoded(rgb[2]), static_cast<float>(alpha)};
  }
}

}  // namespace duviraza::image
