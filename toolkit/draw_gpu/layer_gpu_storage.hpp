#pragma once

#include <optional>

#include "gfx/binding.hpp"
#include "gfx/command.hpp"
#include "toolkit/draw/renderer/layer_shapes.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"

namespace toolkit::draw_gpu {

/// A layer's GPU shape storage: the storage buffer of 40-byte shapes
/// (presented, then overlay), the buffer of 16-byte clip rectangles (32 per
/// clip page), their bind group layout and the bind group the shape shader
/// reads as group 1. Kept by the renderer per layer. Main thread.
struct LayerGpuStorage {
  gfx::BindGroupLayout layout;
  std::optional<gpu::GrowableGpuBuffer> clip_buffer;
  std::optional<gpu::GrowableGpuBuffer> shape_buffer;
  gfx::BindGroup bind_group;

  /// What the storage holds, for `draw::plan_layer_upload`.
  draw::GpuShapeStorageState state() const;
};

/// The bind group layout of a layer's shapes: bindings 0 and 1 read-only
/// storage buffers for the vertex and fragment stages. Ends the program when
/// the device refuses it.
gfx::BindGroupLayout create_shape_buffer_layout(const gfx::Device& device, std::string_view label);

/// Brings `storage` up to date with `layer`: plans the upload on the CPU
/// (`draw::plan_layer_upload`), then creates the layout, creates or grows the
/// clip and shape buffers, records the clip page and shape writes into
/// `encoder` through the context's staging pool (`gpu::write_buffer_padded`)
/// and makes a new bind group when a buffer was created or replaced. A layer
/// that never had a shape gets a layout and a 32-entry clip buffer only. Ends
/// the program when a buffer would exceed the device's limit. Main thread.
void upload_shapes(draw::LayerShapes& layer, LayerGpuStorage& storage, GpuContext& ctx,
                   gfx::CommandEncoder& encoder);

}  // namespace toolkit::draw_gpu
