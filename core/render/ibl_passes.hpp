#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "core/render/environment.hpp"
#include "gfx/error.hpp"

namespace gfx {
class CommandEncoder;
class Device;
class Sampler;
class TextureView;
}  // namespace gfx

// The parameter blocks of the image-based-lighting cube programs, the values
// the one-shot processing of an environment gives them, and the recording of
// one pass of a program: its parameter buffer, its two bind groups and one
// compute pass over the six faces. The processing itself (which textures,
// which passes in which order) belongs to the environment's GPU resources.
// Main thread for the recording; the rest any thread.
namespace core::render {

struct CubeComputeProgram;

/// The downsample program's uniform block (16 bytes).
struct DownsampleParams {
  std::uint32_t face_size = 0;  ///< destination face size
  std::uint32_t _pad0 = 0;
  std::uint32_t _pad1 = 0;
  std::uint32_t _pad2 = 0;
};
static_assert(sizeof(DownsampleParams) == 16);

/// The prefilter ("roughness") program's uniform block (32 bytes).
struct RoughnessParams {
  std::uint32_t face_id = 0;  ///< first face of the dispatch
  std::uint32_t sample_count = 0;
  float roughness = 0;
  std::uint32_t use_direct_write = 0;  ///< 1: copy the source, no filtering
  float face_size = 0;                 ///< destination face size
  float source_size = 0;               ///< source face size
  float _pad0 = 0;
  float _pad1 = 0;
};
static_assert(sizeof(RoughnessParams) == 32);

/// The blur program's uniform block (16 bytes).
struct BlurParams {
  std::uint32_t face_size = 0;
  std::int32_t kernel_radius = 0;
  float sigma = 0;
  std::uint32_t _pad0 = 0;
};
static_assert(sizeof(BlurParams) == 16);

/// Mip levels of a cube of face size `size` whose chain stops at 2 x 2: the
/// integer part of log2(size) (512 gives 9: 512 down to 2); 0 for size 0.
std::uint32_t ibl_mip_count(std::uint32_t size);

/// Face size of the downsampled radiance chain: max(face_width / 2, 64).
std::uint32_t downsampled_face_size(std::uint32_t face_width);

/// Mip levels of the prefiltered cube: the settings' count, else
/// `ibl_mip_count(prefiltered_size)`.
std::uint32_t prefiltered_mip_count(const IblSettings& settings);

/// The blur over faces of `face_width`: kernel radius ceil(2 sigma)
/// (saturating; not a number gives 0).
BlurParams blur_params(std::uint32_t face_width, float blur_sigma);

/// Mip `mip` of the radiance chain of face size `downsampled_size`: face
/// size max(downsampled_size >> mip, 1).
DownsampleParams downsample_params(std::uint32_t downsampled_size, std::uint32_t mip);

/// Prefiltered mip `mip` of `mip_count`: roughness mip / (mip_count - 1)
/// (mip / 1 for a single level), copied without filtering at roughness 0,
/// face size max(prefiltered_size >> mip, 1), read from the radiance chain
/// of face size `downsampled_size`.
RoughnessParams roughness_params(std::uint32_t mip, std::uint32_t mip_count, const IblSettings& settings,
                                 std::uint32_t downsampled_size);

/// The labels of one recorded pass: parameter buffer, parameter bind group,
/// textures bind group and compute pass.
struct CubePassLabels {
  std::string params;
  std::string params_bind_group;
  std::string textures_bind_group;
  std::string pass;
};

/// "ibl::blur_params", "ibl::blur_params_bind_group",
/// "ibl::blur_textures_bind_group", "ibl::blur_environment_pass".
CubePassLabels blur_pass_labels();
/// "ibl::downsample_params_mip<i>", ..., "ibl::downsample_mip<i>_pass".
CubePassLabels downsample_pass_labels(std::uint32_t mip);
/// "ibl::roughness_params_mip<m>", ..., "ibl::roughness_mip<m>_pass".
CubePassLabels roughness_pass_labels(std::uint32_t mip);

/// What one pass reads and writes.
struct CubePass {
  const CubeComputeProgram* program = nullptr;
  /// The renderer's "ibl::env_sampler".
  const gfx::Sampler* sampler = nullptr;
  /// A cube view of the source (all the levels the program may read).
  const gfx::TextureView* source = nullptr;
  /// A 2D-array view of one level of the destination (six layers, rgba16float
  /// storage).
  const gfx::TextureView* destination = nullptr;
  /// The parameter block's bytes (one of the records above).
  std::span<const std::byte> params;
  /// Face size of the destination level: the dispatch is (ceil(size / 8),
  /// ceil(size / 8), 6) workgroups.
  std::uint32_t face_size = 0;
};

/// Records `pass` into `encoder`: a uniform buffer holding the parameters, the
/// parameter and texture bind groups, and one compute pass, labelled by
/// `labels`. The buffer and bind groups are dropped on return; the encoder
/// keeps what the GPU needs. Errors: the device's refusal of the buffer or a
/// bind group (nothing is recorded then). Main thread.
std::expected<void, gfx::Error> record_cube_pass(const gfx::Device& device, gfx::CommandEncoder& encoder,
                                                 const CubePass& pass, const CubePassLabels& labels);

template <class Params>
std::span<const std::byte> params_bytes(const Params& params) {
  return std::as_bytes(std::span(&params, 1));
}

}  // namespace core::render
