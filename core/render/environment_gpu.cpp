/*
 * Builds the GPU objects of one lighting environment and records the compute passes that fill
 * them. Creation uploads the CPU cube and the coefficients, but leaves the blurred copy, the
 * radiance chain and the prefiltered cube without content, although the bind group already refers
 * to them. Processing then runs from the uploaded cube to the blurred copy and the chain, and from
 * the chain to the prefiltered levels. It finds its targets through the views stored at creation,
 * where the index in each list is the mip level. Both steps stop at the first error and hand it to
 * the caller.
 */
#include "core/render/environment_gpu.hpp"

#include <cstring>
#include <span>
#include <string>

#include <fmt/format.h>

#include "core/render/bind_group_layouts.hpp"
#include "core/render/half_float.hpp"
#include "core/render/ibl_passes.hpp"
#include "core/render/renderer.hpp"
#include "gfx/command.hpp"
#include "gfx/device.hpp"
#include "toolkit/core/diagnostics.hpp"

namespace core::render {

namespace {

using gfx::TextureUsage;
using gfx::TextureViewDimension;

// One size serves both sides because cube faces must be square, and the third extent is the six
// array layers that a cube view needs.
gfx::TextureDescriptor cube_descriptor(std::string_view label, std::uint32_t size, std::uint32_t mips,
                                       gfx::TextureFormat format, gfx::TextureUsages usage) {
  gfx::TextureDescriptor d;
  d.label = label;
  d.size = {size, size, 6};
  d.mip_level_count = mips;
  d.format = format;
  d.usage = usage;
  return d;
}

// An empty `mips` covers every level from `base_mip` to the last, as sampling a whole chain needs.
// A count of 1 picks out a single level, which a view written as a storage texture must be limited
// to.
gfx::TextureViewDescriptor view_descriptor(std::string_view label, TextureViewDimension dimension,
                                           std::uint32_t base_mip, std::optional<std::uint32_t> mips) {
  gfx::TextureViewDescriptor d;
  d.label = label;
  d.dimension = dimension;
  d.base_mip_level = base_mip;
  d.mip_level_count = mips;
  return d;
}

// Writes the six faces of `environment` into mip 0 of `cube` (face size
// `size`), each face its own write as the cube data is laid out face after
// face. Half floats are converted one face at a time into one buffer.
std::expected<void, gfx::Error> write_faces(const gfx::Queue& queue, const gfx::Texture& cube,
                                            const Environment& environment, std::uint32_t size, bool half) {
  // Starting from a size_t keeps the whole product in that type rather than in 32 bits. A face
  // size of 128 gives 4 x 128 x 128 = 65536 floats.
  const std::size_t floats_per_face = std::size_t{4} * size * size;
  std::vector<float> black;
  std::span<const float> texels = environment.cube_texels;
  if (texels.size() < 6 * floats_per_face) {
    // No cube (an image too small to resample): one black texel per face.
    black.assign(6 * floats_per_face, 0.0f);
    // `texels` now points into `black`, which is declared outside this block so that its storage
    // outlives the upload loop.
    texels = black;
  }
  // Stays empty for 32-bit uploads, which read the cube directly. Otherwise the next face
  // overwrites it, so each write must have taken its bytes by the time it returns.
  std::vector<std::uint16_t> halves(half ? floats_per_face : 0);
  for (std::uint32_t face = 0; face < 6; ++face) {
    // With 65536 floats per face (size 128), face 2 starts at float 131072.
    const std::span<const float> source = texels.subspan(face * floats_per_face, floats_per_face);
    std::span<const std::byte> bytes = std::as_bytes(source);
    std::uint32_t bytes_per_row = 16 * size;
    if (half) {
      for (std::size_t i = 0; i < floats_per_face; ++i) halves[i] = float_to_half(source[i]);
      bytes = std::as_bytes(std::span<const std::uint16_t>(halves));
      // The row pitch has to change together with `bytes`: four 2-byte halves make 8 bytes per
      // texel, against 16 for four floats. At size 128 a row is 1024 bytes instead of 2048.
      bytes_per_row = 8 * size;
    }
    // The z origin selects the cube face as an array layer. A failure ends the upload with the
    // earlier faces already written.
    if (auto written = queue.write_texture({cube, 0, {0, 0, face}}, bytes, {0, bytes_per_row, size}, {size, size, 1});
        !written) {
      return std::unexpected(written.error());
    }
  }
  return {};
}

}  // namespace

// Views follow their textures and the bind group comes last, since each needs the objects before
// it. On an early return the local `out` is destroyed, so the caller never receives a partly built
// bundle.
std::expected<EnvironmentGpu, gfx::Error> EnvironmentGpu::create(const Environment& environment,
                                                                 const gfx::Device& device, const gfx::Queue& queue) {
  EnvironmentGpu out;
  out.settings = environment.settings;
  // Decides both the cube's format and whether its texels are converted. The two must agree, or
  // the row pitch would not fit the texel size of the format.
  const bool full_float = device.features().contains(gfx::Feature::Float32Filterable);
  // 24 is six faces of four floats, so a face width of 16 needs 6144 floats. A nonzero width alone
  // is not enough, because the upload reads all six faces.
  const bool has_cube = environment.face_width > 0 &&
                        environment.cube_texels.size() >= std::size_t{24} * environment.face_width * environment.face_width;
  const std::uint32_t face = has_cube ? environment.face_width : 1;
  // Compute passes write these textures and later passes sample them. The environment cube takes
  // CopyDst instead, because the queue fills it.
  const gfx::TextureUsages storage = TextureUsage::TextureBinding | TextureUsage::StorageBinding;

  // 1, 2: the environment cube and its view.
  auto cube = device.create_texture(cube_descriptor(
      "environment_cubemap", face, 1, full_float ? gfx::TextureFormat::Rgba32Float : gfx::TextureFormat::Rgba16Float,
      TextureUsage::CopyDst | TextureUsage::TextureBinding));
  if (!cube) return std::unexpected(cube.error());
  out.environment_cubemap = *cube;
  if (auto written = write_faces(queue, out.environment_cubemap, environment, face, !full_float); !written) {
    return std::unexpected(written.error());
  }
  auto cube_view = out.environment_cubemap.create_view(
      view_descriptor("environment_cubemap_view", TextureViewDimension::Cube, 0, std::nullopt));
  if (!cube_view) return std::unexpected(cube_view.error());
  out.environment_cubemap_view = *cube_view;

  // 3: the blurred background copy.
  if (out.settings.blur_sigma > 0.0f) {
    auto texture = device.create_texture(
        cube_descriptor("blurred_environment_cubemap", face, 1, gfx::TextureFormat::Rgba16Float, storage));
    if (!texture) return std::unexpected(texture.error());
    auto view = texture->create_view(
        view_descriptor("blurred_environment_cubemap_view", TextureViewDimension::Cube, 0, std::nullopt));
    if (!view) return std::unexpected(view.error());
    // A storage texture cannot be bound with a cube dimension, so the pass writes the same six
    // layers through a 2D-array view.
    auto storage_view = texture->create_view(
        view_descriptor("blurred_environment_storage_view", TextureViewDimension::D2Array, 0, std::nullopt));
    if (!storage_view) return std::unexpected(storage_view.error());
    // Set only once all three objects exist, so a present `blurred` can be used without further
    // checks.
    out.blurred = Blurred{*texture, *view, *storage_view};
  }

  // 4: the radiance chain, its cube view, then the per-level views.
  out.downsampled_size = downsampled_face_size(face);
  // A source face of 512 gives a 256 chain with 8 levels, 256 down to 2. The 1 x 1 fallback is
  // raised to 64 and gets 6 levels.
  const std::uint32_t chain = ibl_mip_count(out.downsampled_size);
  auto radiance = device.create_texture(cube_descriptor("downsampled_radiance", out.downsampled_size, chain,
                                                        gfx::TextureFormat::Rgba16Float, storage));
  if (!radiance) return std::unexpected(radiance.error());
  out.downsampled_radiance = *radiance;
  auto radiance_view = out.downsampled_radiance.create_view(
      view_descriptor("downsampled_radiance_view", TextureViewDimension::Cube, 0, std::nullopt));
  if (!radiance_view) return std::unexpected(radiance_view.error());
  out.downsampled_radiance_view = *radiance_view;
  for (std::uint32_t i = 0; i < chain; ++i) {
    const std::string label = fmt::format("downsampled_mip{}_view", i);
    auto view = out.downsampled_radiance.create_view(view_descriptor(label, TextureViewDimension::D2Array, i, 1));
    if (!view) return std::unexpected(view.error());
    out.downsampled_mip_views.push_back(*view);
  }
  // A pass that writes level i may not also bind that level for sampling, so the level before it
  // is read through a view of its own rather than through the view of the whole chain.
  for (std::uint32_t i = 0; i < chain; ++i) {
    const std::string label = fmt::format("downsampled_mip{}_source_view", i);
    auto view = out.downsampled_radiance.create_view(view_descriptor(label, TextureViewDimension::Cube, i, 1));
    if (!view) return std::unexpected(view.error());
    out.downsampled_mip_source_views.push_back(*view);
  }

  // 5: the coefficients.
  auto coefficients =
      device.create_buffer_init("irradiance_sh_buffer", std::as_bytes(std::span(environment.irradiance_coefficients)),
                                gfx::BufferUsage::Uniform | gfx::BufferUsage::CopyDst);
  if (!coefficients) return std::unexpected(coefficients.error());
  out.irradiance_sh_buffer = *coefficients;

  // 6: the prefiltered cube.
  const std::uint32_t levels = prefiltered_mip_count(out.settings);
  // The same function gives `process` its level count from the same stored settings. At the
  // default size of 256 with no explicit count, that is log2(256) = 8 levels.
  auto prefiltered = device.create_texture(cube_descriptor("prefiltered_cubemap", out.settings.prefiltered_size, levels,
                                                           gfx::TextureFormat::Rgba16Float, storage));
  if (!prefiltered) return std::unexpected(prefiltered.error());
  out.prefiltered_cubemap = *prefiltered;
  auto prefiltered_view = out.prefiltered_cubemap.create_view(
      view_descriptor("prefiltered_cubemap_view", TextureViewDimension::Cube, 0, std::nullopt));
  if (!prefiltered_view) return std::unexpected(prefiltered_view.error());
  out.prefiltered_cubemap_view = *prefiltered_view;
  for (std::uint32_t m = 0; m < levels; ++m) {
    const std::string label = fmt::format("prefiltered_mip{}_storage_view", m);
    auto view = out.prefiltered_cubemap.create_view(view_descriptor(label, TextureViewDimension::D2Array, m, 1));
    if (!view) return std::unexpected(view.error());
    out.prefiltered_mip_storage_views.push_back(*view);
  }

  // 7: sampler, layout and bind group (the layout only lives until the
  // group is made).
  auto made_sampler = device.create_sampler(gfx::SamplerDescriptor::clamped_linear("environment_sampler"));
  if (!made_sampler) return std::unexpected(made_sampler.error());
  out.environment_sampler = *made_sampler;
  auto layout = device.create_bind_group_layout(environment_bind_group_layout_descriptor());
  if (!layout) return std::unexpected(layout.error());
  // Binding 0 is fixed here: when a blurred copy exists, the background samples it, so it shows
  // the environment only after the blur pass has run.
  auto group = device.create_bind_group(
      {"environment_bind_group",
       *layout,
       {{0, out.blurred ? out.blurred->cube_view : out.environment_cubemap_view},
        {1, gfx::BufferBinding{out.irradiance_sh_buffer, 0, 0}},
        {2, out.prefiltered_cubemap_view},
        {3, out.environment_sampler}}});
  if (!group) return std::unexpected(group.error());
  out.environment_bind_group = *group;
  return out;
}

// The order of the passes matters: the prefiltered levels sample the whole radiance chain, so
// every chain level is recorded before them. The passes are only recorded here; submitting the
// encoder is left to the caller.
std::expected<void, gfx::Error> EnvironmentGpu::process(Environment& environment, const Renderer& renderer,
                                                        const gfx::Device& device, gfx::CommandEncoder& encoder,
                                                        const PassRecorded& recorded) const {
  toolkit::core::print_line(toolkit::core::Stream::Out, "[IBL] Processing environment (one-shot)...");
  auto record = [&](const CubeComputeProgram& program, const gfx::TextureView& source,
                    const gfx::TextureView& destination, std::span<const std::byte> params, std::uint32_t size,
                    const CubePassLabels& labels) -> std::expected<void, gfx::Error> {
    // The pass holds pointers to the views and the sampler, which stay valid because they belong
    // to this bundle and to the renderer.
    const CubePass pass{&program, &renderer.env_sampler, &source, &destination, params, size};
    if (auto done = record_cube_pass(device, encoder, pass, labels); !done) return done;
    // The callback is optional, and calling an empty std::function would throw. It runs only after
    // a pass was recorded without error.
    if (recorded) recorded(labels.pass);
    return {};
  };

  // Read from the texture, not from `environment.face_width`, which is 0 for an empty cube while
  // the fallback texture is 1 x 1.
  const std::uint32_t face = environment_cubemap.width();
  if (settings.blur_sigma > 0.0f && blurred) {
    const BlurParams p = blur_params(face, settings.blur_sigma);
    if (auto done = record(renderer.blur, environment_cubemap_view, blurred->storage_view, params_bytes(p), face,
                           blur_pass_labels());
        !done) {
      return done;
    }
  }
  // Every level of the chain: level 0 from the unblurred environment, each
  // next one from the level before it.
  for (std::uint32_t i = 0; i < downsampled_mip_views.size(); ++i) {
    const DownsampleParams p = downsample_params(downsampled_size, i);
    // Level 0 is handled apart because i - 1 would wrap around in unsigned arithmetic. Its source
    // is the unblurred cube, so `blur_sigma` changes the background but not the reflections.
    const gfx::TextureView& source = i == 0 ? environment_cubemap_view : downsampled_mip_source_views[i - 1];
    if (auto done = record(renderer.downsample, source, downsampled_mip_views[i], params_bytes(p), p.face_size,
                           downsample_pass_labels(i));
        !done) {
      return done;
    }
  }
  // The prefiltered levels the settings ask for, as far as storage views
  // exist for them.
  const std::uint32_t levels = prefiltered_mip_count(settings);
  const auto made = static_cast<std::uint32_t>(prefiltered_mip_storage_views.size());
  for (std::uint32_t m = 0; m < std::min(levels, made); ++m) {
    // Takes the requested `levels` rather than the smaller loop bound, so the parameters of a
    // level do not depend on how many views exist.
    const RoughnessParams p = roughness_params(m, levels, settings, downsampled_size);
    if (auto done = record(renderer.roughness, downsampled_radiance_view, prefiltered_mip_storage_views[m],
                           params_bytes(p), static_cast<std::uint32_t>(p.face_size), roughness_pass_labels(m));
        !done) {
      return done;
    }
  }
  toolkit::core::print_line(toolkit::core::Stream::Out, "[IBL] Processing complete.");
  // Reached only when every pass was recorded, as each error returns earlier. It means recorded,
  // not yet executed by the GPU.
  environment.processed = true;
  return {};
}

}  // namespace core::render
