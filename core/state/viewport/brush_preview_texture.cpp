/*
 * Copies a brush preview's one-byte pixels to the GPU when they have changed. The upload holds the
 * preview's lock, rewrites the existing texture if the size still fits, and otherwise builds a
 * complete new resource to put in its place. The changed flag is cleared before the attempt and
 * set again if it fails, so a later call tries again. The result speaks only of replacement: false
 * covers nothing to do, a rewrite in place and a failure alike.
 */
#include "core/state/viewport/brush_preview_texture.hpp"

#include <mutex>
#include <string>

#include "gfx/device.hpp"
#include "toolkit/core/diagnostics.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"
#include "toolkit/draw_gpu/texture_resource.hpp"

namespace core::state::viewport {

namespace {

using toolkit::draw_gpu::TextureResource;

// One byte per texel, so a row is `width` bytes: 200 x 100 takes 20000. The size is read from `r`,
// which must already hold it, and `pixels` must cover it.
std::expected<void, gfx::Error> write_pixels(const gfx::Queue& queue, const TextureResource& r,
                                             std::span<const std::uint8_t> pixels) {
  return queue.write_texture({r.texture, 0, {}}, std::as_bytes(pixels), {0, r.width, r.height}, {r.width, r.height, 1});
}

std::expected<TextureResource, gfx::Error> make_glyph_resource(const toolkit::draw_gpu::GpuContext& ctx,
                                                               std::span<const std::uint8_t> pixels,
                                                               std::uint32_t width, std::uint32_t height) {
  TextureResource r;
  r.width = width;
  r.height = height;
  r.format = gfx::TextureFormat::R8Unorm;
  r.usage = gfx::TextureUsage::CopyDst | gfx::TextureUsage::TextureBinding;
  auto texture = ctx.device.create_texture({"toolkit::widget::element::glyph_texture_resource",
                                            {width, height, 1},
                                            1,
                                            1,
                                            gfx::TextureDimension::D2,
                                            r.format,
                                            r.usage});
  if (!texture) return std::unexpected(texture.error());
  r.texture = *texture;
  if (auto written = write_pixels(ctx.queue, r, pixels); !written) return std::unexpected(written.error());
  auto view = r.texture.create_view();
  if (!view) return std::unexpected(view.error());
  r.view = *view;
  auto made_sampler = ctx.device.create_sampler(
      gfx::SamplerDescriptor::clamped_linear("toolkit::widget::element::glyph_texture_resource::sampler"));
  if (!made_sampler) return std::unexpected(made_sampler.error());
  r.sampler = *made_sampler;
  auto layout = ctx.device.create_bind_group_layout(
      {"toolkit::widget::element::glyph_texture_resource::bind_group_layout",
       {{0, gfx::ShaderStage::Fragment,
         gfx::TextureBindingLayout{gfx::TextureSampleType::Float, gfx::TextureViewDimension::D2, false}},
        {1, gfx::ShaderStage::Fragment, gfx::SamplerBindingLayout{gfx::SamplerBindingType::Filtering}}}});
  if (!layout) return std::unexpected(layout.error());
  auto group = ctx.device.create_bind_group(
      {"toolkit::widget::element::glyph_texture_resource::bind_group", *layout, {{0, r.view}, {1, r.sampler}}});
  if (!group) return std::unexpected(group.error());
  r.bind_group = *group;
  return r;
}

}  // namespace

bool upload_preview_texture(tool::BrushPreview& preview, const toolkit::draw_gpu::GpuContext& ctx) {
  // Held to the end, as `pixels` below is a view into the preview's own buffer, which must not be
  // resized during the upload.
  std::unique_lock lock(preview.lock);
  const std::uint64_t count = std::uint64_t{preview.width} * preview.height;
  // Nothing to show yet: the changed flag waits for a size.
  if (preview.pixels.empty() || count == 0 || preview.pixels.size() < count) return false;
  if (!preview.changed) return false;
  preview.changed = false;
  // The buffer may be longer than the picture; only its first `count` bytes are uploaded.
  const std::span<const std::uint8_t> pixels = std::span(preview.pixels).first(count);
  auto slot = preview.gpu.borrow_mut();
  // With the same size the object in the slot stays, so whoever shares it gets the new pixels
  // without fetching it again.
  if (*slot && (*slot)->width == preview.width && (*slot)->height == preview.height) {
    if (auto written = write_pixels(ctx.queue, **slot, pixels); !written) {
      toolkit::core::print_line(toolkit::core::Stream::Err,
                                "Failed to upload a brush preview: " + written.error().message);
      // Asks for another attempt; without this the new pixels would wait until the next change of
      // the preview.
      preview.changed = true;
    }
    return false;
  }
  // The old resource stays in the slot until the new one is complete, so a failure on the way
  // leaves the old picture in use.
  auto made = make_glyph_resource(ctx, pixels, preview.width, preview.height);
  if (!made) {
    toolkit::core::print_line(toolkit::core::Stream::Err,
                              "Failed to create a brush preview texture: " + made.error().message);
    preview.changed = true;
    return false;
  }
  *slot = std::make_shared<const TextureResource>(std::move(*made));
  return true;
}

}  // namespace core::state::viewport
