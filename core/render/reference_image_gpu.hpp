#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/model/references.hpp"
#include "gfx/binding.hpp"
#include "gfx/resources.hpp"
#include "toolkit/draw_gpu/texture_resource.hpp"

namespace toolkit::draw_gpu {
struct GpuContext;
}

// The reference board's pictures on the GPU: each reference image becomes a
// toolkit texture resource of the whole image, a 64 x 64 thumbnail resource
// (nearest sampling), a quad of four vertices over the image's place on the
// board and a sampler, made once when its slot is empty (a new reference,
// or after the GPU resources were released) and kept afterwards.
// Main thread.
namespace core::model {

/// The GPU resources of a reference image (its `ImageReference::gpu` slot).
struct ReferenceImageGpu {
  /// The whole image (width x height).
  std::shared_ptr<const toolkit::draw_gpu::TextureResource> image;
  /// 64 x 64 texels.
  std::shared_ptr<const toolkit::draw_gpu::TextureResource> thumbnail;
  /// "reference_image_vertex_buffer": 64 bytes, `render::reference_quad`.
  gfx::Buffer quad;
  /// "reference_image_sampler".
  gfx::Sampler sampler;
  /// "reference_image_texture_bind_group": the image's view and the sampler,
  /// made by the reference board's drawing on its first frame after this
  /// record was made (`ensure_reference_bind_group`).
  std::optional<gfx::BindGroup> texture_bind_group;
};

}  // namespace core::model

namespace core::render {

/// Edge of a reference thumbnail.
inline constexpr std::uint32_t kReferenceThumbnailSize = 64;

/// The quad of `reference` as four vertices (x, y, u, v): (x0, y0, 0, 0),
/// (x1, y0, 1, 0), (x0, y1, 0, 1), (x1, y1, 1, 1), a triangle strip over the
/// image, (x0, y0) its position and x1 = x0 + width x scale, y1 = y0 +
/// height x scale. Pure.
std::array<float, 16> reference_quad(const model::ImageReference& reference);

/// Whether `reference` has texels to show: both sides non-zero and at least
/// width x height pixels. Pure.
bool has_reference_pixels(const model::ImageReference& reference);

/// The 64 x 64 thumbnail of `reference` as RGBA bytes, rows outer: texel
/// (c, r) is the image's texel at index width x trunc(r x height / 64) +
/// trunc(c x width / 64) (products in f32), limited to the last texel; all
/// transparent for an image without texels (`has_reference_pixels`). Pure.
std::vector<std::uint8_t> reference_thumbnail(const model::ImageReference& reference);

/// The reference-image step of the frame's GPU preparation: every reference
/// whose slot is empty gets its image, thumbnail, quad and sampler. An image
/// without texels gets a 1 x 1 transparent image, a transparent thumbnail
/// and its quad (the board shows nothing for it). A resource the device
/// refuses is reported on standard error and replaced by those transparent
/// ones, so the slot is filled and not tried again every frame. True when
/// a slot was filled (the interface shows the new thumbnail). Main thread.
bool prepare_reference_images(std::span<model::ImageReference> references, const toolkit::draw_gpu::GpuContext& ctx);

/// Makes `gpu`'s texture bind group over `layout` (the renderer's reference
/// image texture layout: binding 0 the image's view, binding 1 the sampler)
/// when it has none and its image and sampler exist. A refusal of the device
/// is reported on standard error and tried again on a later frame. Returns
/// whether the bind group exists afterwards. Main thread.
bool ensure_reference_bind_group(model::ReferenceImageGpu& gpu, const gfx::BindGroupLayout& layout,
                                 const gfx::Device& device);

}  // namespace core::render
