/*
 * Records render passes, compute passes and copies into a Vulkan command buffer. An encoder owns
 * the recording state, and an open pass is only a raw pointer into it, so passes and encoder share
 * one command buffer, one list of kept objects and one table of bind groups. Setting a pipeline or
 * group updates that table, and the next draw or dispatch turns it into descriptor set binds. Each
 * pass and each non-empty copy first records a full barrier, then moves surface images into the
 * GENERAL layout. Finishing hands the command buffer and its references to a separate state object
 * that can outlive the encoder.
 */
#include "gfx/command.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

#include "gfx/detail/objects.hpp"

namespace gfx {

namespace detail {

// Frees the command buffer only if recording was abandoned, since `finish` leaves a null handle
// here. The body runs before the members are destroyed, so `device` still keeps the command pool
// alive at this point.
EncoderState::~EncoderState() {
  if (command_buffer != VK_NULL_HANDLE) vkFreeCommandBuffers(device->device, device->command_pool, 1, &command_buffer);
}

// Every caller asserts first that no pass is open, so this is recorded only between passes.
void EncoderState::barrier_all() { record_barrier_all(command_buffer); }

// Must run outside a render pass instance, because it may record a layout transition. Ordinary
// textures return at once, as they are in GENERAL from creation on.
void EncoderState::prepare_surface_image(const std::shared_ptr<TextureObject>& texture) {
  if (!texture->is_surface_image()) return;
  if (texture->layout == VK_IMAGE_LAYOUT_UNDEFINED) {
    record_layout_transition(command_buffer, texture->image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                             VK_IMAGE_LAYOUT_GENERAL);
    // The tracked layout changes when the transition is recorded, not when the GPU runs it. Later
    // uses, also from another encoder, then skip the transition, which would discard the contents
    // because it starts from UNDEFINED.
    texture->layout = VK_IMAGE_LAYOUT_GENERAL;
  }
  // An image used by several passes or copies is listed once. This check is separate from the
  // layout test, so a command buffer that finds the image already in GENERAL still lists it.
  if (std::find(surface_textures.begin(), surface_textures.end(), texture) == surface_textures.end()) {
    surface_textures.push_back(texture);
  }
}

// Turns the recorded table into descriptor set binds. Without a pipeline layout nothing can be
// bound, so the groups simply stay dirty until a pipeline is set.
void EncoderState::flush_bind_groups() {
  if (!layout) return;
  // Groups beyond the layout's own count are skipped and stay dirty. With a two-group layout, a
  // group set at index 3 waits until a pipeline with at least four groups is used.
  for (std::uint32_t i = 0; i < kMaxBindGroups && i < layout->groups.size(); ++i) {
    BoundGroup& bound = groups[i];
    if (!bound.group || !bound.dirty) continue;
    vkCmdBindDescriptorSets(command_buffer, bind_point, layout->layout, i, 1, &bound.group->set,
                            static_cast<std::uint32_t>(bound.dynamic_offsets.size()), bound.dynamic_offsets.data());
    // Cleared only after the bind is recorded, so repeated draws with unchanged groups record no
    // further binds.
    bound.dirty = false;
  }
}

// Frees a command buffer still owned by this state. Whoever takes the handle over must null it
// here, as `finish` does with the encoder's, or it would be freed twice.
CommandBufferState::~CommandBufferState() {
  if (command_buffer != VK_NULL_HANDLE) vkFreeCommandBuffers(device->device, device->command_pool, 1, &command_buffer);
}

}  // namespace detail

namespace {

// Depth formats select the depth aspect alone, so copies of them never address stencil data.
VkImageAspectFlags aspect_of(TextureFormat format) {
  return is_depth_format(format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// Decides both how clear values are stored and how multisampled colour is resolved. A new integer
// format has to be added here, or it would be cleared with float bits and resolved by averaging.
bool is_integer_format(TextureFormat format) {
  return format == TextureFormat::Rgba8Uint || format == TextureFormat::Rgba16Uint || format == TextureFormat::R32Uint;
}

// `VkClearColorValue` is a union, so the member written must match the format. A red of 3 is
// stored as the integer 3 for R32Uint but as 3.0f for Rgba8Unorm; mixing them up would make the
// GPU read the wrong bit pattern.
VkClearColorValue clear_color(TextureFormat format, const Color& color) {
  VkClearColorValue value{};
  if (is_integer_format(format)) {
    value.uint32[0] = static_cast<std::uint32_t>(color.r);
    value.uint32[1] = static_cast<std::uint32_t>(color.g);
    value.uint32[2] = static_cast<std::uint32_t>(color.b);
    value.uint32[3] = static_cast<std::uint32_t>(color.a);
  } else {
    value.float32[0] = static_cast<float>(color.r);
    value.float32[1] = static_cast<float>(color.g);
    value.float32[2] = static_cast<float>(color.b);
    value.float32[3] = static_cast<float>(color.a);
  }
  return value;
}

// Records nothing in the command buffer, which is why groups may be set before the pipeline.
// Setting an index twice before a draw binds only the last group. The offsets are copied, so the
// caller's span need not outlive the call.
void set_bind_group(detail::EncoderState& state, std::uint32_t index, const BindGroup& group,
                    std::span<const std::uint32_t> dynamic_offsets) {
  assert(index < detail::kMaxBindGroups && group.is_valid());
  auto& bound = state.groups[index];
  bound.group = group.object();
  bound.dynamic_offsets.assign(dynamic_offsets.begin(), dynamic_offsets.end());
  bound.dirty = true;
  // The table entry can be replaced or reset while earlier draws still refer to the group, so the
  // command buffer needs its own reference.
  state.keep(group.object());
}

// The pipeline must be kept by the caller; it holds this layout in turn.
void set_pipeline_layout(detail::EncoderState& state, const std::shared_ptr<detail::PipelineLayoutObject>& layout) {
  state.layout = layout;
  // Binds made under another layout may not survive the switch, so every group that is set gets
  // bound again. No compatibility check is made, which costs some redundant binds. Empty slots
  // stay clean.
  for (auto& bound : state.groups) bound.dirty = bound.group != nullptr;
}

// Unlike bind groups, push constants are recorded at once and need the layout, so a pipeline must
// be set first. With 16 bytes declared, 12 bytes at offset 8 end at 20 and trip the assert.
void push_constants(detail::EncoderState& state, std::uint32_t offset, std::span<const std::byte> data) {
  assert(state.layout && offset + data.size() <= state.layout->push_constant_size);
  vkCmdPushConstants(state.command_buffer, state.layout->layout, VK_SHADER_STAGE_ALL, offset,
                     static_cast<std::uint32_t>(data.size()), data.data());
}

// Builds the region for both copy directions, as Vulkan describes the buffer and image sides the
// same way. WebGPU-style `z` means a depth slice for 3D textures and an array layer otherwise.
// With origin z 2 and depth 4, a 3D texture gets offset z 2 and extent depth 4 in layer 0, while a
// 2D one gets layers 2 to 5 and depth 1.
VkBufferImageCopy image_copy(const TexelCopyBufferLayout& layout, const TexelCopyTextureInfo& texture_info,
                             Extent3d size) {
  const detail::TextureObject& texture = *texture_info.texture.object();
  bool is_3d = texture.dimension == TextureDimension::D3;
  VkBufferImageCopy region{};
  region.bufferOffset = layout.offset;
  // Vulkan counts the row length in texels: 1024 bytes per row at 4 bytes per texel give 256. The
  // division drops any remainder, hence the rule that rows are a multiple of the texel size. A
  // result of 0 means tightly packed rows.
  region.bufferRowLength = layout.bytes_per_row / texel_size(texture.format);
  region.bufferImageHeight = layout.rows_per_image;
  region.imageSubresource = {aspect_of(texture.format), texture_info.mip_level, is_3d ? 0 : texture_info.origin.z,
                             is_3d ? 1 : size.depth_or_array_layers};
  region.imageOffset = {static_cast<std::int32_t>(texture_info.origin.x), static_cast<std::int32_t>(texture_info.origin.y),
                        static_cast<std::int32_t>(is_3d ? texture_info.origin.z : 0)};
  region.imageExtent = {size.width, size.height, is_3d ? size.depth_or_array_layers : 1};
  return region;
}

}  // namespace

// ---------------------------------------------------------------- RenderPass

RenderPass::RenderPass(detail::EncoderState* encoder) : encoder_(encoder) {}
// Nulling the source keeps its destructor from ending a pass that now belongs to the new object.
RenderPass::RenderPass(RenderPass&& other) noexcept : encoder_(std::exchange(other.encoder_, nullptr)) {}
RenderPass::~RenderPass() {
  if (encoder_) end();
}

// Binds the pipeline immediately but leaves descriptor sets to the next draw, after marking them
// for rebinding under the new layout.
void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
  vkCmdBindPipeline(encoder_->command_buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.object()->pipeline);
  encoder_->keep(pipeline.object());
  set_pipeline_layout(*encoder_, pipeline.object()->layout);
}

void RenderPass::set_bind_group(std::uint32_t index, const BindGroup& group,
                                std::span<const std::uint32_t> dynamic_offsets) {
  // The qualified name reaches the helper above; unqualified, lookup would stop at this member
  // function.
  gfx::set_bind_group(*encoder_, index, group, dynamic_offsets);
}

void RenderPass::set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset) {
  VkDeviceSize vk_offset = offset;
  vkCmdBindVertexBuffers(encoder_->command_buffer, slot, 1, &buffer.object()->buffer, &vk_offset);
  encoder_->keep(buffer.object());
}

void RenderPass::set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset) {
  vkCmdBindIndexBuffer(encoder_->command_buffer, buffer.object()->buffer, offset,
                       format == IndexFormat::Uint16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
  encoder_->keep(buffer.object());
}

void RenderPass::set_push_constants(std::uint32_t offset, std::span<const std::byte> data) {
  push_constants(*encoder_, offset, data);
}

// Starts the viewport at its bottom edge with a negative height. For y 0 and height 600 it becomes
// origin 600 and height -600, so clip-space y of +1 lands on row 0 and -1 on row 600.
void RenderPass::set_viewport(float x, float y, float width, float height, float min_depth, float max_depth) {
  // Flipped so that clip-space y points up (see begin_render_pass).
  VkViewport viewport{x, y + height, width, -height, min_depth, max_depth};
  vkCmdSetViewport(encoder_->command_buffer, 0, 1, &viewport);
}

void RenderPass::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  VkRect2D rect{{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}, {width, height}};
  vkCmdSetScissor(encoder_->command_buffer, 0, 1, &rect);
}

