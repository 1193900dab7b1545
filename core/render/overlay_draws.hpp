#pragma once

namespace gfx {
class BindGroup;
class Buffer;
class RenderPass;
}  // namespace gfx

// The overlay element's draws over a panel, inside the panel's render pass
// whose group 0 (the panel's frame data) the caller has bound: the surface
// overlays of the 3D panel (solid, wireframe), of the UV panel (triangles,
// wireframe with its padding outline, symmetry lines, grid) and the
// reference board's background. Each draws nothing when its pipeline is
// missing or it has nothing to draw. No state; main thread.
namespace core::model {
struct ReferenceImageGpu;
}  // namespace core::model

namespace core::render {

struct PanelPipelines;
struct SurfaceGpuResources;

/// Selection stripes and tint, symmetry lines and flash colour over the
/// surface's triangles, faded behind the scene: group 1 the framebuffer's
/// depth (required), 2 the custom draw data, 3 the surface's triangle
/// states; 3 x triangle count vertices from the surface's vertex buffer.
void draw_surface_solid_overlay(gfx::RenderPass& pass, const PanelPipelines& pipelines,
                                const gfx::BindGroup* depth_bind_group, const gfx::BindGroup& custom_draw,
                                const SurfaceGpuResources& surface);

/// The surface's 3D wire segments, faded behind the scene: group 1 the
/// framebuffer's depth (required), 2 the surface's wire group, 3 the custom
/// draw data; 6 vertices per segment.
void draw_surface_wireframe_overlay(gfx::RenderPass& pass, const PanelPipelines& pipelines,
                                    const gfx::BindGroup* depth_bind_group, const gfx::BindGroup& custom_draw,
                                    const SurfaceGpuResources& surface);

/// The UV layout's triangles: group 1 the custom draw data, 2 the triangle
/// states.
void draw_uv_solid_overlay(gfx::RenderPass& pass, const PanelPipelines& pipelines, const gfx::BindGroup& custom_draw,
                           const SurfaceGpuResources& surface);

/// The UV wire segments, then the UV padding outline (when it has segments):
/// group 1 the UV wire (padding) group, 2 the custom draw data, 3 the
/// triangle states.
void draw_uv_wireframe_overlay(gfx::RenderPass& pass, const PanelPipelines& pipelines,
                               const gfx::BindGroup& custom_draw, const SurfaceGpuResources& surface);

/// The symmetry lines over the symmetry mesh's triangles: group 1 the custom
/// draw data, 2 its triangle states.
void draw_uv_symmetry_overlay(gfx::RenderPass& pass, const PanelPipelines& pipelines,
                              const gfx::BindGroup& custom_draw, const SurfaceGpuResources& symmetry_mesh);

/// The reference board's dotted background: group 1 the custom draw data;
/// one full-screen triangle.
void draw_reference_background(gfx::RenderPass& pass, const PanelPipelines& pipelines,
                               const gfx::BindGroup& custom_draw);

/// One reference image over the board: group 1 its texture bind group, 2
/// the custom draw data, its quad at vertex slot 0; four strip vertices.
/// Nothing without the image's bind group or quad.
void draw_reference_image(gfx::RenderPass& pass, const PanelPipelines& pipelines, const gfx::BindGroup& custom_draw,
                          const model::ReferenceImageGpu& image);

/// The UV grid: group 1 the custom draw data, 2 the grid uniforms
/// ("render::renderer::uv2d_grid::bind_group"); the panel's rectangle.
void draw_uv_grid(gfx::RenderPass& pass, const PanelPipelines& pipelines, const gfx::BindGroup& custom_draw,
                  const gfx::BindGroup& grid);

}  // namespace core::render
