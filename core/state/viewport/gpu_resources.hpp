#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/render/environment.hpp"
#include "core/render/panel_pipelines.hpp"
#include "core/render/renderer.hpp"
#include "core/state/tool/brush_preview.hpp"
#include "core/state/viewport/viewport.hpp"
#include "support/borrow_cell.hpp"

namespace gfx {
class CommandEncoder;
}
namespace toolkit::draw_gpu {
struct GpuContext;
}
namespace core::model {
struct Model;
}
namespace core::state::asset {
class AssetLibrary;
}

// The core's GPU resources for one frame: everything the viewport panels
// need on the GPU is made, refreshed or uploaded by `prepare_gpu_resources`,
// which the application's render step runs once per frame after the
// toolkit's own resources and before any panel records its passes; and
// dropped by `release_gpu_resources` when the application lets its GPU
// context go. Items are made once and kept; later frames upload only what
// changed (marked display tiles, CPU texel rectangles, new thumbnails) and
// remake only what a size, format or content change made stale, or what a
// release emptied.
//
// Per frame, in order: the renderer (first use); every surface's buffers,
// then the UV plane's; reference images; the environment's resources;
// thumbnails, then image-cache textures; brush previews; which texture sets
// a panel shows; the texture sets' material and display textures; the
// viewports' g-buffers and CPU texels; the environment's one-shot
// processing, recorded into the frame's encoder. Nothing is submitted here:
// queue writes reach the GPU before the caller's submission of the encoder.
// Main thread.
namespace core::state::viewport {

/// The parts of the core state that live only for drawing (never stored):
/// the renderer, the lighting environment and one viewport per panel. The
/// core state owns one.
struct RenderState {
  /// Made by the first preparation on a device; dropped by the release.
  support::BorrowCell<std::optional<render::Renderer>> renderer;
  /// Why the renderer could not be made; no new attempt until the release.
  std::optional<std::string> renderer_error;
  /// The overlay and reference-board pipelines and the UV grid, made by the
  /// first panel drawing object that finds the renderer, for the window's
  /// target format; dropped with the renderer.
  support::BorrowCell<std::optional<render::PanelDrawResources>> panel_draw;
  /// Why the panel pipelines could not be made; no new attempt until the
  /// release.
  std::optional<std::string> panel_draw_error;
  /// The environment the 3D panels are lit by; replaced whole by the
  /// set-environment operations (a new one has no GPU resources and is not
  /// processed, so the next frame makes and processes it).
  render::Environment environment = render::Environment::make_default();
  /// Lights the scene passes while `environment` has no GPU resources (its
  /// creation failed): the neutral grey, made and processed on first need.
  render::Environment neutral_environment = render::Environment::make_default();
  /// One per panel of the layout, same index (`sync_viewports_with_layout`).
  std::vector<Viewport> viewports;
  /// Set by a preparation that made a texture the interface shows and that
  /// its elements take when they are built (a reference image's thumbnail,
  /// a brush preview's first texture): the interface was built before it
  /// existed and is built again. The core state's tick takes it.
  bool interface_textures_made = false;
};

/// What the preparation reaches besides the render state. Borrowed for the
/// call.
struct GpuFrameSources {
  model::Model& model;
  asset::AssetLibrary& assets;
  /// The tool presets' brush previews.
  std::span<const std::shared_ptr<tool::BrushPreview>> brush_previews;
};

/// One flag per texture set: 1 when a panel shows it: a 3D panel every
/// texture set of a visible surface, a UV panel the UV plane's; a reference
/// board none. Indices past the texture sets are ignored.
std::vector<std::uint8_t> texture_set_use_flags(const model::Model& model);

/// Brings the core's GPU resources up to date for this frame (see above),
/// setting `state.interface_textures_made` when it made an interface
/// texture. Nothing fails by result: refusals of the device are reported on
/// standard error and the item is tried again on a later frame (the
/// renderer and a surface's buffers only after a release). Main thread.
void prepare_gpu_resources(RenderState& state, const GpuFrameSources& sources, toolkit::draw_gpu::GpuContext& ctx,
                           gfx::CommandEncoder& encoder);

/// Drops every GPU object the core holds and resets the markers, so the
/// next preparation (on this or another device) works like the first frame:
/// the renderer; every surface's and the UV plane's buffers and normal maps;
/// reference images; the environment's resources (and it counts as not
/// processed); thumbnail and image-cache textures; brush preview textures
/// (each preview counts as changed); texture-set material and display
/// textures (every tile marked); every viewport's GPU slots (and its whole
/// area queued when it shows CPU texels). The CPU data stays. Main thread.
void release_gpu_resources(RenderState& state, const GpuFrameSources& sources);

/// The viewports' share of the per-frame state update: the surfaces' (and
/// the UV plane's) selection flash fades by `dt_seconds` (to 0, never
/// below). Returns true while another frame is wanted: a flash was still
/// showing when the update began, or the environment's one-shot processing
/// has not run yet. Main thread.
bool update_render_state(RenderState& state, model::Model& model, float dt_seconds);

}  // namespace core::state::viewport