void RenderPass::flush_bind_groups() { encoder_->flush_bind_groups(); }

void RenderPass::draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex,
                      std::uint32_t first_instance) {
  // Must come before the draw, as this is where pending groups reach the command buffer.
  flush_bind_groups();
  vkCmdDraw(encoder_->command_buffer, vertex_count, instance_count, first_vertex, first_instance);
}

void RenderPass::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count, std::uint32_t first_index,
                              std::int32_t base_vertex, std::uint32_t first_instance) {
  flush_bind_groups();
  vkCmdDrawIndexed(encoder_->command_buffer, index_count, instance_count, first_index, base_vertex, first_instance);
}

// Clears `in_pass`, which lets the encoder record again, and drops the pointer so that the
// destructor does not end the pass a second time.
void RenderPass::end() {
  assert(encoder_ && "render pass already ended");
  vkCmdEndRendering(encoder_->command_buffer);
  encoder_->in_pass = false;
  encoder_ = nullptr;
}

// ---------------------------------------------------------------- ComputePass

ComputePass::ComputePass(detail::EncoderState* encoder) : encoder_(encoder) {}
ComputePass::ComputePass(ComputePass&& other) noexcept : encoder_(std::exchange(other.encoder_, nullptr)) {}
ComputePass::~ComputePass() {
  if (encoder_) end();
}

