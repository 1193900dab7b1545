#pragma once

#include <cstdint>

namespace core::model {
struct Model;
}
namespace toolkit::draw_gpu {
struct GpuContext;
}

// What the overlay and reference-board drawing objects of every panel
// share: the panel pipelines, made once per renderer for the window's target
// format, and the UV grid's values. Main thread.
namespace core::state::viewport {

struct RenderState;

/// Makes the panel pipelines in `render.panel_draw` the first time the
/// renderer exists (and the slot is free), for `gpu`'s target format. A
/// device refusal prints "Failed to create the panel pipelines: <label>:
/// <message>" on standard error once and is not tried again until the GPU
/// resources are released. Returns whether the pipelines exist.
bool ensure_panel_draw_resources(RenderState& render, const toolkit::draw_gpu::GpuContext& gpu);

/// The UV grid's texel counts and UV aspect.
struct UvGridValues {
  std::int32_t width = 1;
  std::int32_t height = 1;
  float aspect = 1.0f;

  friend bool operator==(const UvGridValues&, const UvGridValues&) = default;
};

/// The grid of the active surface's texture set: its active layer's size
/// (each side at least 1) and the set's UV aspect (`TextureSet::uv_aspect`,
/// at least 0.0001). (1, 1, 1) when the model has no active surface, the
/// surface no texture set or the set no active layer. Pure.
UvGridValues uv_grid_values(const model::Model& model);

}  // namespace core::state::viewport
