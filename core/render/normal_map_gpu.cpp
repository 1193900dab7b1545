/*
 * Widens a normal map's packed RGB bytes to RGBA on the CPU, uploads them as a texture and hands
 * texture and view to the map's slot. The slot is set as the last step, so a failure on the way
 * leaves it empty and a later call starts over. A filled slot ends the call at once.
 */
#include "core/render/normal_map_gpu.hpp"

#include <memory>
#include <vector>

#include "gfx/device.hpp"

namespace core::render {

std::expected<void, gfx::Error> ensure_normal_map_texture(model::NormalMapData& map, const gfx::Device& device,
                                                          const gfx::Queue& queue) {
  if (map.gpu.has_value()) return {};
  const std::uint32_t width = map.resolution.x;
  const std::uint32_t height = map.resolution.y;
  const std::uint64_t texels = std::uint64_t{width} * height;
  // Dividing the byte count avoids a multiplication that could overflow: a 2 x 2 map needs 12
  // bytes, and 11 bytes give 11 / 3 = 3 < 4, so it is skipped. Passing this test bounds the reads
  // of the loop below.
  if (texels == 0 || map.pixels.size() / 3 < texels) return {};

  auto texture = device.create_texture({"normal_map::texture",
                                        {width, height, 1},
                                        1,
                                        1,
                                        gfx::TextureDimension::D2,
                                        gfx::TextureFormat::Rgba8Unorm,
                                        gfx::TextureUsage::TextureBinding | gfx::TextureUsage::CopyDst});
  if (!texture) return std::unexpected(texture.error());
  std::vector<std::uint8_t> rgba(texels * 4);
  const std::span<const std::uint8_t> rgb = map.pixels.span();
  for (std::uint64_t i = 0; i < texels; ++i) {
    rgba[4 * i] = rgb[3 * i];
    rgba[4 * i + 1] = rgb[3 * i + 1];
    rgba[4 * i + 2] = rgb[3 * i + 2];
    rgba[4 * i + 3] = 255;
  }
  if (auto written = queue.write_texture({*texture, 0, {}}, std::as_bytes(std::span(rgba)), {0, 4 * width, height},
                                         {width, height, 1});
      !written) {
    return std::unexpected(written.error());
  }
  auto view = texture->create_view();
  if (!view) return std::unexpected(view.error());
  auto gpu = std::make_unique<model::NormalMapGpu>();
  gpu->texture = *texture;
  gpu->view = *view;
  map.gpu.set(std::move(gpu));
  return {};
}

}  // namespace core::render