void ComputePass::set_pipeline(const ComputePipeline& pipeline) {
  vkCmdBindPipeline(encoder_->command_buffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline.object()->pipeline);
  encoder_->keep(pipeline.object());
  set_pipeline_layout(*encoder_, pipeline.object()->layout);
}

void ComputePass::set_bind_group(std::uint32_t index, const BindGroup& group,
                                 std::span<const std::uint32_t> dynamic_offsets) {
  gfx::set_bind_group(*encoder_, index, group, dynamic_offsets);
}

void ComputePass::set_push_constants(std::uint32_t offset, std::span<const std::byte> data) {
  push_constants(*encoder_, offset, data);
}

void ComputePass::flush_bind_groups() { encoder_->flush_bind_groups(); }

// Binds pending groups at the compute bind point chosen by `begin_compute_pass`, then dispatches.
void ComputePass::dispatch_workgroups(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  flush_bind_groups();
  vkCmdDispatch(encoder_->command_buffer, x, y, z);
}

// Vulkan has no command that ends compute work, so only the encoder's state changes.
void ComputePass::end() {
  assert(encoder_ && "compute pass already ended");
  encoder_->in_pass = false;
  encoder_ = nullptr;
}

// ---------------------------------------------------------------- CommandBuffer

CommandBuffer::CommandBuffer() = default;
CommandBuffer::CommandBuffer(std::unique_ptr<detail::CommandBufferState> state) : state_(std::move(state)) {}
// The moves and destructor are defaulted here, not in the header, because `unique_ptr` needs the
// complete state type to delete it.
CommandBuffer::CommandBuffer(CommandBuffer&&) noexcept = default;
CommandBuffer& CommandBuffer::operator=(CommandBuffer&&) noexcept = default;
CommandBuffer::~CommandBuffer() = default;
std::unique_ptr<detail::CommandBufferState> CommandBuffer::release_state() { return std::move(state_); }

