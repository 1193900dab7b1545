#pragma once

#include <memory>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "core/state/viewport/gpu_resources.hpp"
#include "core/state/viewport/tool/tool_blit.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"

// The core's GPU work as the window renderer runs it every frame: the
// application hands `RenderHooks` to its window (`WindowApp::set_core_hooks`),
// which calls `prepare_gpu_resources` after its own resources and shapes and
// before the layers draw, and `release_gpu_resources` when it drops its GPU
// objects (a new device, the end of the program). Main thread.
namespace core::state::viewport {

class RenderHooks final : public toolkit::draw_gpu::CoreGpuHooks, public GpuStateAccess {
 public:
  /// Borrows the core state's parts; they must outlive the hooks.
  RenderHooks(RenderState& render, model::Model& model, asset::AssetLibrary& assets)
      : render_(render), model_(model), assets_(assets) {}

  void prepare_gpu_resources(toolkit::draw_gpu::GpuContext& ctx, gfx::CommandEncoder& encoder) override;
  void release_gpu_resources() override;

  /// The window's device and queue between frames, for the GPU work the
  /// editor runs outside the frame (the tool blit): present from the first
  /// preparation until the release. Only the main thread uses the device;
  /// the lease's lock keeps a second user out within one call. Main thread.
  std::optional<GpuLease> try_lock_for_writing() override;

  /// The tool presets' brush previews, uploaded each frame.
  std::vector<std::shared_ptr<tool::BrushPreview>> brush_previews;

 private:
  RenderState& render_;
  model::Model& model_;
  asset::AssetLibrary& assets_;
  /// The context of the last preparation; null before it and after a release.
  toolkit::draw_gpu::GpuContext* context_ = nullptr;
  std::shared_mutex lease_lock_;
};

}  // namespace core::state::viewport
