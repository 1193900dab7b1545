#pragma once

// Cube textures on the GPU for the image-based-lighting tests and bench/ibl:
// upload and read-back of cube levels (rgba32float or rgba16float), and the
// environment's GPU resources made and processed, each pass optionally
// submitted and waited for alone to time it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/render/environment.hpp"
#include "core/render/environment_gpu.hpp"
#include "core/render/renderer.hpp"
#include "gfx/device.hpp"
#include "ibl_reference.hpp"

namespace core::render::testing {

/// A 2D texture of six layers per face size x size, `mips` levels.
gfx::Texture make_cube_texture(const gfx::Device& device, std::string_view label, std::uint32_t size,
                               std::uint32_t mips, gfx::TextureFormat format, gfx::TextureUsages usage);

/// Writes `level` into mip `mip` of a rgba32float or rgba16float cube texture.
void upload_cube_level(const gfx::Queue& queue, const gfx::Texture& texture, std::uint32_t mip,
                       const reference::CubeLevel& level);

/// Reads mip `mip` of a rgba32float or rgba16float cube texture (waits).
reference::CubeLevel read_cube_level(const gfx::Device& device, const gfx::Queue& queue, const gfx::Texture& texture,
                                     std::uint32_t mip);

/// A cube view of `count` levels from `base`, or a 2D-array view of one.
gfx::TextureView cube_view(const gfx::Texture& texture, std::uint32_t base, std::uint32_t count);
gfx::TextureView array_view(const gfx::Texture& texture, std::uint32_t mip);

struct PassTime {
  std::string label;
  double seconds = 0;
};

/// Makes the environment's GPU resources (`EnvironmentGpu::create`) and
/// records its one-shot processing (`EnvironmentGpu::process`) with
/// `renderer`'s programs. With `times`, each pass is submitted alone and
/// waited for, and its wall time appended; without, all are submitted
/// together and waited for at the end.
EnvironmentGpu process_on_gpu(const gfx::Device& device, const gfx::Queue& queue, const Renderer& renderer,
                              Environment& environment, std::vector<PassTime>* times = nullptr);

}  // namespace core::render::testing
