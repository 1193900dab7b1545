#pragma once

// The Vulkan objects behind the layer's handles. Private to libs/gfx: the
// only header of the layer that includes Vulkan.
//
// Lifetime rule: every object holds a shared pointer to the objects it was
// made from (device, instance), and every command buffer holds shared
// pointers to the objects it uses until its submission has finished on the
// GPU. Destructors therefore destroy their Vulkan object at once.
//
// Synchronisation rule: every texture except surface images lives in the
// GENERAL layout from creation on, and every pass and copy starts with a full
// memory barrier against all earlier work. That trades some GPU speed for a
// layer with no per-resource state tracking.

#include <vulkan/vulkan.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/binding.hpp"
#include "gfx/device.hpp"
#include "gfx/error.hpp"
#include "gfx/features.hpp"
#include "gfx/instance.hpp"
#include "gfx/surface.hpp"
#include "gfx/types.hpp"

namespace gfx::detail {

using KeepAlive = std::shared_ptr<const void>;

const char* vk_result_name(VkResult result);
/// "what: VK_ERROR_..." with the kind that fits the result.
Error vk_error(std::string_view what, VkResult result);

struct FormatInfo {
  VkFormat vk_format;
  std::uint32_t texel_size;
  bool is_depth;
};
FormatInfo format_info(TextureFormat format);
/// The layer's format of a Vulkan format, or false when the layer has none.
bool format_from_vk(VkFormat vk_format, TextureFormat& format);

VkImageUsageFlags to_vk(TextureUsages usage, TextureFormat format);
VkCompareOp to_vk(CompareFunction compare);
VkShaderStageFlags to_vk(ShaderStages stages);

struct InstanceObject {
  VkInstance instance = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  PFN_vkSetDebugUtilsObjectNameEXT set_object_name = nullptr;
  ValidationCallback on_validation;
  std::atomic<std::uint64_t> validation_count{0};

  InstanceObject() = default;
  InstanceObject(const InstanceObject&) = delete;
  InstanceObject& operator=(const InstanceObject&) = delete;
  ~InstanceObject();
};

struct AdapterObject {
  std::shared_ptr<InstanceObject> instance;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  std::uint32_t queue_family = 0;
  AdapterInfo info;
  Features features;
  Limits limits;
  DownlevelCapabilities downlevel;
  VkPhysicalDeviceFeatures core_features{};
  bool has_swapchain = false;
  VkPhysicalDeviceMemoryProperties memory{};
};

struct TextureObject;

/// One in-flight submission: what it holds until the GPU is done.
struct InFlight {
  SubmissionIndex index = 0;
  std::vector<VkCommandBuffer> command_buffers;
  std::vector<KeepAlive> keep_alive;
};

struct DeviceObject {
  std::shared_ptr<AdapterObject> adapter;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  VkCommandPool command_pool = VK_NULL_HANDLE;
  // Signalled with the submission index as each submission finishes.
  VkSemaphore timeline = VK_NULL_HANDLE;
  SubmissionIndex last_submitted = 0;
  Features features;
  Limits limits;
  std::deque<InFlight> in_flight;
  // Commands that run before the next submission: queue writes and the first
  // layout transition of new textures. Recorded lazily.
  VkCommandBuffer pending = VK_NULL_HANDLE;
  std::vector<KeepAlive> pending_keep_alive;
  // Host memory for queue writes: chunks carved front to back and reused once
  // the submission that read them has finished.
  struct UploadChunk {
    std::shared_ptr<BufferObject> buffer;
    std::uint64_t used = 0;
    SubmissionIndex busy_until = 0;  // kPendingUse while the pending commands read it
  };
  static constexpr SubmissionIndex kPendingUse = ~SubmissionIndex{0};
  static constexpr std::uint64_t kUploadChunkSize = 1u << 20;
  static constexpr std::size_t kIdleUploadChunks = 4;
  std::vector<UploadChunk> upload_chunks;

  DeviceObject() = default;
  DeviceObject(const DeviceObject&) = delete;
  DeviceObject& operator=(const DeviceObject&) = delete;
  ~DeviceObject();

