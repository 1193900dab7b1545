/*
 * Turns an array of RGBA pixels into a texture with the view, sampler and bind group a fragment
 * shader needs to sample it. The input is checked before a GPU object is made, and each object is
 * then created after those it depends on. The first refusal ends the work and returns its message;
 * the handles made so far are dropped with the local result.
 */
#include "toolkit/draw_gpu/texture_resource.hpp"

#include <fmt/format.h>

#include "gfx/device.hpp"

namespace toolkit::draw_gpu {

std::expected<TextureResource, std::string> TextureResource::create(const GpuContext& ctx,
                                                                    std::span<const std::byte> pixels,
                                                                    std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::unexpected(std::string("Texture size must not be zero"));
  // The first factor is widened so that the product is computed in 64 bits: 32768 x 32768 x 4 is
  // 2^32, which would wrap to 0 in 32 bits and let an empty buffer pass the check.
  const std::uint64_t expected_bytes = std::uint64_t{width} * height * 4;
  if (pixels.size() < expected_bytes) {
    return std::unexpected(fmt::format("Texture pixels hold {} bytes, expected {}", pixels.size(), expected_bytes));
  }
  const gfx::TextureFormat surface = ctx.surface_config.format;
  // The linear counterpart differs from the format itself only when the surface is sRGB.
  const bool srgb = linear_format(surface) != surface;

  TextureResource r;
  r.width = width;
  r.height = height;
  r.format = srgb ? gfx::TextureFormat::Rgba8UnormSrgb : gfx::TextureFormat::Rgba8Unorm;
  // CopyDst is needed for the queue write below, TextureBinding for the bind group.
  r.usage = gfx::TextureUsage::TextureBinding | gfx::TextureUsage::CopyDst;
  auto texture = ctx.device.create_texture({"toolkit::widget::element::texture_resource", {width, height, 1}, 1, 1,
                                            gfx::TextureDimension::D2, r.format, r.usage});
  if (!texture) return std::unexpected(texture.error().message);
  r.texture = *texture;
  // Passes on only the bytes the image needs, so a longer buffer is accepted and its tail ignored.
  // Rows are packed: an image 3 pixels wide has 12 bytes per row.
  if (auto written = ctx.queue.write_texture({r.texture, 0, {}}, pixels.first(expected_bytes), {0, width * 4, height},
                                             {width, height, 1});
      !written) {
    return std::unexpected(written.error().message);
  }
  auto view = r.texture.create_view();
  if (!view) return std::unexpected(view.error().message);
  r.view = *view;
  auto made_sampler =
      ctx.device.create_sampler(gfx::SamplerDescriptor::clamped_linear("toolkit::widget::element::texture_resource::sampler"));
  if (!made_sampler) return std::unexpected(made_sampler.error().message);
  r.sampler = *made_sampler;
  // The layout lives only until the bind group exists; layouts with equal
  // entries are interchangeable with the renderer's texture layout.
  auto layout = ctx.device.create_bind_group_layout(
      {"toolkit::widget::element::texture_resource::bind_group_layout",
       {{0, gfx::ShaderStage::Fragment,
         gfx::TextureBindingLayout{gfx::TextureSampleType::Float, gfx::TextureViewDimension::D2, false}},
        {1, gfx::ShaderStage::Fragment, gfx::SamplerBindingLayout{gfx::SamplerBindingType::Filtering}}}});
  if (!layout) return std::unexpected(layout.error().message);
  auto group = ctx.device.create_bind_group(
      {"toolkit::widget::element::texture_resource::bind_group", *layout, {{0, r.view}, {1, r.sampler}}});
  if (!group) return std::unexpected(group.error().message);
  r.bind_group = *group;
  return r;
}

}  // namespace toolkit::draw_gpu
