#pragma once

// The window renderer of the interface: each frame it brings the toolkit's
// GPU resources and every layer's shape storage up to date and draws every
// layer's shapes, textures and custom draws in one render pass.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gfx/binding.hpp"
#include "gfx/command.hpp"
#include "gfx/error.hpp"
#include "gfx/pipeline.hpp"
#include "toolkit/core/app_state.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"
#include "toolkit/draw_gpu/layer_gpu_storage.hpp"
#include "toolkit/draw_gpu/resource_database_gpu.hpp"

namespace toolkit::draw {

/// What a draw callback's `prepare` receives (before the render pass): the
/// application state, the toolkit's GPU resources, the GPU context and the
/// frame's command encoder, into which it may record work. Borrowed for the
/// call.
struct DrawPrepareContext {
  core::AppState* state = nullptr;
  draw_gpu::ResourceDatabaseGpu* resources = nullptr;
  draw_gpu::GpuContext* gpu = nullptr;
  gfx::CommandEncoder* encoder = nullptr;
};

/// What a draw callback's `draw` receives inside the render pass. Kinds 0 and
/// 1 set `texture` to a bind group of the texture layout (binding 0 a
/// filterable 2D texture, binding 1 a filtering sampler) to composite, or
/// leave it empty to draw nothing; kind 2 records its own commands into
/// `pass` (group 1 is the layer's shape bind group). Borrowed for the call.
struct DrawContext {
  core::AppState* state = nullptr;
  const draw_gpu::ResourceDatabaseGpu* resources = nullptr;
  gfx::RenderPass* pass = nullptr;  ///< kind 2 only
  std::optional<gfx::BindGroup> texture;
};

}  // namespace toolkit::draw

namespace toolkit::draw_gpu {

/// The application core's GPU work, run in every rendered frame after the
/// toolkit's resources and shapes (viewport textures, meshes, thumbnails).
/// Main thread.
class CoreGpuHooks {
 public:
  virtual ~CoreGpuHooks() = default;
  /// Prepares the core's GPU resources, recording into `encoder`.
  virtual void prepare_gpu_resources(GpuContext& ctx, gfx::CommandEncoder& encoder) { (void)ctx, (void)encoder; }
  /// Drops every GPU object the core holds.
  virtual void release_gpu_resources() {}
};

/// What one frame draws. Everything is borrowed for the call.
struct FrameInput {
  std::span<core::Layer> layers;  ///< bottom first
  core::AppState* state = nullptr;  ///< handed to draw callbacks; may be null
  const core::Theme* theme = nullptr;  ///< clear colour; null: the dark theme
  CoreGpuHooks* core = nullptr;     ///< may be null
};

/// How a frame ended.
enum class FrameOutcome {
  Presented,  ///< drawn into a surface image and presented
  Rendered,   ///< drawn into the offscreen target
  Skipped,    ///< no surface image: nothing was prepared, drawn or submitted
};

/// The name a failed surface acquisition is reported with: "Timeout",
/// "Outdated", "Lost", or "Validation" for every other failure. Pure.
std::string_view surface_outcome_name(gfx::ErrorKind kind);

/// One draw the renderer issued, for tests and diagnostics.
struct DrawRecord {
  enum class Kind { Shapes, Texture, Direct, Chart } kind = Kind::Shapes;
  std::uint64_t layer = 0;  ///< layer id
  std::uint32_t first = 0;  ///< first instance (shape index)
  std::uint32_t count = 0;  ///< instances
  friend bool operator==(const DrawRecord&, const DrawRecord&) = default;
};

/// The interface renderer of one window: the shape and texture pipelines,
/// the toolkit's GPU resources and each layer's GPU shape storage, all made
/// lazily by the first frame that needs them. Main thread.
class ShapeRenderer {
 public:
  /// The toolkit's GPU resources (atlases, charts, glyph bind group).
  ResourceDatabaseGpu& resources() { return resources_; }

  /// Renders one frame: reclaims staging memory, takes the next surface
  /// image (a surface marked for configuration is configured first; on
  /// failure prints "Failed to get surface texture: " and the outcome's name
  /// — "Timeout", "Outdated", "Lost" or "Validation" — marks the surface so the
  /// next frame recovers, and returns `Skipped`), runs `prepare_gpu_resources`
  /// and the draw callbacks' `prepare`, then draws every layer with shapes in one
  /// pass cleared to the theme's window background, submits and presents.
  /// Ends the program on broken invariants (a draw event past its layer's
  /// shapes). Main thread, with the GPU cell's lock held.
  FrameOutcome render(GpuContext& ctx, const FrameInput& frame);

  /// Drops every GPU object of the renderer, the toolkit's resources and the
  /// layers' shape storage, and marks every layer for a full upload; then the
  /// core's release. The next `render` creates everything again.
  void release_gpu_resources(std::span<core::Layer> layers, CoreGpuHooks* core = nullptr);

  /// The toolkit's resources, then every layer's shapes in layer order, then
  /// the core's resources, recorded into `encoder`: the preparation step of
  /// every frame `render` draws. Main thread, with the GPU cell's lock held.
  void prepare_gpu_resources(GpuContext& ctx, gfx::CommandEncoder& encoder, const FrameInput& frame);

  /// The draws of the last rendered frame, in order.
  const std::vector<DrawRecord>& last_draws() const { return draws_; }

 private:
  void upload_layers(GpuContext& ctx, gfx::CommandEncoder& encoder, std::span<core::Layer> layers);
  void create_pipelines(const GpuContext& ctx, const LayerGpuStorage& first_layer);
  void draw_layer(gfx::RenderPass& pass, core::Layer& layer, core::AppState* state);
  void draw_shapes(gfx::RenderPass& pass, const LayerGpuStorage& storage, std::uint64_t layer, std::uint32_t from,
                   std::uint32_t to);

  ResourceDatabaseGpu resources_;
  std::optional<gfx::RenderPipeline> shape_pipeline_;
  std::optional<gfx::RenderPipeline> texture_pipeline_;
  std::optional<gfx::BindGroupLayout> texture_layout_;
  std::optional<gfx::BindGroup> shape_bind_group_;
  std::optional<gfx::BindGroupLayout> viewport_layout_;
  std::unordered_map<std::uint64_t, LayerGpuStorage> storage_;  ///< by layer id
  std::vector<DrawRecord> draws_;
  std::vector<core::Layer*> drawn_;  ///< this frame's layers with shapes
};

}  // namespace toolkit::draw_gpu
