/*
 * Shows rendered images in a window through a Vulkan swap chain. Configuring checks the request
 * against what the surface offers, then builds a swap chain with one present semaphore per image
 * and a ring of acquire semaphores. Acquiring takes the next semaphore of that ring and hands out
 * a frame that shares ownership of the surface, swap chain and semaphore. Presenting moves the
 * image to the present layout, queues it and records the submission, and a later acquire waits on
 * those records to limit how far the CPU runs ahead. A successful configure must therefore come
 * before the first acquire.
 */
#include "gfx/surface.hpp"

#include <algorithm>
#include <cassert>

#include <fmt/format.h>

#include "gfx/detail/objects.hpp"

namespace gfx {

namespace detail {

// The handle is null when `configure` failed to create the semaphore, and then there is nothing to
// destroy.
AcquireSemaphore::~AcquireSemaphore() {
  if (semaphore != VK_NULL_HANDLE) vkDestroySemaphore(device->device, semaphore, nullptr);
}

// Also cleans up after a `configure` that failed halfway: only the semaphores pushed so far are
// destroyed. The images are not destroyed one by one because Vulkan ties their lifetime to the
// swap chain.
SwapchainObject::~SwapchainObject() {
  for (VkSemaphore semaphore : present_semaphores) vkDestroySemaphore(device->device, semaphore, nullptr);
  if (swapchain != VK_NULL_HANDLE) vkDestroySwapchainKHR(device->device, swapchain, nullptr);
}

SurfaceObject::~SurfaceObject() {
  // The device is null until the first successful `configure`; before that no GPU work can involve
  // this surface.
  if (device) {
    // Semaphores and swap chains must not be destroyed while the GPU still uses them, so the wait
    // comes before anything is released.
    vkDeviceWaitIdle(device->device);
    device->collect();
  }
  acquire_semaphores.clear();
  // Vulkan requires a surface's swap chains to be destroyed before the surface itself, so this
  // reset has to stay above the last call.
  swapchain.reset();
  if (surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance->instance, surface, nullptr);
}

}  // namespace detail

namespace {

Error invalid(std::string message) { return Error{ErrorKind::InvalidValue, std::move(message)}; }

VkPresentModeKHR to_vk(PresentMode mode) {
  switch (mode) {
    case PresentMode::Fifo: return VK_PRESENT_MODE_FIFO_KHR;
    case PresentMode::FifoRelaxed: return VK_PRESENT_MODE_FIFO_RELAXED_KHR;
    case PresentMode::Mailbox: return VK_PRESENT_MODE_MAILBOX_KHR;
    case PresentMode::Immediate: return VK_PRESENT_MODE_IMMEDIATE_KHR;
  }
  // Reached only for a value outside the enum. FIFO is the one mode Vulkan requires for every
  // surface that can present.
  return VK_PRESENT_MODE_FIFO_KHR;
}

struct AlphaModeMap {
  CompositeAlphaMode mode;
  VkCompositeAlphaFlagBitsKHR bit;
};
// The order matters: `Auto` takes the first entry the surface supports. `Auto` has no row of its
// own because it matches no Vulkan bit.
constexpr AlphaModeMap kAlphaModes[] = {
    {CompositeAlphaMode::Opaque, VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR},
    {CompositeAlphaMode::PreMultiplied, VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR},
    {CompositeAlphaMode::PostMultiplied, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR},
    {CompositeAlphaMode::Inherit, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR},
};

std::expected<void, Error> present_error(VkResult result) {
  // A suboptimal present still queued the image, so it counts as success.
  if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) return {};
  return std::unexpected(detail::vk_error("vkQueuePresentKHR", result));
}

}  // namespace

// ---------------------------------------------------------------- Surface

Surface::Surface(std::shared_ptr<detail::SurfaceObject> object) : object_(std::move(object)) {}