// ---------------------------------------------------------------- CommandEncoder

CommandEncoder::CommandEncoder(std::unique_ptr<detail::EncoderState> state) : state_(std::move(state)) {}
// The state lives on the heap, so an open pass keeps a valid pointer when its encoder is moved.
// Assigning over an encoder destroys the old state, and any pass still open on it would dangle.
CommandEncoder::CommandEncoder(CommandEncoder&&) noexcept = default;
CommandEncoder& CommandEncoder::operator=(CommandEncoder&&) noexcept = default;
CommandEncoder::~CommandEncoder() = default;

// Prepares the attachments, starts dynamic rendering and resets the per-pass state before handing
// out the pass. The barrier and layout transitions have to precede `vkCmdBeginRendering`, since
// they are not allowed inside it.
RenderPass CommandEncoder::begin_render_pass(const RenderPassDescriptor& descriptor) {
  detail::EncoderState& state = *state_;
  assert(!state.in_pass && "a pass is already open");
  state.barrier_all();

  VkExtent2D extent{0, 0};
  auto use_view = [&](const TextureView& view) {
    state.keep(view.object());
    state.prepare_surface_image(view.object()->texture);
    // The first view used fixes the render area, viewport and scissor. Later views are not
    // compared with it, so the caller must supply attachments of one size.
    if (extent.width == 0) {
      Extent3d size = view.size();
      extent = {size.width, size.height};
    }
  };
  std::vector<VkRenderingAttachmentInfo> colors;
  for (const RenderPassColorAttachment& attachment : descriptor.color_attachments) {
    use_view(attachment.view);
    TextureFormat format = attachment.view.object()->texture->format;
    VkRenderingAttachmentInfo info{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    info.imageView = attachment.view.object()->view;
    info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    if (attachment.resolve_target) {
      use_view(*attachment.resolve_target);
      // Integer samples cannot be averaged in a Vulkan resolve, so sample 0 is taken for those
      // formats.
      info.resolveMode = is_integer_format(format) ? VK_RESOLVE_MODE_SAMPLE_ZERO_BIT : VK_RESOLVE_MODE_AVERAGE_BIT;
      info.resolveImageView = attachment.resolve_target->object()->view;
      info.resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
    }
    info.loadOp = attachment.load_op == LoadOp::Clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    info.storeOp = attachment.store_op == StoreOp::Store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
    info.clearValue.color = clear_color(format, attachment.clear_value);
    colors.push_back(info);
  }
  VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  if (descriptor.depth_stencil_attachment) {
    const RenderPassDepthStencilAttachment& attachment = *descriptor.depth_stencil_attachment;
    use_view(attachment.view);
    depth.imageView = attachment.view.object()->view;
    depth.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    depth.loadOp = attachment.depth_load_op == LoadOp::Clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    depth.storeOp = attachment.depth_store_op == StoreOp::Store ? VK_ATTACHMENT_STORE_OP_STORE
                                                                : VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depth.clearValue.depthStencil = {attachment.depth_clear_value, 0};
  }

  VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
  info.renderArea = {{0, 0}, extent};
  info.layerCount = 1;
  info.colorAttachmentCount = static_cast<std::uint32_t>(colors.size());
  info.pColorAttachments = colors.data();
  // A null pointer tells Vulkan that there is no depth attachment. `colors` and `depth` only need
  // to live until the begin call below has read them.
  info.pDepthAttachment = descriptor.depth_stencil_attachment ? &depth : nullptr;
  vkCmdBeginRendering(state.command_buffer, &info);

  state.in_pass = true;
  state.bind_point = VK_PIPELINE_BIND_POINT_GRAPHICS;
  // Nothing carries over from an earlier pass: pipeline and groups must be set again. Objects used
  // before stay alive through `keep_alive`.
  state.layout.reset();
  for (auto& bound : state.groups) bound = {};

  RenderPass pass(&state);
  // Goes through the pass's own setter so that the default viewport gets the same y flip as an
  // explicit one.
  pass.set_viewport(0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height), 0.0f, 1.0f);
  pass.set_scissor_rect(0, 0, extent.width, extent.height);
  return pass;
}

