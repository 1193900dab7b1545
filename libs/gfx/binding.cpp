/*
 * Turns binding descriptors into Vulkan objects: descriptor set layouts, descriptor sets with a
 * pool each, and pipeline layouts. A bind group layout comes first; its stored entries then drive
 * the pool sizes and resource checks of a bind group, and its handle goes into pipeline layouts.
 * The creating methods fill a shared detail object and wrap it in a handle class on success. On an
 * early return the detail object's destructor releases what was already created. Bad input is
 * reported as `InvalidValue`, a failed Vulkan call through `detail::vk_error`.
 */
#include "gfx/binding.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "gfx/detail/objects.hpp"
#include "gfx/device.hpp"

namespace gfx {

namespace detail {

// A null handle means that creation failed or was not reached, so there is nothing to destroy.
// Otherwise `device` must still be set, since Vulkan needs the device that made the handle; the
// other destructors here follow the same rule.
BindGroupLayoutObject::~BindGroupLayoutObject() {
  if (layout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device->device, layout, nullptr);
}

BindGroupObject::~BindGroupObject() {
  // Freeing the pool frees its one set.
  if (pool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device->device, pool, nullptr);
}

PipelineLayoutObject::~PipelineLayoutObject() {
  if (layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device->device, layout, nullptr);
}

}  // namespace detail

namespace {

Error invalid(std::string message) { return Error{ErrorKind::InvalidValue, std::move(message)}; }

// The layout, the pool sizes and the descriptor writes all take their type from here, because
// Vulkan needs the three to agree. A type that is neither buffer, sampler nor sampled texture
// falls through to a storage image.
VkDescriptorType descriptor_type(const BindingType& type) {
  if (const auto* buffer = std::get_if<BufferBindingLayout>(&type)) {
    if (buffer->type == BufferBindingType::Uniform) {
      return buffer->has_dynamic_offset ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    }
    return buffer->has_dynamic_offset ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  }
  if (std::holds_alternative<SamplerBindingLayout>(type)) return VK_DESCRIPTOR_TYPE_SAMPLER;
  if (std::holds_alternative<TextureBindingLayout>(type)) return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
}

}  // namespace

// ---------------------------------------------------------------- BindGroupLayout

BindGroupLayout::BindGroupLayout(std::shared_ptr<detail::BindGroupLayoutObject> object) : object_(std::move(object)) {}

std::expected<BindGroupLayout, Error> Device::create_bind_group_layout(
    const BindGroupLayoutDescriptor& descriptor) const {
  const std::shared_ptr<detail::DeviceObject>& device = owner_->device;
  auto object = std::make_shared<detail::BindGroupLayoutObject>();
  // Set before the Vulkan call, because the destructor reads it as soon as a handle exists.
  object->device = device;
  object->entries = descriptor.entries;
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  for (const BindGroupLayoutEntry& entry : descriptor.entries) {
    // Vulkan wants each binding number once per layout, and `create_bind_group` looks entries up
    // by that number. A repeat is refused while no Vulkan handle exists yet.
    bool duplicate = std::any_of(bindings.begin(), bindings.end(),
                                 [&](const VkDescriptorSetLayoutBinding& b) { return b.binding == entry.binding; });
    if (duplicate) return std::unexpected(invalid(fmt::format("Binding {} appears twice in a layout", entry.binding)));
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = entry.binding;
    binding.descriptorType = descriptor_type(entry.type);
    binding.descriptorCount = 1;
    binding.stageFlags = detail::to_vk(entry.visibility);
    bindings.push_back(binding);
    // Vulkan expects one dynamic offset per dynamic buffer when a set is bound, so these are
    // counted here. A layout with one plain uniform buffer and two dynamic storage buffers gives
    // 2.
    if (const auto* buffer = std::get_if<BufferBindingLayout>(&entry.type); buffer && buffer->has_dynamic_offset) {
      ++object->dynamic_count;
    }
  }
  VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  info.bindingCount = static_cast<std::uint32_t>(bindings.size());
  info.pBindings = bindings.data();
  if (VkResult r = vkCreateDescriptorSetLayout(device->device, &info, nullptr, &object->layout); r != VK_SUCCESS) {
    // A failed call may leave the handle undefined, and the destructor would destroy anything that
    // is not null.
    object->layout = VK_NULL_HANDLE;
    return std::unexpected(detail::vk_error("vkCreateDescriptorSetLayout", r));
  }
  device->set_name(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, reinterpret_cast<std::uint64_t>(object->layout),
                   descriptor.label);
  return BindGroupLayout(std::move(object));
}

// ---------------------------------------------------------------- BindGroup

BindGroup::BindGroup(std::shared_ptr<detail::BindGroupObject> object) : object_(std::move(object)) {}

std::expected<BindGroup, Error> Device::create_bind_group(const BindGroupDescriptor& descriptor) const {
  const std::shared_ptr<detail::DeviceObject>& device = owner_->device;
  const auto& layout = descriptor.layout.object();
  if (!layout) return std::unexpected(invalid("Bind group without a layout"));
  // Compares counts alone; whether a binding number belongs to the layout is checked per entry
  // further down.
  if (descriptor.entries.size() != layout->entries.size()) {
    return std::unexpected(invalid(fmt::format("Bind group has {} entries, its layout {}", descriptor.entries.size(),
                                               layout->entries.size())));
  }

  auto object = std::make_shared<detail::BindGroupObject>();
  object->device = device;
  // The group records its layout next to the set allocated from it.
  object->layout = layout;
  // The pool is sized for exactly one set of this layout, with one pool size per descriptor type.
  // Two uniform buffers and a sampler give two sizes, with counts 2 and 1.
  std::map<VkDescriptorType, std::uint32_t> counts;
  for (const BindGroupLayoutEntry& entry : layout->entries) ++counts[descriptor_type(entry.type)];
  std::vector<VkDescriptorPoolSize> sizes;
  for (auto [type, count] : counts) sizes.push_back({type, count});
  VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  pool_info.maxSets = 1;
  pool_info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
  pool_info.pPoolSizes = sizes.data();
  if (VkResult r = vkCreateDescriptorPool(device->device, &pool_info, nullptr, &object->pool); r != VK_SUCCESS) {
    object->pool = VK_NULL_HANDLE;
    return std::unexpected(detail::vk_error("vkCreateDescriptorPool", r));
  }
  VkDescriptorSetAllocateInfo allocate{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  allocate.descriptorPool = object->pool;
  allocate.descriptorSetCount = 1;
  allocate.pSetLayouts = &layout->layout;
  // On failure the pool already exists; returning drops `object`, whose destructor destroys it.
  if (VkResult r = vkAllocateDescriptorSets(device->device, &allocate, &object->set); r != VK_SUCCESS) {
    return std::unexpected(detail::vk_error("vkAllocateDescriptorSets", r));
  }

  // Reserved up front: the writes point into these vectors.
  std::vector<VkDescriptorBufferInfo> buffer_infos;
  // Each entry adds at most one info to one of the two vectors, so reserving the entry count for
  // both rules out a reallocation that would leave the pointers in `writes` dangling.
  std::vector<VkDescriptorImageInfo> image_infos;
  buffer_infos.reserve(descriptor.entries.size());
  image_infos.reserve(descriptor.entries.size());
  std::vector<VkWriteDescriptorSet> writes;
  for (const BindGroupEntry& entry : descriptor.entries) {
    // Matched by binding number, not by position, so the entries may come in another order than in
    // the layout.
    auto layout_entry = std::find_if(layout->entries.begin(), layout->entries.end(),
                                     [&](const BindGroupLayoutEntry& e) { return e.binding == entry.binding; });
    if (layout_entry == layout->entries.end()) {
      return std::unexpected(invalid(fmt::format("Binding {} is not in the bind group layout", entry.binding)));
    }
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = object->set;
    write.dstBinding = entry.binding;
    write.descriptorCount = 1;
    write.descriptorType = descriptor_type(layout_entry->type);
    // Stays false when the resource is of another kind than the layout entry or its handle is not
    // valid; both end in the same error below.
    bool kind_matches = false;
    if (const auto* buffer = std::get_if<BufferBinding>(&entry.resource)) {
      kind_matches = std::holds_alternative<BufferBindingLayout>(layout_entry->type) && buffer->buffer.is_valid();
      if (kind_matches) {
        // The offset is tested first so that the subtraction cannot go below zero. For a buffer of
        // 256 bytes and offset 64, 192 bytes remain: size 192 passes and 256 is refused. Size 0
        // skips the second test because it stands for the rest of the buffer.
        if (buffer->offset > buffer->buffer.size() ||
            (buffer->size != 0 && buffer->size > buffer->buffer.size() - buffer->offset)) {
          return std::unexpected(invalid(fmt::format("Binding {}: buffer range outside the buffer", entry.binding)));
        }
        buffer_infos.push_back({buffer->buffer.object()->buffer, buffer->offset,
                                buffer->size == 0 ? VK_WHOLE_SIZE : buffer->size});
        write.pBufferInfo = &buffer_infos.back();
        // Stored in the group with the other resources its set refers to, since a descriptor set
        // does not keep them alive by itself.
        object->resources.push_back(buffer->buffer.object());
      }
    } else if (const auto* sampler = std::get_if<Sampler>(&entry.resource)) {
      kind_matches = std::holds_alternative<SamplerBindingLayout>(layout_entry->type) && sampler->is_valid();
      if (kind_matches) {
        image_infos.push_back({sampler->object()->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
        write.pImageInfo = &image_infos.back();
        object->resources.push_back(sampler->object());
      }
    } else if (const auto* view = std::get_if<TextureView>(&entry.resource)) {
      // A view fits both sampled and storage texture entries; the descriptor type set above from
      // the layout entry tells Vulkan which one it is.
      kind_matches = (std::holds_alternative<TextureBindingLayout>(layout_entry->type) ||
                      std::holds_alternative<StorageTextureBindingLayout>(layout_entry->type)) &&
                     view->is_valid();
      if (kind_matches) {
        // Vulkan requires the image to be in the layout named here when a shader accesses it, so
        // the texture has to be in the general layout by then.
        image_infos.push_back({VK_NULL_HANDLE, view->object()->view, VK_IMAGE_LAYOUT_GENERAL});
        write.pImageInfo = &image_infos.back();
        object->resources.push_back(view->object());
      }
    }
    if (!kind_matches) {
      return std::unexpected(
          invalid(fmt::format("Binding {}: resource does not match the bind group layout", entry.binding)));
    }
    writes.push_back(write);
  }
  // Runs once after all entries have passed, while both info vectors are still in scope. An entry
  // refused in the loop means that nothing is written to the set.
  vkUpdateDescriptorSets(device->device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
  device->set_name(VK_OBJECT_TYPE_DESCRIPTOR_SET, reinterpret_cast<std::uint64_t>(object->set), descriptor.label);
  return BindGroup(std::move(object));
}

// ---------------------------------------------------------------- PipelineLayout

PipelineLayout::PipelineLayout(std::shared_ptr<detail::PipelineLayoutObject> object) : object_(std::move(object)) {}

std::expected<PipelineLayout, Error> Device::create_pipeline_layout(const PipelineLayoutDescriptor& descriptor) const {
  const std::shared_ptr<detail::DeviceObject>& device = owner_->device;
  if (descriptor.bind_group_layouts.size() > device->limits.max_bind_groups) {
    return std::unexpected(invalid(fmt::format("Pipeline layout has {} bind groups, the limit is {}",
                                               descriptor.bind_group_layouts.size(), device->limits.max_bind_groups)));
  }
  // Vulkan requires a push constant size that is a multiple of 4, so 12 passes and 10 is refused.
  // Zero passes too and means no push constants.
  if (descriptor.push_constant_size > device->limits.max_push_constant_size || descriptor.push_constant_size % 4 != 0) {
    return std::unexpected(invalid("Push constant size above the limit or not a multiple of 4"));
  }
  auto object = std::make_shared<detail::PipelineLayoutObject>();
  object->device = device;
  object->push_constant_size = descriptor.push_constant_size;
  std::vector<VkDescriptorSetLayout> layouts;
  // The position in the list becomes the set number that shaders use, so `layouts` and `groups`
  // are filled in the same order.
  for (const BindGroupLayout& layout : descriptor.bind_group_layouts) {
    if (!layout.is_valid()) return std::unexpected(invalid("Pipeline layout with an empty bind group layout"));
    layouts.push_back(layout.object()->layout);
    object->groups.push_back(layout.object());
  }
  // One range from offset 0 covers all stages, so vkCmdPushConstants has to be given stage flags
  // that include all of them.
  VkPushConstantRange push{VK_SHADER_STAGE_ALL, 0, descriptor.push_constant_size};
  VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  info.setLayoutCount = static_cast<std::uint32_t>(layouts.size());
  info.pSetLayouts = layouts.data();
  // Vulkan does not allow a range of size 0, so with no push constants the count is 0 and `push`
  // is not read.
  info.pushConstantRangeCount = descriptor.push_constant_size > 0 ? 1 : 0;
  info.pPushConstantRanges = &push;
  if (VkResult r = vkCreatePipelineLayout(device->device, &info, nullptr, &object->layout); r != VK_SUCCESS) {
    // Cleared for the same reason as in `create_bind_group_layout`: the destructor must find null
    // after a failure.
    object->layout = VK_NULL_HANDLE;
    return std::unexpected(detail::vk_error("vkCreatePipelineLayout", r));
  }
  device->set_name(VK_OBJECT_TYPE_PIPELINE_LAYOUT, reinterpret_cast<std::uint64_t>(object->layout), descriptor.label);
  return PipelineLayout(std::move(object));
}

}  // namespace gfx
