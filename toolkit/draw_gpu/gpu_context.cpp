/*
 * Negotiates a device, builds the shared GPU context for a window or an offscreen texture, and
 * keeps its surface and viewport uniform in step with the pixel size. Both start functions fill a
 * local context in dependency order: instance, surface if there is a window, adapter and device,
 * size and format, then the resources made by `finish_context`. Errors travel up as text, and an
 * early return destroys whatever the local context already holds. After start-up,
 * `configure_surface_again` recovers the surface and goes through `resize`, which reads the
 * handles and `surface_config` left by start-up. The flags `surface_needs_configure` and
 * `surface_lost` carry unfinished work from one call to the next.
 */
#include "toolkit/draw_gpu/gpu_context.hpp"

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "gfx/sdl_surface.hpp"
#include "gpu/screen_uniform.hpp"
#include "gpu/write_buffer_padded.hpp"
#include "toolkit/core/diagnostics.hpp"
#include "toolkit/core/fatal.hpp"
#include "toolkit/draw/renderer/shape_buffer.hpp"

namespace toolkit::draw_gpu {

// ---------------------------------------------------------------- negotiation

std::expected<DeviceRequest, std::string> negotiate_device(const AdapterDescription& adapter,
                                                           const gpu::MainGpuFeatures& requests) {
  const gfx::AdapterInfo& info = adapter.info;
  const std::string gpu_line = fmt::format("GPU: {} ({})", info.name, gfx::device_type_name(info.device_type));
  const std::string driver_line = fmt::format("Driver: {}", info.driver);
  const std::string backend_line = fmt::format("Backend: {}", gfx::backend_name(info.backend));

  // Only required features can fail the negotiation; requested ones that the adapter lacks are
  // merely reported further down.
  const gfx::Features missing = requests.required_features - adapter.features;
  if (!missing.is_empty()) {
    return std::unexpected(fmt::format("Required GPU features not supported.\n\nMissing features: {}\n\n{}\n{}\n{}",
                                       gfx::features_to_string(missing), gpu_line, driver_line, backend_line));
  }
  DeviceRequest request;
  // The required set needs no mask because the check above proved the adapter has all of it, while
  // the requested set is cut down to what the adapter offers.
  request.features = requests.required_features | (requests.requested_features & adapter.features);
  const gfx::Features unavailable = requests.requested_features - adapter.features;

  const std::uint64_t max_buffer = adapter.limits.max_buffer_size;
  // A binding cannot be larger than the buffer behind it. With a binding limit of 4096 MiB and a
  // buffer limit of 2048 MiB, the result is 2048 MiB.
  const std::uint64_t storage_binding = std::min(adapter.limits.max_storage_buffer_binding_size, max_buffer);
  request.report = {gpu_line, driver_line, backend_line};
  if (!request.features.is_empty()) {
    request.report.push_back("Enabled features: " + gfx::features_to_string(request.features));
  }
  if (!unavailable.is_empty()) {
    request.report.push_back("Unavailable requested features: " + gfx::features_to_string(unavailable));
  }
  // Integer division rounds down, so a limit of 268435455 bytes, one short of 256 MiB, is reported
  // as 255 MiB.
  request.report.push_back(fmt::format("GPU buffer limits: allocation {} MiB, storage binding {} MiB",
                                       max_buffer / 1048576, storage_binding / 1048576));

  // The clamp fills the whole structure, so it must come before the two assignments below. They
  // replace the clamped buffer sizes with the adapter's own maximum, however small the requested
  // values were.
  request.limits = gfx::clamp_limits(requests.requested_limits, adapter.limits);
  request.limits.max_buffer_size = max_buffer;
  request.limits.max_storage_buffer_binding_size = storage_binding;
  return request;
}

std::optional<gfx::TextureFormat> choose_surface_format(std::span<const gfx::TextureFormat> offered) {
  // The order of this list decides, not the order of the offer: a surface offering Rgba8Unorm
  // first and Bgra8Unorm second still gets Bgra8Unorm.
  for (gfx::TextureFormat preferred : {gfx::TextureFormat::Bgra8Unorm, gfx::TextureFormat::Rgba8Unorm}) {
    if (std::find(offered.begin(), offered.end(), preferred) != offered.end()) return preferred;
  }
  // Calling `front` on an empty span is undefined, so the empty case has to leave first.
  if (offered.empty()) return std::nullopt;
  return offered.front();
}

gfx::TextureFormat linear_format(gfx::TextureFormat format) {
  switch (format) {
    case gfx::TextureFormat::Rgba8UnormSrgb:
      return gfx::TextureFormat::Rgba8Unorm;
    case gfx::TextureFormat::Bgra8UnormSrgb:
      return gfx::TextureFormat::Bgra8Unorm;
    default:
      return format;
  }
}

// ---------------------------------------------------------------- start-up

namespace {

// A callback replaces standard error entirely; a line never goes to both.
void report_line(const GpuStartOptions& options, std::string_view line) {
  if (options.report) {
    options.report(line);
    return;
  }
  core::print_line(core::Stream::Err, line);
}

AdapterDescription describe(const gfx::Adapter& adapter) {
  return {adapter.get_info(), adapter.features(), adapter.limits()};
}

// Needs `ctx.instance` and fills in the adapter, device and queue. On failure the context stays
// partly filled, which is harmless as both callers return at once and drop it.
std::expected<void, std::string> make_device(GpuContext& ctx, const GpuStartOptions& options) {
  gfx::RequestAdapterOptions adapter_options;
  adapter_options.power_preference = gfx::PowerPreference::HighPerformance;
  auto adapter = ctx.instance.request_adapter(adapter_options);
  if (!adapter) return std::unexpected("Failed to find an appropriate adapter: " + adapter.error().message);
  ctx.adapter = *adapter;

  auto request = negotiate_device(describe(ctx.adapter), gpu::MainGpuFeatures::get());
  if (!request) return std::unexpected(request.error());
  // The lines go out before the device is requested, so a refused device still leaves the adapter
  // and its limits in the report.
  for (const std::string& line : request->report) report_line(options, line);

  auto device = ctx.adapter.request_device({"orx-gpu::device", request->features, request->limits});
  if (!device) return std::unexpected("Failed to create device: " + device.error().message);
  ctx.device = device->first;
  ctx.queue = device->second;
  return {};
}

// Last step of both start functions: it needs the device, the queue and a non-zero size in
// `surface_config`, since the screen uniform also holds inverse sizes.
std::expected<void, std::string> finish_context(GpuContext& ctx) {
  const std::uint32_t width = ctx.surface_config.width;
  const std::uint32_t height = ctx.surface_config.height;
  // The screen uniform has the layout of `ViewportDefinition` with the
  // viewport covering the whole window at origin (0, 0).
  const auto screen = gpu::make_screen_uniform(width, height);
  // Compares sizes only, so a reordering of fields in either type would still compile.
  static_assert(sizeof(screen) == sizeof(ViewportDefinition));
  auto uniform = ctx.device.create_buffer_init(
      "gpu::resources::viewport_definition", std::as_bytes(std::span(screen)),
      gfx::BufferUsage::Uniform | gfx::BufferUsage::CopyDst);
  if (!uniform) return std::unexpected("Failed to create the viewport uniform: " + uniform.error().message);
  // The values follow the field order of `ViewportUniform`: buffer, window size, viewport size,
  // origin. They must match the bytes just uploaded.
  ctx.viewport = {*uniform, width, height, width, height, 0.0f, 0.0f};

  ctx.staging = std::make_unique<gfx::StagingBelt>(ctx.device, 1024);

  ctx.empty_buffer = gpu::GrowableGpuBuffer::create(
      ctx.device, "gpu::resources::empty_buffer", 4, 1,
      gfx::BufferUsage::Storage | gfx::BufferUsage::Uniform | gfx::BufferUsage::CopyDst);
  const std::uint32_t placeholder = 0x00AEAEAEu;
  if (auto written = ctx.queue.write_buffer(ctx.empty_buffer.buffer, 0, std::as_bytes(std::span(&placeholder, 1)));
      !written) {
    return std::unexpected("Failed to fill the placeholder buffer: " + written.error().message);
  }
  // The queue wrote directly into the inner buffer, so the element count has to be set by hand.
  ctx.empty_buffer.length = 1;
  ctx.last_width = width;
  ctx.last_height = height;
  return {};
}

// Also called by `resize`, so size and format come from the configuration rather than from
// separate arguments.
std::expected<gfx::Texture, std::string> make_offscreen_target(const gfx::Device& device,
                                                              const gfx::SurfaceConfiguration& config) {
  auto texture = device.create_texture(
      {"toolkit::draw_gpu::offscreen_target", {config.width, config.height, 1}, 1, 1, gfx::TextureDimension::D2,
       config.format,
       gfx::TextureUsage::RenderAttachment | gfx::TextureUsage::CopySrc | gfx::TextureUsage::TextureBinding});
  if (!texture) return std::unexpected("Failed to create the offscreen target: " + texture.error().message);
  return *texture;
}

// The backend line is reported before creation, so it appears even when the instance is refused.
std::expected<gfx::Instance, std::string> make_instance(const GpuStartOptions& options) {
  report_line(options, "Initializing GPU with backends: " + std::string(gfx::backend_name(gfx::Backend::Vulkan)));
  auto instance = gfx::Instance::create({options.validation, options.on_validation_message});
  if (!instance) return std::unexpected(instance.error().message);
  return *instance;
}

}  // namespace

std::expected<GpuContext, std::string> gpu_start(SDL_Window* window, const GpuStartOptions& options) {
  GpuContext ctx;
  auto instance = make_instance(options);
  if (!instance) return std::unexpected(instance.error());
  ctx.instance = *instance;
  auto surface = gfx::create_surface_from_sdl_window(ctx.instance, window);
  if (!surface) return std::unexpected(surface.error().message);
  ctx.surface = *surface;
  ctx.window = window;
  if (auto made = make_device(ctx, options); !made) return std::unexpected(made.error());

  // The adapter was requested without naming the surface, so this query is where the two are first
  // matched. It must follow `make_device`, which sets `ctx.adapter`.
  auto capabilities = ctx.surface.get_capabilities(ctx.adapter);
  if (!capabilities) return std::unexpected("Failed to configure surface: " + capabilities.error().message);
  auto format = choose_surface_format(capabilities->formats);
  if (!format) return std::unexpected(std::string("The window surface offers no format for the adapter"));
  int width = 0;
  int height = 0;
  SDL_GetWindowSizeInPixels(window, &width, &height);
  ctx.surface_config.usage = gfx::TextureUsage::RenderAttachment;
  ctx.surface_config.format = *format;
  // A minimised window may report 0 x 0, which becomes 1 x 1 here and keeps the later division by
  // the size valid.
  ctx.surface_config.width = static_cast<std::uint32_t>(std::max(width, 1));
  ctx.surface_config.height = static_cast<std::uint32_t>(std::max(height, 1));
  ctx.surface_config.present_mode = gfx::PresentMode::Fifo;
  ctx.surface_config.desired_maximum_frame_latency = 1;
  ctx.surface_config.alpha_mode = gfx::CompositeAlphaMode::Auto;
  if (auto configured = ctx.surface.configure(ctx.device, ctx.surface_config); !configured) {
    // A window without a size yet (minimised) configures on its first frame.
    if (configured.error().kind != gfx::ErrorKind::SurfaceOutdated) {
      return std::unexpected("Failed to configure surface: " + configured.error().message);
    }
    // Start-up still succeeds in this case; the mark asks for another configuration before an
    // image is acquired.
    ctx.surface_needs_configure = true;
  }
  if (auto finished = finish_context(ctx); !finished) return std::unexpected(finished.error());
  return ctx;
}

// Leaves `surface` and `window` unset. `resize` relies on both to recognise an offscreen context
// and replace its texture.
std::expected<GpuContext, std::string> gpu_start_offscreen(std::uint32_t width, std::uint32_t height,
                                                           gfx::TextureFormat format,
                                                           const GpuStartOptions& options) {
  GpuContext ctx;
  auto instance = make_instance(options);
  if (!instance) return std::unexpected(instance.error());
  ctx.instance = *instance;
  if (auto made = make_device(ctx, options); !made) return std::unexpected(made.error());
  ctx.surface_config.format = format;
  ctx.surface_config.width = std::max(width, 1u);
  ctx.surface_config.height = std::max(height, 1u);
  auto target = make_offscreen_target(ctx.device, ctx.surface_config);
  if (!target) return std::unexpected(target.error());
  ctx.offscreen_target = *target;
  if (auto finished = finish_context(ctx); !finished) return std::unexpected(finished.error());
  return ctx;
}

// ---------------------------------------------------------------- size changes

void GpuContext::resize(std::uint32_t width, std::uint32_t height) {
  // Leaving before any field changes keeps the last usable size in `surface_config`, where
  // `configure_surface_again` can fall back on it.
  if (width == 0 || height == 0) return;
  surface_config.width = width;
  surface_config.height = height;
  // There are three cases: a valid surface is configured, a context without a window gets a new
  // texture, and a window whose surface is currently missing only has its size stored.
  if (has_surface()) {
    auto configured = surface.configure(device, surface_config);
    // Assigned on each attempt, so a success also clears a mark left by an earlier failure.
    surface_needs_configure = !configured.has_value();
    if (configured) {
      // The surface may clamp the size to what the window allows.
      surface_config.width = width;
      surface_config.height = height;
    }
  } else if (window == nullptr) {
    if (auto target = make_offscreen_target(device, surface_config)) offscreen_target = *target;
  }

  const auto screen = gpu::make_screen_uniform(width, height);
  if (auto encoder = device.create_command_encoder({"gpu::resources::viewport_update_encoder"})) {
    gpu::write_buffer_padded(*staging, *encoder, viewport.buffer, 0, std::as_bytes(std::span(screen)));
    // Keep the order of write, finish, submit, recall: the staged data must be complete before the
    // queue takes the commands, and its chunks are reclaimed only afterwards.
    staging->finish();
    (void)queue.submit(encoder->finish());
    staging->recall();
  }
  viewport.window_width = viewport.viewport_width = width;
  viewport.window_height = viewport.viewport_height = height;
  viewport.origin_x = viewport.origin_y = 0.0f;
  last_width = width;
  last_height = height;
  frames_since_resize = 0;
}

// Starts from the configured size and prefers the window's current one. With 800 x 600 configured,
// a window reporting 0 x 0 is configured at 800 x 600 again.
void GpuContext::configure_surface_again() {
  std::uint32_t width = surface_config.width;
  std::uint32_t height = surface_config.height;
  if (window != nullptr) {
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    if (w > 0 && h > 0) {
      width = static_cast<std::uint32_t>(w);
      height = static_cast<std::uint32_t>(h);
    }
  }
  if (surface_lost && window != nullptr) {
    // The old surface (and its swap chain) must be gone before the window
    // can take a new one.
    surface = gfx::Surface{};
    auto remade = gfx::create_surface_from_sdl_window(instance, window);
    // `surface_lost` is still true here and the surface is empty, so the next call tries to make
    // it again.
    if (!remade) return;
    surface = *remade;
    surface_lost = false;
  }
  // Cleared before `resize`, because `resize` sets the mark again when the configuration fails;
  // clearing it afterwards would lose that result.
  surface_needs_configure = false;
  resize(width, height);
}

}  // namespace toolkit::draw_gpu