  std::expected<VkCommandBuffer, Error> begin_command_buffer();
  /// The pending command buffer, begun on first use.
  std::expected<VkCommandBuffer, Error> pending_commands();
  SubmissionIndex completed();
  std::expected<void, Error> wait(SubmissionIndex index);
  std::expected<void, Error> wait_all() { return wait(last_submitted); }
  /// Frees the command buffers and references of finished submissions.
  void collect();

  struct SubmitExtras {
    std::vector<std::shared_ptr<TextureObject>> surface_textures;  // acquire semaphores to wait on
    VkSemaphore signal = VK_NULL_HANDLE;                            // binary semaphore to signal
  };
  /// Submits the pending commands and then `command_buffers` (which it owns
  /// from now on, also on failure).
  std::expected<SubmissionIndex, Error> submit(std::vector<VkCommandBuffer> command_buffers,
                                               std::vector<KeepAlive> keep_alive, const SubmitExtras& extras);

  std::expected<std::uint32_t, Error> find_memory_type(std::uint32_t type_bits, VkMemoryPropertyFlags required,
                                                       VkMemoryPropertyFlags preferred) const;
  std::expected<VkDeviceMemory, Error> allocate(const VkMemoryRequirements& requirements,
                                                VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred,
                                                VkMemoryPropertyFlags* got = nullptr) const;
  void set_name(VkObjectType type, std::uint64_t handle, std::string_view label) const;
};

/// What the `Device` and `Queue` handles share. Its end waits for the GPU and
/// drops the references of in-flight work, which would otherwise keep the
/// device alive through the objects that point back to it.
struct DeviceOwner {
  std::shared_ptr<DeviceObject> device;
  explicit DeviceOwner(std::shared_ptr<DeviceObject> d) : device(std::move(d)) {}
  ~DeviceOwner();
};

struct BufferObject {
  enum class MapState { Unmapped, MappedForWrite, MappedForRead };

  std::shared_ptr<DeviceObject> device;
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  std::byte* mapped = nullptr;  // persistent mapping of host-visible memory
  std::uint64_t size = 0;
  BufferUsages usage;
  MapState map_state = MapState::Unmapped;
  // Mapped at creation in memory the host cannot reach: the bytes go here and
  // are copied over on unmap.
  std::shared_ptr<BufferObject> upload;

  ~BufferObject();
};

/// An acquire semaphore of a surface and the submission that waited on it.
struct AcquireSemaphore {
  std::shared_ptr<DeviceObject> device;
  VkSemaphore semaphore = VK_NULL_HANDLE;
  bool waited = true;
  SubmissionIndex waited_in = 0;
  ~AcquireSemaphore();
};

struct TextureObject {
  std::shared_ptr<DeviceObject> device;
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;  // null for surface images
  TextureFormat format = TextureFormat::Rgba8Unorm;
  Extent3d size;
  std::uint32_t mip_level_count = 1;
  std::uint32_t sample_count = 1;
  TextureDimension dimension = TextureDimension::D2;
  TextureUsages usage;
  bool cube_compatible = false;
  // Surface images only: their swap chain, acquire semaphore and current
  // layout (UNDEFINED after acquire, GENERAL once drawn).
  KeepAlive swapchain;
  std::shared_ptr<AcquireSemaphore> acquire;
  VkImageLayout layout = VK_IMAGE_LAYOUT_GENERAL;

