#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>

#include "core/render/renderer.hpp"
#include "gfx/binding.hpp"
#include "gfx/pipeline.hpp"
#include "gfx/resources.hpp"
#include "gfx/types.hpp"

namespace gfx {
class Device;
class Queue;
}  // namespace gfx

// The render pipelines of the panel programs (overlays, UV view, reference
// board), which the panels build on first use from the renderer's modules and
// pipeline layouts, for the format of the target they draw into: no culling,
// no depth-stencil state, premultiplied "over" blending, one sample. Main
// thread.
namespace core::render {

/// The UV grid's uniform block (`GridUniforms`, 16 bytes).
struct GridUniforms {
  std::array<float, 2> texture_resolution{};  ///< texels across and down
  float uv_aspect_ratio = 1;
  float _padding = 0;
};
static_assert(sizeof(GridUniforms) == 16);

struct PanelPipelines {
  /// Over `MeshVertexInput`: the 3D surface overlay, the UV triangles, the
  /// UV symmetry lines.
  gfx::RenderPipeline surface3d_solid;  ///< "render::renderer::surface3d_solid::pipeline"
  gfx::RenderPipeline uv2d_solid;
  gfx::RenderPipeline uv2d_solid_symmetry;
  /// Vertices made from the vertex index alone.
  gfx::RenderPipeline surface3d_wireframe;
  gfx::RenderPipeline uv2d_wireframe;
  gfx::RenderPipeline uv2d_wireframe_padding;  ///< "render::renderer::uv2d_wireframe::padding_pipeline"
  gfx::RenderPipeline uv2d_grid;
  gfx::RenderPipeline reference_background;
  /// A strip over 16-byte vertices (position at 0, UV at 8).
  gfx::RenderPipeline reference_image;

  /// Builds the nine pipelines. Errors: the first the device refuses, as
  /// "<label>: <message>".
  static std::expected<PanelPipelines, RendererError> create(const Renderer& renderer, const gfx::Device& device,
                                                              gfx::TextureFormat target_format);
};

/// The UV grid's uniform buffer ("render::renderer::uv2d_grid::uniform_buffer",
/// 16 bytes) and bind group ("render::renderer::uv2d_grid::bind_group"), with
/// the values last written into the buffer.
struct UvGridResources {
  gfx::Buffer buffer;
  gfx::BindGroup bind_group;
  std::int32_t width = 0;
  std::int32_t height = 0;
  float aspect = 0;
};

/// What every panel's overlay and reference-board drawing shares: the
/// pipelines (made once for the window's target format) and the UV grid. Made
/// by the first panel that finds the renderer; dropped with the renderer.
struct PanelDrawResources {
  PanelPipelines pipelines;
  std::optional<UvGridResources> grid;
};

/// Keeps the grid's uniform at (`width`, `height`, `aspect`, 0): makes the
/// buffer (filled) and its bind group over the renderer's grid layout when
/// `grid` is empty; otherwise writes the 16 bytes through `queue` unless
/// width and height equal the stored ones and the aspect differs from the
/// stored one by at most 1.1920929e-7. Returns whether it made or wrote.
/// Errors: the object the device refused, as "<label>: <message>" (`grid`
/// stays as it was). Main thread.
std::expected<bool, RendererError> update_uv_grid(std::optional<UvGridResources>& grid, const Renderer& renderer,
                                                  const gfx::Device& device, const gfx::Queue& queue,
                                                  std::int32_t width, std::int32_t height, float aspect);

}  // namespace core::render