ComputePass CommandEncoder::begin_compute_pass(const ComputePassDescriptor&) {
  detail::EncoderState& state = *state_;
  assert(!state.in_pass && "a pass is already open");
  state.barrier_all();
  state.in_pass = true;
  // `flush_bind_groups` reads this, so it must be set before the first dispatch or the sets would
  // go to the graphics bind point.
  state.bind_point = VK_PIPELINE_BIND_POINT_COMPUTE;
  state.layout.reset();
  for (auto& bound : state.groups) bound = {};
  return ComputePass(&state);
}

void CommandEncoder::copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset,
                                           const Buffer& destination, std::uint64_t destination_offset,
                                           std::uint64_t size) {
  detail::EncoderState& state = *state_;
  assert(!state.in_pass);
  assert(source_offset + size <= source.size() && destination_offset + size <= destination.size());
  // Vulkan requires a non-zero copy size, so an empty copy records nothing, not even a barrier.
  if (size == 0) return;
  state.barrier_all();
  VkBufferCopy region{source_offset, destination_offset, size};
  vkCmdCopyBuffer(state.command_buffer, source.object()->buffer, destination.object()->buffer, 1, &region);
  state.keep(source.object());
  state.keep(destination.object());
}

void CommandEncoder::copy_buffer_to_texture(const TexelCopyBufferInfo& source, const TexelCopyTextureInfo& destination,
                                            Extent3d copy_size) {
  detail::EncoderState& state = *state_;
  assert(!state.in_pass);
  state.barrier_all();
  // A fresh surface image is in UNDEFINED and must reach GENERAL, the layout named in the copy
  // command.
  state.prepare_surface_image(destination.texture.object());
  VkBufferImageCopy region = image_copy(source.layout, destination, copy_size);
  vkCmdCopyBufferToImage(state.command_buffer, source.buffer.object()->buffer, destination.texture.object()->image,
                         VK_IMAGE_LAYOUT_GENERAL, 1, &region);
  state.keep(source.buffer.object());
  state.keep(destination.texture.object());
}

