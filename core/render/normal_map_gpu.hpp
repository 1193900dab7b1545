#pragma once

#include <expected>

#include "core/model/mesh_surface.hpp"
#include "gfx/error.hpp"
#include "gfx/resources.hpp"

namespace gfx {
class Device;
class Queue;
}  // namespace gfx

// A surface's normal map on the GPU, uploaded once on first use by the
// g-buffer and forward passes and dropped with the surface's GPU resources
// (`invalidate_gpu`). Main thread.
namespace core::model {

/// The texture of a normal map (its `NormalMapData::gpu` slot):
/// "normal_map::texture", rgba8unorm (not sRGB), and its default view.
struct NormalMapGpu {
  gfx::Texture texture;
  gfx::TextureView view;
};

}  // namespace core::model

namespace core::render {

/// Uploads `map` when its slot is empty: its R, G, B bytes become texels
/// (R, G, B, 255) of a width x height texture, written through `queue`.
/// A map with a zero side, or with fewer than width x height x 3 bytes (a
/// damaged document), gets no texture and the call reports nothing: the
/// passes then draw the surface without normal mapping. Errors: the
/// device's refusal (the slot stays empty). Main thread.
std::expected<void, gfx::Error> ensure_normal_map_texture(model::NormalMapData& map, const gfx::Device& device,
                                                          const gfx::Queue& queue);

}  // namespace core::render
