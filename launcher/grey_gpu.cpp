/*
 * Clears a window's surface to flat grey and presents it, holding the GPU objects this needs.
 * Creation builds them in dependency order, from the instance to the configured surface, and gives
 * up at the first failure. A resize only records the new size and raises a flag. Drawing acts on
 * that flag before it acquires an image, and raises it again when the surface proves outdated or
 * suboptimal.
 */
#include "launcher/grey_gpu.hpp"

#include <algorithm>

#include <SDL3/SDL.h>

#include "gfx/gfx.hpp"
#include "gfx/sdl_surface.hpp"

namespace launcher {

// Members are declared in creation order and so destroyed in reverse: queue and device go before
// the surface, and the instance goes last.
struct GreyGpu::Objects {
  gfx::Instance instance;
  gfx::Surface surface;
  gfx::Adapter adapter;
  gfx::Device device;
  gfx::Queue queue;
  gfx::TextureFormat format = gfx::TextureFormat::Bgra8Unorm;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  bool reconfigure = false;
};

namespace {

gfx::SurfaceConfiguration configuration(gfx::TextureFormat format, std::uint32_t width, std::uint32_t height) {
  gfx::SurfaceConfiguration config;
  config.format = format;
  config.width = std::max<std::uint32_t>(width, 1);
  config.height = std::max<std::uint32_t>(height, 1);
  config.present_mode = gfx::PresentMode::Fifo;
  config.desired_maximum_frame_latency = 1;
  return config;
}

}  // namespace

GreyGpu::GreyGpu() : gpu_(std::make_unique<Objects>()), messages_(std::make_shared<std::vector<std::string>>()) {}

GreyGpu::~GreyGpu() {
  // Let the queue finish before the surface and device go.
  if (gpu_ && gpu_->device.is_valid()) (void)gpu_->device.poll(true);
}

std::expected<std::unique_ptr<GreyGpu>, std::string> GreyGpu::create(SDL_Window* window, bool validation) {
  std::unique_ptr<GreyGpu> self(new GreyGpu());
  Objects& gpu = *self->gpu_;
  gfx::InstanceDescriptor instance_descriptor;
  instance_descriptor.validation = validation;
  if (validation) {
    // The callback shares ownership of the list because messages_ is declared after gpu_ and is
    // destroyed before it. A message arriving while the GPU objects are torn down still has a list
    // to go to.
    instance_descriptor.on_validation_message = [m = self->messages_](std::string_view text) { m->emplace_back(text); };
  }
  auto instance = gfx::Instance::create(instance_descriptor);
  if (!instance) return std::unexpected(instance.error().message);
  gpu.instance = *instance;
  auto surface = gfx::create_surface_from_sdl_window(gpu.instance, window);
  if (!surface) return std::unexpected(surface.error().message);
  gpu.surface = *surface;
  gfx::RequestAdapterOptions adapter_options;
  // The surface is created before the adapter is requested so that the choice can be restricted to
  // adapters able to present to it.
  adapter_options.compatible_surface = &gpu.surface;
  auto adapter = gpu.instance.request_adapter(adapter_options);
  if (!adapter) return std::unexpected("Failed to find an appropriate adapter: " + adapter.error().message);
  gpu.adapter = *adapter;
  self->adapter_name_ = gpu.adapter.get_info().name;
  // A WebGPU device request fails when it asks for more than the adapter supports, so the default
  // limits are first clamped to the adapter's.
  auto device = gpu.adapter.request_device(
      {"quoda::launcher::device", {}, gfx::clamp_limits(gfx::Limits{}, gpu.adapter.limits())});
  if (!device) return std::unexpected("Failed to create device: " + device.error().message);
  gpu.device = device->first;
  gpu.queue = device->second;

  auto capabilities = gpu.surface.get_capabilities(gpu.adapter);
  if (!capabilities) return std::unexpected(capabilities.error().message);
  if (capabilities->formats.empty()) return std::unexpected(std::string("The window surface offers no usable format"));
  // bgra8unorm, else rgba8unorm, else whatever comes first.
  const auto& formats = capabilities->formats;
  gpu.format = formats.front();
  // The last match wins, so the favourite stands second: a surface offering both formats ends up
  // with Bgra8Unorm.
  for (gfx::TextureFormat preferred : {gfx::TextureFormat::Rgba8Unorm, gfx::TextureFormat::Bgra8Unorm}) {
    if (std::find(formats.begin(), formats.end(), preferred) != formats.end()) gpu.format = preferred;
  }
  int width = 0;
  int height = 0;
  SDL_GetWindowSizeInPixels(window, &width, &height);
  // Clamped while still signed, since a negative value cast first would turn into a huge width.
  gpu.width = static_cast<std::uint32_t>(std::max(width, 1));
  gpu.height = static_cast<std::uint32_t>(std::max(height, 1));
  if (auto configured = gpu.surface.configure(gpu.device, configuration(gpu.format, gpu.width, gpu.height));
      !configured) {
    return std::unexpected(configured.error().message);
  }
  return self;
}

void GreyGpu::resize(std::uint32_t width, std::uint32_t height) {
  gpu_->width = std::max<std::uint32_t>(width, 1);
  gpu_->height = std::max<std::uint32_t>(height, 1);
  // Several resizes between two frames cost a single reconfiguration, with the latest size.
  gpu_->reconfigure = true;
}

std::expected<void, std::string> GreyGpu::draw_frame() {
  Objects& gpu = *gpu_;
  if (gpu.reconfigure) {
    if (auto configured = gpu.surface.configure(gpu.device, configuration(gpu.format, gpu.width, gpu.height));
        !configured) {
      return std::unexpected(configured.error().message);
    }
    // Cleared only after success, so a failed configuration is tried again by the next call.
    gpu.reconfigure = false;
  }
  auto frame = gpu.surface.get_current_texture();
  if (!frame) {
    if (frame.error().kind == gfx::ErrorKind::SurfaceOutdated) {
      // The caller sees success: the next call reconfigures, and the skipped frame is not counted
      // in frames_presented_.
      gpu.reconfigure = true;
      return {};
    }
    return std::unexpected(frame.error().message);
  }
  auto view = frame->texture().create_view();
  if (!view) return std::unexpected(view.error().message);
  auto encoder = gpu.device.create_command_encoder({"quoda::launcher::encoder"});
  if (!encoder) return std::unexpected(encoder.error().message);
  {
    gfx::RenderPassDescriptor pass;
    pass.label = "quoda::launcher::clear";
    pass.color_attachments.push_back(
        {*view, std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, {kGrey, kGrey, kGrey, 1.0}});
    // The pass records no draw calls; clearing on load is what paints the image, and the store
    // operation keeps the result for presenting.
    encoder->begin_render_pass(pass).end();
  }
  if (auto submitted = gpu.queue.submit(encoder->finish()); !submitted) {
    return std::unexpected(submitted.error().message);
  }
  const bool suboptimal = frame->is_suboptimal();
  if (auto presented = frame->present(); !presented) {
    if (presented.error().kind == gfx::ErrorKind::SurfaceOutdated) {
      gpu.reconfigure = true;
      return {};
    }
    return std::unexpected(presented.error().message);
  }
  // A suboptimal frame was shown; the next one gets a fresh configuration.
  if (suboptimal) gpu.reconfigure = true;
  ++frames_presented_;
  return {};
}

}  // namespace launcher
