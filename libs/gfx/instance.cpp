/*
 * Sets up Vulkan in three steps: an instance, then an adapter chosen from the physical devices,
 * then a logical device with its queue. Instance::create checks the Vulkan version and optionally
 * hooks up validation messages. Instance::request_adapter turns each physical device into an
 * adapter object, drops those that cannot serve, and keeps the best ranked. The features, limits
 * and queue family recorded on that object are what Adapter::request_device later checks the
 * request against and builds from. Failures come back as Error values, and each step needs the
 * handle made by the one before.
 */
#include "gfx/instance.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/detail/objects.hpp"
#include "gfx/device.hpp"
#include "gfx/surface.hpp"

namespace gfx {

namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

// Vulkan calls this during whichever API call caused the message. The user pointer is the raw
// InstanceObject address given as pUserData in Instance::create, so that object has to outlive the
// messenger; its destructor removes the messenger first.
VKAPI_ATTR VkBool32 VKAPI_CALL on_debug_message(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                                VkDebugUtilsMessageTypeFlagsEXT,
                                                const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
  auto* instance = static_cast<detail::InstanceObject*>(user);
  // Counted before delivery, and with an atomic add, because Vulkan may report from any thread
  // that calls into it.
  instance->validation_count.fetch_add(1);
  std::string_view message = data && data->pMessage ? data->pMessage : "";
  if (instance->on_validation) {
    instance->on_validation(message);
  } else {
    // A string_view carries no promise of a terminating zero, so the length is passed as the
    // precision, which printf requires to be an int.
    std::fprintf(stderr, "Vulkan validation: %.*s\n", static_cast<int>(message.size()), message.data());
  }
  // VK_FALSE lets the Vulkan call that triggered the message carry on; VK_TRUE would make it fail.
  return VK_FALSE;
}

bool has_extension(const std::vector<VkExtensionProperties>& available, const char* name) {
  return std::any_of(available.begin(), available.end(),
                     [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

// True when all wanted bits are present, not just one of them. It looks at optimal tiling alone,
// so the answer says nothing about linear images or buffers.
bool format_has(VkPhysicalDevice physical, VkFormat format, VkFormatFeatureFlags wanted) {
  VkFormatProperties properties{};
  vkGetPhysicalDeviceFormatProperties(physical, format, &properties);
  return (properties.optimalTilingFeatures & wanted) == wanted;
}

DeviceType to_device_type(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return DeviceType::IntegratedGpu;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return DeviceType::DiscreteGpu;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return DeviceType::VirtualGpu;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return DeviceType::Cpu;
    default: return DeviceType::Other;
  }
}

// Translates Vulkan's limits into the layer's own. Several values are capped or combined rather
// than copied, and some depend on fields set earlier in this function, so the order of the
// assignments matters.
Limits read_limits(const VkPhysicalDeviceLimits& l, const VkPhysicalDeviceVulkan11Properties& v11,
                   const VkPhysicalDeviceVulkan13Properties& v13) {
  Limits out;
  out.max_texture_dimension_1d = l.maxImageDimension1D;
  // Also bounded by the framebuffer size, so that a 2D texture of the largest size can still be
  // rendered to. With images up to 32768 but framebuffers up to 16384, the limit becomes 16384.
  out.max_texture_dimension_2d = std::min({l.maxImageDimension2D, l.maxFramebufferWidth, l.maxFramebufferHeight});
  out.max_texture_dimension_3d = l.maxImageDimension3D;
  out.max_texture_array_layers = l.maxImageArrayLayers;
  out.max_bind_groups = std::min(l.maxBoundDescriptorSets, detail::kMaxBindGroups);
  out.max_vertex_buffers = std::min(l.maxVertexInputBindings, 16u);
  // Adds the two capped values from the lines above, not the driver's raw numbers, so both must be
  // set first.
  out.max_bind_groups_plus_vertex_buffers = out.max_bind_groups + out.max_vertex_buffers;
  out.max_bindings_per_bind_group = 1000;
  out.max_dynamic_uniform_buffers_per_pipeline_layout = l.maxDescriptorSetUniformBuffersDynamic;
  out.max_dynamic_storage_buffers_per_pipeline_layout = l.maxDescriptorSetStorageBuffersDynamic;
  out.max_sampled_textures_per_shader_stage = l.maxPerStageDescriptorSampledImages;
  out.max_samplers_per_shader_stage = l.maxPerStageDescriptorSamplers;
  out.max_storage_buffers_per_shader_stage = l.maxPerStageDescriptorStorageBuffers;
  out.max_storage_textures_per_shader_stage = l.maxPerStageDescriptorStorageImages;
  out.max_uniform_buffers_per_shader_stage = l.maxPerStageDescriptorUniformBuffers;
  out.max_uniform_buffer_binding_size = l.maxUniformBufferRange;
  out.max_storage_buffer_binding_size = l.maxStorageBufferRange;
  // Vulkan gives the offset alignments as 64-bit sizes, while the fields in Limits hold 32 bits.
  out.min_uniform_buffer_offset_alignment = static_cast<std::uint32_t>(l.minUniformBufferOffsetAlignment);
  out.min_storage_buffer_offset_alignment = static_cast<std::uint32_t>(l.minStorageBufferOffsetAlignment);
  // Every buffer gets its own memory allocation, so the allocation limit caps it too.
  out.max_buffer_size = std::min<std::uint64_t>(v13.maxBufferSize, v11.maxMemoryAllocationSize);
  out.max_vertex_attributes = std::min(l.maxVertexInputAttributes, 32u);
  out.max_vertex_buffer_array_stride = l.maxVertexInputBindingStride;
  // Vulkan counts scalar components, while this limit counts variables of up to four components.
  // The smaller side of the vertex-to-fragment interface decides: 128 output and 112 input
  // components give 112 / 4 = 28.
  out.max_inter_stage_shader_variables = std::min(l.maxVertexOutputComponents, l.maxFragmentInputComponents) / 4;
  out.max_color_attachments = std::min(l.maxColorAttachments, 8u);
  // Derived from the capped attachment count at 16 bytes each, so 8 attachments give 128 bytes.
  out.max_color_attachment_bytes_per_sample = out.max_color_attachments * 16;
  out.max_compute_workgroup_storage_size = l.maxComputeSharedMemorySize;
  out.max_compute_invocations_per_workgroup = l.maxComputeWorkGroupInvocations;
  out.max_compute_workgroup_size_x = l.maxComputeWorkGroupSize[0];
  out.max_compute_workgroup_size_y = l.maxComputeWorkGroupSize[1];
  out.max_compute_workgroup_size_z = l.maxComputeWorkGroupSize[2];
  // Vulkan has a separate group count for each axis but this limit covers all three, so the
  // smallest one is taken.
  out.max_compute_workgroups_per_dimension =
      std::min({l.maxComputeWorkGroupCount[0], l.maxComputeWorkGroupCount[1], l.maxComputeWorkGroupCount[2]});
  out.max_push_constant_size = l.maxPushConstantsSize;
  out.max_non_sampler_bindings = 1000000;
  return out;
}

// The adapter behind a physical device, or null when it cannot run the layer
// (no Vulkan 1.3, no graphics-and-compute queue).
std::shared_ptr<detail::AdapterObject> make_adapter(const std::shared_ptr<detail::InstanceObject>& instance,
                                                    VkPhysicalDevice physical) {
  VkPhysicalDeviceVulkan11Properties v11p{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_PROPERTIES};
  VkPhysicalDeviceVulkan12Properties v12p{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_PROPERTIES};
  VkPhysicalDeviceVulkan13Properties v13p{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_PROPERTIES};
  VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
  VkPhysicalDeviceProperties basic{};
  vkGetPhysicalDeviceProperties(physical, &basic);
  // Tested with the basic query before the extended one, because the 1.3 structures chained below
  // may be given only to a device that supports that version.
  if (basic.apiVersion < VK_API_VERSION_1_3) return nullptr;
  // The chain links local structures by address, and a single query fills them all. Each
  // structure's type tag, set at its declaration, tells the driver how to read it.
  properties.pNext = &v11p;
  v11p.pNext = &v12p;
  v12p.pNext = &v13p;
  vkGetPhysicalDeviceProperties2(physical, &properties);

  VkPhysicalDeviceVulkan11Features v11f{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES};
  VkPhysicalDeviceVulkan12Features v12f{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
  VkPhysicalDeviceVulkan13Features v13f{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  features.pNext = &v11f;
  v11f.pNext = &v12f;
  v12f.pNext = &v13f;
  vkGetPhysicalDeviceFeatures2(physical, &features);
  // These four are the features that request_device switches on unconditionally. Refusing the
  // device here is what lets that method enable them without asking again.
  if (!v13f.dynamicRendering || !v13f.synchronization2 || !v13f.maintenance4 || !v12f.timelineSemaphore) {
    return nullptr;
  }

  std::uint32_t family_count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, nullptr);
  std::vector<VkQueueFamilyProperties> families(family_count);
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, families.data());
  // Takes the first family that offers both graphics and compute, because the device gets a single
  // queue for all its work. Whether that family can present to a window is left to
  // request_adapter, which knows the surface.
  auto family = std::find_if(families.begin(), families.end(), [](const VkQueueFamilyProperties& f) {
    return (f.queueFlags & VK_QUEUE_GRAPHICS_BIT) && (f.queueFlags & VK_QUEUE_COMPUTE_BIT);
  });
  if (family == families.end()) return nullptr;

  auto adapter = std::make_shared<detail::AdapterObject>();
  adapter->instance = instance;
  adapter->physical = physical;
  // Vulkan names a family by its position in the returned list, hence the distance from the start.
  adapter->queue_family = static_cast<std::uint32_t>(family - families.begin());
  adapter->info.name = properties.properties.deviceName;
  adapter->info.vendor = properties.properties.vendorID;
  adapter->info.device = properties.properties.deviceID;
  adapter->info.device_type = to_device_type(properties.properties.deviceType);
  adapter->info.driver = v12p.driverName;
  adapter->info.driver_info = v12p.driverInfo;
  adapter->info.backend = Backend::Vulkan;
  // The raw feature bits are kept so that request_device can enable just those the hardware has.
  adapter->core_features = features.features;
  adapter->limits = read_limits(properties.properties.limits, v11p, v13p);
  adapter->downlevel.fragment_writable_storage = features.features.fragmentStoresAndAtomics;
  adapter->downlevel.vertex_writable_storage = features.features.vertexPipelineStoresAndAtomics;
  vkGetPhysicalDeviceMemoryProperties(physical, &adapter->memory);

  // Both bits are needed: one allows 16-bit float arithmetic in shaders, the other 16-bit values
  // in storage buffers. request_device enables the same pair.
  if (v12f.shaderFloat16 && v11f.storageBuffer16BitAccess) adapter->features |= Feature::ShaderF16;
  if (format_has(physical, VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT)) {
    adapter->features |= Feature::Bgra8UnormStorage;
  }
  constexpr VkFormatFeatureFlags kLinear = VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
  // The feature covers the one-, two- and four-channel float formats together, so a device that
  // filters only some of them does not report it.
  if (format_has(physical, VK_FORMAT_R32_SFLOAT, kLinear) && format_has(physical, VK_FORMAT_R32G32_SFLOAT, kLinear) &&
      format_has(physical, VK_FORMAT_R32G32B32A32_SFLOAT, kLinear)) {
    adapter->features |= Feature::Float32Filterable;
  }

  std::uint32_t extension_count = 0;
  vkEnumerateDeviceExtensionProperties(physical, nullptr, &extension_count, nullptr);
  std::vector<VkExtensionProperties> extensions(extension_count);
  vkEnumerateDeviceExtensionProperties(physical, nullptr, &extension_count, extensions.data());
  // A missing swapchain extension does not rule the adapter out; it can still compute or render
  // offscreen. request_adapter skips it only when a surface is given.
  adapter->has_swapchain = has_extension(extensions, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
  return adapter;
}

// Lower is better. The preference only swaps discrete and integrated GPUs, so LowPower ranks
// integrated 0 and discrete 1, and any other preference the reverse; the remaining types keep
// their places.
int type_rank(DeviceType type, PowerPreference preference) {
  switch (type) {
    case DeviceType::DiscreteGpu: return preference == PowerPreference::LowPower ? 1 : 0;
    case DeviceType::IntegratedGpu: return preference == PowerPreference::LowPower ? 0 : 1;
    case DeviceType::VirtualGpu: return 2;
    case DeviceType::Other: return 3;
    case DeviceType::Cpu: return 4;  // software: only when nothing else qualifies
  }
  return 5;
}

}  // namespace

std::string_view device_type_name(DeviceType type) {
  switch (type) {
    case DeviceType::Other: return "Other";
    case DeviceType::IntegratedGpu: return "IntegratedGpu";
    case DeviceType::DiscreteGpu: return "DiscreteGpu";
    case DeviceType::VirtualGpu: return "VirtualGpu";
    case DeviceType::Cpu: return "Cpu";
  }
  return "Other";
}

// Ignores its argument, since make_adapter marks each adapter as Backend::Vulkan.
std::string_view backend_name(Backend) { return "Vulkan"; }

namespace detail {

// The messenger goes first because it is a child of the instance, and Vulkan requires children to
// be destroyed before their parent. Either handle may be null: creation can fail before the
// instance exists, and there is no messenger without validation.
InstanceObject::~InstanceObject() {
  if (messenger != VK_NULL_HANDLE) {
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy) destroy(instance, messenger, nullptr);
  }
  if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

}  // namespace detail

// ---------------------------------------------------------------- Instance

Instance::Instance(std::shared_ptr<detail::InstanceObject> object) : object_(std::move(object)) {}

std::expected<Instance, Error> Instance::create(const InstanceDescriptor& descriptor) {
  std::uint32_t version = 0;
  // The call's result is tested first, so the version is compared only once it has been written.
  if (vkEnumerateInstanceVersion(&version) != VK_SUCCESS || version < VK_API_VERSION_1_3) {
    return std::unexpected(Error{ErrorKind::Unsupported, "Vulkan 1.3 is not available"});
  }

  std::uint32_t count = 0;
  // The usual Vulkan pair of calls: with a null array it returns the count, then it fills an array
  // of that size.
  vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> available(count);
  vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data());

  std::vector<const char*> extensions;
  // Each surface extension is enabled only if present, since asking for an absent one makes
  // vkCreateInstance fail. A machine without a window system therefore still gets an instance.
  for (const char* name : {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_xcb_surface", "VK_KHR_wayland_surface"}) {
    if (has_extension(available, name)) extensions.push_back(name);
  }
  std::vector<const char*> layers;
  if (descriptor.validation) {
    std::uint32_t layer_count = 0;
    vkEnumerateInstanceLayerProperties(&layer_count, nullptr);
    std::vector<VkLayerProperties> available_layers(layer_count);
    vkEnumerateInstanceLayerProperties(&layer_count, available_layers.data());
    bool found = std::any_of(available_layers.begin(), available_layers.end(),
                             [](const VkLayerProperties& l) { return std::strcmp(l.layerName, kValidationLayer) == 0; });
    // Validation that was asked for but cannot run is an error, not a silent downgrade. The debug
    // utils extension is needed as well as the layer, because messages arrive through it.
    if (!found || !has_extension(available, VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
      return std::unexpected(Error{ErrorKind::Unsupported, "The Vulkan validation layers are not installed"});
    }
    layers.push_back(kValidationLayer);
    extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
  }

  // Made before the Vulkan instance because the messenger needs its address. Moving the shared
  // pointer into the returned handle later does not move the object, so that address stays good.
  auto object = std::make_shared<detail::InstanceObject>();
  object->on_validation = descriptor.on_validation_message;

  VkDebugUtilsMessengerCreateInfoEXT messenger_info{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
  // Informational and verbose messages are not subscribed to, so they never reach the counter or
  // the callback.
  messenger_info.messageSeverity =
      VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  messenger_info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
  messenger_info.pfnUserCallback = &on_debug_message;
  messenger_info.pUserData = object.get();

  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "Quoda";
  app.pEngineName = "quoda-gfx";
  app.apiVersion = VK_API_VERSION_1_3;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.pApplicationInfo = &app;
  info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
  info.ppEnabledLayerNames = layers.data();
  // Chained so that messages of instance creation itself are caught too.
  if (descriptor.validation) info.pNext = &messenger_info;

  // On failure the handle is set back to null so that the destructor, which runs as the object is
  // dropped, does not pass an undefined handle to vkDestroyInstance.
  if (VkResult r = vkCreateInstance(&info, nullptr, &object->instance); r != VK_SUCCESS) {
    object->instance = VK_NULL_HANDLE;
    return std::unexpected(detail::vk_error("vkCreateInstance", r));
  }
  if (descriptor.validation) {
    // Extension functions are looked up through the instance at run time, so this can happen only
    // after vkCreateInstance has succeeded.
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(object->instance, "vkCreateDebugUtilsMessengerEXT"));
    // The structure chained into instance creation covers just the creation and destruction of the
    // instance. This messenger, built from the same settings, covers the calls in between.
    if (create) create(object->instance, &messenger_info, nullptr, &object->messenger);
    object->set_object_name = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
        vkGetInstanceProcAddr(object->instance, "vkSetDebugUtilsObjectNameEXT"));
  }
  return Instance(std::move(object));
}

// Builds an adapter object for each physical device, filters by the options and keeps the lowest
// type_rank. Candidates that lose are released when their shared pointer goes out of scope.
std::expected<Adapter, Error> Instance::request_adapter(const RequestAdapterOptions& options) const {
  std::uint32_t count = 0;
  vkEnumeratePhysicalDevices(object_->instance, &count, nullptr);
  std::vector<VkPhysicalDevice> physicals(count);
  vkEnumeratePhysicalDevices(object_->instance, &count, physicals.data());

  std::shared_ptr<detail::AdapterObject> best;
  int best_rank = 0;
  for (VkPhysicalDevice physical : physicals) {
    auto adapter = make_adapter(object_, physical);
    if (!adapter) continue;
    // The fallback is taken to be a software implementation, so devices of any other type are
    // passed over whatever their rank.
    if (options.force_fallback_adapter && adapter->info.device_type != DeviceType::Cpu) continue;
    if (options.compatible_surface) {
      VkBool32 supported = VK_FALSE;
      vkGetPhysicalDeviceSurfaceSupportKHR(physical, adapter->queue_family,
                                           options.compatible_surface->object()->surface, &supported);
      // The queue family picked by make_adapter must itself be able to present to this surface, as
      // the device will have no other queue. Other families of the same device are not tried.
      if (!supported || !adapter->has_swapchain) continue;
    }
    int rank = type_rank(adapter->info.device_type, options.power_preference);
    // The strict comparison keeps the device listed first when ranks tie. Without LowPower, an
    // integrated GPU (1) followed by a discrete one (0) ends with the discrete one; two discrete
    // ones end with the first. best_rank means nothing until best is set, which is why best is
    // tested first.
    if (!best || rank < best_rank) {
      best = std::move(adapter);
      best_rank = rank;
    }
  }
  // Also the result when Vulkan lists no devices at all.
  if (!best) return std::unexpected(Error{ErrorKind::Unsupported, "No suitable Vulkan 1.3 adapter found"});
  return Adapter(std::move(best));
}

std::uint64_t Instance::validation_message_count() const { return object_->validation_count.load(); }

// ---------------------------------------------------------------- Adapter

Adapter::Adapter(std::shared_ptr<detail::AdapterObject> object) : object_(std::move(object)) {}

// This and limits() return references into the shared adapter object, so they stay valid only
// while something still holds that object.
const AdapterInfo& Adapter::get_info() const { return object_->info; }
Features Adapter::features() const { return object_->features; }
const Limits& Adapter::limits() const { return object_->limits; }
DownlevelCapabilities Adapter::get_downlevel_capabilities() const { return object_->downlevel; }

// Checks the request against the adapter, then creates the Vulkan device, its command pool and its
// timeline semaphore in that order, since the later two are made from the device.
std::expected<std::pair<Device, Queue>, Error> Adapter::request_device(const DeviceDescriptor& descriptor) const {
  // Set difference: a request for ShaderF16 and Float32Filterable on an adapter with only
  // ShaderF16 leaves Float32Filterable, and the error names just that one.
  Features missing = descriptor.required_features - object_->features;
  if (!missing.is_empty()) {
    return std::unexpected(
        Error{ErrorKind::Unsupported, "Unsupported features were requested: " + features_to_string(missing)});
  }
  // Limits are not lowered to fit; a caller that wants that can run clamp_limits first.
  if (std::string unmet = find_unmet_limit(descriptor.required_limits, object_->limits); !unmet.empty()) {
    return std::unexpected(Error{ErrorKind::Unsupported, std::move(unmet)});
  }

  const VkPhysicalDeviceFeatures& have = object_->core_features;
  VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  // What WebGPU takes for granted, when the adapter has it.
  features.features.samplerAnisotropy = have.samplerAnisotropy;
  // Copying the adapter's bit instead of writing VK_TRUE matters, because vkCreateDevice fails
  // when asked for a feature the hardware lacks.
  features.features.independentBlend = have.independentBlend;
  features.features.imageCubeArray = have.imageCubeArray;
  features.features.fragmentStoresAndAtomics = have.fragmentStoresAndAtomics;
  features.features.vertexPipelineStoresAndAtomics = have.vertexPipelineStoresAndAtomics;
  features.features.fullDrawIndexUint32 = have.fullDrawIndexUint32;
  VkPhysicalDeviceVulkan11Features v11{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES};
  VkPhysicalDeviceVulkan12Features v12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
  VkPhysicalDeviceVulkan13Features v13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  // All features travel through this chain. Vulkan forbids setting pEnabledFeatures as well when a
  // VkPhysicalDeviceFeatures2 is chained, so info leaves it null.
  features.pNext = &v11;
  v11.pNext = &v12;
  v12.pNext = &v13;
  v12.timelineSemaphore = VK_TRUE;
  v13.dynamicRendering = VK_TRUE;
  v13.synchronization2 = VK_TRUE;
  // Shaders built for Vulkan 1.3 declare workgroup sizes with LocalSizeId.
  v13.maintenance4 = VK_TRUE;
  // The one optional feature with switches to turn on here. The other two describe what certain
  // formats support, which make_adapter has already found out.
  if (descriptor.required_features.contains(Feature::ShaderF16)) {
    v12.shaderFloat16 = VK_TRUE;
    v11.storageBuffer16BitAccess = VK_TRUE;
  }

  // Vulkan reads the priority through a pointer, so the variable has to live until vkCreateDevice
  // returns.
  float priority = 1.0f;
  VkDeviceQueueCreateInfo queue_info{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queue_info.queueFamilyIndex = object_->queue_family;
  queue_info.queueCount = 1;
  queue_info.pQueuePriorities = &priority;
  std::vector<const char*> extensions;
  // Enabled wherever it exists, even if the adapter was requested without a surface.
  if (object_->has_swapchain) extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
  VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  info.pNext = &features;
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue_info;
  info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();

  auto device = std::make_shared<detail::DeviceObject>();
  device->adapter = object_;
  device->features = descriptor.required_features;
  // The device reports the limits that were asked for, not the adapter's larger ones, so code that
  // exceeds its own request is noticed on strong hardware too.
  device->limits = descriptor.required_limits;
  if (VkResult r = vkCreateDevice(object_->physical, &info, nullptr, &device->device); r != VK_SUCCESS) {
    device->device = VK_NULL_HANDLE;
    return std::unexpected(detail::vk_error("vkCreateDevice", r));
  }
  // Index 0 is the only valid one, as a single queue was requested from this family.
  vkGetDeviceQueue(device->device, object_->queue_family, 0, &device->queue);

  VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Tells the driver that command buffers from this pool are short-lived. The flag for resetting
  // buffers one by one is not set, so a buffer cannot be reset and recorded again by itself.
  pool_info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
  pool_info.queueFamilyIndex = object_->queue_family;
  if (VkResult r = vkCreateCommandPool(device->device, &pool_info, nullptr, &device->command_pool); r != VK_SUCCESS) {
    return std::unexpected(detail::vk_error("vkCreateCommandPool", r));
  }
  VkSemaphoreTypeCreateInfo timeline_type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
  // Without this chained structure Vulkan would create a binary semaphore, which has no counter to
  // read or wait on. The counter starts at 0 and can only grow.
  timeline_type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
  timeline_type.initialValue = 0;
  VkSemaphoreCreateInfo semaphore_info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  semaphore_info.pNext = &timeline_type;
  if (VkResult r = vkCreateSemaphore(device->device, &semaphore_info, nullptr, &device->timeline); r != VK_SUCCESS) {
    return std::unexpected(detail::vk_error("vkCreateSemaphore", r));
  }
  // Has to come before the next step, which moves the device pointer away and leaves it null.
  device->set_name(VK_OBJECT_TYPE_DEVICE, reinterpret_cast<std::uint64_t>(device->device), descriptor.label);

  // Device and Queue share this one owner, so the device stays usable while either handle exists,
  // and what is tied to the owner's end happens once, after both are gone.
  auto owner = std::make_shared<detail::DeviceOwner>(std::move(device));
  return std::pair{Device(owner), Queue(owner)};
}

}  // namespace gfx
