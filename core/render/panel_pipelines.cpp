#include "core/render/panel_pipelines.hpp"

#include <string_view>

#include "core/render/pipeline_states.hpp"
#include "gfx/device.hpp"

namespace core::render {
namespace {

enum class Input { None, Mesh, ReferenceQuad };

}  // namespace

std::expected<PanelPipelines, RendererError> PanelPipelines::create(const Renderer& renderer, const gfx::Device& device,
                                                                     gfx::TextureFormat target_format) {
  std::optional<RendererError> error;
  auto build = [&](std::string_view label, const gfx::PipelineLayout& layout, const ShaderProgram& program,
                   Input input) -> gfx::RenderPipeline {
    if (error) return {};
    gfx::RenderPipelineDescriptor d = program_pipeline_descriptor(label, layout, program);
    if (input == Input::Mesh) d.vertex.buffers = {mesh_vertex_buffer_layout()};
    if (input == Input::ReferenceQuad) {
      d.vertex.buffers = {{16,
                           gfx::VertexStepMode::Vertex,
                           {{gfx::VertexFormat::Float32x2, 0, 0}, {gfx::VertexFormat::Float32x2, 8, 1}}}};
      d.primitive.topology = gfx::PrimitiveTopology::TriangleStrip;
    }
    d.fragment = gfx::FragmentState{program.fragment,
                                    program.fragment_entry,
                                    {{target_format, gfx::BlendState::premultiplied_alpha_blending(), gfx::kColorWritesAll}}};
    auto made = device.create_render_pipeline(d);
    if (!made) {
      error = RendererError{std::string(label) + ": " + made.error().message};
      return {};
    }
    return *made;
  };

  const PanelPrograms& p = renderer.panels;
  PanelPipelines out;
  out.surface3d_solid = build("render::renderer::surface3d_solid::pipeline", p.surface3d_solid.pipeline_layout,
                              p.surface3d_solid.shader, Input::Mesh);
  out.surface3d_wireframe = build("render::renderer::surface3d_wireframe::pipeline",
                                  p.surface3d_wireframe.pipeline_layout, p.surface3d_wireframe.shader, Input::None);
  out.uv2d_solid =
      build("render::renderer::uv2d_solid::pipeline", p.uv2d_solid.pipeline_layout, p.uv2d_solid.shader, Input::Mesh);
  out.uv2d_solid_symmetry = build("render::renderer::uv2d_solid_symmetry::pipeline",
                                  p.uv2d_solid_symmetry.pipeline_layout, p.uv2d_solid_symmetry.shader, Input::Mesh);
  out.uv2d_wireframe = build("render::renderer::uv2d_wireframe::pipeline", p.uv2d_wireframe.pipeline_layout,
                             p.uv2d_wireframe.shader, Input::None);
  out.uv2d_wireframe_padding =
      build("render::renderer::uv2d_wireframe::padding_pipeline", p.uv2d_wireframe_padding_pipeline_layout,
            p.uv2d_wireframe_padding_shader, Input::None);
  out.uv2d_grid =
      build("render::renderer::uv2d_grid::pipeline", p.uv2d_grid.pipeline_layout, p.uv2d_grid.shader, Input::None);
  out.reference_image = build("render::renderer::reference_image::pipeline", p.reference_image.pipeline_layout,
                              p.reference_image.shader, Input::ReferenceQuad);
  out.reference_background = build("render::renderer::reference_background::pipeline",
                                   p.reference_background.pipeline_layout, p.reference_background.shader, Input::None);
  if (error) return std::unexpected(*error);
  return out;
}

}  // namespace core::render
