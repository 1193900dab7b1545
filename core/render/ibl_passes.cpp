/*
 * Computes the uniform values for the blur, downsample and roughness cube programs and records one
 * compute pass of any of them. A caller picks sizes and mip counts with the size helpers, fills a
 * parameter block and labels for each level, and hands both to record_cube_pass in a CubePass. The
 * parameter functions are pure and bring their inputs into range, so odd sizes or mips cannot
 * cause an undefined shift or conversion. Only record_cube_pass touches the device and the
 * encoder.
 */
#include "core/render/ibl_passes.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/render/renderer.hpp"
#include "gfx/command.hpp"
#include "gfx/device.hpp"

namespace core::render {

std::uint32_t ibl_mip_count(std::uint32_t size) {
  // Zero is split off because bit_width(0) - 1 would wrap to a huge count. Other sizes round down:
  // 300 has bit width 9 and gives 8 levels, the last 300 >> 7 = 2 wide.
  return size == 0 ? 0 : static_cast<std::uint32_t>(std::bit_width(size) - 1);
}

std::uint32_t downsampled_face_size(std::uint32_t face_width) { return std::max(face_width / 2, 64u); }

std::uint32_t prefiltered_mip_count(const IblSettings& settings) {
  return settings.prefiltered_mip_count.value_or(ibl_mip_count(settings.prefiltered_size));
}

BlurParams blur_params(std::uint32_t face_width, float blur_sigma) {
  BlurParams p;
  p.face_size = face_width;
  const float radius = std::ceil(2.0f * blur_sigma);
  // Converting NaN or an out-of-range float to an integer is undefined, so both are settled before
  // the cast. The limit rounds up to 2^31 as a float, hence >= rather than >.
  if (std::isnan(radius) || radius <= 0.0f) {
    p.kernel_radius = 0;
  } else if (radius >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) {
    p.kernel_radius = std::numeric_limits<std::int32_t>::max();
  } else {
    p.kernel_radius = static_cast<std::int32_t>(radius);
  }
  p.sigma = blur_sigma;
  return p;
}

DownsampleParams downsample_params(std::uint32_t downsampled_size, std::uint32_t mip) {
  DownsampleParams p;
  // Shifting a 32-bit value by 32 or more is undefined, so such mips count as 0 and are raised to
  // 1.
  p.face_size = std::max(mip < 32 ? downsampled_size >> mip : 0u, 1u);
  return p;
}

RoughnessParams roughness_params(std::uint32_t mip, std::uint32_t mip_count, const IblSettings& settings,
                                 std::uint32_t downsampled_size) {
  RoughnessParams p;
  p.face_id = 0;
  p.sample_count = settings.sample_count;
  // Keeps the divisor above zero for a single level. With 5 levels, mips 0 to 4 get roughness 0,
  // 0.25, 0.5, 0.75 and 1.
  const std::uint32_t steps = mip_count > 1 ? mip_count - 1 : 1;
  p.roughness = static_cast<float>(mip) / static_cast<float>(steps);
  p.use_direct_write = p.roughness == 0.0f ? 1 : 0;
  p.face_size = static_cast<float>(std::max(mip < 32 ? settings.prefiltered_size >> mip : 0u, 1u));
  p.source_size = static_cast<float>(std::max(downsampled_size, 1u));
  return p;
}

CubePassLabels blur_pass_labels() {
  return {"ibl::blur_params", "ibl::blur_params_bind_group", "ibl::blur_textures_bind_group",
          "ibl::blur_environment_pass"};
}

CubePassLabels downsample_pass_labels(std::uint32_t mip) {
  return {fmt::format("ibl::downsample_params_mip{}", mip), fmt::format("ibl::downsample_params_bind_group_mip{}", mip),
          fmt::format("ibl::downsample_textures_bind_group_mip{}", mip), fmt::format("ibl::downsample_mip{}_pass", mip)};
}

CubePassLabels roughness_pass_labels(std::uint32_t mip) {
  return {fmt::format("ibl::roughness_params_mip{}", mip), fmt::format("ibl::roughness_params_bind_group_mip{}", mip),
          fmt::format("ibl::roughness_textures_bind_group_mip{}", mip), fmt::format("ibl::roughness_mip{}_pass", mip)};
}

std::expected<void, gfx::Error> record_cube_pass(const gfx::Device& device, gfx::CommandEncoder& encoder,
                                                 const CubePass& pass, const CubePassLabels& labels) {
  // The buffer and both groups are made before the pass begins, so an early error return leaves
  // the encoder untouched. The pointers in the pass are dereferenced unchecked and must all be
  // set.
  auto buffer = device.create_buffer_init(labels.params, pass.params, gfx::BufferUsage::Uniform);
  if (!buffer) return std::unexpected(buffer.error());
  auto params = device.create_bind_group(
      {labels.params_bind_group, pass.program->params_layout, {{0, gfx::BufferBinding{*buffer, 0, 0}}}});
  if (!params) return std::unexpected(params.error());
  auto textures = device.create_bind_group({labels.textures_bind_group,
                                            pass.program->textures_layout,
                                            {{0, *pass.source}, {1, *pass.sampler}, {2, *pass.destination}}});
  if (!textures) return std::unexpected(textures.error());
  // Rounds up so that a partial tile is still covered: 100 gives 13 groups, 1 gives 1.
  const std::uint32_t groups = (pass.face_size + 7) / 8;
  gfx::ComputePass compute = encoder.begin_compute_pass({labels.pass});
  compute.set_pipeline(pass.program->pipeline);
  // The group order is fixed: textures at 0, parameters at 1, whatever order they were created in.
  compute.set_bind_group(0, *textures);
  compute.set_bind_group(1, *params);
  compute.dispatch_workgroups(groups, groups, 6);
  compute.end();
  return {};
}

}  // namespace core::render
