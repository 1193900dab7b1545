/*
 * Creates buffers, textures, texture views and samplers, binds memory to the first two and gives
 * the host access to mapped buffers. Creation that needs GPU work, such as zeroing or uploading,
 * does not submit it: commands are recorded into the device's pending command buffer, and the
 * objects they touch go on `pending_keep_alive` so that they outlive the handles. A buffer's
 * `map_state` decides what host access is open; `mapped_range`, `map_read` and `unmap` all go by
 * it. Destructors release whatever part of an object was completed, which is what lets most error
 * paths simply return.
 */
#include "gfx/resources.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include <fmt/format.h>

#include "gfx/detail/objects.hpp"
#include "gfx/device.hpp"

namespace gfx {

namespace detail {

// Each step is tested on its own because `make_buffer` can return after any of them, leaving an
// object with a buffer but no memory, or memory that was never mapped. The buffer goes before the
// memory bound to it.
BufferObject::~BufferObject() {
  if (mapped) vkUnmapMemory(device->device, memory);
  if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(device->device, buffer, nullptr);
  if (memory != VK_NULL_HANDLE) vkFreeMemory(device->device, memory, nullptr);
}

// `memory` doubles as the mark of ownership, so an image without it is left alone. Code that
// creates an image must therefore destroy it by hand if it fails before `memory` is set.
TextureObject::~TextureObject() {
  if (memory == VK_NULL_HANDLE) return;  // surface images belong to their swap chain
  vkDestroyImage(device->device, image, nullptr);
  vkFreeMemory(device->device, memory, nullptr);
}

// The view object also holds a reference to its texture object, which is released only after this
// body, so the image is still there while its view is destroyed.
TextureViewObject::~TextureViewObject() {
  if (view != VK_NULL_HANDLE) vkDestroyImageView(device->device, view, nullptr);
}

SamplerObject::~SamplerObject() {
  if (sampler != VK_NULL_HANDLE) vkDestroySampler(device->device, sampler, nullptr);
}

}  // namespace detail

namespace {

Error invalid(std::string message) { return Error{ErrorKind::InvalidValue, std::move(message)}; }

VkBufferUsageFlags to_vk(BufferUsages usage) {
  // Copies in both directions are always allowed: zero-filling at creation
  // and uploads of mapped-at-creation buffers need them.
  VkBufferUsageFlags flags = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  // The copy usages need no line here because the base flags cover them. The map usages have no
  // Vulkan counterpart either: they steer the choice of memory in `create_buffer`.
  if (usage.contains(BufferUsage::Index)) flags |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  if (usage.contains(BufferUsage::Vertex)) flags |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (usage.contains(BufferUsage::Uniform)) flags |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  if (usage.contains(BufferUsage::Storage)) flags |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  if (usage.contains(BufferUsage::Indirect)) flags |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
  return flags;
}

// A buffer object with its memory bound; `host` asks for host-visible memory.
std::expected<std::shared_ptr<detail::BufferObject>, Error> make_buffer(
    const std::shared_ptr<detail::DeviceObject>& device, const BufferDescriptor& descriptor,
    VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred) {
  // The object takes ownership of each handle as soon as it exists, so any early return below
  // frees what was made so far.
  auto object = std::make_shared<detail::BufferObject>();
  object->device = device;
  object->size = descriptor.size;
  object->usage = descriptor.usage;
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  // Only the Vulkan size is raised. `object->size` keeps the requested value, so a buffer of 0
  // bytes still reports 0 and range checks use 0.
  info.size = std::max<std::uint64_t>(descriptor.size, 4);  // Vulkan has no empty buffers
  info.usage = to_vk(descriptor.usage);
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (VkResult r = vkCreateBuffer(device->device, &info, nullptr, &object->buffer); r != VK_SUCCESS) {
    // Keeps the destructor from passing a handle that was never made to vkDestroyBuffer.
    object->buffer = VK_NULL_HANDLE;
    return std::unexpected(detail::vk_error("vkCreateBuffer", r));
  }
  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(device->device, object->buffer, &requirements);
  VkMemoryPropertyFlags got = 0;
  // `got` receives the properties of the memory really chosen, which may go beyond what was
  // required; the mapping decision below depends on it rather than on the request.
  auto memory = device->allocate(requirements, required, preferred, &got);
  if (!memory) return std::unexpected(memory.error());
  object->memory = *memory;
  // Offset 0, because each buffer has an allocation of its own.
  if (VkResult r = vkBindBufferMemory(device->device, object->buffer, object->memory, 0); r != VK_SUCCESS) {
    return std::unexpected(detail::vk_error("vkBindBufferMemory", r));
  }
  // Only coherent host memory is mapped: the layer never flushes or invalidates.
  constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  // Both bits must be present. The mapping is then kept for the life of the buffer, so `mapped`
  // being non-null is how the rest of the code recognises memory the host can reach directly, even
  // where the caller had not required it.
  if ((got & kHost) == kHost) {
    void* mapped = nullptr;
    if (VkResult r = vkMapMemory(device->device, object->memory, 0, VK_WHOLE_SIZE, 0, &mapped); r != VK_SUCCESS) {
      return std::unexpected(detail::vk_error("vkMapMemory", r));
    }
    object->mapped = static_cast<std::byte*>(mapped);
  }
  device->set_name(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(object->buffer), descriptor.label);
  return object;
}

}  // namespace

// ---------------------------------------------------------------- Buffer

Buffer::Buffer(std::shared_ptr<detail::BufferObject> object) : object_(std::move(object)) {}

// The requested size, not the 4-byte minimum used for Vulkan. Like the other accessors, it
// dereferences the object and so needs a valid handle.
std::uint64_t Buffer::size() const { return object_->size; }
BufferUsages Buffer::usage() const { return object_->usage; }

// Gives a writable range only between creation with `mapped_at_creation` and `unmap`; in any other
// state the span is empty. The bytes are those of the upload buffer when there is one, otherwise
// the buffer's own memory. The span must not be used after `unmap`.
std::span<std::byte> Buffer::mapped_range() const {
  if (object_->map_state != detail::BufferObject::MapState::MappedForWrite) return {};
  std::byte* bytes = object_->upload ? object_->upload->mapped : object_->mapped;
  return {bytes, object_->size};
}

// Blocks until the GPU has finished its work, then returns a view straight into the buffer's
// memory. The span stays meaningful until `unmap`, which must also be called before the buffer can
// be mapped again.
std::expected<std::span<const std::byte>, Error> Buffer::map_read(std::uint64_t offset, std::uint64_t size) const {
  detail::BufferObject& buffer = *object_;
  if (!buffer.usage.contains(BufferUsage::MapRead)) return std::unexpected(invalid("map_read: buffer lacks MapRead"));
  // This also turns away a buffer still mapped from its creation.
  if (buffer.map_state != detail::BufferObject::MapState::Unmapped) {
    return std::unexpected(invalid("map_read: buffer is already mapped"));
  }
  // Written as a subtraction because `offset + size` could wrap around. For a buffer of 100 bytes,
  // offset 90 and size 20 fail since 20 > 10, while offset 100 with size 0 passes.
  if (offset > buffer.size || size > buffer.size - offset) {
    return std::unexpected(invalid(fmt::format("map_read: range {}+{} outside buffer of {} bytes", offset, size,
                                               buffer.size)));
  }
  detail::DeviceObject& device = *buffer.device;
  // Queue writes not yet submitted belong before the read as well.
  if (device.pending != VK_NULL_HANDLE) {
    // A submit with nothing of its own is enough to send off the pending commands. It has to come
    // before the wait, which would otherwise not cover them.
    if (auto submitted = device.submit({}, {}, {}); !submitted) return std::unexpected(submitted.error());
  }
  if (auto waited = device.wait_all(); !waited) return std::unexpected(waited.error());
  // Set only after every step that can fail, so a buffer whose `map_read` failed is still unmapped
  // and the call can be repeated.
  buffer.map_state = detail::BufferObject::MapState::MappedForRead;
  // `mapped` is set here because `create_buffer` requires host-visible, coherent memory for
  // MapRead buffers.
  return std::span<const std::byte>(buffer.mapped + offset, size);
}

// Closes either kind of mapping. Only a write mapping that went through an upload buffer needs GPU
// work; for directly mapped memory the writes are already in place and just the state changes.
void Buffer::unmap() const {
  detail::BufferObject& buffer = *object_;
  if (buffer.map_state == detail::BufferObject::MapState::MappedForWrite && buffer.upload) {
    detail::DeviceObject& device = *buffer.device;
    auto command_buffer = device.pending_commands();
    // Without a command buffer the upload cannot happen; that only fails when
    // the host is out of memory, which ends the program anyway.
    assert(command_buffer && "out of memory for the upload of a mapped buffer");
    // The pending commands may already hold the zero fill from `create_buffer`, which writes the
    // same bytes. The barrier makes the copy come after it; without it the zeros could overwrite
    // the uploaded data.
    detail::record_barrier_all(*command_buffer);
    VkBufferCopy region{0, 0, buffer.size};
    // Vulkan does not allow a copy region of size 0, so an empty buffer records no copy.
    if (buffer.size > 0) vkCmdCopyBuffer(*command_buffer, buffer.upload->buffer, buffer.buffer, 1, &region);
    // The copy runs later, so both its source and its destination must survive until then, even if
    // the caller drops the buffer right after this call.
    device.pending_keep_alive.push_back(buffer.upload);
    device.pending_keep_alive.push_back(object_);
    // Drops this buffer's own reference; the pending list now keeps the staging memory alive for
    // the copy.
    buffer.upload.reset();
  }
  buffer.map_state = detail::BufferObject::MapState::Unmapped;
}

// Chooses memory by use. Mappable buffers get host memory, others prefer device-local memory, and
// a buffer mapped at creation first tries memory that is both. If the memory obtained cannot be
// mapped, a second buffer stands in for the host's writes until `unmap` copies it over.
std::expected<Buffer, Error> Device::create_buffer(const BufferDescriptor& descriptor) const {
  const std::shared_ptr<detail::DeviceObject>& device = owner_->device;
  if (descriptor.size > device->limits.max_buffer_size) {
    return std::unexpected(invalid(fmt::format("Buffer size {} is larger than the maximum buffer size {}",
                                               descriptor.size, device->limits.max_buffer_size)));
  }
  if (descriptor.mapped_at_creation && descriptor.size % 4 != 0) {
    return std::unexpected(invalid("A buffer mapped at creation needs a size that is a multiple of 4"));
  }
  constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  bool mappable = descriptor.usage.intersects(BufferUsage::MapRead | BufferUsage::MapWrite);
  std::expected<std::shared_ptr<detail::BufferObject>, Error> object;
  // For mappable buffers host access is a requirement, not a wish, so success means `mapped` is
  // set. Cached memory is preferred for MapRead because host reads from uncached memory are slow.
  if (mappable) {
    object = make_buffer(device, descriptor, kHost,
                         descriptor.usage.contains(BufferUsage::MapRead) ? VK_MEMORY_PROPERTY_HOST_CACHED_BIT : 0);
  } else {
    if (descriptor.mapped_at_creation) {
      // Device-local memory the host can write (unified memory, resizable
      // BAR) spares the upload copy; that heap may be small or absent.
      object = make_buffer(device, descriptor, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | kHost, 0);
    }
    // Serves two cases: a buffer that was never to be mapped, and one for which the combined
    // memory could not be had. In the second case the first error is dropped and only a failure of
    // this attempt is reported.
    if (!descriptor.mapped_at_creation || !object) {
      object = make_buffer(device, descriptor, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    }
  }
  if (!object) return std::unexpected(object.error());
  detail::BufferObject& buffer = **object;

  // Buffers start zeroed.
  if (buffer.mapped) {
    // At least 4 bytes, to match the minimum size `make_buffer` gives the Vulkan buffer.
    std::memset(buffer.mapped, 0, std::max<std::uint64_t>(buffer.size, 4));
  } else {
    // The host cannot reach this memory, so the GPU fills it. Being recorded now, the fill stands
    // ahead of commands added to the pending buffer afterwards.
    auto command_buffer = device->pending_commands();
    if (!command_buffer) return std::unexpected(command_buffer.error());
    vkCmdFillBuffer(*command_buffer, buffer.buffer, 0, VK_WHOLE_SIZE, 0);
    // The fill has not run yet, so the buffer must outlive a caller who drops the handle early.
    device->pending_keep_alive.push_back(*object);
  }
  if (descriptor.mapped_at_creation) {
    if (!buffer.mapped) {
      // The upload buffer requires host memory, so its `mapped` is set on success. Its last field
      // turns off mapping at creation, as its memory is used directly.
      auto upload = make_buffer(device, {"gfx::mapped_at_creation_upload", descriptor.size, BufferUsage::CopySrc, false},
                                kHost, 0);
      if (!upload) return std::unexpected(upload.error());
      // `unmap` copies the whole range, so bytes the caller never writes must already be zero here
      // or stray memory contents would replace the zeros in the buffer.
      std::memset((*upload)->mapped, 0, std::max<std::uint64_t>(descriptor.size, 4));
      buffer.upload = std::move(*upload);
    }
    // The state is set last, once there is memory behind `mapped_range` in either case.
    buffer.map_state = detail::BufferObject::MapState::MappedForWrite;
  }
  return Buffer(std::move(*object));
}

// Goes through the mapped-at-creation path: create, copy the contents into the mapped range,
// unmap. If an upload buffer was needed, the data reaches the buffer when the pending commands
// run.
std::expected<Buffer, Error> Device::create_buffer_init(std::string_view label, std::span<const std::byte> contents,
                                                        BufferUsages usage) const {
  // Rounds up to the multiple of 4 that mapping at creation demands: 5 bytes become (5 + 3) / 4 *
  // 4 = 8, 8 stay 8 and 0 stays 0. The extra bytes remain zero, and the buffer's `size` reports
  // the padded value.
  std::uint64_t padded = (contents.size() + 3) / 4 * 4;
  auto buffer = create_buffer({label, padded, usage, true});
  if (!buffer) return buffer;
  // An empty span may have a null data pointer, which memcpy must not be given even for 0 bytes.
  if (!contents.empty()) std::memcpy(buffer->mapped_range().data(), contents.data(), contents.size());
  buffer->unmap();
  return buffer;
}

// ---------------------------------------------------------------- Texture

Texture::Texture(std::shared_ptr<detail::TextureObject> object) : object_(std::move(object)) {}

// The size of mip level 0; `TextureView::size` gives that of a smaller level.
Extent3d Texture::size() const { return object_->size; }
std::uint32_t Texture::mip_level_count() const { return object_->mip_level_count; }
std::uint32_t Texture::sample_count() const { return object_->sample_count; }
TextureFormat Texture::format() const { return object_->format; }
TextureUsages Texture::usage() const { return object_->usage; }

// Checks the descriptor against the device limits, creates the image with memory of its own, then
// records its first layout transition and its clear.
std::expected<Texture, Error> Device::create_texture(const TextureDescriptor& descriptor) const {
  const std::shared_ptr<detail::DeviceObject>& device = owner_->device;
  const Limits& limits = device->limits;
  const Extent3d& size = descriptor.size;
  if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) {
    return std::unexpected(invalid("Texture size must not be zero"));
  }
  std::uint32_t max_dimension = descriptor.dimension == TextureDimension::D1   ? limits.max_texture_dimension_1d
                                : descriptor.dimension == TextureDimension::D2 ? limits.max_texture_dimension_2d
                                                                               : limits.max_texture_dimension_3d;
  // The third size field is depth for a 3D texture and a layer count otherwise, so it is checked
  // against a different limit in each case.
  std::uint32_t max_layers =
      descriptor.dimension == TextureDimension::D3 ? limits.max_texture_dimension_3d : limits.max_texture_array_layers;
  if (size.width > max_dimension || size.height > max_dimension || size.depth_or_array_layers > max_layers) {
    return std::unexpected(invalid(fmt::format("Texture size {}x{}x{} exceeds the device limits", size.width,
                                               size.height, size.depth_or_array_layers)));
  }
  // Each mip level halves the size, so the longest side sets the number of levels, and `bit_width`
  // counts the halvings down to 1. A side of 800 gives 10 levels (800, 400, 200, 100, 50, 25, 12,
  // 6, 3, 1). Depth counts only for 3D textures, as array layers do not shrink.
  std::uint32_t largest = std::max(size.width, size.height);
  if (descriptor.dimension == TextureDimension::D3) largest = std::max(largest, size.depth_or_array_layers);
  std::uint32_t max_mips = static_cast<std::uint32_t>(std::bit_width(largest));
  if (descriptor.mip_level_count == 0 || descriptor.mip_level_count > max_mips) {
    return std::unexpected(invalid(fmt::format("Texture mip level count {} is not in 1..{}",
                                               descriptor.mip_level_count, max_mips)));
  }
  if (descriptor.sample_count != 1 && descriptor.sample_count != 4) {
    return std::unexpected(invalid("Texture sample count must be 1 or 4"));
  }

  auto object = std::make_shared<detail::TextureObject>();
  object->device = device;
  object->format = descriptor.format;
  object->size = size;
  object->mip_level_count = descriptor.mip_level_count;
  object->sample_count = descriptor.sample_count;
  object->dimension = descriptor.dimension;
  object->usage = descriptor.usage;
  // Remembered because `create_view` needs it: Vulkan allows cube views only of images created
  // with the cube flag, and that flag cannot be added later. It is set for every image that
  // qualifies, whether or not a cube view follows.
  object->cube_compatible = descriptor.dimension == TextureDimension::D2 && size.width == size.height &&
                            size.depth_or_array_layers >= 6 && descriptor.sample_count == 1;

  detail::FormatInfo format = detail::format_info(descriptor.format);
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.flags = object->cube_compatible ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
  info.imageType = descriptor.dimension == TextureDimension::D1   ? VK_IMAGE_TYPE_1D
                   : descriptor.dimension == TextureDimension::D2 ? VK_IMAGE_TYPE_2D
                                                                  : VK_IMAGE_TYPE_3D;
  info.format = format.vk_format;
  bool is_3d = descriptor.dimension == TextureDimension::D3;
  // Sends the third size field to just one place. A size of 64x64x6 becomes extent depth 1 with 6
  // layers for a 2D texture, but depth 6 with 1 layer for a 3D one.
  info.extent = {size.width, size.height, is_3d ? size.depth_or_array_layers : 1};
  info.mipLevels = descriptor.mip_level_count;
  info.arrayLayers = is_3d ? 1 : size.depth_or_array_layers;
  // The check above leaves 1 and 4, both equal to the Vulkan bit for that count.
  info.samples = static_cast<VkSampleCountFlagBits>(descriptor.sample_count);
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  // Transfer destination always: textures start zeroed by a clear.
  info.usage = detail::to_vk(descriptor.usage, descriptor.format) | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (VkResult r = vkCreateImage(device->device, &info, nullptr, &object->image); r != VK_SUCCESS) {
    return std::unexpected(detail::vk_error("vkCreateImage", r));
  }
  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(device->device, object->image, &requirements);
  auto memory = device->allocate(requirements, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  if (!memory) {
    // Destroyed by hand because `memory` is still null, which makes the destructor skip the image.
    vkDestroyImage(device->device, object->image, nullptr);
    return std::unexpected(memory.error());
  }
  // From here on the destructor owns both the image and the memory, so the returns below need no
  // cleanup of their own.
  object->memory = *memory;
  if (VkResult r = vkBindImageMemory(device->device, object->image, object->memory, 0); r != VK_SUCCESS) {
    return std::unexpected(detail::vk_error("vkBindImageMemory", r));
  }
  device->set_name(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(object->image), descriptor.label);

  // Into the GENERAL layout for good, and zeroed, before any later work.
  auto command_buffer = device->pending_commands();
  if (!command_buffer) return std::unexpected(command_buffer.error());
  // Barriers, clears and views must name the aspect the format has; depth formats are handled by
  // their depth aspect alone.
  VkImageAspectFlags aspect = format.is_depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
  detail::record_layout_transition(*command_buffer, object->image, aspect, VK_IMAGE_LAYOUT_UNDEFINED,
                                   VK_IMAGE_LAYOUT_GENERAL);
  // The REMAINING constants reach every mip level and layer, so one clear command covers the whole
  // image.
  VkImageSubresourceRange range{aspect, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
  if (format.is_depth) {
    // Zero, not the 1.0 that many depth passes clear to; a pass that wants another starting depth
    // has to clear for itself.
    VkClearDepthStencilValue zero{0.0f, 0};
    vkCmdClearDepthStencilImage(*command_buffer, object->image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
  } else {
    VkClearColorValue zero{};
    vkCmdClearColorImage(*command_buffer, object->image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
  }
  // Pushed as a copy before the move below, so the image survives until its clear has run.
  device->pending_keep_alive.push_back(object);
  return Texture(std::move(object));
}

// Fills in what the descriptor leaves open from the texture, checks the resulting range and
// creates the image view. The view keeps its texture alive.
std::expected<TextureView, Error> Texture::create_view(const TextureViewDescriptor& descriptor) const {
  const detail::TextureObject& texture = *object_;
  bool is_3d = texture.dimension == TextureDimension::D3;
  // A 3D texture has a single array layer in Vulkan; its depth is not selected by layer.
  std::uint32_t layers = is_3d ? 1 : texture.size.depth_or_array_layers;
  // With no dimension given, a 2D texture becomes a plain 2D view if it has one layer and an array
  // view otherwise. Cube views are never inferred and must be asked for.
  TextureViewDimension dimension = descriptor.dimension.value_or(
      texture.dimension == TextureDimension::D1   ? TextureViewDimension::D1
      : texture.dimension == TextureDimension::D3 ? TextureViewDimension::D3
      : layers == 1                               ? TextureViewDimension::D2
                                                  : TextureViewDimension::D2Array);
  // Must come before the next step, where the unsigned subtraction would wrap for a base level
  // past the end.
  if (descriptor.base_mip_level >= texture.mip_level_count) {
    return std::unexpected(invalid("Texture view base mip level outside the texture"));
  }
  std::uint32_t mips = descriptor.mip_level_count.value_or(texture.mip_level_count - descriptor.base_mip_level);
  bool whole_layers = dimension == TextureViewDimension::D2Array || dimension == TextureViewDimension::CubeArray;
  // Array views take all layers from the base onward, a cube takes six, anything else one. For 6
  // layers and base 2, a D2Array view gets 4. The comparison with `layers` keeps the subtraction
  // from wrapping.
  std::uint32_t default_layers = dimension == TextureViewDimension::Cube ? 6
                                 : whole_layers && descriptor.base_array_layer < layers
                                     ? layers - descriptor.base_array_layer
                                     : 1;
  std::uint32_t layer_count = descriptor.array_layer_count.value_or(default_layers);
  if (mips == 0 || descriptor.base_mip_level + mips > texture.mip_level_count || layer_count == 0 ||
      descriptor.base_array_layer + layer_count > layers) {
    return std::unexpected(invalid("Texture view range outside the texture"));
  }
  bool is_cube = dimension == TextureViewDimension::Cube || dimension == TextureViewDimension::CubeArray;
  // A cube array may hold any whole number of cubes, so 12 layers pass, while a plain cube must
  // have exactly six. `cube_compatible` brings in the conditions fixed when the texture was
  // created.
  if (is_cube && (!texture.cube_compatible || layer_count % 6 != 0 ||
                  (dimension == TextureViewDimension::Cube && layer_count != 6))) {
    return std::unexpected(invalid("Cube view of a texture that is not square with six layers per cube"));
  }

  auto object = std::make_shared<detail::TextureViewObject>();
  object->device = texture.device;
  // This reference lets the caller drop the texture handle while the view is in use, and it is
  // what `texture()` returns.
  object->texture = object_;
  object->dimension = dimension;
  object->base_mip_level = descriptor.base_mip_level;
  // The resolved values are stored, not the descriptor's optional ones, so later readers need not
  // work out the defaults again.
  object->mip_level_count = mips;
  object->base_array_layer = descriptor.base_array_layer;
  object->array_layer_count = layer_count;

  VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  info.image = texture.image;
  switch (dimension) {
    case TextureViewDimension::D1: info.viewType = VK_IMAGE_VIEW_TYPE_1D; break;
    case TextureViewDimension::D2: info.viewType = VK_IMAGE_VIEW_TYPE_2D; break;
    case TextureViewDimension::D2Array: info.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY; break;
    case TextureViewDimension::Cube: info.viewType = VK_IMAGE_VIEW_TYPE_CUBE; break;
    case TextureViewDimension::CubeArray: info.viewType = VK_IMAGE_VIEW_TYPE_CUBE_ARRAY; break;
    case TextureViewDimension::D3: info.viewType = VK_IMAGE_VIEW_TYPE_3D; break;
  }
  // Views keep the texture's own format; there is no reinterpretation as another one.
  info.format = detail::format_info(texture.format).vk_format;
  info.subresourceRange = {static_cast<VkImageAspectFlags>(is_depth_format(texture.format) ? VK_IMAGE_ASPECT_DEPTH_BIT
                                                                                           : VK_IMAGE_ASPECT_COLOR_BIT),
                           descriptor.base_mip_level, mips, descriptor.base_array_layer, layer_count};
  if (VkResult r = vkCreateImageView(texture.device->device, &info, nullptr, &object->view); r != VK_SUCCESS) {
    object->view = VK_NULL_HANDLE;
    return std::unexpected(detail::vk_error("vkCreateImageView", r));
  }
  texture.device->set_name(VK_OBJECT_TYPE_IMAGE_VIEW, reinterpret_cast<std::uint64_t>(object->view),
                           descriptor.label);
  return TextureView(std::move(object));
}

// ---------------------------------------------------------------- TextureView

TextureView::TextureView(std::shared_ptr<detail::TextureViewObject> object) : object_(std::move(object)) {}

// Returns another handle to the same texture object, not a copy of the image.
Texture TextureView::texture() const { return Texture(object_->texture); }

// The size of the view's first mip level. Each side is halved once per level but never falls below
// 1: a 5x3 texture at level 2 gives 1x1, since 3 >> 2 is 0. Depth shrinks the same way in 3D,
// whereas for other textures the third value is the number of layers in the view.
Extent3d TextureView::size() const {
  const detail::TextureObject& texture = *object_->texture;
  std::uint32_t level = object_->base_mip_level;
  bool is_3d = texture.dimension == TextureDimension::D3;
  return {std::max(texture.size.width >> level, 1u), std::max(texture.size.height >> level, 1u),
          is_3d ? std::max(texture.size.depth_or_array_layers >> level, 1u) : object_->array_layer_count};
}

// ---------------------------------------------------------------- Sampler

Sampler::Sampler(std::shared_ptr<detail::SamplerObject> object) : object_(std::move(object)) {}

std::expected<Sampler, Error> Device::create_sampler(const SamplerDescriptor& descriptor) const {
  auto address = [](AddressMode mode) {
    switch (mode) {
      case AddressMode::ClampToEdge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
      case AddressMode::Repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
      case AddressMode::MirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    }
    return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  };
  auto filter = [](FilterMode mode) { return mode == FilterMode::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST; };
  // A clamp of 1 means no anisotropy, so 0 is not a valid value. The level-of-detail range may be
  // a single point but not reversed.
  if (descriptor.anisotropy_clamp == 0 || descriptor.lod_min_clamp < 0.0f ||
      descriptor.lod_max_clamp < descriptor.lod_min_clamp) {
    return std::unexpected(invalid("Sampler anisotropy clamp or level-of-detail clamp out of range"));
  }
  const std::shared_ptr<detail::DeviceObject>& device = owner_->device;
  VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  info.magFilter = filter(descriptor.mag_filter);
  info.minFilter = filter(descriptor.min_filter);
  info.mipmapMode = descriptor.mipmap_filter == FilterMode::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                   : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = address(descriptor.address_mode_u);
  info.addressModeV = address(descriptor.address_mode_v);
  info.addressModeW = address(descriptor.address_mode_w);
  info.minLod = descriptor.lod_min_clamp;
  info.maxLod = descriptor.lod_max_clamp;
  // On a device without the feature the request is silently dropped and the sampler filters
  // normally, so callers get no error. A clamp of 32 is lowered to 16.
  if (descriptor.anisotropy_clamp > 1 && device->adapter->core_features.samplerAnisotropy) {
    info.anisotropyEnable = VK_TRUE;
    info.maxAnisotropy = std::min<float>(descriptor.anisotropy_clamp,
                                         16.0f);  // every Vulkan driver offers at least 16
  }
  // Setting a compare function turns this into a comparison sampler, which shaders use to test a
  // reference against stored depth, as in shadow maps.
  if (descriptor.compare) {
    info.compareEnable = VK_TRUE;
    info.compareOp = detail::to_vk(*descriptor.compare);
  }
  auto object = std::make_shared<detail::SamplerObject>();
  object->device = device;
  if (VkResult r = vkCreateSampler(device->device, &info, nullptr, &object->sampler); r != VK_SUCCESS) {
    // As with the other objects, a null handle tells the destructor there is nothing to release.
    object->sampler = VK_NULL_HANDLE;
    return std::unexpected(detail::vk_error("vkCreateSampler", r));
  }
  device->set_name(VK_OBJECT_TYPE_SAMPLER, reinterpret_cast<std::uint64_t>(object->sampler), descriptor.label);
  return Sampler(std::move(object));
}

}  // namespace gfx
