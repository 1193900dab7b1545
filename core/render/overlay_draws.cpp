/*
 * Records the panels' overlay draws into a render pass that is already open. Each function tests
 * its pipeline and its input before it touches the pass, so a skipped draw leaves the pass state
 * as it was. It then sets the pipeline, the bind groups from 1 up and, where the pipeline reads
 * one, the vertex buffer, and draws. The group numbers differ between functions because they
 * follow each pipeline's layout. The pipelines blend without a depth test of their own, so a later
 * call lands on top of an earlier one.
 */
#include "core/render/overlay_draws.hpp"

#include "core/render/mesh_surface.hpp"
#include "core/render/panel_pipelines.hpp"
#include "core/render/reference_image_gpu.hpp"
#include "gfx/command.hpp"

namespace core::render {
namespace {

// Draw counts are 32-bit; a surface cannot reach that many vertices (its
// buffers are limited by the device's buffer size long before).
std::uint32_t vertex_count(std::uint64_t units, std::uint32_t per_unit) {
  // The product is formed in 64 bits and narrowed last: 1000 segments at 6 vertices each give
  // 6000.
  return static_cast<std::uint32_t>(units * per_unit);
}

}  // namespace

void draw_surface_solid_overlay(gfx::RenderPass& pass, const PanelPipelines& pipelines,
                                const gfx::BindGroup* depth_bind_group, const gfx::BindGroup& custom_draw,
                                const SurfaceGpuResources& surface) {
  // A null depth group skips the draw, since group 1 would otherwise be left without the binding
  // this pipeline needs.
  if (!pipelines.surface3d_solid.is_valid() || !depth_bind_group || surface.triangle_count == 0) return;
  pass.set_pipeline(pipelines.surface3d_solid);
  pass.set_bind_group(1, *depth_bind_group);
  pass.set_bind_group(2, custom_draw);
  pass.set_bind_group(3, surface.surface_data_bind_group);
  pass.set_vertex_buffer(0, surface.vertex_buffer.buffer);
  pass.draw(vertex_count(surface.triangle_count, 3));
}

void draw_surface_wireframe_overlay(gfx::RenderPass& pass, const PanelPipelines& pipelines,
                                    const gfx::BindGroup* depth_bind_group, const gfx::BindGroup& custom_draw,
                                    const SurfaceGpuResources& surface) {
  if (!pipelines.surface3d_wireframe.is_valid() || !depth_bind_group || surface.wire_segment_count == 0) return;
  pass.set_pipeline(pipelines.surface3d_wireframe);
  pass.set_bind_group(1, *depth_bind_group);
  // The order is the reverse of the solid overlay's: here the wire data takes group 2 and the
  // custom draw data group 3.
  pass.set_bind_group(2, surface.wire_bind_group);
  pass.set_bind_group(3, custom_draw);
  // No vertex buffer is bound; the shader works from the vertex index. The pipeline draws triangle
  // lists, so 6 vertices make two triangles per segment: 10 segments give 60 vertices and 20
  // triangles.
  pass.draw(vertex_count(surface.wire_segment_count, 6));
}

void draw_uv_solid_overlay(gfx::RenderPass& pass, const PanelPipelines& pipelines, const gfx::BindGroup& custom_draw,
                           const SurfaceGpuResources& surface) {
  if (!pipelines.uv2d_solid.is_valid() || surface.triangle_count == 0) return;
  pass.set_pipeline(pipelines.uv2d_solid);
  pass.set_bind_group(1, custom_draw);
  pass.set_bind_group(2, surface.surface_data_bind_group);
  pass.set_vertex_buffer(0, surface.vertex_buffer.buffer);
  pass.draw(vertex_count(surface.triangle_count, 3));
}

void draw_uv_wireframe_overlay(gfx::RenderPass& pass, const PanelPipelines& pipelines,
                               const gfx::BindGroup& custom_draw, const SurfaceGpuResources& surface) {
  // Returning here also skips the padding outline, even when that has segments of its own.
  if (!pipelines.uv2d_wireframe.is_valid() || surface.uv_wire_segment_count == 0) return;
  pass.set_pipeline(pipelines.uv2d_wireframe);
  pass.set_bind_group(1, surface.uv_wire_bind_group);
  pass.set_bind_group(2, custom_draw);
  pass.set_bind_group(3, surface.surface_data_bind_group);
  pass.draw(vertex_count(surface.uv_wire_segment_count, 6));
  // The outline replaces only the pipeline and group 1. It relies on groups 2 and 3 still being
  // bound from the draw above, so it can't be moved ahead of it or stand alone without setting
  // them.
  if (!pipelines.uv2d_wireframe_padding.is_valid() || surface.padding_segment_count == 0) return;
  pass.set_pipeline(pipelines.uv2d_wireframe_padding);
  pass.set_bind_group(1, surface.padding_bind_group);
  pass.draw(vertex_count(surface.padding_segment_count, 6));
}

void draw_uv_symmetry_overlay(gfx::RenderPass& pass, const PanelPipelines& pipelines,
                              const gfx::BindGroup& custom_draw, const SurfaceGpuResources& symmetry_mesh) {
  if (!pipelines.uv2d_solid_symmetry.is_valid() || symmetry_mesh.triangle_count == 0) return;
  pass.set_pipeline(pipelines.uv2d_solid_symmetry);
  pass.set_bind_group(1, custom_draw);
  pass.set_bind_group(2, symmetry_mesh.surface_data_bind_group);
  pass.set_vertex_buffer(0, symmetry_mesh.vertex_buffer.buffer);
  pass.draw(vertex_count(symmetry_mesh.triangle_count, 3));
}

void draw_reference_background(gfx::RenderPass& pass, const PanelPipelines& pipelines,
                               const gfx::BindGroup& custom_draw) {
  if (!pipelines.reference_background.is_valid()) return;
  pass.set_pipeline(pipelines.reference_background);
  pass.set_bind_group(1, custom_draw);
  pass.draw(3);
}

void draw_reference_image(gfx::RenderPass& pass, const PanelPipelines& pipelines, const gfx::BindGroup& custom_draw,
                          const model::ReferenceImageGpu& image) {
  // The bind group comes from `ensure_reference_bind_group`, which has to succeed before this
  // call. The quad can be missing when the device refused its buffer in
  // `prepare_reference_images`.
  if (!pipelines.reference_image.is_valid() || !image.texture_bind_group || !image.quad.is_valid()) return;
  pass.set_pipeline(pipelines.reference_image);
  pass.set_bind_group(1, *image.texture_bind_group);
  pass.set_bind_group(2, custom_draw);
  pass.set_vertex_buffer(0, image.quad);
  // The four corners of `reference_quad`, read as a strip, make the two triangles of the
  // rectangle.
  pass.draw(4);
}

void draw_uv_grid(gfx::RenderPass& pass, const PanelPipelines& pipelines, const gfx::BindGroup& custom_draw,
                  const gfx::BindGroup& grid) {
  if (!pipelines.uv2d_grid.is_valid()) return;
  pass.set_pipeline(pipelines.uv2d_grid);
  pass.set_bind_group(1, custom_draw);
  pass.set_bind_group(2, grid);
  // Two list triangles generated from the vertex index. The grid group is the one `update_uv_grid`
  // makes, so that has to run first.
  pass.draw(6);
}

}  // namespace core::render
