#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/render/environment.hpp"
#include "gfx/binding.hpp"
#include "gfx/error.hpp"
#include "gfx/resources.hpp"

namespace gfx {
class CommandEncoder;
class Device;
class Queue;
}  // namespace gfx

// The GPU side of a lighting environment: the cube map uploaded from the
// environment's texels, the textures its one-shot processing fills (blurred
// background copy, downsampled radiance chain, prefiltered cube with one
// level per roughness step), the irradiance coefficients, the sampler and the
// bind group the scene passes bind at group 2.
//
// Per environment: made by the frame's GPU preparation when the slot is
// empty (`create`), then processed once in the same frame when the renderer
// exists (`process`, which sets `Environment::processed`); releasing the GPU
// resources empties the slot and clears `processed`, so both run again.
// Main thread.
namespace core::render {

struct Renderer;

struct EnvironmentGpu {
  /// The background copy blurred by `blur_sigma` (absent when it is 0 or
  /// less): "blurred_environment_cubemap" with its cube view and the 2D-array
  /// view the blur program writes.
  struct Blurred {
    gfx::Texture texture;
    gfx::TextureView cube_view;     ///< "blurred_environment_cubemap_view"
    gfx::TextureView storage_view;  ///< "blurred_environment_storage_view"
  };

  /// "environment_cubemap": rgba32float on devices with float32-filterable
  /// textures, else rgba16float; written at creation.
  gfx::Texture environment_cubemap;
  gfx::TextureView environment_cubemap_view;
  std::optional<Blurred> blurred;
  /// "downsampled_radiance": D x D faces, D = max(face / 2, 64), levels down
  /// to 2 x 2.
  gfx::Texture downsampled_radiance;
  gfx::TextureView downsampled_radiance_view;  ///< cube, every level
  std::uint32_t downsampled_size = 0;
  /// Per level: the 2D-array view the downsample program writes
  /// ("downsampled_mip<i>_view") and the cube view the next level reads
  /// ("downsampled_mip<i>_source_view").
  std::vector<gfx::TextureView> downsampled_mip_views;
  std::vector<gfx::TextureView> downsampled_mip_source_views;
  /// "irradiance_sh_buffer": the 112 coefficient bytes.
  gfx::Buffer irradiance_sh_buffer;
  /// "prefiltered_cubemap": `prefiltered_size` faces, one level per
  /// roughness step.
  gfx::Texture prefiltered_cubemap;
  gfx::TextureView prefiltered_cubemap_view;                 ///< cube, every level
  std::vector<gfx::TextureView> prefiltered_mip_storage_views;  ///< "prefiltered_mip<m>_storage_view"
  gfx::Sampler environment_sampler;
  /// "environment_bind_group": 0 the blurred cube (the unblurred one without
  /// blur), 1 the coefficients, 2 the prefiltered cube, 3 the sampler.
  gfx::BindGroup environment_bind_group;
  /// The settings as they were at creation; the processing reads these.
  IblSettings settings;

  /// Makes every texture, view, buffer, sampler and the bind group of
  /// `environment` and writes its cube faces (converted to half floats,
  /// clamped to +-65504, when the device cannot filter 32-bit floats) and
  /// coefficients through `queue`. An environment without texels (an image
  /// too small for a cube) gets a black 1 x 1 cube. Errors: the first object
  /// the device refuses. Main thread.
  static std::expected<EnvironmentGpu, gfx::Error> create(const Environment& environment, const gfx::Device& device,
                                                          const gfx::Queue& queue);

  /// Called after each recorded pass with the pass's label, so a caller can
  /// submit and time the passes one by one (benchmarks); the encoder may be
  /// replaced inside it.
  using PassRecorded = std::function<void(std::string_view pass_label)>;

  /// Records the one-shot processing into `encoder`: the blur (when the
  /// bundle has a blurred texture), every downsample level from the
  /// unblurred cube, every prefiltered level from the whole radiance chain,
  /// with `renderer`'s programs; prints "[IBL] Processing environment
  /// (one-shot)..." before and "[IBL] Processing complete." after on
  /// standard output and sets `environment.processed`. Errors: the first
  /// parameter buffer or bind group the device refuses (passes recorded
  /// before it stay; `processed` stays false). Main thread.
  std::expected<void, gfx::Error> process(Environment& environment, const Renderer& renderer,
                                          const gfx::Device& device, gfx::CommandEncoder& encoder,
                                          const PassRecorded& recorded = {}) const;
};

}  // namespace core::render