// Translates the driver's answers into the layer's own enums and leaves out whatever has no
// counterpart. `configure` validates against this result, so a value dropped here can't be
// configured either.
std::expected<SurfaceCapabilities, Error> Surface::get_capabilities(const Adapter& adapter) const {
  VkPhysicalDevice physical = adapter.object()->physical;
  VkSurfaceKHR surface = object_->surface;
  SurfaceCapabilities capabilities;

  std::uint32_t count = 0;
  // With a null array Vulkan only writes the number of entries; the second call fills a vector of
  // that size.
  if (VkResult r = vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &count, nullptr); r != VK_SUCCESS) {
    return std::unexpected(detail::vk_error("vkGetPhysicalDeviceSurfaceFormatsKHR", r));
  }
  std::vector<VkSurfaceFormatKHR> formats(count);
  vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &count, formats.data());
  for (const VkSurfaceFormatKHR& format : formats) {
    TextureFormat ours{};
    // Other colour spaces are skipped because `configure` creates each swap chain with the sRGB
    // non-linear one.
    if (format.colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR || !detail::format_from_vk(format.format, ours)) continue;
    // The driver may list entries that map to the same format. Searching the vector drops repeats
    // and keeps the driver's order of preference, which a set would lose.
    if (std::find(capabilities.formats.begin(), capabilities.formats.end(), ours) == capabilities.formats.end()) {
      capabilities.formats.push_back(ours);
    }
  }

  count = 0;
  vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &count, nullptr);
  std::vector<VkPresentModeKHR> modes(count);
  vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &count, modes.data());
  // The result follows the order of this list, not the driver's, and driver modes outside the list
  // are ignored.
  for (PresentMode mode : {PresentMode::Fifo, PresentMode::FifoRelaxed, PresentMode::Mailbox, PresentMode::Immediate}) {
    if (std::find(modes.begin(), modes.end(), to_vk(mode)) != modes.end()) capabilities.present_modes.push_back(mode);
  }

  VkSurfaceCapabilitiesKHR vk_capabilities{};
  if (VkResult r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &vk_capabilities); r != VK_SUCCESS) {
    return std::unexpected(detail::vk_error("vkGetPhysicalDeviceSurfaceCapabilitiesKHR", r));
  }
  // Offered unconditionally because `configure` resolves it to a concrete mode by itself.
  capabilities.alpha_modes.push_back(CompositeAlphaMode::Auto);
  for (const AlphaModeMap& entry : kAlphaModes) {
    if (vk_capabilities.supportedCompositeAlpha & entry.bit) capabilities.alpha_modes.push_back(entry.mode);
  }
  return capabilities;
}

