#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "gfx/binding.hpp"
#include "gfx/resources.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"

namespace toolkit::draw_gpu {

/// An RGBA8 image on the GPU with what the texture pipeline needs to draw it
/// in an interface element (label prefix
/// "toolkit::widget::element::texture_resource"): the texture, its view, a
/// linear clamp-to-edge sampler and a bind group of the texture layout
/// (binding 0 the view, binding 1 the sampler). Draw callbacks of kind 0 and 1
/// hand `bind_group` to the renderer. A shared-handle value; dropping it
/// releases the GPU objects once no frame uses them. Main thread.
struct TextureResource {
  gfx::Texture texture;
  gfx::TextureView view;
  gfx::Sampler sampler;
  gfx::BindGroup bind_group;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  gfx::TextureFormat format = gfx::TextureFormat::Rgba8Unorm;
  gfx::TextureUsages usage;

  /// Uploads `pixels` (`width` x `height` RGBA values, 4 bytes each, rows top
  /// to bottom without padding) with one queue write. The texture is sRGB
  /// when the context's surface format is sRGB, linear otherwise. Errors: a
  /// zero size or a pixel buffer shorter than width x height x 4 ("Texture
  /// pixels hold N bytes, expected M"), and the device's refusals.
  static std::expected<TextureResource, std::string> create(const GpuContext& ctx,
                                                            std::span<const std::byte> pixels,
                                                            std::uint32_t width, std::uint32_t height);
};

}  // namespace toolkit::draw_gpu
