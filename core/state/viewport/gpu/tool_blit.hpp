#pragma once

#include <cstdint>
#include <expected>

#include "gfx/binding.hpp"
#include "gfx/error.hpp"
#include "gfx/pipeline.hpp"

namespace gfx {
class Device;
}

// The tool blit's GPU program ("tool_blit::shader") and the objects built
// from it: it draws the triangles of one surface, seen from a viewport's
// camera, into two Rgba32Float targets and a Depth32Float target, so that
// every covered pixel learns which triangle lies under it, where on it, and
// which texel of the active layer that is. Made once per viewport on the
// first run there. Main thread.
namespace core::state::viewport {

/// Group 0, binding 0 (uniform, vertex stage): projection x view of one
/// symmetry instance, column-major. 64 bytes.
struct ToolBlitCameraData {
  float view_proj[16];
};
static_assert(sizeof(ToolBlitCameraData) == 64);

/// Group 1, binding 0 (uniform, fragment stage): the active layer's width
/// and height in texels. 16 bytes. Binding 1 is the surface's vertex buffer
/// ("MeshSurface_VertexBuffer", read-only storage, vertex and fragment).
struct ToolBlitUniforms {
  float layer_resolution[2];
  float padding[2];
};
static_assert(sizeof(ToolBlitUniforms) == 16);

/// Render target formats: target 0 (triangle bits, snapped position),
/// target 1 (barycentric weights of corners 0 and 1, snapped UV), depth.
inline constexpr gfx::TextureFormat kToolBlitTargetFormat = gfx::TextureFormat::Rgba32Float;
inline constexpr gfx::TextureFormat kToolBlitDepthFormat = gfx::TextureFormat::Depth32Float;

/// The viewport's tool blit pipelines: two that differ only in their
/// front-face winding (back faces culled, reversed depth tested
/// greater-or-equal and written, no blending), and the two bind group
/// layouts. Shared handles.
struct ToolBlitPipelines {
  gfx::RenderPipeline pipeline_ccw;  // "tool_blit::pipeline_ccw": counter-clockwise front faces
  gfx::RenderPipeline pipeline_cw;   // "tool_blit::pipeline_cw": clockwise front faces
  gfx::BindGroupLayout camera_bind_group_layout;         // "tool_blit::camera_bind_group_layout"
  gfx::BindGroupLayout triangle_data_bind_group_layout;  // "tool_blit::triangle_data_bind_group_layout"

  /// Creates the shader module, the two layouts, the pipeline layout and
  /// the two pipelines on `device`; the module and the pipeline layout are
  /// released once the pipelines exist. Errors: the GPU layer's.
  static std::expected<ToolBlitPipelines, gfx::Error> create(const gfx::Device& device);

  /// Element 0 (`pipeline_ccw`) or 1 (`pipeline_cw`): the clockwise one
  /// for a view whose projection mirrors the image.
  const gfx::RenderPipeline& pipeline(bool mirrored) const { return mirrored ? pipeline_cw : pipeline_ccw; }
};

}  // namespace core::state::viewport
