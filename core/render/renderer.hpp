#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "gfx/binding.hpp"
#include "gfx/features.hpp"
#include "gfx/pipeline.hpp"
#include "gfx/resources.hpp"

namespace gfx {
class Device;
class Queue;
}  // namespace gfx

// The viewport renderer's one owner of shader modules, bind group layouts,
// pipeline layouts, pipelines and samplers, and of the BRDF look-up texture of
// image-based lighting. Made once per device by the GPU preparation, borrowed
// by the frame passes, the one-shot environment processing and the panels,
// dropped when the GPU resources are released. Every handle is a shared
// handle of the GPU layer: users copy what they keep. Main thread.
//
// Group numbers of each pipeline layout are given beside it; the layouts'
// entries are `bind_group_layouts.hpp`'s. Every pipeline layout holds fresh
// copies of the shared layouts (frame data, environment, surface data, ...);
// layouts with equal entries are interchangeable, so a bind group made
// against any copy fits.
namespace core::render {

/// A program's two stages: the module's vertex and fragment SPIR-V (both
/// labelled with the module's label) and their entry points.
struct ShaderProgram {
  gfx::ShaderModule vertex;
  gfx::ShaderModule fragment;
  std::string_view vertex_entry;    ///< "vs_resolve"
  std::string_view fragment_entry;  ///< "fs_resolve"
};

/// Width and height of the BRDF look-up texture.
inline constexpr std::uint32_t kBrdfLutSize = 512;

/// One image-based-lighting cube program (downsample, roughness, blur):
/// group 0 textures (source cube, "ibl::env_sampler", destination 2D-array
/// storage rgba16float), group 1 the parameter block.
struct CubeComputeProgram {
  gfx::ShaderModule shader;
  gfx::BindGroupLayout textures_layout;
  gfx::BindGroupLayout params_layout;
  gfx::PipelineLayout pipeline_layout;
  gfx::ComputePipeline pipeline;
};

/// The deferred resolve: frame data (0), g-buffer (1), environment (2),
/// framebuffer depth (3); three generated vertices.
struct ResolveProgram {
  ShaderProgram shader;
  gfx::BindGroupLayout gbuffer_layout;
  gfx::BindGroupLayout depth_layout;
  gfx::PipelineLayout pipeline_layout;
  gfx::RenderPipeline pipeline;
};

/// The g-buffer pass: frame data (0); the normal-map variant adds the normal
/// map (1).
struct GBufferGeometryProgram {
  ShaderProgram shader;
  ShaderProgram normal_map_shader;
  gfx::BindGroupLayout normal_map_layout;
  gfx::Sampler normal_map_sampler;
  gfx::PipelineLayout pipeline_layout;
  gfx::PipelineLayout normal_map_pipeline_layout;
  gfx::RenderPipeline pipeline;
  gfx::RenderPipeline normal_map_pipeline;
};

/// The material pass: frame data (0), colour and material textures (1).
struct GBufferMaterialProgram {
  ShaderProgram shader;
  gfx::BindGroupLayout texture_layout;
  gfx::PipelineLayout pipeline_layout;
  gfx::RenderPipeline pipeline;
  gfx::Sampler sampler;
};

/// The forward pass: frame data (0), textures with the BRDF look-up texture
/// (1), environment (2); the normal-map variant adds the normal map (3).
struct ForwardGeometryProgram {
  ShaderProgram shader;
  ShaderProgram normal_map_shader;
  gfx::BindGroupLayout texture_layout;
  gfx::BindGroupLayout normal_map_layout;
  gfx::PipelineLayout pipeline_layout;
  gfx::PipelineLayout normal_map_pipeline_layout;
  gfx::RenderPipeline pipeline;
  gfx::RenderPipeline normal_map_pipeline;
  gfx::Sampler linear_sampler;
  gfx::Sampler nearest_sampler;
  gfx::Sampler normal_map_sampler;
};

/// Order-independent transparency through per-pixel linked lists. Collect:
/// frame data (0), textures (1), environment (2), lists (3: head, nodes,
/// counter, overflow) or, in the normal-map variant, normal map and lists
/// (3: map, sampler, then the four buffers). Resolve: frame data (0), lists
/// read-only (1: head, nodes).
struct LinkedListPrograms {
  ShaderProgram collect_shader;
  ShaderProgram collect_normal_map_shader;
  gfx::BindGroupLayout collect_texture_layout;
  gfx::BindGroupLayout lists_layout;
  gfx::BindGroupLayout normal_map_lists_layout;
  gfx::PipelineLayout collect_pipeline_layout;
  gfx::PipelineLayout collect_normal_map_pipeline_layout;
  /// Both collect pipelines are labelled "render::renderer::ppll_collect::pipeline".
  gfx::RenderPipeline collect_pipeline;
  gfx::RenderPipeline collect_normal_map_pipeline;
  gfx::Sampler linear_sampler;
  gfx::Sampler nearest_sampler;
  gfx::Sampler normal_map_sampler;
  ShaderProgram resolve_shader;
  gfx::BindGroupLayout resolve_lists_layout;
  gfx::PipelineLayout resolve_pipeline_layout;
  gfx::RenderPipeline resolve_pipeline;
};

/// A panel program, whose pipeline the panels build (`panel_pipelines.hpp`):
/// its module, its custom-draw layout and its pipeline layout.
struct PanelProgram {
  ShaderProgram shader;
  gfx::BindGroupLayout custom_draw_layout;
  gfx::PipelineLayout pipeline_layout;
};

/// The panel programs and their further layouts. Pipeline layouts:
/// uv2d_grid frame data, custom draw, grid; uv2d_solid and
/// uv2d_solid_symmetry frame data, custom draw, surface data; uv2d_wireframe
/// frame data, wire, custom draw, surface data (its padding layout: padding
/// in place of wire); surface3d_wireframe frame data, framebuffer depth,
/// wire, custom draw; surface3d_solid frame data, framebuffer depth, custom
/// draw, surface data; reference_image frame data, reference texture, custom
/// draw; reference_background frame data, custom draw.
struct PanelPrograms {
  PanelProgram uv2d_grid;
  gfx::BindGroupLayout uv2d_grid_layout;  ///< `GridUniforms`
  PanelProgram uv2d_solid;
  PanelProgram uv2d_solid_symmetry;
  PanelProgram uv2d_wireframe;
  ShaderProgram uv2d_wireframe_padding_shader;
  gfx::PipelineLayout uv2d_wireframe_padding_pipeline_layout;
  PanelProgram surface3d_wireframe;
  PanelProgram surface3d_solid;
  PanelProgram reference_image;
  gfx::BindGroupLayout reference_image_texture_layout;
  PanelProgram reference_background;
};

/// Whether an adapter and device can run the linked-list programs: writable
/// storage in fragment programs and at least 4 storage buffers per stage (the
/// collect program binds four).
bool linked_lists_supported(const gfx::DownlevelCapabilities& capabilities, const gfx::Limits& limits);

/// Why the renderer could not be made: the label of the object the device
/// refused and its error.
struct RendererError {
  std::string message;
};

struct Renderer {
  // Image-based lighting.
  gfx::Texture brdf_lut;           ///< "ibl::brdf_lut", 512 x 512 rgba16float
  gfx::TextureView brdf_lut_view;  ///< its default view
  gfx::Sampler brdf_lut_sampler;   ///< "render::renderer::brdf_lut_sampler"
  gfx::Sampler env_sampler;        ///< "ibl::env_sampler"
  CubeComputeProgram downsample;
  CubeComputeProgram roughness;
  CubeComputeProgram blur;

  ResolveProgram resolve;
  GBufferGeometryProgram gbuffer_geometry;
  GBufferMaterialProgram gbuffer_material;
  ForwardGeometryProgram forward_geometry;
  /// Absent on adapters that cannot run them (`linked_lists_supported`);
  /// users test for it.
  std::optional<LinkedListPrograms> linked_lists;
  PanelPrograms panels;

  /// Builds every program, layout, pipeline and sampler, computes the BRDF
  /// look-up texture on the GPU and submits that work to `queue` before it
  /// returns. The linked-list part is built when the device's adapter and
  /// limits support it. Errors: the first object the device refuses, as
  /// "<label>: <the device's message>". Main thread.
  static std::expected<Renderer, RendererError> create(const gfx::Device& device, const gfx::Queue& queue);
};

}  // namespace core::render
