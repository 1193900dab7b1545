/*
 * Carries out the upload plan for a layer's shapes and clip rectangles and keeps the GPU objects
 * that hold them. `upload_shapes` passes the plan function a snapshot from `state`, then follows
 * the plan strictly in order: layout, clip buffer, clip writes, shape buffer, shape writes, bind
 * group. The copies are recorded in the caller's encoder, so the data reaches the buffers only
 * when that encoder is submitted.
 */
#include "toolkit/draw_gpu/layer_gpu_storage.hpp"

#include <fmt/format.h>

#include <span>

#include "gfx/device.hpp"
#include "gpu/write_buffer_padded.hpp"
#include "toolkit/core/fatal.hpp"

namespace toolkit::draw_gpu {
namespace {

constexpr std::string_view kClipLabel = "toolkit::draw::renderer::shape_buffer::clip_stack_buffer";
constexpr std::string_view kShapeLabel = "toolkit::draw::renderer::shape_buffer::storage_buffer";

// Both buffers need CopyDst because their contents arrive through recorded copies.
gpu::GrowableGpuBuffer make_buffer(const gfx::Device& device, std::string_view label, std::uint64_t element_size,
                                   std::uint64_t capacity) {
  return gpu::GrowableGpuBuffer::with_capacity(device, std::string(label), element_size, capacity,
                                               gfx::BufferUsage::Storage | gfx::BufferUsage::CopyDst);
}

}  // namespace

// A missing buffer leaves its capacity at the default of the state structure.
draw::GpuShapeStorageState LayerGpuStorage::state() const {
  draw::GpuShapeStorageState s;
  s.has_layout = layout.is_valid();
  if (clip_buffer) s.clip_capacity = clip_buffer->capacity;
  if (shape_buffer) s.shape_capacity = shape_buffer->capacity;
  s.has_bind_group = bind_group.is_valid();
  return s;
}

// The chart pipelines build their shapes layout here too, so a changed binding affects them as
// well as the layers.
gfx::BindGroupLayout create_shape_buffer_layout(const gfx::Device& device, std::string_view label) {
  const gfx::ShaderStages stages = gfx::ShaderStage::Vertex | gfx::ShaderStage::Fragment;
  auto layout = device.create_bind_group_layout(
      {label,
       {{0, stages, gfx::BufferBindingLayout{gfx::BufferBindingType::ReadOnlyStorage}},
        {1, stages, gfx::BufferBindingLayout{gfx::BufferBindingType::ReadOnlyStorage}}}});
  if (!layout) core::fatal(fmt::format("{} could not be created: {}", label, layout.error().message));
  return *layout;
}

void upload_shapes(draw::LayerShapes& layer, LayerGpuStorage& storage, GpuContext& ctx,
                   gfx::CommandEncoder& encoder) {
  const gfx::Limits& limits = ctx.device.limits();
  const draw::LayerUploadPlan plan = draw::plan_layer_upload(
      layer, storage.state(), {limits.max_buffer_size, limits.max_storage_buffer_binding_size});

  if (plan.create_layout) {
    storage.layout = create_shape_buffer_layout(ctx.device, "toolkit::draw::renderer::shape_buffer::bind_group_layout");
  }
  if (plan.new_clip_capacity) {
    storage.clip_buffer = make_buffer(ctx.device, kClipLabel, sizeof(draw::ClipRect), *plan.new_clip_capacity);
  }
  for (const draw::BufferWrite& write : plan.clip_writes) {
    // `first` counts records, not pages: at 32 records per page, a write starting at record 64
    // takes page 2. The whole page is written.
    const draw::ClipPage& page = layer.clip_pages[write.first / draw::kClipRecords];
    gpu::write_buffer_padded(*ctx.staging, encoder, storage.clip_buffer->buffer, write.offset,
                             std::as_bytes(std::span(page.records)));
  }
  storage.clip_buffer->length = plan.clip_length;
  // A layer that never had a shape ends here, without a shape buffer or bind group.
  if (plan.stop_after_clips) return;

  if (plan.new_shape_capacity) {
    storage.shape_buffer = make_buffer(ctx.device, kShapeLabel, sizeof(draw::Shape), *plan.new_shape_capacity);
  }
  const std::uint64_t presented = layer.presented.shapes.size();
  for (const draw::BufferWrite& write : plan.shape_writes) {
    // A write covers presented shapes or the overlay behind them, never both.
    const bool overlay = write.first >= presented;
    const std::vector<draw::Shape>& source = overlay ? layer.overlay.shapes : layer.presented.shapes;
    // Overlay shapes follow the presented ones in one index range. With 100 presented shapes, a
    // write starting at 130 reads from overlay index 30.
    const std::uint64_t first = overlay ? write.first - presented : write.first;
    // `subspan` does not check its range, so a plan that disagrees with the layer must stop here.
    if (first + write.count > source.size()) core::fatal("Shape write outside the shape array");
    gpu::write_buffer_padded(*ctx.staging, encoder, storage.shape_buffer->buffer, write.offset,
                             std::as_bytes(std::span(source).subspan(first, write.count)));
  }
  storage.shape_buffer->length = plan.shape_length;

  // A bind group names particular buffers, so a replaced buffer needs a new group. Shapes are
  // binding 0 and clips binding 1, the reverse of the upload order.
  if (plan.create_bind_group && storage.layout.is_valid()) {
    auto group = ctx.device.create_bind_group(
        {"toolkit::draw::renderer::shape_buffer::bind_group",
         storage.layout,
         {{0, gfx::BufferBinding{storage.shape_buffer->buffer}}, {1, gfx::BufferBinding{storage.clip_buffer->buffer}}}});
    if (!group) core::fatal("Shape buffer bind group could not be created: " + group.error().message);
    storage.bind_group = *group;
  }
}

}  // namespace toolkit::draw_gpu