  bool is_surface_image() const { return acquire != nullptr; }
  ~TextureObject();
};

struct TextureViewObject {
  std::shared_ptr<DeviceObject> device;
  std::shared_ptr<TextureObject> texture;
  VkImageView view = VK_NULL_HANDLE;
  TextureViewDimension dimension = TextureViewDimension::D2;
  std::uint32_t base_mip_level = 0;
  std::uint32_t mip_level_count = 1;
  std::uint32_t base_array_layer = 0;
  std::uint32_t array_layer_count = 1;
  ~TextureViewObject();
};

struct SamplerObject {
  std::shared_ptr<DeviceObject> device;
  VkSampler sampler = VK_NULL_HANDLE;
  ~SamplerObject();
};

struct ShaderModuleObject {
  std::shared_ptr<DeviceObject> device;
  VkShaderModule module = VK_NULL_HANDLE;
  ~ShaderModuleObject();
};

struct BindGroupLayoutObject {
  std::shared_ptr<DeviceObject> device;
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  std::vector<BindGroupLayoutEntry> entries;
  std::uint32_t dynamic_count = 0;
  ~BindGroupLayoutObject();
};

struct BindGroupObject {
  std::shared_ptr<DeviceObject> device;
  std::shared_ptr<BindGroupLayoutObject> layout;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
  std::vector<KeepAlive> resources;
  ~BindGroupObject();
};

struct PipelineLayoutObject {
  std::shared_ptr<DeviceObject> device;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<BindGroupLayoutObject>> groups;
  std::uint32_t push_constant_size = 0;
  ~PipelineLayoutObject();
};

struct PipelineObject {
  std::shared_ptr<DeviceObject> device;
  std::shared_ptr<PipelineLayoutObject> layout;
  VkPipeline pipeline = VK_NULL_HANDLE;
  ~PipelineObject();
};
struct RenderPipelineObject : PipelineObject {};
struct ComputePipelineObject : PipelineObject {};

inline constexpr std::uint32_t kMaxBindGroups = 8;

struct EncoderState {
  std::shared_ptr<DeviceObject> device;
  VkCommandBuffer command_buffer = VK_NULL_HANDLE;
  std::vector<KeepAlive> keep_alive;
  std::vector<std::shared_ptr<TextureObject>> surface_textures;

  // State of the open pass.
  bool in_pass = false;
  VkPipelineBindPoint bind_point = VK_PIPELINE_BIND_POINT_GRAPHICS;
  std::shared_ptr<PipelineLayoutObject> layout;
  struct BoundGroup {
    std::shared_ptr<BindGroupObject> group;
    std::vector<std::uint32_t> dynamic_offsets;
    bool dirty = false;
  };
  std::array<BoundGroup, kMaxBindGroups> groups;

  ~EncoderState();
  void keep(KeepAlive object) { keep_alive.push_back(std::move(object)); }
  /// Makes all earlier work finish (and its writes visible) before what follows.
  void barrier_all();
  /// Moves a surface image from UNDEFINED to GENERAL before its first use.
  void prepare_surface_image(const std::shared_ptr<TextureObject>& texture);
  /// Binds the groups changed since the last draw or dispatch.
  void flush_bind_groups();
};

struct CommandBufferState {
  std::shared_ptr<DeviceObject> device;
  VkCommandBuffer command_buffer = VK_NULL_HANDLE;
  std::vector<KeepAlive> keep_alive;
  std::vector<std::shared_ptr<TextureObject>> surface_textures;
  ~CommandBufferState();
};

struct SwapchainObject {
  std::shared_ptr<DeviceObject> device;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  std::vector<VkImage> images;
  // One per image: signalled by the submission before the image's present.
  std::vector<VkSemaphore> present_semaphores;
  ~SwapchainObject();
};

struct SurfaceObject {
  std::shared_ptr<InstanceObject> instance;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  // Set by configure.
  std::shared_ptr<DeviceObject> device;
  std::shared_ptr<SwapchainObject> swapchain;
  SurfaceConfiguration config;
  Extent3d extent;
  // Acquire semaphores, used in turn; one more than the images so that a
  // free one is always at hand.
  std::vector<std::shared_ptr<AcquireSemaphore>> acquire_semaphores;
  std::size_t next_acquire = 0;
  // Submission index of each queued present, oldest first.
  std::deque<SubmissionIndex> queued_presents;
  ~SurfaceObject();
};

struct SurfaceTextureState {
  std::shared_ptr<SurfaceObject> surface;
  std::shared_ptr<SwapchainObject> swapchain;
  std::shared_ptr<TextureObject> texture;
  std::uint32_t image_index = 0;
  bool suboptimal = false;
  bool presented = false;
};

/// Records a full barrier into `command_buffer`.
void record_barrier_all(VkCommandBuffer command_buffer);
/// Records a barrier that makes all earlier writes visible to host reads
/// (after the submission has finished).
void record_barrier_to_host(VkCommandBuffer command_buffer);
/// Records a layout transition of every subresource of `image`.
void record_layout_transition(VkCommandBuffer command_buffer, VkImage image, VkImageAspectFlags aspect,
                              VkImageLayout from, VkImageLayout to);

}  // namespace gfx::detail