// Validates first, then builds the new objects in locals, and assigns them to the shared surface
// object only after every creation succeeded. An error on the way returns early, and the locals
// release what was already made.
std::expected<void, Error> Surface::configure(const Device& device, const SurfaceConfiguration& config) const {
  detail::SurfaceObject& surface = *object_;
  const std::shared_ptr<detail::DeviceObject>& device_object = device.owner()->device;
  // The surface object keeps a single device, which acquiring, presenting and the destructor all
  // use, so a second device must not replace it.
  assert((!surface.device || surface.device == device_object) && "a surface serves one device");
  VkPhysicalDevice physical = device_object->adapter->physical;

  auto capabilities = get_capabilities(device.adapter());
  if (!capabilities) return std::unexpected(capabilities.error());
  if (std::find(capabilities->formats.begin(), capabilities->formats.end(), config.format) ==
      capabilities->formats.end()) {
    return std::unexpected(invalid(fmt::format("Surface does not offer the format {}", format_name(config.format))));
  }
  if (std::find(capabilities->present_modes.begin(), capabilities->present_modes.end(), config.present_mode) ==
      capabilities->present_modes.end()) {
    return std::unexpected(invalid("Surface does not offer the present mode"));
  }
  // Queried again in raw form because `SurfaceCapabilities` doesn't carry the size limits, image
  // counts, transform or alpha bits needed below.
  VkSurfaceCapabilitiesKHR vk_capabilities{};
  if (VkResult r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface.surface, &vk_capabilities);
      r != VK_SUCCESS) {
    return std::unexpected(detail::vk_error("vkGetPhysicalDeviceSurfaceCapabilitiesKHR", r));
  }
  VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // A surface offering only pre-multiplied and inherit gets pre-multiplied, the earlier row of the
  // table. If no row matches, the opaque default stays.
  if (config.alpha_mode == CompositeAlphaMode::Auto) {
    for (const AlphaModeMap& entry : kAlphaModes) {
      if (vk_capabilities.supportedCompositeAlpha & entry.bit) {
        alpha = entry.bit;
        break;
      }
    }
  } else {
    auto entry = std::find_if(std::begin(kAlphaModes), std::end(kAlphaModes),
                              [&](const AlphaModeMap& e) { return e.mode == config.alpha_mode; });
    if (entry == std::end(kAlphaModes) || !(vk_capabilities.supportedCompositeAlpha & entry->bit)) {
      return std::unexpected(invalid("Surface does not offer the alpha mode"));
    }
    alpha = entry->bit;
  }

  if (vk_capabilities.maxImageExtent.width == 0 || vk_capabilities.maxImageExtent.height == 0) {
    // A minimised window: nothing can be shown until it has a size again.
    return std::unexpected(Error{ErrorKind::SurfaceOutdated, "The window surface has no size"});
  }
  // Zero is raised to 1 before clamping. With an allowed width of 1 to 4096, a request of 5000
  // gives 4096. Where the window system dictates the size, minimum and maximum are equal and
  // override the request.
  VkExtent2D extent{std::clamp(std::max(config.width, 1u), vk_capabilities.minImageExtent.width,
                               vk_capabilities.maxImageExtent.width),
                    std::clamp(std::max(config.height, 1u), vk_capabilities.minImageExtent.height,
                               vk_capabilities.maxImageExtent.height)};
  // Asks for two images or the surface's minimum if that is higher. A maximum of 0 means no limit
  // in Vulkan, so it must not be used as a bound: a minimum of 3 with maximum 0 gives 3.
  std::uint32_t image_count = std::max(vk_capabilities.minImageCount, 2u);
  if (vk_capabilities.maxImageCount != 0) image_count = std::min(image_count, vk_capabilities.maxImageCount);

  // The old swap chain may still have images on screen or in flight.
  vkDeviceWaitIdle(device_object->device);
  device_object->collect();

  VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  info.surface = surface.surface;
  info.minImageCount = image_count;
  info.imageFormat = detail::format_info(config.format).vk_format;
  info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  info.imageUsage = detail::to_vk(config.usage, config.format);
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = vk_capabilities.currentTransform;
  info.compositeAlpha = alpha;
  info.presentMode = to_vk(config.present_mode);
  // Lets the driver skip pixels hidden behind other windows.
  info.clipped = VK_TRUE;
  // Naming the old chain lets the driver reuse its resources. The handle is still owned by
  // `surface.swapchain` until that is replaced below.
  info.oldSwapchain = surface.swapchain ? surface.swapchain->swapchain : VK_NULL_HANDLE;

  auto swapchain = std::make_shared<detail::SwapchainObject>();
  swapchain->device = device_object;
  if (VkResult r = vkCreateSwapchainKHR(device_object->device, &info, nullptr, &swapchain->swapchain);
      r != VK_SUCCESS) {
    // Makes sure the destructor doesn't try to destroy a handle from a failed creation.
    swapchain->swapchain = VK_NULL_HANDLE;
    return std::unexpected(detail::vk_error("vkCreateSwapchainKHR", r));
  }
  std::uint32_t count = 0;
  vkGetSwapchainImagesKHR(device_object->device, swapchain->swapchain, &count, nullptr);
  // The driver may create more images than the minimum asked for, so everything below is sized by
  // the actual count.
  swapchain->images.resize(count);
  vkGetSwapchainImagesKHR(device_object->device, swapchain->swapchain, &count, swapchain->images.data());
  VkSemaphoreCreateInfo semaphore_info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  // One semaphore per image, picked by image index in `present`. Acquiring the same image again
  // shows that its earlier present no longer needs the semaphore, which a per-frame index wouldn't
  // show.
  for (std::uint32_t i = 0; i < count; ++i) {
    VkSemaphore semaphore = VK_NULL_HANDLE;
    if (VkResult r = vkCreateSemaphore(device_object->device, &semaphore_info, nullptr, &semaphore); r != VK_SUCCESS) {
      return std::unexpected(detail::vk_error("vkCreateSemaphore", r));
    }
    swapchain->present_semaphores.push_back(semaphore);
  }
  // Fresh acquire semaphores too: an acquire that failed on the old swap
  // chain may have left one in an unknown state.
  std::vector<std::shared_ptr<detail::AcquireSemaphore>> acquires;
  // An acquire needs a semaphore before it knows which image it gets, so the ring has one more
  // than there are images: three images make four semaphores.
  for (std::uint32_t i = 0; i < count + 1; ++i) {
    auto acquire = std::make_shared<detail::AcquireSemaphore>();
    acquire->device = device_object;
    if (VkResult r = vkCreateSemaphore(device_object->device, &semaphore_info, nullptr, &acquire->semaphore);
        r != VK_SUCCESS) {
      acquire->semaphore = VK_NULL_HANDLE;
      return std::unexpected(detail::vk_error("vkCreateSemaphore", r));
    }
    acquires.push_back(std::move(acquire));
  }

  surface.device = device_object;
  surface.swapchain = std::move(swapchain);
  surface.acquire_semaphores = std::move(acquires);
  surface.next_acquire = 0;
  // The device was idle above, so the submissions recorded here have finished and need no waiting.
  surface.queued_presents.clear();
  surface.config = config;
  // Keeps the clamped size instead of the requested one, so the stored configuration matches the
  // real images.
  surface.config.width = extent.width;
  surface.config.height = extent.height;
  surface.extent = {extent.width, extent.height, 1};
  return {};
}

