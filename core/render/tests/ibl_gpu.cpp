#include "ibl_gpu.hpp"

#include <chrono>
#include <cstring>
#include <optional>
#include <span>

#include "core/render/half_float.hpp"
#include "core/render/ibl_passes.hpp"
#include "support/fatal.hpp"

namespace core::render::testing {
namespace {

template <class T>
T made(std::expected<T, gfx::Error> result, std::string_view what) {
  if (!result) support::fatal(std::string(what) + ": " + result.error().message);
  return std::move(*result);
}

void check(std::expected<void, gfx::Error> result, std::string_view what) {
  if (!result) support::fatal(std::string(what) + ": " + result.error().message);
}

bool is_half(const gfx::Texture& texture) { return texture.format() == gfx::TextureFormat::Rgba16Float; }

}  // namespace

gfx::Texture make_cube_texture(const gfx::Device& device, std::string_view label, std::uint32_t size,
                               std::uint32_t mips, gfx::TextureFormat format, gfx::TextureUsages usage) {
  gfx::TextureDescriptor d;
  d.label = label;
  d.size = {size, size, 6};
  d.mip_level_count = mips;
  d.format = format;
  d.usage = usage;
  return made(device.create_texture(d), label);
}

void upload_cube_level(const gfx::Queue& queue, const gfx::Texture& texture, std::uint32_t mip,
                       const reference::CubeLevel& level) {
  const std::uint32_t texel = is_half(texture) ? 8 : 16;
  std::vector<std::byte> bytes;
  if (is_half(texture)) {
    std::vector<std::uint16_t> halves(level.texels.size());
    for (std::size_t i = 0; i < halves.size(); ++i) halves[i] = float_to_half(level.texels[i]);
    bytes.resize(halves.size() * 2);
    std::memcpy(bytes.data(), halves.data(), bytes.size());
  } else {
    bytes.resize(level.texels.size() * 4);
    std::memcpy(bytes.data(), level.texels.data(), bytes.size());
  }
  check(queue.write_texture({texture, mip, {0, 0, 0}}, bytes, {0, level.size * texel, level.size},
                           {level.size, level.size, 6}),
       "write_texture");
}

reference::CubeLevel read_cube_level(const gfx::Device& device, const gfx::Queue& queue, const gfx::Texture& texture,
                                     std::uint32_t mip) {
  const std::uint32_t size = std::max(texture.width() >> mip, 1u);
  const std::uint32_t texel = is_half(texture) ? 8 : 16;
  const std::uint64_t bytes = 6ull * size * size * texel;
  auto staging = made(device.create_buffer({"test::cube_read_back", bytes,
                                            gfx::BufferUsage::MapRead | gfx::BufferUsage::CopyDst}),
                      "read-back buffer");
  auto encoder = made(device.create_command_encoder(), "encoder");
  encoder.copy_texture_to_buffer({texture, mip, {0, 0, 0}}, {staging, {0, size * texel, size}}, {size, size, 6});
  made(queue.submit(encoder.finish()), "submit");
  auto mapped = made(staging.map_read(0, bytes), "map");
  reference::CubeLevel level = reference::CubeLevel::filled(size, {});
  if (is_half(texture)) {
    for (std::size_t i = 0; i < level.texels.size(); ++i) {
      std::uint16_t h = 0;
      std::memcpy(&h, mapped.data() + 2 * i, 2);
      level.texels[i] = half_to_float(h);
    }
  } else {
    std::memcpy(level.texels.data(), mapped.data(), bytes);
  }
  staging.unmap();
  return level;
}

gfx::TextureView cube_view(const gfx::Texture& texture, std::uint32_t base, std::uint32_t count) {
  gfx::TextureViewDescriptor d;
  d.dimension = gfx::TextureViewDimension::Cube;
  d.base_mip_level = base;
  d.mip_level_count = count;
  return made(texture.create_view(d), "cube view");
}

gfx::TextureView array_view(const gfx::Texture& texture, std::uint32_t mip) {
  gfx::TextureViewDescriptor d;
  d.dimension = gfx::TextureViewDimension::D2Array;
  d.base_mip_level = mip;
  d.mip_level_count = 1;
  return made(texture.create_view(d), "array view");
}

GpuEnvironment process_on_gpu(const gfx::Device& device, const gfx::Queue& queue, const Renderer& renderer,
                              const Environment& environment, std::vector<PassTime>* times) {
  const IblSettings& s = environment.settings;
  const std::uint32_t n = environment.face_width;
  const gfx::TextureUsages storage = gfx::TextureUsage::TextureBinding | gfx::TextureUsage::StorageBinding |
                                     gfx::TextureUsage::CopySrc;
  GpuEnvironment out;
  out.environment = make_cube_texture(device, "environment_cubemap", n, 1, gfx::TextureFormat::Rgba32Float,
                                      gfx::TextureUsage::CopyDst | gfx::TextureUsage::TextureBinding |
                                          gfx::TextureUsage::CopySrc);
  upload_cube_level(queue, out.environment, 0, reference::environment_level(environment));
  const gfx::TextureView environment_view = cube_view(out.environment, 0, 1);

  out.downsampled_size = downsampled_face_size(n);
  const std::uint32_t d = out.downsampled_size;
  const std::uint32_t chain = ibl_mip_count(d);
  out.downsampled = make_cube_texture(device, "downsampled_radiance", d, chain, gfx::TextureFormat::Rgba16Float, storage);
  const std::uint32_t m = prefiltered_mip_count(s);
  out.prefiltered =
      make_cube_texture(device, "prefiltered_cubemap", s.prefiltered_size, m, gfx::TextureFormat::Rgba16Float, storage);

  std::optional<gfx::CommandEncoder> encoder;
  auto begin = [&] {
    if (!encoder) encoder.emplace(made(device.create_command_encoder({"ibl::processing"}), "encoder"));
  };
  auto end_pass = [&](const std::string& label, std::chrono::steady_clock::time_point start) {
    if (!times) return;
    made(queue.submit(encoder->finish()), "submit");
    check(device.poll(true), "poll");
    encoder.reset();
    times->push_back({label, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()});
  };
  auto run = [&](const CubeComputeProgram& program, const gfx::TextureView& source, const gfx::TextureView& dest,
                 std::span<const std::byte> params, std::uint32_t size, const CubePassLabels& labels) {
    const auto start = std::chrono::steady_clock::now();
    begin();
    CubePass pass{&program, &renderer.env_sampler, &source, &dest, params, size};
    check(record_cube_pass(device, *encoder, pass, labels), labels.pass);
    end_pass(labels.pass, start);
  };

  if (s.blur_sigma > 0) {
    out.blurred = make_cube_texture(device, "blurred_environment_cubemap", n, 1, gfx::TextureFormat::Rgba16Float, storage);
    const BlurParams p = blur_params(n, s.blur_sigma);
    run(renderer.blur, environment_view, array_view(out.blurred, 0), params_bytes(p), n, blur_pass_labels());
  }
  for (std::uint32_t i = 0; i < chain; ++i) {
    const DownsampleParams p = downsample_params(d, i);
    const gfx::TextureView source = i == 0 ? environment_view : cube_view(out.downsampled, i - 1, 1);
    run(renderer.downsample, source, array_view(out.downsampled, i), params_bytes(p), p.face_size,
        downsample_pass_labels(i));
  }
  const gfx::TextureView radiance = cube_view(out.downsampled, 0, chain);
  for (std::uint32_t i = 0; i < m; ++i) {
    const RoughnessParams p = roughness_params(i, m, s, d);
    run(renderer.roughness, radiance, array_view(out.prefiltered, i), params_bytes(p),
        static_cast<std::uint32_t>(p.face_size), roughness_pass_labels(i));
  }
  if (encoder) {
    made(queue.submit(encoder->finish()), "submit");
    check(device.poll(true), "poll");
  }
  return out;
}

}  // namespace core::render::testing
