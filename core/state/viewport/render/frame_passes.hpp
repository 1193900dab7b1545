#pragma once

#include <cstddef>

namespace gfx {
class CommandEncoder;
class Device;
class Queue;
}  // namespace gfx
namespace core::model {
struct Model;
}

// The scene passes of one panel, recorded into the frame's encoder: the
// deferred path (g-buffer, material, resolve) for surfaces whose texture set
// is composed on the CPU (or that have none), then the display-texture path
// for `GpuForward` sets: per-pixel linked lists (collect, list resolve) in a
// 3D panel on a device that runs them, the forward pass otherwise. The
// g-buffer depth is the depth every later pass tests; the display-texture
// passes draw over the resolved image. Main thread.
namespace core::state::viewport {

struct RenderState;

/// Records panel `panel_index`'s passes into `encoder`. Records nothing
/// without a renderer (or while it is borrowed for writing), for a panel or
/// viewport out of range, for a reference board, or before the panel's
/// frame data exists; each pass needs the framebuffer, and the deferred
/// passes the g-buffer as well. While the viewport's colour and material
/// targets are fed from the CPU (`GBufferRefresh`) the material pass is not
/// recorded. Group 2 is the environment's bind group; an environment without
/// GPU resources is replaced by a neutral grey one, made (and processed into
/// `encoder`) on first need. Linked lists are remade when the render size
/// changes and kept through a frame of zero size. A surface without GPU
/// buffers, or whose texture set lacks its textures, is not drawn by the
/// passes that need them. Normal maps are uploaded through `queue` on first
/// use. Called after the GPU preparation and the panel's frame data of this
/// frame. A viewport part borrowed elsewhere is a broken invariant.
void render_viewport_scene(RenderState& render, model::Model& model, const gfx::Device& device, const gfx::Queue& queue,
                           gfx::CommandEncoder& encoder, std::size_t panel_index);

}  // namespace core::state::viewport