std::expected<SurfaceTexture, Error> Surface::get_current_texture() const {
  detail::SurfaceObject& surface = *object_;
  if (!surface.swapchain) return std::unexpected(invalid("Surface is not configured"));
  detail::DeviceObject& device = *surface.device;

  // Bound the frames in flight.
  std::uint32_t latency = std::max(surface.config.desired_maximum_frame_latency, 1u);
  // With a latency of 2 and two queued entries, this waits for the older one and leaves one. A
  // latency of 0 counts as 1. An entry is popped only after its wait succeeded.
  while (surface.queued_presents.size() >= latency) {
    if (auto waited = device.wait(surface.queued_presents.front()); !waited) return std::unexpected(waited.error());
    surface.queued_presents.pop_front();
  }
  const std::shared_ptr<detail::AcquireSemaphore>& acquire = surface.acquire_semaphores[surface.next_acquire];
  // Advances before the steps that can fail, so a failed acquire moves on to another semaphore
  // next time. With four semaphores, index 3 wraps to 0.
  surface.next_acquire = (surface.next_acquire + 1) % surface.acquire_semaphores.size();
  // The semaphore's last waiting submission must be done before it is reused.
  if (auto waited = device.wait(acquire->waited_in); !waited) return std::unexpected(waited.error());

  std::uint32_t index = 0;
  // Blocks without a timeout. The returned index may come in any order, and the image may only be
  // used by GPU work that waits on the semaphore.
  VkResult r = vkAcquireNextImageKHR(device.device, surface.swapchain->swapchain, UINT64_MAX, acquire->semaphore,
                                     VK_NULL_HANDLE, &index);
  // A suboptimal result did acquire an image, so the frame goes ahead and the caller learns of it
  // through `is_suboptimal`.
  if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) return std::unexpected(detail::vk_error("vkAcquireNextImageKHR", r));
  acquire->waited = false;

  auto texture = std::make_shared<detail::TextureObject>();
  texture->device = surface.device;
  texture->image = surface.swapchain->images[index];
  texture->format = surface.config.format;
  texture->size = surface.extent;
  texture->usage = surface.config.usage;
  // Sharing the chain keeps this image alive even if `configure` replaces the surface's chain
  // while the frame is still held.
  texture->swapchain = surface.swapchain;
  texture->acquire = acquire;
  // Earlier contents of a swap chain image aren't kept; starting from undefined lets the first
  // transition discard them.
  texture->layout = VK_IMAGE_LAYOUT_UNDEFINED;

  auto state = std::make_unique<detail::SurfaceTextureState>();
  state->surface = object_;
  state->swapchain = surface.swapchain;
  state->texture = std::move(texture);
  state->image_index = index;
  state->suboptimal = r == VK_SUBOPTIMAL_KHR;
  return SurfaceTexture(std::move(state));
}

