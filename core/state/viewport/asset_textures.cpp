/*
 * Uploads RGBA bytes into textures and hands each out as a shared, read-only object. The
 * cached-image path first matches the bytes against the image's size, then builds texture, view,
 * sampler and bind group in one chain that stops at the first refusal. The thumbnail path leaves
 * that work to the toolkit's resource. Both turn a failure into a line on standard error and a
 * null pointer, so callers must test the result.
 */
#include "core/state/viewport/asset_textures.hpp"

#include <string>

#include "core/state/asset/thumbnail.hpp"
#include "gfx/device.hpp"
#include "toolkit/core/diagnostics.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"
#include "toolkit/draw_gpu/texture_resource.hpp"

namespace core::state::viewport {

namespace {

void report(const std::string& what, const std::string& message) {
  toolkit::core::print_line(toolkit::core::Stream::Err, what + ": " + message);
}

// Expects non-zero sides and at least 4 x width x height bytes, which the caller below ensures. A
// failure returns the device's error at once and the half-filled `t` is dropped, so no caller sees
// an entry with some parts missing.
std::expected<asset::AssetCacheTexture, gfx::Error> make_cache_texture(const gfx::Device& device,
                                                                       const gfx::Queue& queue,
                                                                       std::span<const std::byte> bytes,
                                                                       std::uint32_t width, std::uint32_t height) {
  asset::AssetCacheTexture t;
  t.width = width;
  t.height = height;
  // CopyDst is what lets the write below fill the texture, TextureBinding what lets the bind group
  // hold its view. With the sRGB format, sampling gives the shader linear colour.
  auto texture = device.create_texture({"asset_cache_entry_texture",
                                        {width, height, 1},
                                        1,
                                        1,
                                        gfx::TextureDimension::D2,
                                        gfx::TextureFormat::Rgba8UnormSrgb,
                                        gfx::TextureUsage::CopyDst | gfx::TextureUsage::TextureBinding});
  if (!texture) return std::unexpected(texture.error());
  t.texture = *texture;
  // Rows are packed without padding: a width of 100 has 400 bytes per row.
  if (auto written = queue.write_texture({t.texture, 0, {}}, bytes, {0, 4 * width, height}, {width, height, 1});
      !written) {
    return std::unexpected(written.error());
  }
  auto view = t.texture.create_view();
  if (!view) return std::unexpected(view.error());
  t.view = *view;
  auto made_sampler = device.create_sampler(gfx::SamplerDescriptor::clamped_linear("asset_cache_entry_sampler"));
  if (!made_sampler) return std::unexpected(made_sampler.error());
  t.sampler = *made_sampler;
  // The layout lives only until the bind group is made.
  auto layout = device.create_bind_group_layout(
      {"asset_cache_entry_bind_group_layout",
       {{0, gfx::ShaderStage::Vertex | gfx::ShaderStage::Fragment,
         gfx::TextureBindingLayout{gfx::TextureSampleType::Float, gfx::TextureViewDimension::D2, false}},
        {1, gfx::ShaderStage::Fragment, gfx::SamplerBindingLayout{gfx::SamplerBindingType::Filtering}}}});
  if (!layout) return std::unexpected(layout.error());
  // Entry numbers 0 and 1 must match those of the layout above: the view, then the sampler.
  auto group = device.create_bind_group({"asset_cache_entry_bind_group", *layout, {{0, t.view}, {1, t.sampler}}});
  if (!group) return std::unexpected(group.error());
  t.bind_group = *group;
  return t;
}

}  // namespace

std::shared_ptr<const asset::AssetCacheTexture> make_asset_cache_texture(const toolkit::draw_gpu::GpuContext& ctx,
                                                                         const asset::CacheImage& image,
                                                                         std::span<const std::uint8_t> rgba) {
  const mathlib::UVec2 size = image.size();
  // Widened before multiplying: 65536 x 65536 in 32 bits would wrap to 0 and look like an empty
  // image.
  const std::uint64_t needed = std::uint64_t{size.x} * size.y * 4;
  std::expected<asset::AssetCacheTexture, gfx::Error> made;
  if (needed == 0 || rgba.size() < needed) {
    // Nothing to show: a transparent texel keeps the entry drawable without
    // a texture of zero size or a read past the bytes.
    const std::byte transparent[4] = {};
    // The entry then records 1 x 1 as its size, not the image's own.
    made = make_cache_texture(ctx.device, ctx.queue, transparent, 1, 1);
  } else {
    // Surplus bytes are cut off, so the write gets exactly what the image's size needs.
    made = make_cache_texture(ctx.device, ctx.queue, std::as_bytes(rgba.first(needed)), size.x, size.y);
  }
  if (!made) {
    report("Failed to create the texture of a cached image", made.error().message);
    return nullptr;
  }
  return std::make_shared<const asset::AssetCacheTexture>(std::move(*made));
}

std::shared_ptr<const toolkit::draw_gpu::TextureResource> make_thumbnail_texture(
    const toolkit::draw_gpu::GpuContext& ctx, std::span<const std::uint8_t> rgba) {
  // The byte count is not compared here; too few bytes come back as an error of `create`, just
  // like a device refusal.
  auto made = toolkit::draw_gpu::TextureResource::create(ctx, std::as_bytes(rgba), asset::kThumbnailSize,
                                                         asset::kThumbnailSize);
  if (!made) {
    report("Failed to create a thumbnail texture", made.error());
    return nullptr;
  }
  return std::make_shared<const toolkit::draw_gpu::TextureResource>(std::move(*made));
}

}  // namespace core::state::viewport
