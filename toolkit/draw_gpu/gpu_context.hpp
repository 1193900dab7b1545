#pragma once

// The GPU context every renderer of the window shares, and its start-up.
// Sections: records, negotiation (pure), start-up, size changes.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/device.hpp"
#include "gfx/instance.hpp"
#include "gfx/staging_belt.hpp"
#include "gfx/surface.hpp"
#include "gpu/growable_buffer.hpp"
#include "gpu/main_gpu_features.hpp"

struct SDL_Window;

namespace toolkit::draw_gpu {

// ---------------------------------------------------------------- records

/// The 48-byte uniform that maps interface pixels to clip space, as the
/// shaders read it (little-endian floats).
struct ViewportDefinition {
  float window_size[2] = {0, 0};
  float inverse_window_size[2] = {0, 0};
  float viewport_size[2] = {0, 0};
  float inverse_viewport_size[2] = {0, 0};
  float viewport_origin[2] = {0, 0};
  float padding[2] = {0, 0};
};
static_assert(sizeof(ViewportDefinition) == 48, "ViewportDefinition is a 48-byte uniform");

/// The viewport uniform buffer and the values last written into it.
struct ViewportUniform {
  gfx::Buffer buffer;  ///< "gpu::resources::viewport_definition", 48 bytes
  std::uint32_t window_width = 0;
  std::uint32_t window_height = 0;
  std::uint32_t viewport_width = 0;
  std::uint32_t viewport_height = 0;
  float origin_x = 0;
  float origin_y = 0;
};

/// Everything the window's renderers share: instance, surface (absent for an
/// offscreen context), adapter, device, queue, the upload staging pool, the
/// surface configuration, the viewport uniform and a small placeholder buffer.
/// Lives in the SDL3 back end's GPU cell (window_gpu.hpp). Move-only; main
/// thread.
struct GpuContext {
  gfx::Instance instance;
  gfx::Surface surface;  ///< invalid for an offscreen context
  gfx::Adapter adapter;
  gfx::Device device;
  gfx::Queue queue;
  std::unique_ptr<gfx::StagingBelt> staging;  ///< chunks of at least 1024 bytes
  gfx::SurfaceConfiguration surface_config;
  ViewportUniform viewport;
  gpu::GrowableGpuBuffer empty_buffer;  ///< one u32 0x00AEAEAE

  /// Offscreen contexts render into this texture (render attachment, copy
  /// source, texture binding) instead of a surface image.
  gfx::Texture offscreen_target;

  /// Pixel size stored by the last `resize`, and the frames rendered since.
  std::uint32_t last_width = 0;
  std::uint32_t last_height = 0;
  std::uint32_t frames_since_resize = 0;

  /// Set when the surface reported itself outdated or suboptimal, or a
  /// configuration failed: the next frame configures it again before it
  /// acquires an image, so the window never stays blank.
  bool surface_needs_configure = false;
  /// Set when the surface reported itself lost: the next frame makes a new
  /// surface for the same window (same device, so every GPU resource stays).
  bool surface_lost = false;
  /// The window the surface belongs to (borrowed; null offscreen).
  SDL_Window* window = nullptr;

  /// Adapts the surface and the viewport uniform to a new pixel size: does
  /// nothing for a zero width or height (minimised window); otherwise
  /// configures the surface (or makes a new offscreen target), writes the
  /// 48-byte uniform through the staging pool with its own command encoder,
  /// submits it, stores the size and zeroes the frame counter. Reports
  /// nothing; a failed configuration only marks the surface for the next
  /// frame. Main thread, under the GPU cell's write lock.
  void resize(std::uint32_t width, std::uint32_t height);

  /// Recovers the surface before a frame: a lost surface is made again from
  /// the window; then the surface is configured for the window's current
  /// pixel size (the configured size when the window reports none), through
  /// `resize`. A failure leaves the marks set for the next frame.
  void configure_surface_again();

  /// True when the context draws into a window surface.
  bool has_surface() const { return surface.is_valid(); }
};

// ---------------------------------------------------------------- negotiation

/// What start-up reads of an adapter; tests fill one by hand.
struct AdapterDescription {
  gfx::AdapterInfo info;
  gfx::Features features;
  gfx::Limits limits;
};

/// The device to ask for and the lines to report.
struct DeviceRequest {
  gfx::Features features;
  gfx::Limits limits;
  std::vector<std::string> report;  ///< the report lines, without line ends
};

/// Negotiates features and limits of `adapter` against `requests`: fails when
/// a required feature is missing with "Required GPU features not
/// supported.\n\nMissing features: <set>\n\nGPU: <name> (<type>)\nDriver:
/// <driver>\nBackend: <backend>"; otherwise enables the required features and
/// the requested ones the adapter has, takes per limit the smaller maximum
/// and the larger alignment, the adapter's maximum buffer size, and its
/// storage binding size capped at its maximum buffer size. Pure; any thread.
std::expected<DeviceRequest, std::string> negotiate_device(const AdapterDescription& adapter,
                                                           const gpu::MainGpuFeatures& requests);

/// The surface format to configure: bgra8unorm when offered, else rgba8unorm,
/// else the first offered; none when nothing is offered. Pure.
std::optional<gfx::TextureFormat> choose_surface_format(std::span<const gfx::TextureFormat> offered);

/// The format's linear form (an sRGB format maps to the one before it in the
/// layer's format list; others map to themselves). Pure.
gfx::TextureFormat linear_format(gfx::TextureFormat format);

// ---------------------------------------------------------------- start-up

/// Receives each report line (without line end). The default writes the line
/// and a line end to standard error.
using ReportSink = std::function<void(std::string_view line)>;

struct GpuStartOptions {
  /// Turns the validation layers on (tests); off in the program.
  bool validation = false;
  gfx::ValidationCallback on_validation_message;
  /// Where the report lines go; empty: standard error.
  ReportSink report;
};

/// Creates the whole GPU context for `window` (made with `SDL_WINDOW_VULKAN`):
/// prints "Initializing GPU with backends: Vulkan", creates the instance, the
/// window surface, the adapter (a software adapter only when it is the only
/// one), negotiates the device (`negotiate_device` with `MainGpuFeatures::get`),
/// prints the report lines, configures the surface (format by
/// `choose_surface_format`, the window's pixel size raised to at least 1,
/// FIFO, frame latency 1), and creates the viewport uniform, the staging pool
/// and the placeholder buffer. Errors (one text, nothing left behind): the
/// surface's refusal text, "Failed to find an appropriate adapter: ...", the
/// missing-features text, "Failed to create device: ...", "The window surface
/// offers no format for the adapter", "Failed to configure surface: ...".
/// Blocking; main thread.
std::expected<GpuContext, std::string> gpu_start(SDL_Window* window, const GpuStartOptions& options = {});

/// As `gpu_start` without a window: the frame is drawn into an offscreen
/// texture of `width` x `height` (at least 1) in `format`. For tests and
/// headless rendering.
std::expected<GpuContext, std::string> gpu_start_offscreen(std::uint32_t width, std::uint32_t height,
                                                           gfx::TextureFormat format,
                                                           const GpuStartOptions& options = {});

}  // namespace toolkit::draw_gpu