// ---------------------------------------------------------------- SurfaceTexture

SurfaceTexture::SurfaceTexture(std::unique_ptr<detail::SurfaceTextureState> state)
    : state_(std::move(state)), texture_(state_->texture) {}
// Moving leaves `state_` null in the source, which is how the destructor knows not to present a
// frame that now belongs to another object.
SurfaceTexture::SurfaceTexture(SurfaceTexture&&) noexcept = default;
SurfaceTexture& SurfaceTexture::operator=(SurfaceTexture&& other) noexcept {
  if (this != &other) {
    // The frame being replaced would otherwise keep its image acquired. An assignment can't return
    // the error, so it is dropped.
    if (state_ && !state_->presented) (void)present();
    state_ = std::move(other.state_);
    texture_ = std::move(other.texture_);
  }
  return *this;
}
SurfaceTexture::~SurfaceTexture() {
  if (state_ && !state_->presented) (void)present();
}

bool SurfaceTexture::is_suboptimal() const { return state_->suboptimal; }

// Records and submits a small command buffer for the layout change, then queues the image. The
// semaphore signalled by that submission is the one the present waits on, so the display engine
// never sees the image before the change is done.
std::expected<void, Error> SurfaceTexture::present() {
  assert(state_ && !state_->presented && "surface texture presented twice");
  detail::SurfaceTextureState& state = *state_;
  // Set before anything can fail, so the destructor doesn't present a second time after an error.
  state.presented = true;
  detail::DeviceObject& device = *state.surface->device;
  detail::TextureObject& texture = *state.texture;

  auto command_buffer = device.begin_command_buffer();
  if (!command_buffer) return std::unexpected(command_buffer.error());
  // Starts from the layout tracked in the texture, which is still undefined if nothing was drawn
  // into the frame.
  detail::record_layout_transition(*command_buffer, texture.image, VK_IMAGE_ASPECT_COLOR_BIT, texture.layout,
                                   VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  vkEndCommandBuffer(*command_buffer);
  texture.layout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;

  VkSemaphore present_semaphore = state.swapchain->present_semaphores[state.image_index];
  detail::DeviceObject::SubmitExtras extras;
  extras.surface_textures.push_back(state.texture);
  extras.signal = present_semaphore;
  auto submitted = device.submit({*command_buffer}, {state.texture}, extras);
  if (!submitted) return std::unexpected(submitted.error());
  // Recorded before the present call, so the submission counts toward the latency limit even when
  // presenting fails.
  state.surface->queued_presents.push_back(*submitted);

  VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
  info.waitSemaphoreCount = 1;
  info.pWaitSemaphores = &present_semaphore;
  info.swapchainCount = 1;
  info.pSwapchains = &state.swapchain->swapchain;
  info.pImageIndices = &state.image_index;
  return present_error(vkQueuePresentKHR(device.queue, &info));
}

}  // namespace gfx
