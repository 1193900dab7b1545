#pragma once

// The image-based-lighting programs computed on the CPU, written from their
// descriptions (not from the GLSL): the BRDF look-up integral, the
// downsample, prefilter and blur of cube maps, and a cube sampler that
// filters like the GPU's (bilinear within a level, linear between levels,
// texels beyond a face's edge read from the neighbouring face). Shared by
// the GPU tests and bench/ibl.

#include <array>
#include <cstdint>
#include <vector>

#include "core/render/environment.hpp"
#include "core/render/ibl_passes.hpp"
#include "mathlib/vec.hpp"

namespace core::render::reference {

using mathlib::Vec3;
using mathlib::Vec4;

/// One level of a cube: six faces of size x size texels of four floats,
/// face-major, rows top to bottom (the layout of `Environment::cube_texels`
/// and of a 2D-array texture's layers).
struct CubeLevel {
  std::uint32_t size = 0;
  std::vector<float> texels;

  static CubeLevel filled(std::uint32_t size, Vec4 value);
  Vec4 at(std::uint32_t face, std::uint32_t x, std::uint32_t y) const;
  void set(std::uint32_t face, std::uint32_t x, std::uint32_t y, Vec4 value);
};

/// Levels 0, 1, ... of a cube.
using CubeChain = std::vector<CubeLevel>;

/// The direction of face point (u, v) (v up): +X (1, v, -u), -X (-1, v, u),
/// +Y (u, 1, -v), -Y (u, -1, v), +Z (u, v, 1), -Z (-u, v, -1).
Vec3 face_direction(std::uint32_t face, float u, float v);

/// The direction through the centre of texel (x, y) of a face of `size`.
Vec3 texel_direction(std::uint32_t face, std::uint32_t x, std::uint32_t y, std::uint32_t size);

/// Bilinear sample of one level in direction `d` (any length).
Vec4 sample_bilinear(const CubeLevel& level, Vec3 d);
/// Bilinear within the two levels around `lod` (clamped to the chain) and
/// linear between them.
Vec4 sample_trilinear(const CubeChain& chain, Vec3 d, float lod);

/// (scale, bias) of the split-sum BRDF at N.V and roughness (1024 samples).
std::array<float, 2> integrate_brdf(float n_dot_v, float roughness);

/// Destination texel (x, y) of `face` of the downsample to `face_size` from
/// `source` (level 0).
Vec4 downsample_texel(const CubeLevel& source, std::uint32_t face_size, std::uint32_t face, std::uint32_t x,
                      std::uint32_t y);
/// Texel (x, y) of `face` of the prefiltered level described by `params`,
/// read from the radiance chain `source`.
Vec4 prefilter_texel(const CubeChain& source, const RoughnessParams& params, std::uint32_t face, std::uint32_t x,
                     std::uint32_t y);
/// Texel (x, y) of `face` of the blurred copy of `source`.
Vec4 blur_texel(const CubeLevel& source, const BlurParams& params, std::uint32_t face, std::uint32_t x,
                std::uint32_t y);

/// Whole levels, texels computed in parallel.
CubeLevel downsample(const CubeLevel& source, std::uint32_t face_size);
CubeLevel prefilter(const CubeChain& source, const RoughnessParams& params);
CubeLevel blur(const CubeLevel& source, const BlurParams& params);

/// The environment's one-shot processing on the CPU: blurred copy (when its
/// sigma is positive), radiance chain from the unblurred cube, prefiltered
/// levels.
struct ProcessedEnvironment {
  CubeLevel blurred;
  CubeChain downsampled;
  CubeChain prefiltered;
};
ProcessedEnvironment process_environment(const Environment& environment);

/// The environment's cube as a level.
CubeLevel environment_level(const Environment& environment);

}  // namespace core::render::reference
