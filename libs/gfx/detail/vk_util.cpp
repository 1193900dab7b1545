/*
 * Translates the library's formats, usages, compare functions and shader stages into Vulkan
 * values, turns Vulkan result codes into the library's errors, and records barriers. format_info
 * is the central table: texel size, the depth test, the reverse lookup and the attachment choice
 * for image usage all read from it, while the printable names sit in a separate switch that has to
 * be kept in step. The functions share no mutable state. The barrier recorders append to a command
 * buffer that the caller has already begun, and they cover whole pipeline stages, so callers need
 * not track which earlier command wrote what.
 */
#include "gfx/detail/objects.hpp"

#include <cassert>
#include <string>

namespace gfx {

// ---------------------------------------------------------------- formats (public part)

std::uint32_t texel_size(TextureFormat format) { return detail::format_info(format).texel_size; }

bool is_depth_format(TextureFormat format) { return detail::format_info(format).is_depth; }

// The view points at a string literal, so it stays valid for the whole program. The switch has no
// default, which lets a compiler warn when a new enumerator has no name; a value outside the enum
// falls through to "unknown".
std::string_view format_name(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8Unorm: return "r8unorm";
    case TextureFormat::Rg8Unorm: return "rg8unorm";
    case TextureFormat::Rgba8Unorm: return "rgba8unorm";
    case TextureFormat::Rgba8UnormSrgb: return "rgba8unorm-srgb";
    case TextureFormat::Bgra8Unorm: return "bgra8unorm";
    case TextureFormat::Bgra8UnormSrgb: return "bgra8unorm-srgb";
    case TextureFormat::Rgba8Uint: return "rgba8uint";
    case TextureFormat::R16Float: return "r16float";
    case TextureFormat::Rg16Float: return "rg16float";
    case TextureFormat::Rgba16Float: return "rgba16float";
    case TextureFormat::Rgba16Uint: return "rgba16uint";
    case TextureFormat::R32Uint: return "r32uint";
    case TextureFormat::R32Float: return "r32float";
    case TextureFormat::Rg32Float: return "rg32float";
    case TextureFormat::Rgba32Float: return "rgba32float";
    case TextureFormat::Depth32Float: return "depth32float";
  }
  return "unknown";
}

}  // namespace gfx

