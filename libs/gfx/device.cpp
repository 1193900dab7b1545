/*
 * Runs a Vulkan logical device: it hands out command buffers, stages queue writes, submits work
 * and reclaims resources once the GPU is done with them. Every successful submission signals the
 * timeline semaphore with the next index, and comparing the semaphore's counter with stored
 * indices decides when command buffers, kept objects and upload chunks can be freed or reused.
 * Queue writes do not run at once: they copy the data into an upload chunk and record a copy into
 * one pending command buffer, which the next submit places ahead of the caller's buffers. No locks
 * are taken around this shared state, so calls using the same device need outside synchronisation.
 */
#include "gfx/device.hpp"

#include <cassert>
#include <algorithm>
#include <cstring>
#include <limits>

#include "gfx/detail/objects.hpp"

namespace gfx {

namespace detail {

// ---------------------------------------------------------------- DeviceObject

DeviceObject::~DeviceObject() {
  // A null handle means there is no device to tear down, so none of the handles below are touched.
  if (device == VK_NULL_HANDLE) return;
  // Command buffers, the semaphore and the pool must not be freed while the GPU still uses them.
  vkDeviceWaitIdle(device);
  for (InFlight& submission : in_flight) {
    if (!submission.command_buffers.empty()) {
      vkFreeCommandBuffers(device, command_pool, static_cast<std::uint32_t>(submission.command_buffers.size()),
                           submission.command_buffers.data());
    }
  }
  // Drops the references held for submitted work while the device still exists, in case one of
  // them is the last and destroys its object.
  in_flight.clear();
  if (pending != VK_NULL_HANDLE) vkFreeCommandBuffers(device, command_pool, 1, &pending);
  pending_keep_alive.clear();
  if (timeline != VK_NULL_HANDLE) vkDestroySemaphore(device, timeline, nullptr);
  if (command_pool != VK_NULL_HANDLE) vkDestroyCommandPool(device, command_pool, nullptr);
  // Must come last, since everything destroyed above is a child of this device.
  vkDestroyDevice(device, nullptr);
}

// Returns a fresh primary command buffer already in the recording state, which the caller then
// owns. It is meant for a single submission: collect frees it afterwards instead of resetting it.
// If beginning fails, the buffer goes back to the pool here.
std::expected<VkCommandBuffer, Error> DeviceObject::begin_command_buffer() {
  VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  info.commandPool = command_pool;
  info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  info.commandBufferCount = 1;
  VkCommandBuffer command_buffer = VK_NULL_HANDLE;
  if (VkResult r = vkAllocateCommandBuffers(device, &info, &command_buffer); r != VK_SUCCESS) {
    return std::unexpected(vk_error("vkAllocateCommandBuffers", r));
  }
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  if (VkResult r = vkBeginCommandBuffer(command_buffer, &begin); r != VK_SUCCESS) {
    vkFreeCommandBuffers(device, command_pool, 1, &command_buffer);
    return std::unexpected(vk_error("vkBeginCommandBuffer", r));
  }
  return command_buffer;
}

// Opens the shared command buffer for queue writes on first use and returns the same one until
// submit takes it. Callers only append to it and must not end or free it. After a failure pending
// stays null, so the next call tries again.
std::expected<VkCommandBuffer, Error> DeviceObject::pending_commands() {
  if (pending == VK_NULL_HANDLE) {
    auto command_buffer = begin_command_buffer();
    if (!command_buffer) return command_buffer;
    pending = *command_buffer;
  }
  return pending;
}

// The timeline counter holds the index of the newest finished submission, so anything stamped with
// an index at or below it is no longer in use by the GPU.
SubmissionIndex DeviceObject::completed() {
  std::uint64_t value = 0;
  vkGetSemaphoreCounterValue(device, timeline, &value);
  return value;
}

// Blocks until the counter reaches the index, then reclaims what has finished. The index should
// come from submit: with no time limit, one that is never signalled would block forever.
std::expected<void, Error> DeviceObject::wait(SubmissionIndex index) {
  // submit hands out last_submitted + 1, so 0 names no submission and there is nothing to wait
  // for.
  if (index == 0) return {};
  VkSemaphoreWaitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
  info.semaphoreCount = 1;
  info.pSemaphores = &timeline;
  info.pValues = &index;
  if (VkResult r = vkWaitSemaphores(device, &info, std::numeric_limits<std::uint64_t>::max()); r != VK_SUCCESS) {
    return std::unexpected(vk_error("vkWaitSemaphores", r));
  }
  collect();
  return {};
}

// Frees whatever the GPU has finished with, without blocking. It runs after each successful submit
// and wait, which keeps the in-flight list and the upload memory from growing without bound.
void DeviceObject::collect() {
  SubmissionIndex done = completed();
  std::size_t idle = 0;
  std::erase_if(upload_chunks, [&](const UploadChunk& chunk) {
    // Chunks read by commands not yet submitted, or by a submission still running, have to stay.
    // They do not count towards the idle limit.
    if (chunk.busy_until == kPendingUse || chunk.busy_until > done) return false;
    // Keep a few ordinary chunks for reuse; drop the rest and oversized ones.
    return chunk.buffer->size > kUploadChunkSize || ++idle > kIdleUploadChunks;
  });
  // Submissions are appended in rising index order, so the scan can stop at the first unfinished
  // one. With a counter of 7 and entries 6, 7 and 8, the first two go and 8 stays.
  while (!in_flight.empty() && in_flight.front().index <= done) {
    InFlight& submission = in_flight.front();
    if (!submission.command_buffers.empty()) {
      vkFreeCommandBuffers(device, command_pool, static_cast<std::uint32_t>(submission.command_buffers.size()),
                           submission.command_buffers.data());
    }
    // Destroys the submission's keep-alive list too, so objects the user has already let go of may
    // be destroyed at this point.
    in_flight.pop_front();
  }
}

// Submits pending queue writes and the caller's buffers as one batch and returns its index. It
// takes over the command buffers: they are freed by collect later, or right here if the submission
// fails. An empty list is valid and still flushes pending writes and signals a new index.
std::expected<SubmissionIndex, Error> DeviceObject::submit(std::vector<VkCommandBuffer> command_buffers,
                                                           std::vector<KeepAlive> keep_alive,
                                                           const SubmitExtras& extras) {
  if (pending != VK_NULL_HANDLE) {
    // Has to be recorded before the buffer is ended, so that the CPU can read the results of these
    // writes once the submission completes.
    record_barrier_to_host(pending);
    vkEndCommandBuffer(pending);
    // Goes first so that data queued by write_buffer and write_texture is in place before the
    // caller's commands run.
    command_buffers.insert(command_buffers.begin(), pending);
    pending = VK_NULL_HANDLE;
    for (KeepAlive& object : pending_keep_alive) keep_alive.push_back(std::move(object));
    pending_keep_alive.clear();
  }
  SubmissionIndex index = last_submitted + 1;
  for (UploadChunk& chunk : upload_chunks) {
    // The chunks filled for the pending copies now belong to this submission. Replacing the marker
    // with a real index is what lets collect and stage_upload reclaim them later.
    if (chunk.busy_until == kPendingUse) chunk.busy_until = index;
  }

  std::vector<VkSemaphoreSubmitInfo> waits;
  for (const auto& texture : extras.surface_textures) {
    AcquireSemaphore& acquire = *texture->acquire;
    // A semaphore from a surface acquire can be waited on only once per signal. The flag is set
    // inside the loop, so a texture listed twice, or used again in a later submission, adds no
    // second wait.
    if (acquire.waited) continue;
    VkSemaphoreSubmitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    wait.semaphore = acquire.semaphore;
    wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    waits.push_back(wait);
    acquire.waited = true;
    acquire.waited_in = index;
  }
  std::vector<VkSemaphoreSubmitInfo> signals;
  VkSemaphoreSubmitInfo timeline_signal{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
  timeline_signal.semaphore = timeline;
  timeline_signal.value = index;
  timeline_signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  signals.push_back(timeline_signal);
  // This semaphore needs no value, unlike the timeline one: Vulkan ignores the value for binary
  // semaphores.
  if (extras.signal != VK_NULL_HANDLE) {
    VkSemaphoreSubmitInfo binary{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    binary.semaphore = extras.signal;
    binary.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    signals.push_back(binary);
  }
  std::vector<VkCommandBufferSubmitInfo> buffers;
  for (VkCommandBuffer command_buffer : command_buffers) {
    VkCommandBufferSubmitInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    info.commandBuffer = command_buffer;
    buffers.push_back(info);
  }
  VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
  submit.waitSemaphoreInfoCount = static_cast<std::uint32_t>(waits.size());
  submit.pWaitSemaphoreInfos = waits.data();
  submit.commandBufferInfoCount = static_cast<std::uint32_t>(buffers.size());
  submit.pCommandBufferInfos = buffers.data();
  submit.signalSemaphoreInfoCount = static_cast<std::uint32_t>(signals.size());
  submit.pSignalSemaphoreInfos = signals.data();
  // No fence is passed because completion is tracked through the timeline semaphore alone.
  if (VkResult r = vkQueueSubmit2(queue, 1, &submit, VK_NULL_HANDLE); r != VK_SUCCESS) {
    if (!command_buffers.empty()) {
      // The GPU never received these buffers, so they can be freed at once. last_submitted stays
      // as it was, and the next attempt uses the same index.
      vkFreeCommandBuffers(device, command_pool, static_cast<std::uint32_t>(command_buffers.size()),
                           command_buffers.data());
    }
    return std::unexpected(vk_error("vkQueueSubmit2", r));
  }
  last_submitted = index;
  in_flight.push_back(InFlight{index, std::move(command_buffers), std::move(keep_alive)});
  collect();
  return index;
}

// Returns the lowest-numbered memory type that the resource allows and that has the wanted
// properties. Bit i of type_bits stands for type i, so 0b0110 permits only types 1 and 2.
std::expected<std::uint32_t, Error> DeviceObject::find_memory_type(std::uint32_t type_bits,
                                                                   VkMemoryPropertyFlags required,
                                                                   VkMemoryPropertyFlags preferred) const {
  const VkPhysicalDeviceMemoryProperties& memory = adapter->memory;
  // The first pass asks for required and preferred flags together; the second settles for the
  // required ones. A missing preference therefore never causes a failure.
  for (VkMemoryPropertyFlags wanted : {required | preferred, required}) {
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
      if ((type_bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
    }
  }
  return std::unexpected(Error{ErrorKind::Unsupported, "No suitable GPU memory type"});
}

std::expected<VkDeviceMemory, Error> DeviceObject::allocate(const VkMemoryRequirements& requirements,
                                                            VkMemoryPropertyFlags required,
                                                            VkMemoryPropertyFlags preferred,
                                                            VkMemoryPropertyFlags* got) const {
  auto type = find_memory_type(requirements.memoryTypeBits, required, preferred);
  if (!type) return std::unexpected(type.error());
  VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  info.allocationSize = requirements.size;
  info.memoryTypeIndex = *type;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  if (VkResult r = vkAllocateMemory(device, &info, nullptr, &memory); r != VK_SUCCESS) {
    return std::unexpected(vk_error("vkAllocateMemory", r));
  }
  // Reports the flags of the type actually chosen, which tells the caller whether the preferred
  // ones were granted. It is written only on success, and a null pointer skips it.
  if (got) *got = adapter->memory.memoryTypes[*type].propertyFlags;
  return memory;
}

void DeviceObject::set_name(VkObjectType type, std::uint64_t handle, std::string_view label) const {
  auto set_object_name = adapter->instance->set_object_name;
  if (!set_object_name || label.empty()) return;
  // Vulkan expects a null-terminated string, which a string_view does not guarantee, hence the
  // copy.
  std::string name(label);
  VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
  info.objectType = type;
  info.objectHandle = handle;
  info.pObjectName = name.c_str();
  set_object_name(device, &info);
}

DeviceOwner::~DeviceOwner() {
  // Nothing can be submitted any more: wait for the GPU and drop every
  // reference held for in-flight work.
  (void)device->wait_all();
  // collect may keep a few idle chunks for reuse, so upload_chunks still needs the explicit clear
  // at the end.
  device->collect();
  // Queue writes made since the last submit are discarded here, not flushed to the GPU.
  if (device->pending != VK_NULL_HANDLE) {
    vkFreeCommandBuffers(device->device, device->command_pool, 1, &device->pending);
    device->pending = VK_NULL_HANDLE;
  }
  device->pending_keep_alive.clear();
  device->upload_chunks.clear();
}

}  // namespace detail

// ---------------------------------------------------------------- Device

Device::Device(std::shared_ptr<detail::DeviceOwner> owner) : owner_(std::move(owner)) {}

Features Device::features() const { return owner_->device->features; }
const Limits& Device::limits() const { return owner_->device->limits; }
Adapter Device::adapter() const { return Adapter(owner_->device->adapter); }

SubmissionIndex Device::completed_submission() const { return owner_->device->completed(); }

// With wait set, blocks on all submitted work; otherwise it only reclaims what has already
// finished. Neither path submits pending queue writes.
std::expected<void, Error> Device::poll(bool wait) const {
  detail::DeviceObject& device = *owner_->device;
  if (wait) return device.wait_all();
  device.collect();
  return {};
}

std::expected<CommandEncoder, Error> Device::create_command_encoder(const CommandEncoderDescriptor& descriptor) const {
  auto command_buffer = owner_->device->begin_command_buffer();
  if (!command_buffer) return std::unexpected(command_buffer.error());
  // Command buffers are dispatchable handles, which are pointers in Vulkan, so the cast to the
  // integer handle is valid.
  owner_->device->set_name(VK_OBJECT_TYPE_COMMAND_BUFFER, reinterpret_cast<std::uint64_t>(*command_buffer),
                           descriptor.label);
  auto state = std::make_unique<detail::EncoderState>();
  state->device = owner_->device;
  state->command_buffer = *command_buffer;
  return CommandEncoder(std::move(state));
}

// ---------------------------------------------------------------- Queue

Queue::Queue(std::shared_ptr<detail::DeviceOwner> owner) : owner_(std::move(owner)) {}

// Strips each command buffer down to its handle and the objects it uses, keeping the order of the
// list, then passes them on as one submission. The asserts state the preconditions: each buffer
// still holds its state and was made by this same device.
std::expected<SubmissionIndex, Error> Queue::submit(std::vector<CommandBuffer> command_buffers) const {
  std::vector<VkCommandBuffer> handles;
  std::vector<detail::KeepAlive> keep_alive;
  detail::DeviceObject::SubmitExtras extras;
  for (CommandBuffer& command_buffer : command_buffers) {
    auto state = command_buffer.release_state();
    assert(state && "submitting an empty command buffer");
    assert(state->device == owner_->device && "command buffer of another device");
    handles.push_back(state->command_buffer);
    state->command_buffer = VK_NULL_HANDLE;  // owned by the submission now
    for (auto& object : state->keep_alive) keep_alive.push_back(std::move(object));
    for (auto& texture : state->surface_textures) {
      // Goes into both lists: one keeps the texture alive until the GPU is done, the other lets
      // submit wait for its acquire semaphore.
      keep_alive.push_back(texture);
      extras.surface_textures.push_back(std::move(texture));
    }
  }
  return owner_->device->submit(std::move(handles), std::move(keep_alive), extras);
}

std::expected<SubmissionIndex, Error> Queue::submit(CommandBuffer command_buffer) const {
  std::vector<CommandBuffer> buffers;
  buffers.push_back(std::move(command_buffer));
  return submit(std::move(buffers));
}

namespace {

// Copies `data` into upload memory read by the pending commands; returns the
// upload buffer and the offset of the copy.
std::expected<std::pair<VkBuffer, std::uint64_t>, Error> stage_upload(const std::shared_ptr<detail::DeviceOwner>& owner,
                                                                      std::span<const std::byte> data) {
  detail::DeviceObject& device = *owner->device;
  using Chunk = detail::DeviceObject::UploadChunk;
  constexpr std::uint64_t kAlign = 16;  // a multiple of every texel size and of 4
  auto aligned = [](std::uint64_t n) { return (n + kAlign - 1) / kAlign * kAlign; };
  const std::uint64_t size = data.size();
  Chunk* target = nullptr;
  for (Chunk& chunk : device.upload_chunks) {
    // First choice is a chunk the pending commands already use and that has room behind its last
    // copy. Its earlier bytes must stay intact until the GPU has read them, so new data is only
    // appended.
    if (chunk.busy_until == detail::DeviceObject::kPendingUse && aligned(chunk.used) + size <= chunk.buffer->size) {
      target = &chunk;
      break;
    }
  }
  if (!target) {
    SubmissionIndex done = device.completed();
    for (Chunk& chunk : device.upload_chunks) {
      // Next comes a chunk whose last submission has finished, which can be refilled from the
      // start. Chunks marked as pending are skipped, since resetting one would overwrite data that
      // has not been copied yet.
      if (chunk.busy_until != detail::DeviceObject::kPendingUse && chunk.busy_until <= done &&
          size <= chunk.buffer->size) {
        chunk.used = 0;
        chunk.busy_until = detail::DeviceObject::kPendingUse;
        target = &chunk;
        break;
      }
    }
  }
  if (!target) {
    // Data larger than the standard chunk gets a buffer of its own rounded size, which collect
    // drops after use instead of keeping it idle.
    std::uint64_t chunk_size = std::max(detail::DeviceObject::kUploadChunkSize, aligned(size));
    auto buffer = Device(owner).create_buffer(
        {"gfx::queue_upload", chunk_size, BufferUsage::MapWrite | BufferUsage::CopySrc, false});
    if (!buffer) return std::unexpected(buffer.error());
    device.upload_chunks.push_back({buffer->object(), 0, detail::DeviceObject::kPendingUse});
    // Taken after the push_back, which may move the vector's elements.
    target = &device.upload_chunks.back();
  }
  // With 20 bytes used and 100 to store, the copy starts at 32 and used becomes 132; the 12 bytes
  // between are padding.
  std::uint64_t offset = aligned(target->used);
  target->used = offset + size;
  std::memcpy(target->buffer->mapped + offset, data.data(), size);
  return std::pair{target->buffer->buffer, offset};
}

}  // namespace

// The data is copied before this returns, so the caller may reuse its memory at once, but the
// buffer changes only when a later submit runs the copy.
std::expected<void, Error> Queue::write_buffer(const Buffer& buffer, std::uint64_t offset,
                                               std::span<const std::byte> data) const {
  if (data.empty()) return {};
  // A write of 12 bytes at offset 8 into a 16-byte buffer ends at 20 and is rejected before
  // anything is recorded.
  if (offset % 4 != 0 || data.size() % 4 != 0 || offset + data.size() > buffer.size()) {
    return std::unexpected(Error{ErrorKind::InvalidValue, "write_buffer: range not aligned to 4 or outside the buffer"});
  }
  detail::DeviceObject& device = *owner_->device;
  auto command_buffer = device.pending_commands();
  if (!command_buffer) return std::unexpected(command_buffer.error());
  auto upload = stage_upload(owner_, data);
  if (!upload) return std::unexpected(upload.error());
  // Orders this copy after earlier work, including previous writes in the same pending buffer, so
  // overlapping writes land in call order.
  detail::record_barrier_all(*command_buffer);
  VkBufferCopy region{upload->second, offset, data.size()};
  vkCmdCopyBuffer(*command_buffer, upload->first, buffer.object()->buffer, 1, &region);
  // The caller may release the buffer before the next submit; this reference moves into that
  // submission and holds until the GPU has finished.
  device.pending_keep_alive.push_back(buffer.object());
  return {};
}

std::expected<void, Error> Queue::write_texture(const TexelCopyTextureInfo& destination,
                                                std::span<const std::byte> data, const TexelCopyBufferLayout& layout,
                                                Extent3d size) const {
  if (data.empty()) return {};
  detail::DeviceObject& device = *owner_->device;
  auto command_buffer = device.pending_commands();
  if (!command_buffer) return std::unexpected(command_buffer.error());
  auto upload = stage_upload(owner_, data);
  if (!upload) return std::unexpected(upload.error());
  detail::record_barrier_all(*command_buffer);
  const detail::TextureObject& texture = *destination.texture.object();
  std::uint32_t texel = texel_size(texture.format);
  VkBufferImageCopy region{};
  // The chunk offset is a multiple of 16, so the alignment of the sum depends on layout.offset
  // alone. All of the data is staged, including any bytes before that offset.
  region.bufferOffset = upload->second + layout.offset;
  // Vulkan counts the row length in texels, not bytes: 1024 bytes per row with a 4-byte format
  // gives 256. A value of 0, here or for the image height, means tightly packed according to the
  // copy extent.
  region.bufferRowLength = layout.bytes_per_row / texel;
  region.bufferImageHeight = layout.rows_per_image;
  bool is_3d = texture.dimension == TextureDimension::D3;
  // The z origin and the third size component select depth slices in a 3D texture and array layers
  // otherwise. With z = 2 and a count of 3, a 2D array gets layers 2 to 4 at depth 1, while a 3D
  // texture gets layer 0, offset z 2 and depth 3.
  region.imageSubresource = {static_cast<VkImageAspectFlags>(is_depth_format(texture.format)
                                                                 ? VK_IMAGE_ASPECT_DEPTH_BIT
                                                                 : VK_IMAGE_ASPECT_COLOR_BIT),
                             destination.mip_level, is_3d ? 0 : destination.origin.z,
                             is_3d ? 1 : size.depth_or_array_layers};
  region.imageOffset = {static_cast<std::int32_t>(destination.origin.x), static_cast<std::int32_t>(destination.origin.y),
                        static_cast<std::int32_t>(is_3d ? destination.origin.z : 0)};
  region.imageExtent = {size.width, size.height, is_3d ? size.depth_or_array_layers : 1};
  // The image must be in the general layout when this runs, because no transition is recorded
  // here.
  vkCmdCopyBufferToImage(*command_buffer, upload->first, texture.image, VK_IMAGE_LAYOUT_GENERAL, 1, &region);
  device.pending_keep_alive.push_back(destination.texture.object());
  return {};
}

}  // namespace gfx
