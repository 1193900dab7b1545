#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "gfx/device.hpp"
#include "gfx/error.hpp"
#include "gfx/instance.hpp"
#include "gfx/resources.hpp"
#include "gfx/types.hpp"

namespace gfx {

namespace detail {
struct SurfaceObject;
struct SurfaceTextureState;
}  // namespace detail

enum class PresentMode { Fifo, FifoRelaxed, Mailbox, Immediate };
enum class CompositeAlphaMode { Auto, Opaque, PreMultiplied, PostMultiplied, Inherit };

/// What a surface offers on an adapter; formats in the driver's order of
/// preference, only those the layer knows.
struct SurfaceCapabilities {
  std::vector<TextureFormat> formats;
  std::vector<PresentMode> present_modes;
  std::vector<CompositeAlphaMode> alpha_modes;
};

struct SurfaceConfiguration {
  TextureUsages usage = TextureUsage::RenderAttachment;
  TextureFormat format = TextureFormat::Bgra8Unorm;
  std::uint32_t width = 1;   // physical pixels
  std::uint32_t height = 1;
  PresentMode present_mode = PresentMode::Fifo;
  /// Frames that may be queued before `get_current_texture` waits.
  std::uint32_t desired_maximum_frame_latency = 2;
  CompositeAlphaMode alpha_mode = CompositeAlphaMode::Auto;
};

/// The image of one frame: render into `texture`, then `present`. Dropping it
/// unpresented presents it anyway (a surface image cannot be handed back
/// otherwise). Move-only; main thread.
class SurfaceTexture {
 public:
  explicit SurfaceTexture(std::unique_ptr<detail::SurfaceTextureState> state);
  SurfaceTexture(SurfaceTexture&&) noexcept;
  SurfaceTexture& operator=(SurfaceTexture&&) noexcept;
  ~SurfaceTexture();

  /// The image to render into (usage as configured; not sampled).
  const Texture& texture() const { return texture_; }
  /// The surface no longer matches the window exactly; configure it again soon.
  bool is_suboptimal() const;

  /// Queues the image for display after all submitted work. Errors:
  /// `SurfaceOutdated`, `SurfaceLost`, `DeviceLost` (the frame is gone either
  /// way; configure again on the first two).
  std::expected<void, Error> present();

 private:
  std::unique_ptr<detail::SurfaceTextureState> state_;
  Texture texture_;
};

/// A window's drawable area. A shared handle; main thread. Created from a
/// window by `create_surface_from_sdl_window` (gfx/sdl_surface.hpp).
class Surface {
 public:
  Surface() = default;
  explicit Surface(std::shared_ptr<detail::SurfaceObject> object);

  /// Formats, present modes and alpha modes the surface offers on `adapter`.
  /// Errors: `SurfaceLost`, driver refusal.
  std::expected<SurfaceCapabilities, Error> get_capabilities(const Adapter& adapter) const;

  /// (Re)creates the swap chain for `device` with `config`; waits for the GPU
  /// first. Width and height are clamped to what the surface allows. Errors:
  /// `InvalidValue` (format, present mode or alpha mode not offered),
  /// `SurfaceOutdated` (the window has no size, e.g. minimised),
  /// `SurfaceLost`, driver refusal.
  std::expected<void, Error> configure(const Device& device, const SurfaceConfiguration& config) const;

  /// The next image to draw. Waits while `desired_maximum_frame_latency`
  /// frames are still queued. Errors: `SurfaceOutdated` (configure again),
  /// `SurfaceLost`, `Timeout`, `InvalidValue` (not configured).
  std::expected<SurfaceTexture, Error> get_current_texture() const;

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return object_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::SurfaceObject>& object() const { return object_; }

 private:
  std::shared_ptr<detail::SurfaceObject> object_;
};

}  // namespace gfx
