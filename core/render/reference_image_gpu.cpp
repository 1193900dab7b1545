/*
 * Turns reference images into GPU resources in two stages. `prepare_reference_images` fills empty
 * slots with image, thumbnail, quad and sampler; `ensure_reference_bind_group` later joins the
 * image's view and the sampler into the group that drawing needs. Device refusals are printed, not
 * returned, and the slot is filled regardless, so users of a slot must check the parts they need.
 * The quad, the texel check and the thumbnail are computed on the CPU without a device.
 */
#include "core/render/reference_image_gpu.hpp"

#include <string>

#include <fmt/format.h>

#include "gfx/device.hpp"
#include "toolkit/core/diagnostics.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"

namespace core::render {

namespace {

using toolkit::draw_gpu::TextureResource;

void report(const std::string& what) {
  toolkit::core::print_line(toolkit::core::Stream::Err, "Failed to create reference image resources: " + what);
}

// A view, not a copy: it holds only while the vector is neither resized nor destroyed. The assert
// ties one colour to the four bytes of an RGBA texel.
std::span<const std::byte> bytes_of(const std::vector<model::U8Color>& pixels) {
  static_assert(sizeof(model::U8Color) == 4);
  return std::as_bytes(std::span(pixels));
}

// A texture resource of `pixels`, or a 1 x 1 transparent one when the
// device refuses it (reported). Null only when even that is refused.
std::shared_ptr<const TextureResource> make_resource(const toolkit::draw_gpu::GpuContext& ctx,
                                                     std::span<const std::byte> pixels, std::uint32_t width,
                                                     std::uint32_t height) {
  // A zero side is how the caller asks for the placeholder directly, with no failure reported.
  if (width != 0 && height != 0) {
    auto made = TextureResource::create(ctx, pixels, width, height);
    if (made) return std::make_shared<const TextureResource>(std::move(*made));
    report(made.error());
  }
  const std::byte transparent[4] = {};
  auto placeholder = TextureResource::create(ctx, transparent, 1, 1);
  if (!placeholder) {
    report(placeholder.error());
    return nullptr;
  }
  return std::make_shared<const TextureResource>(std::move(*placeholder));
}

}  // namespace

std::array<float, 16> reference_quad(const model::ImageReference& reference) {
  const float x0 = reference.position.x;
  const float y0 = reference.position.y;
  // An image of 200 x 100 at (10, 20) with scale 0.5 spans x from 10 to 110 and y from 20 to 70.
  const float x1 = x0 + static_cast<float>(reference.resolution.x) * reference.scale;
  const float y1 = y0 + static_cast<float>(reference.resolution.y) * reference.scale;
  return {x0, y0, 0, 0, x1, y0, 1, 0, x0, y1, 0, 1, x1, y1, 1, 1};
}

bool has_reference_pixels(const model::ImageReference& reference) {
  const std::uint64_t w = reference.resolution.x;
  const std::uint64_t h = reference.resolution.y;
  // The 64-bit factors keep the product of two 32-bit sides from wrapping. Surplus pixels are
  // accepted.
  return w != 0 && h != 0 && reference.pixels.size() >= w * h;
}

std::vector<std::uint8_t> reference_thumbnail(const model::ImageReference& reference) {
  constexpr std::uint32_t n = kReferenceThumbnailSize;
  // The zero fill is what makes the early return below a fully transparent thumbnail.
  std::vector<std::uint8_t> out(std::size_t{4} * n * n, 0);
  // Without texels there is no last texel to limit the index to.
  if (!has_reference_pixels(reference)) return out;
  const auto width = static_cast<float>(reference.resolution.x);
  const auto height = static_cast<float>(reference.resolution.y);
  const std::uint64_t last = std::uint64_t{reference.resolution.x} * reference.resolution.y - 1;
  for (std::uint32_t r = 0; r < n; ++r) {
    // The products lie in [0, size): their truncations are exact and in range.
    const auto row = static_cast<std::uint64_t>(static_cast<float>(r) * height / static_cast<float>(n));
    for (std::uint32_t c = 0; c < n; ++c) {
      const auto column = static_cast<std::uint64_t>(static_cast<float>(c) * width / static_cast<float>(n));
      // For a 128 x 32 image, thumbnail texel c = 3, r = 5 takes row 5 x 32 / 64 = 2.5, cut to 2,
      // and column 3 x 128 / 64 = 6, so index 2 x 128 + 6 = 262. Each axis is scaled separately,
      // so the thumbnail is square whatever the image's proportions.
      const model::U8Color t = reference.pixels[std::min(row * reference.resolution.x + column, last)];
      std::uint8_t* dst = &out[4 * (std::size_t{r} * n + c)];
      dst[0] = t.r;
      dst[1] = t.g;
      dst[2] = t.b;
      dst[3] = t.a;
    }
  }
  return out;
}

bool prepare_reference_images(std::span<model::ImageReference> references, const toolkit::draw_gpu::GpuContext& ctx) {
  bool made = false;
  for (model::ImageReference& reference : references) {
    // A filled slot is not refreshed here: new pixels, position or scale reach these resources
    // through this function only after the slot has been emptied.
    if (reference.gpu.has_value()) continue;
    auto gpu = std::make_unique<model::ReferenceImageGpu>();
    const bool has_pixels = has_reference_pixels(reference);
    // The check comes before the upload so that the byte span covers width x height texels;
    // otherwise the zero size selects the placeholder.
    gpu->image = has_pixels ? make_resource(ctx, bytes_of(reference.pixels), reference.resolution.x,
                                            reference.resolution.y)
                            : make_resource(ctx, {}, 0, 0);
    const std::vector<std::uint8_t> thumbnail = reference_thumbnail(reference);
    gpu->thumbnail = make_resource(ctx, std::as_bytes(std::span(thumbnail)), kReferenceThumbnailSize,
                                   kReferenceThumbnailSize);
    const std::array<float, 16> quad = reference_quad(reference);
    // If this is refused, the quad stays unset and `draw_reference_image` skips the image.
    auto buffer = ctx.device.create_buffer_init("reference_image_vertex_buffer", std::as_bytes(std::span(quad)),
                                                gfx::BufferUsage::Vertex);
    if (buffer) {
      gpu->quad = *buffer;
    } else {
      report(buffer.error().message);
    }
    // This inner `made` is the device's result and hides the outer flag until the `else` branch
    // ends. Without a sampler no bind group can be made later.
    if (auto made = ctx.device.create_sampler(gfx::SamplerDescriptor::clamped_linear("reference_image_sampler"))) {
      gpu->sampler = *made;
    } else {
      report(made.error().message);
    }
    reference.gpu.set(std::move(gpu));
    made = true;
  }
  return made;
}

bool ensure_reference_bind_group(model::ReferenceImageGpu& gpu, const gfx::BindGroupLayout& layout,
                                 const gfx::Device& device) {
  // An existing group is returned without comparing `layout`, so a different layout takes effect
  // only after the stored group has been dropped.
  if (gpu.texture_bind_group) return true;
  // No report here: the missing part was already reported when the slot was filled.
  if (!gpu.image || !gpu.sampler.is_valid()) return false;
  auto group = device.create_bind_group(
      {"reference_image_texture_bind_group", layout, {{0, gpu.image->view}, {1, gpu.sampler}}});
  if (!group) {
    report(group.error().message);
    return false;
  }
  gpu.texture_bind_group = *group;
  return true;
}

}  // namespace core::render
