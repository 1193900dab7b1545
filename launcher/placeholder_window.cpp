/*
 * Opens an SDL window, sets up the GPU objects for it and clears it to grey frame after frame
 * until it is closed or a frame limit is reached. The order is fixed: SDL and the window, then
 * start_gpu, then a loop that drains events, configures the surface if asked to and calls
 * draw_frame. One flag asks for that configuration; a pixel size change or a false from draw_frame
 * sets it. Failures travel up as error text, and leaving the scopes releases the GPU objects
 * before the window and SDL.
 */
#include "launcher/placeholder_window.hpp"

#include <algorithm>
#include <memory>

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include "gfx/gfx.hpp"
#include "gfx/sdl_surface.hpp"

namespace launcher {

namespace {

// SDL started for one run and stopped again whatever happens.
struct SdlSession {
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession() {
    // The window is still null when SDL_Init or SDL_CreateWindow failed. It has to go before
    // SDL_Quit shuts down the video subsystem it belongs to.
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
  SDL_Window* window = nullptr;
};

// The surface configuration for the window's current pixel size; the size is
// raised to at least 1 x 1.
gfx::SurfaceConfiguration configuration_for(SDL_Window* window, gfx::TextureFormat format) {
  int width = 0;
  int height = 0;
  SDL_GetWindowSizeInPixels(window, &width, &height);
  gfx::SurfaceConfiguration config;
  config.format = format;
  // The size is raised while it is still signed, so 0 x 720 becomes 1 x 720 and a negative value
  // cannot wrap to a huge unsigned one.
  config.width = static_cast<std::uint32_t>(std::max(width, 1));
  config.height = static_cast<std::uint32_t>(std::max(height, 1));
  config.present_mode = gfx::PresentMode::Fifo;
  config.desired_maximum_frame_latency = 1;
  return config;
}

// A window with no pixels counts as minimized even without the flag, which keeps the frame loop
// from drawing into an empty area.
bool is_minimized(SDL_Window* window) {
  int width = 0;
  int height = 0;
  SDL_GetWindowSizeInPixels(window, &width, &height);
  return width <= 0 || height <= 0 || (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

// The GPU objects of the window, released before the window goes.
struct WindowGpu {
  // Members are destroyed in reverse order of declaration: queue, device, adapter, surface and
  // last the instance. A new member's place in the list therefore decides when it is released.
  gfx::Instance instance;
  gfx::Surface surface;
  gfx::Adapter adapter;
  gfx::Device device;
  gfx::Queue queue;
  gfx::TextureFormat format = gfx::TextureFormat::Bgra8Unorm;
};

// Each step uses the one before: the surface needs the instance, the adapter is requested to suit
// the surface, and the device comes from the adapter. A failure returns at once, and the local gpu
// releases whatever it already holds.
std::expected<WindowGpu, std::string> start_gpu(SDL_Window* window, bool validation,
                                                std::shared_ptr<std::vector<std::string>> messages) {
  WindowGpu gpu;
  gfx::InstanceDescriptor instance_descriptor;
  instance_descriptor.validation = validation;
  if (validation) {
    // The callback keeps its own share of the list, so the list lives as long as the callback may
    // be called. Each message is copied into a string, as a view does not own its text.
    instance_descriptor.on_validation_message = [messages](std::string_view m) { messages->emplace_back(m); };
  }
  auto instance = gfx::Instance::create(instance_descriptor);
  if (!instance) return std::unexpected(instance.error().message);
  gpu.instance = *instance;
  auto surface = gfx::create_surface_from_sdl_window(gpu.instance, window);
  if (!surface) return std::unexpected(surface.error().message);
  gpu.surface = *surface;
  gfx::RequestAdapterOptions adapter_options;
  adapter_options.compatible_surface = &gpu.surface;
  auto adapter = gpu.instance.request_adapter(adapter_options);
  if (!adapter) return std::unexpected("Failed to find an appropriate adapter: " + adapter.error().message);
  gpu.adapter = *adapter;
  auto device = gpu.adapter.request_device(
      {"quoda::placeholder::device", {}, gfx::clamp_limits(gfx::Limits{}, gpu.adapter.limits())});
  if (!device) return std::unexpected("Failed to create device: " + device.error().message);
  gpu.device = device->first;
  gpu.queue = device->second;

  auto capabilities = gpu.surface.get_capabilities(gpu.adapter);
  if (!capabilities) return std::unexpected(capabilities.error().message);
  if (capabilities->formats.empty()) return std::unexpected(std::string("The window surface offers no usable format"));
  // bgra8unorm, else rgba8unorm, else whatever comes first.
  const auto& formats = capabilities->formats;
  gpu.format = formats.front();
  // The last match wins, so the preferred format stands last. With {Rgba8Unorm, Bgra8Unorm} on
  // offer, format goes from Rgba8Unorm to Bgra8Unorm; with neither on offer, the front entry
  // stays.
  for (gfx::TextureFormat preferred : {gfx::TextureFormat::Rgba8Unorm, gfx::TextureFormat::Bgra8Unorm}) {
    if (std::find(formats.begin(), formats.end(), preferred) != formats.end()) gpu.format = preferred;
  }
  // This first configuration is why the frame loop can start with its reconfigure flag off.
  if (auto configured = gpu.surface.configure(gpu.device, configuration_for(window, gpu.format)); !configured) {
    return std::unexpected(configured.error().message);
  }
  return gpu;
}

// Clears the next surface image to grey and presents it. Returns false when
// the surface must be configured again first.
std::expected<bool, std::string> draw_frame(WindowGpu& gpu) {
  auto frame = gpu.surface.get_current_texture();
  if (!frame) {
    if (frame.error().kind == gfx::ErrorKind::SurfaceOutdated) return false;
    return std::unexpected(frame.error().message);
  }
  auto view = frame->texture().create_view();
  if (!view) return std::unexpected(view.error().message);
  auto encoder = gpu.device.create_command_encoder({"quoda::placeholder::encoder"});
  if (!encoder) return std::unexpected(encoder.error().message);
  {
    gfx::RenderPassDescriptor pass;
    pass.label = "quoda::placeholder::clear";
    // The clear on load does all the painting, so the pass is ended without a draw call.
    pass.color_attachments.push_back({*view, std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store,
                                      {kPlaceholderGrey, kPlaceholderGrey, kPlaceholderGrey, 1.0}});
    encoder->begin_render_pass(pass).end();
  }
  if (auto submitted = gpu.queue.submit(encoder->finish()); !submitted) {
    return std::unexpected(submitted.error().message);
  }
  // A suboptimal frame is still presented; the flag only turns the result into false, so that the
  // surface is configured before the next frame.
  bool suboptimal = frame->is_suboptimal();
  if (auto presented = frame->present(); !presented) {
    if (presented.error().kind == gfx::ErrorKind::SurfaceOutdated) return false;
    return std::unexpected(presented.error().message);
  }
  return !suboptimal;
}

}  // namespace

std::expected<PlaceholderWindowReport, std::string> run_placeholder_window(const PlaceholderWindowOptions& options) {
  SdlSession sdl;
  // The error text is built before the destructor of sdl runs SDL_Quit, so SDL_GetError still has
  // the reason.
  if (!SDL_Init(SDL_INIT_VIDEO)) return std::unexpected(fmt::format("Failed to initialize SDL3: {}", SDL_GetError()));
  sdl.window = SDL_CreateWindow("Quoda", 1280, 720,
                                SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
  if (!sdl.window) return std::unexpected(fmt::format("Failed to create the window: {}", SDL_GetError()));

  PlaceholderWindowReport report;
  report.window_title = SDL_GetWindowTitle(sdl.window);
  auto messages = std::make_shared<std::vector<std::string>>();
  {
    auto started = start_gpu(sdl.window, options.validation, messages);
    if (!started) return std::unexpected(started.error());
    WindowGpu& gpu = *started;
    report.adapter_name = gpu.adapter.get_info().name;

    bool running = true;
    bool reconfigure = false;
    // Without a limit only a close event ends the loop; a limit of 0 presents nothing and still
    // returns a filled report.
    while (running && (!options.frame_limit || report.frames_presented < *options.frame_limit)) {
      SDL_Event event;
      // The queue is emptied before drawing, so a burst of size changes during a drag costs one
      // configuration.
      while (SDL_PollEvent(&event)) {
        if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) running = false;
        if (event.type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED) reconfigure = true;
      }
      if (!running) break;
      if (is_minimized(sdl.window)) {
        // The pause keeps a minimized window from spinning the processor. Events are still polled
        // each round, and a pending reconfigure waits until the window is back.
        SDL_Delay(16);
        continue;
      }
      if (reconfigure) {
        if (auto configured = gpu.surface.configure(gpu.device, configuration_for(sdl.window, gpu.format));
            !configured) {
          return std::unexpected(configured.error().message);
        }
        reconfigure = false;
      }
      auto drawn = draw_frame(gpu);
      if (!drawn) return std::unexpected(drawn.error());
      // An outdated frame was not shown; a suboptimal one was.
      if (!*drawn) reconfigure = true;
      ++report.frames_presented;
    }
    if (auto idle = gpu.device.poll(true); !idle) return std::unexpected(idle.error().message);
  }
  // Copied only after the block above has released its GPU objects, so messages raised during that
  // release are reported too.
  report.validation_messages = *messages;
  return report;
}

}  // namespace launcher