namespace gfx::detail {

// Codes not listed, including non-error status codes, come back as "VK_ERROR_UNKNOWN", so that
// text does not prove the driver returned that very code.
const char* vk_result_name(VkResult result) {
  switch (result) {
// The # operator stringizes the argument as it is spelled, so the returned text cannot drift from
// the constant's name.
#define QUODA_GFX_CASE(name) \
  case name: return #name;
    QUODA_GFX_CASE(VK_SUCCESS)
    QUODA_GFX_CASE(VK_NOT_READY)
    QUODA_GFX_CASE(VK_TIMEOUT)
    QUODA_GFX_CASE(VK_INCOMPLETE)
    QUODA_GFX_CASE(VK_SUBOPTIMAL_KHR)
    QUODA_GFX_CASE(VK_ERROR_OUT_OF_HOST_MEMORY)
    QUODA_GFX_CASE(VK_ERROR_OUT_OF_DEVICE_MEMORY)
    QUODA_GFX_CASE(VK_ERROR_INITIALIZATION_FAILED)
    QUODA_GFX_CASE(VK_ERROR_DEVICE_LOST)
    QUODA_GFX_CASE(VK_ERROR_MEMORY_MAP_FAILED)
    QUODA_GFX_CASE(VK_ERROR_LAYER_NOT_PRESENT)
    QUODA_GFX_CASE(VK_ERROR_EXTENSION_NOT_PRESENT)
    QUODA_GFX_CASE(VK_ERROR_FEATURE_NOT_PRESENT)
    QUODA_GFX_CASE(VK_ERROR_INCOMPATIBLE_DRIVER)
    QUODA_GFX_CASE(VK_ERROR_TOO_MANY_OBJECTS)
    QUODA_GFX_CASE(VK_ERROR_FORMAT_NOT_SUPPORTED)
    QUODA_GFX_CASE(VK_ERROR_FRAGMENTED_POOL)
    QUODA_GFX_CASE(VK_ERROR_OUT_OF_POOL_MEMORY)
    QUODA_GFX_CASE(VK_ERROR_SURFACE_LOST_KHR)
    QUODA_GFX_CASE(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
    QUODA_GFX_CASE(VK_ERROR_OUT_OF_DATE_KHR)
    QUODA_GFX_CASE(VK_ERROR_VALIDATION_FAILED_EXT)
    QUODA_GFX_CASE(VK_ERROR_INVALID_SHADER_NV)
#undef QUODA_GFX_CASE
    default: return "VK_ERROR_UNKNOWN";
  }
}

// Sorts the result into a coarse kind that callers can branch on and keeps the exact code in the
// text. For example, "vkAllocateMemory" with VK_ERROR_OUT_OF_DEVICE_MEMORY gives kind OutOfMemory
// and the message "vkAllocateMemory: VK_ERROR_OUT_OF_DEVICE_MEMORY".
Error vk_error(std::string_view what, VkResult result) {
  ErrorKind kind = ErrorKind::Other;
  switch (result) {
    // Pool exhaustion, pool fragmentation and too many live objects count as memory shortage too,
    // although the heap itself may still have room.
    case VK_ERROR_OUT_OF_HOST_MEMORY:
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
    case VK_ERROR_OUT_OF_POOL_MEMORY:
    case VK_ERROR_FRAGMENTED_POOL:
    case VK_ERROR_TOO_MANY_OBJECTS: kind = ErrorKind::OutOfMemory; break;
    case VK_ERROR_DEVICE_LOST: kind = ErrorKind::DeviceLost; break;
    case VK_ERROR_SURFACE_LOST_KHR: kind = ErrorKind::SurfaceLost; break;
    case VK_ERROR_OUT_OF_DATE_KHR: kind = ErrorKind::SurfaceOutdated; break;
    // Vulkan defines these two as non-error status codes, but a caller that tests for anything
    // other than VK_SUCCESS can still pass them in.
    case VK_TIMEOUT:
    case VK_NOT_READY: kind = ErrorKind::Timeout; break;
    case VK_ERROR_LAYER_NOT_PRESENT:
    case VK_ERROR_EXTENSION_NOT_PRESENT:
    case VK_ERROR_FEATURE_NOT_PRESENT:
    case VK_ERROR_INCOMPATIBLE_DRIVER:
    case VK_ERROR_FORMAT_NOT_SUPPORTED: kind = ErrorKind::Unsupported; break;
    // Everything else, VK_SUBOPTIMAL_KHR and validation failures included, stays ErrorKind::Other.
    default: break;
  }
  std::string message(what);
  message += ": ";
  message += vk_result_name(result);
  return Error{kind, std::move(message)};
}

// Each row holds the Vulkan format, the bytes per texel and the depth flag. The size is channels
// times bytes per channel: Rgba16Float is 4 * 2 = 8. The sRGB variants differ from their plain
// forms only in the Vulkan format.
FormatInfo format_info(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8Unorm: return {VK_FORMAT_R8_UNORM, 1, false};
    case TextureFormat::Rg8Unorm: return {VK_FORMAT_R8G8_UNORM, 2, false};
    case TextureFormat::Rgba8Unorm: return {VK_FORMAT_R8G8B8A8_UNORM, 4, false};
    case TextureFormat::Rgba8UnormSrgb: return {VK_FORMAT_R8G8B8A8_SRGB, 4, false};
    case TextureFormat::Bgra8Unorm: return {VK_FORMAT_B8G8R8A8_UNORM, 4, false};
    case TextureFormat::Bgra8UnormSrgb: return {VK_FORMAT_B8G8R8A8_SRGB, 4, false};
    case TextureFormat::Rgba8Uint: return {VK_FORMAT_R8G8B8A8_UINT, 4, false};
    case TextureFormat::R16Float: return {VK_FORMAT_R16_SFLOAT, 2, false};
    case TextureFormat::Rg16Float: return {VK_FORMAT_R16G16_SFLOAT, 4, false};
    case TextureFormat::Rgba16Float: return {VK_FORMAT_R16G16B16A16_SFLOAT, 8, false};
    case TextureFormat::Rgba16Uint: return {VK_FORMAT_R16G16B16A16_UINT, 8, false};
    case TextureFormat::R32Uint: return {VK_FORMAT_R32_UINT, 4, false};
    case TextureFormat::R32Float: return {VK_FORMAT_R32_SFLOAT, 4, false};
    case TextureFormat::Rg32Float: return {VK_FORMAT_R32G32_SFLOAT, 8, false};
    case TextureFormat::Rgba32Float: return {VK_FORMAT_R32G32B32A32_SFLOAT, 16, false};
    case TextureFormat::Depth32Float: return {VK_FORMAT_D32_SFLOAT, 4, true};
  }
  // Reached only by a value outside the enum. With asserts compiled out, the caller gets an
  // undefined format with texel size 0.
  assert(false && "unknown texture format");
  return {VK_FORMAT_UNDEFINED, 0, false};
}

// Reverse of format_info, found by trying each enumerator in turn. When nothing matches it returns
// false and leaves the output argument untouched.
bool format_from_vk(VkFormat vk_format, TextureFormat& format) {
  // The scan relies on the enumerators running without gaps from 0 to Depth32Float as the last
  // one. A format added after it would not be found here, and a gap would trip the assert in
  // format_info.
  for (int i = 0; i <= static_cast<int>(TextureFormat::Depth32Float); ++i) {
    auto candidate = static_cast<TextureFormat>(i);
    if (format_info(candidate).vk_format == vk_format) {
      format = candidate;
      return true;
    }
  }
  return false;
}

// Usages add up independently, and an empty set gives 0. The format matters only for
// RenderAttachment, because Vulkan has separate attachment bits for color and depth images.
VkImageUsageFlags to_vk(TextureUsages usage, TextureFormat format) {
  VkImageUsageFlags flags = 0;
  if (usage.contains(TextureUsage::CopySrc)) flags |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  if (usage.contains(TextureUsage::CopyDst)) flags |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (usage.contains(TextureUsage::TextureBinding)) flags |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (usage.contains(TextureUsage::StorageBinding)) flags |= VK_IMAGE_USAGE_STORAGE_BIT;
  if (usage.contains(TextureUsage::RenderAttachment)) {
    flags |= is_depth_format(format) ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                                     : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  }
  return flags;
}

// The return after the switch is for values outside the enum, which then behave as Always, so the
// comparison passes.
VkCompareOp to_vk(CompareFunction compare) {
  switch (compare) {
    case CompareFunction::Never: return VK_COMPARE_OP_NEVER;
    case CompareFunction::Less: return VK_COMPARE_OP_LESS;
    case CompareFunction::Equal: return VK_COMPARE_OP_EQUAL;
    case CompareFunction::LessEqual: return VK_COMPARE_OP_LESS_OR_EQUAL;
    case CompareFunction::Greater: return VK_COMPARE_OP_GREATER;
    case CompareFunction::NotEqual: return VK_COMPARE_OP_NOT_EQUAL;
    case CompareFunction::GreaterEqual: return VK_COMPARE_OP_GREATER_OR_EQUAL;
    case CompareFunction::Always: return VK_COMPARE_OP_ALWAYS;
  }
  return VK_COMPARE_OP_ALWAYS;
}

// An empty set gives 0, meaning visible to no stage.
VkShaderStageFlags to_vk(ShaderStages stages) {
  VkShaderStageFlags flags = 0;
  if (stages.contains(ShaderStage::Vertex)) flags |= VK_SHADER_STAGE_VERTEX_BIT;
  if (stages.contains(ShaderStage::Fragment)) flags |= VK_SHADER_STAGE_FRAGMENT_BIT;
  if (stages.contains(ShaderStage::Compute)) flags |= VK_SHADER_STAGE_COMPUTE_BIT;
  return flags;
}

// Makes every earlier command finish, and its writes become visible, before any later command
// starts. Only writes appear in the source mask, since a write that follows a read needs just the
// ordering that the stage masks already give.
void record_barrier_all(VkCommandBuffer command_buffer) {
  VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.memoryBarrierCount = 1;
  dependency.pMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(command_buffer, &dependency);
}

// Makes GPU writes visible to CPU reads of mapped memory. Waiting on a semaphore or fence proves
// that the work has finished but does not by itself make its writes available to the host, so this
// has to be recorded before the command buffer ends.
void record_barrier_to_host(VkCommandBuffer command_buffer) {
  VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  barrier.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
  barrier.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.memoryBarrierCount = 1;
  dependency.pMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(command_buffer, &dependency);
}

// Changes the layout of the whole image with the same full ordering as record_barrier_all. Passing
// VK_IMAGE_LAYOUT_UNDEFINED as the old layout lets the driver discard the contents; any other
// value must be the layout the image is really in.
void record_layout_transition(VkCommandBuffer command_buffer, VkImage image, VkImageAspectFlags aspect,
                              VkImageLayout from, VkImageLayout to) {
  VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
  barrier.oldLayout = from;
  barrier.newLayout = to;
  // Ignored on both sides means that no queue family ownership transfer takes place.
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  // Covers all mip levels and array layers, so every one of them must be in the old layout
  // beforehand.
  barrier.subresourceRange = {aspect, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.imageMemoryBarrierCount = 1;
  dependency.pImageMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(command_buffer, &dependency);
}

}  // namespace gfx::detail
