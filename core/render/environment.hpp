#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/model/runtime_cell.hpp"
#include "mathlib/vec.hpp"
#include "support/borrow_cell.hpp"

// The lighting environment of the 3D panel: an equirectangular HDR image
// resampled on the CPU into a cube map of six square faces, with the order-2
// spherical-harmonic projection of the cube for diffuse lighting and the
// settings of its one-shot GPU processing (blurred background copy,
// downsampled radiance chain, prefiltered specular cube). The GPU side hangs
// off the record in `gpu`, filled by the per-frame GPU preparation.
namespace core::render {

/// The GPU resources of an environment (textures, views, the coefficient
/// buffer, the bind group); defined by the GPU preparation that makes them.
struct EnvironmentGpu;

/// How the one-shot processing treats an environment.
struct IblSettings {
  /// Mip levels of the prefiltered cube; none = the integer part of
  /// log2(`prefiltered_size`).
  std::optional<std::uint32_t> prefiltered_mip_count;
  /// Face size of the prefiltered cube, independent of the source face size.
  std::uint32_t prefiltered_size = 256;
  /// GGX importance samples per prefiltered texel.
  std::uint32_t sample_count = 512;
  /// Gaussian sigma of the blurred copy shown as background; 0 or less: no
  /// blurred copy.
  float blur_sigma = 5.0f;

  friend bool operator==(const IblSettings&, const IblSettings&) = default;
};

/// The nine RGB coefficients L00, L1-1, L10, L11, L2-2, L2-1, L20, L21, L22 as
/// floats 3i .. 3i + 2; float 27 is 0. Uploaded unchanged as the 112-byte
/// `SHCoefficients` uniform (seven vec4).
using IrradianceCoefficients = std::array<float, 28>;

/// An image as the resampling reads it: `width` x `height` pixels of four
/// floats (r, g, b, a), rows top to bottom. `pixels` holds at least
/// width x height entries (fewer is a broken invariant).
struct EquirectImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const mathlib::Vec4> pixels;
};

/// One lighting environment. Made whole (from an image or as the default),
/// never edited in place except for `processed` and the GPU slot; replaced
/// whole by the set-environment operations. Main thread.
struct Environment {
  /// 6 x n x n texels of four floats, face-major (+X, -X, +Y, -Y, +Z, -Z),
  /// rows top to bottom: texel (face, row, col) starts at float
  /// 4 x ((face x n + row) x n + col).
  std::vector<float> cube_texels;
  /// The GPU resources; empty until the GPU preparation makes them. Dropping
  /// the environment releases them.
  support::BorrowCell<model::RuntimeCell<EnvironmentGpu>> gpu;
  std::uint32_t face_width = 0;   ///< n
  std::uint32_t face_height = 0;  ///< n
  IrradianceCoefficients irradiance_coefficients{};
  IblSettings settings;
  /// Set once the one-shot processing has been recorded for this
  /// environment; cleared when its GPU resources are released.
  bool processed = false;

  /// Resamples `image` into a cube of face size n = min(W, H) / 4 (integer
  /// division; every texel reads exactly one source pixel, nearest-lower,
  /// values as stored but held within a half float's +-65504) and projects
  /// it onto the spherical harmonics. The processing's textures are half
  /// floats and it sums texels in floats before storing them: a texel past
  /// 65504 (up to FLT_MAX, where a file stored an infinity) would reach them
  /// as infinity, and NaN after. Held here, the cube, its coefficients and
  /// every processed texture are finite on every device, and agree. An image
  /// smaller than 4 pixels on a side gives an empty cube and zero
  /// coefficients. O(n^2) on the calling thread.
  static Environment from_equirect(const EquirectImage& image, const IblSettings& settings = {});

  /// The neutral environment of start-up: n = 16, every texel (0.25, 0.25,
  /// 0.25, 0.25), its coefficients, the default settings.
  static Environment make_default();
};

/// The order-2 spherical-harmonic projection of a cube of face size `n`
/// (`cube_texels` as in `Environment`, at least 6 x n x n x 4 floats; fewer
/// is a broken invariant), Hann-windowed per band (1, 0.75, 0.24999997) and
/// weighted by each texel's solid angle; not normalised. The irradiance
/// convolution's band factors are left to the shader. n = 0 gives zeros.
/// Any thread.
IrradianceCoefficients compute_irradiance_sh(std::span<const float> cube_texels, std::uint32_t n);

/// The direction of cube face `face` (0 .. 5 = +X, -X, +Y, -Y, +Z, -Z) at
/// face coordinates (s, t) in [-1, 1], s to the right and t downwards; not
/// normalised.
mathlib::Vec3 cube_face_direction(std::uint32_t face, float s, float t);

}  // namespace core::render
