/*
 * Moves cube levels between CPU floats and GPU textures, and runs an environment's processing on
 * the device to completion. An upload converts the level's floats to half floats when the
 * texture's format calls for it, and a read-back goes through a mappable staging buffer and undoes
 * that conversion, so callers compare plain floats whichever format was used. Failures of the
 * device or queue do not reach the caller as errors: they end in support::fatal with the name of
 * the step.
 */
#include "ibl_gpu.hpp"

#include <chrono>
#include <cstring>
#include <optional>
#include <span>

#include "core/render/half_float.hpp"
#include "support/fatal.hpp"

namespace core::render::testing {
namespace {

// Unwraps by moving the value out of the result, so move-only GPU objects can be returned. The
// dereference relies on support::fatal not returning.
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
  // The third extent is the layer count, one layer per face. The cube meaning comes only later,
  // from the view made by cube_view.
  d.size = {size, size, 6};
  d.mip_level_count = mips;
  d.format = format;
  d.usage = usage;
  return made(device.create_texture(d), label);
}

void upload_cube_level(const gfx::Queue& queue, const gfx::Texture& texture, std::uint32_t mip,
                       const reference::CubeLevel& level) {
  // Bytes per texel: four channels of 2 or 4 bytes. A format other than Rgba16Float is treated as
  // 16 bytes wide.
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
  // The rows are packed without padding and one image is level.size rows, so the six faces follow
  // each other as in CubeLevel. An 8-texel half-float level has rows of 64 bytes and 3072 bytes in
  // all.
  check(queue.write_texture({texture, mip, {0, 0, 0}}, bytes, {0, level.size * texel, level.size},
                           {level.size, level.size, 6}),
       "write_texture");
}

reference::CubeLevel read_cube_level(const gfx::Device& device, const gfx::Queue& queue, const gfx::Texture& texture,
                                     std::uint32_t mip) {
  // Each mip halves the width, and the lower bound of 1 keeps the size valid once the shift
  // reaches zero.
  const std::uint32_t size = std::max(texture.width() >> mip, 1u);
  const std::uint32_t texel = is_half(texture) ? 8 : 16;
  // The 6ull factor makes the whole product 64-bit, so large faces do not overflow 32 bits.
  const std::uint64_t bytes = 6ull * size * size * texel;
  auto staging = made(device.create_buffer({"test::cube_read_back", bytes,
                                            gfx::BufferUsage::MapRead | gfx::BufferUsage::CopyDst}),
                      "read-back buffer");
  auto encoder = made(device.create_command_encoder(), "encoder");
  encoder.copy_texture_to_buffer({texture, mip, {0, 0, 0}}, {staging, {0, size * texel, size}}, {size, size, 6});
  made(queue.submit(encoder.finish()), "submit");
  // The copy has to be submitted before the map, or the buffer would not hold the texels yet.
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
  // Both branches have copied the bytes into `level` by now, so nothing refers to the mapping
  // after it ends.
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

EnvironmentGpu process_on_gpu(const gfx::Device& device, const gfx::Queue& queue, const Renderer& renderer,
                              Environment& environment, std::vector<PassTime>* times) {
  EnvironmentGpu gpu = made(EnvironmentGpu::create(environment, device, queue), "EnvironmentGpu::create");
  gfx::CommandEncoder encoder = made(device.create_command_encoder({"ibl::processing"}), "encoder");
  auto start = std::chrono::steady_clock::now();
  EnvironmentGpu::PassRecorded recorded;
  // Without `times` the callback stays empty and the passes collect in a single encoder.
  if (times) {
    // Submits what the pass recorded, waits, and starts the next pass in a
    // fresh encoder.
    recorded = [&](std::string_view label) {
      made(queue.submit(encoder.finish()), "submit");
      check(device.poll(true), "poll");
      const auto now = std::chrono::steady_clock::now();
      times->push_back({std::string(label), std::chrono::duration<double>(now - start).count()});
      encoder = made(device.create_command_encoder({"ibl::processing"}), "encoder");
      // The clock restarts after the new encoder exists, so creating it is not charged to the next
      // pass.
      start = std::chrono::steady_clock::now();
    };
  }
  check(gpu.process(environment, renderer, device, encoder, recorded), "EnvironmentGpu::process");
  // Submits whatever the current encoder holds: all the passes when untimed, or what was recorded
  // after the last callback when timed.
  made(queue.submit(encoder.finish()), "submit");
  check(device.poll(true), "poll");
  return gpu;
}

}  // namespace core::render::testing
