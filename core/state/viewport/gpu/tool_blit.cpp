/*
 * Builds the tool blit's two pipelines on a device, going from shader modules through bind group
 * layouts and a pipeline layout to the pipelines, since each stage needs handles from the one
 * before. The first failure ends the build and its error goes to the caller, so a result holds a
 * complete set or nothing.
 */
#include "core/state/viewport/gpu/tool_blit.hpp"

#include "gfx/device.hpp"
#include "shaders/tool_blit.frag.spv.h"
#include "shaders/tool_blit.vert.spv.h"

namespace core::state::viewport {

std::expected<ToolBlitPipelines, gfx::Error> ToolBlitPipelines::create(const gfx::Device& device) {
  auto vertex = device.create_shader_module({"tool_blit::shader", tool_blit_vert_spv});
  if (!vertex) return std::unexpected(vertex.error());
  auto fragment = device.create_shader_module({"tool_blit::shader", tool_blit_frag_spv});
  if (!fragment) return std::unexpected(fragment.error());

  using gfx::ShaderStage;
  auto camera_layout = device.create_bind_group_layout(
      {"tool_blit::camera_bind_group_layout",
       {{0, ShaderStage::Vertex, gfx::BufferBindingLayout{gfx::BufferBindingType::Uniform}}}});
  if (!camera_layout) return std::unexpected(camera_layout.error());
  auto triangle_layout = device.create_bind_group_layout(
      {"tool_blit::triangle_data_bind_group_layout",
       {{0, ShaderStage::Fragment, gfx::BufferBindingLayout{gfx::BufferBindingType::Uniform}},
        {1, ShaderStage::Vertex | ShaderStage::Fragment,
         gfx::BufferBindingLayout{gfx::BufferBindingType::ReadOnlyStorage}}}});
  if (!triangle_layout) return std::unexpected(triangle_layout.error());
  // The position in this list is the group number: the camera is group 0, the triangle data group
  // 1.
  auto layout = device.create_pipeline_layout({"tool_blit::pipeline_layout", {*camera_layout, *triangle_layout}});
  if (!layout) return std::unexpected(layout.error());

  // Builds one pipeline for a given winding, so the two cannot drift apart in any other setting.
  auto make = [&](std::string_view label, gfx::FrontFace front) {
    gfx::RenderPipelineDescriptor d;
    d.label = label;
    d.layout = *layout;
    // The empty list means no vertex buffers are bound; the vertex stage can read the surface's
    // corners from the storage buffer in group 1, which is why that binding is visible to it.
    d.vertex = {*vertex, "vs_main", {}};
    // A mirrored projection reverses the winding on screen, so with a fixed front face the culling
    // would drop the surfaces that face the camera.
    d.primitive = {gfx::PrimitiveTopology::TriangleList, front, gfx::CullMode::Back};
    // Reversed depth: the nearer surface has the larger depth.
    d.depth_stencil = gfx::DepthStencilState{kToolBlitDepthFormat, true, gfx::CompareFunction::GreaterEqual};
    // No blending: every channel of both targets is written as computed.
    const gfx::ColorTargetState target{kToolBlitTargetFormat, std::nullopt, gfx::kColorWritesAll};
    d.fragment = gfx::FragmentState{*fragment, "fs_main", {target, target}};
    return device.create_render_pipeline(d);
  };
  auto ccw = make("tool_blit::pipeline_ccw", gfx::FrontFace::Ccw);
  if (!ccw) return std::unexpected(ccw.error());
  auto cw = make("tool_blit::pipeline_cw", gfx::FrontFace::Cw);
  if (!cw) return std::unexpected(cw.error());
  // Filled by position: both pipelines have the same type, so swapping them would still compile
  // and would cull the wrong side.
  return ToolBlitPipelines{*ccw, *cw, *camera_layout, *triangle_layout};
}

}  // namespace core::state::viewport