void CommandEncoder::copy_texture_to_buffer(const TexelCopyTextureInfo& source, const TexelCopyBufferInfo& destination,
                                            Extent3d copy_size) {
  detail::EncoderState& state = *state_;
  assert(!state.in_pass);
  state.barrier_all();
  state.prepare_surface_image(source.texture.object());
  VkBufferImageCopy region = image_copy(destination.layout, source, copy_size);
  vkCmdCopyImageToBuffer(state.command_buffer, source.texture.object()->image, VK_IMAGE_LAYOUT_GENERAL,
                         destination.buffer.object()->buffer, 1, &region);
  state.keep(source.texture.object());
  state.keep(destination.buffer.object());
}

void CommandEncoder::copy_texture_to_texture(const TexelCopyTextureInfo& source,
                                             const TexelCopyTextureInfo& destination, Extent3d copy_size) {
  detail::EncoderState& state = *state_;
  assert(!state.in_pass);
  state.barrier_all();
  state.prepare_surface_image(source.texture.object());
  state.prepare_surface_image(destination.texture.object());
  const detail::TextureObject& from = *source.texture.object();
  const detail::TextureObject& to = *destination.texture.object();
  // The source's dimension decides how `z` is read on both sides, so both textures must be of the
  // same kind.
  bool is_3d = from.dimension == TextureDimension::D3;
  VkImageCopy region{};
  region.srcSubresource = {aspect_of(from.format), source.mip_level, is_3d ? 0 : source.origin.z,
                           is_3d ? 1 : copy_size.depth_or_array_layers};
  region.srcOffset = {static_cast<std::int32_t>(source.origin.x), static_cast<std::int32_t>(source.origin.y),
                      static_cast<std::int32_t>(is_3d ? source.origin.z : 0)};
  region.dstSubresource = {aspect_of(to.format), destination.mip_level, is_3d ? 0 : destination.origin.z,
                           is_3d ? 1 : copy_size.depth_or_array_layers};
  region.dstOffset = {static_cast<std::int32_t>(destination.origin.x), static_cast<std::int32_t>(destination.origin.y),
                      static_cast<std::int32_t>(is_3d ? destination.origin.z : 0)};
  region.extent = {copy_size.width, copy_size.height, is_3d ? copy_size.depth_or_array_layers : 1};
  vkCmdCopyImage(state.command_buffer, from.image, VK_IMAGE_LAYOUT_GENERAL, to.image, VK_IMAGE_LAYOUT_GENERAL, 1,
                 &region);
  state.keep(source.texture.object());
  state.keep(destination.texture.object());
}

void CommandEncoder::clear_buffer(const Buffer& buffer, std::uint64_t offset, std::uint64_t size) {
  detail::EncoderState& state = *state_;
  assert(!state.in_pass);
  assert(offset % 4 == 0 && size % 4 == 0 && offset <= buffer.size());
  // For a 256-byte buffer, offset 64 with size 0 clears the last 192 bytes. Offset 256 leaves a
  // length of 0, which returns below because Vulkan rejects an empty fill.
  std::uint64_t length = size == 0 ? buffer.size() - offset : size;
  if (length == 0) return;
  state.barrier_all();
  vkCmdFillBuffer(state.command_buffer, buffer.object()->buffer, offset, length, 0);
  state.keep(buffer.object());
}

// Closes the command buffer and moves it, with everything it refers to, into a new state. The
// encoder's own state is gone afterwards, so no other recording call may follow.
CommandBuffer CommandEncoder::finish() {
  detail::EncoderState& state = *state_;
  assert(!state.in_pass && "finish with a pass still open");
  // Has to be the last command recorded, so that it covers all writes the host may read back after
  // submission.
  detail::record_barrier_to_host(state.command_buffer);
  vkEndCommandBuffer(state.command_buffer);
  auto buffer = std::make_unique<detail::CommandBufferState>();
  buffer->device = state.device;
  // Leaves null behind so that the encoder state's destructor, run by the reset below, does not
  // free the buffer just handed over.
  buffer->command_buffer = std::exchange(state.command_buffer, VK_NULL_HANDLE);
  buffer->keep_alive = std::move(state.keep_alive);
  buffer->surface_textures = std::move(state.surface_textures);
  state_.reset();
  return CommandBuffer(std::move(buffer));
}

}  // namespace gfx
