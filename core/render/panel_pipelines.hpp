#pragma once

#include <array>
#include <expected>

#include "core/render/renderer.hpp"
#include "gfx/pipeline.hpp"
#include "gfx/types.hpp"

namespace gfx {
class Device;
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

}  // namespace core::render
