#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/state/asset/cache_image.hpp"
#include "gfx/binding.hpp"
#include "gfx/resources.hpp"

namespace toolkit::draw_gpu {
struct GpuContext;
struct TextureResource;
}  // namespace toolkit::draw_gpu

// The asset library's pictures on the GPU: the 64 x 64 thumbnails of the
// asset browser as toolkit texture resources, and each image of the shared
// image cache as a texture with its own sampler and bind group (the brush
// tools draw stencils and colour images with it). The asset library decides
// when (`ThumbnailService::make_textures`, `ImageCache::make_textures`);
// these make the GPU objects. Main thread.
namespace core::state::asset {

/// The GPU texture of a cached image.
struct AssetCacheTexture {
  /// "asset_cache_entry_texture": width x height, rgba8unorm-srgb, copy
  /// destination and sampled.
  gfx::Texture texture;
  gfx::TextureView view;
  /// "asset_cache_entry_sampler": clamp to edge, linear filtering.
  gfx::Sampler sampler;
  /// "asset_cache_entry_bind_group": 0 the view (vertex and fragment), 1 the
  /// sampler (fragment).
  gfx::BindGroup bind_group;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace core::state::asset

namespace core::state::viewport {

/// The texture of a cached image from its RGBA bytes (`cache_image_rgba8`,
/// 4 x width x height of them). An image with a zero side, or fewer bytes
/// than its size needs, gets a 1 x 1 transparent texture. Null when the
/// device refuses it (reported on standard error). Main thread.
std::shared_ptr<const asset::AssetCacheTexture> make_asset_cache_texture(const toolkit::draw_gpu::GpuContext& ctx,
                                                                         const asset::CacheImage& image,
                                                                         std::span<const std::uint8_t> rgba);

/// A 64 x 64 thumbnail texture resource from its RGBA bytes; null when the
/// bytes are too few or the device refuses it (reported). Main thread.
std::shared_ptr<const toolkit::draw_gpu::TextureResource> make_thumbnail_texture(
    const toolkit::draw_gpu::GpuContext& ctx, std::span<const std::uint8_t> rgba);

}  // namespace core::state::viewport
