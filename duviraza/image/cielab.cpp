#include "duviraza/image/cielab.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "duviraza/image/byte_order.hpp"

namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Matrix = double[3][3];

// ---------------------------------------------------------------- the first directory's tags

constexpr std::uint32_t kPhotometricTag = 262, kWhitePointTag = 318;
constexpr std::uint32_t kRational = 5;

// A TIFF's integers in its byte order.
struct TiffBytes {
  Bytes b;
  bool big_endian;
  std::uint64_t u16(std::size_t at) const { return big_endian ? be16(b, at) : le16(b, at); }
  std::uint64_t u32(std::size_t at) const { return big_endian ? be32(b, at) : le32(b, at); }
  std::uint64_t u64(std::size_t at) const {
    return big_endian ? (u32(at) << 32 | u32(at + 4)) : (u32(at) | u32(at + 4) << 32);
  }
  bool holds(std::uint64_t at, std::uint64_t n) const { return at <= b.size() && n <= b.size() - at; }
};

// An entry of a directory: its type, its count, and where its value (or,
// for values larger than the field, their offset) lies.
struct TiffEntry {
  std::uint64_t type = 0;
  std::uint64_t count = 0;
  std::size_t value_at = 0;
};

// The first directory of a classic TIFF (entries of 12 bytes after a
// count of 16 bits) or a BigTIFF (of 20 bytes after a count of 64 bits),
// whose entries all lie in the file.
struct TiffDirectory {
  TiffBytes t;
  bool big = false;
  std::uint64_t first_entry = 0;
  std::uint64_t entries = 0;

  std::uint64_t entry_bytes() const { return big ? 20 : 12; }
  std::optional<TiffEntry> find(std::uint32_t tag) const {
    for (std::uint64_t i = 0; i < entries; ++i) {
      const auto at = static_cast<std::size_t>(first_entry + i * entry_bytes());
      if (t.u16(at) != tag) continue;
      return TiffEntry{t.u16(at + 2), big ? t.u64(at + 4) : t.u32(at + 4), at + (big ? 12u : 8u)};
    }
    return std::nullopt;
  }
};

// The one value of an entry of an integer type, signed or not, of 8, 16,
// 32 or 64 bits (libtiff reads a field of 16 bits from any of them, where
// the value fits), in the entry or where it points; nothing for an entry
// of another type or count, or of a value outside the file.
std::optional<std::uint64_t> single_integer(const TiffDirectory& d, const TiffEntry& e) {
  constexpr std::uint64_t kByte = 1, kShort = 3, kLong = 4, kSignedByte = 6, kSignedShort = 8, kSignedLong = 9,
                          kLong8 = 16, kSignedLong8 = 17;
  std::uint64_t bytes = 0;
  if (e.type == kByte || e.type == kSignedByte) bytes = 1;
  if (e.type == kShort || e.type == kSignedShort) bytes = 2;
  if (e.type == kLong || e.type == kSignedLong) bytes = 4;
  if (e.type == kLong8 || e.type == kSignedLong8) bytes = 8;
  if (bytes == 0 || e.count != 1) return std::nullopt;
  const TiffBytes& t = d.t;
  std::uint64_t at = e.value_at;
  // A value larger than the entry's field lies where the field points.
  if (bytes > (d.big ? 8u : 4u)) at = d.big ? t.u64(e.value_at) : t.u32(e.value_at);
  if (!t.holds(at, bytes)) return std::nullopt;
  const auto at_ = static_cast<std::size_t>(at);
  return bytes == 1 ? t.b[at_] : bytes == 2 ? t.u16(at_) : bytes == 4 ? t.u32(at_) : t.u64(at_);
}

std::optional<TiffDirectory> first_tiff_directory(Bytes b) {
  if (b.size() < 8 || !((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'))) return std::nullopt;
  TiffDirectory d{{b, b[0] == 'M'}};
  d.big = d.t.u16(2) == 43;
  if (d.big && !d.t.holds(0, 16)) return std::nullopt;
  const std::uint64_t at = d.big ? d.t.u64(8) : d.t.u32(4);
  const std::uint64_t count_bytes = d.big ? 8 : 2;
  if (!d.t.holds(at, count_bytes)) return std::nullopt;
  d.entries = d.big ? d.t.u64(static_cast<std::size_t>(at)) : d.t.u16(static_cast<std::size_t>(at));
  d.first_entry = at + count_bytes;
  if (d.entries > (b.size() - d.first_entry) / d.entry_bytes()) return std::nullopt;
  return d;
}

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
  constexpr std::uint32_t kCielab = 8;
  const std::optional<TiffDirectory> directory = first_tiff_directory(b);
  const std::optional<TiffEntry> entry = directory ? directory->find(kPhotometricTag) : std::nullopt;
  return entry && single_integer(*directory, *entry) == kCielab;
}

std::optional<Chromaticity> tiff_white_point(Bytes b) {
  const std::optional<TiffDirectory> directory = first_tiff_directory(b);
  if (!directory) return std::nullopt;
  const std::optional<TiffEntry> entry = directory->find(kWhitePointTag);
  if (!entry) return kTiffDefaultWhite;
  const TiffBytes& t = directory->t;
  // Two rationals take 16 bytes: more than an entry holds, so it points at
  // them.
  if (entry->type != kRational || entry->count != 2) return std::nullopt;
  const std::uint64_t values = directory->big ? t.u64(entry->value_at) : t.u32(entry->value_at);
  if (!t.holds(values, 16)) return std::nullopt;
  const std::uint64_t parts[4] = {t.u32(values), t.u32(values + 4), t.u32(values + 8), t.u32(values + 12)};
  if (parts[1] == 0 || parts[3] == 0) return std::nullopt;
  const Chromaticity white{static_cast<double>(parts[0]) / static_cast<double>(parts[1]),
                           static_cast<double>(parts[2]) / static_cast<double>(parts[3])};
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
                          mathlib::Vec4* out) const {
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
  for (std::uint64_t i = 0; i < count; ++i, samples += pixel) {
    const double lightness = unsigned_at(samples) * 100;
    const double fy = (lightness + 16) / 116;
    const double xyz[3] = {white_x_ * lab_curve_inverse(fy + signed_at(samples + sample_bytes) / 500),
                           lab_curve_inverse(fy),
                           white_z_ * lab_curve_inverse(fy - signed_at(samples + 2 * sample_bytes) / 200)};
    double rgb[3];
    apply(xyz_to_rgb_, xyz, rgb);
    out[i] = {srgb_encoded(rgb[0]), srgb_encoded(rgb[1]), srgb_encoded(rgb[2]),
              channels >= 4 ? static_cast<float>(unsigned_at(samples + 3 * sample_bytes)) : 1.0f};
  }
}

}  // namespace duviraza::image
