/*
 * Fills in the pipeline descriptors the render programs have in common; creating the pipelines is
 * left to the callers. `program_pipeline_descriptor` sets the base, and the mesh and full-screen
 * builders start from it and add vertex input, culling, depth or targets. A change to the base
 * therefore reaches them and the panel pipelines alike.
 */
#include "core/render/pipeline_states.hpp"

namespace core::render {
namespace {

// With reversed depth nearer means larger: 0.8 passes over a stored 0.5. Equal values pass too, so
// geometry drawn again at the same depth still shows. The depth must be cleared to 0, the far end.
gfx::DepthStencilState reversed_depth(bool write) {
  return {gfx::TextureFormat::Depth32Float, write, gfx::CompareFunction::GreaterEqual};
}

}  // namespace

gfx::RenderPipelineDescriptor program_pipeline_descriptor(std::string_view label, const gfx::PipelineLayout& layout,
                                                          const ShaderProgram& program) {
  gfx::RenderPipelineDescriptor d;
  d.label = label;
  d.layout = layout;
  d.vertex.module = program.vertex;
  d.vertex.entry_point = program.vertex_entry;
  d.primitive = {gfx::PrimitiveTopology::TriangleList, gfx::FrontFace::Ccw, gfx::CullMode::None};
  d.multisample.count = 1;
  return d;
}

gfx::VertexBufferLayout mesh_vertex_buffer_layout() {
  // The offsets are running sums of the field sizes, 12 + 4 + 12 + 16 + 8 = 52, so inserting a
  // field shifts each later offset and the stride.
  return {52,
          gfx::VertexStepMode::Vertex,
          {{gfx::VertexFormat::Float32x3, 0, 0},
           {gfx::VertexFormat::Uint32, 12, 1},
           {gfx::VertexFormat::Float32x3, 16, 2},
           {gfx::VertexFormat::Float32x4, 28, 3},
           {gfx::VertexFormat::Float32x2, 44, 4}}};
}

gfx::RenderPipelineDescriptor mesh_pipeline_descriptor(std::string_view label, const gfx::PipelineLayout& layout,
                                                       const ShaderProgram& program, bool depth_write,
                                                       std::vector<gfx::ColorTargetState> targets) {
  gfx::RenderPipelineDescriptor d = program_pipeline_descriptor(label, layout, program);
  d.vertex.buffers = {mesh_vertex_buffer_layout()};
  d.primitive.cull_mode = gfx::CullMode::Back;
  d.depth_stencil = reversed_depth(depth_write);
  d.fragment = gfx::FragmentState{program.fragment, program.fragment_entry, std::move(targets)};
  return d;
}

gfx::RenderPipelineDescriptor fullscreen_pipeline_descriptor(std::string_view label,
                                                             const gfx::PipelineLayout& layout,
                                                             const ShaderProgram& program,
                                                             std::optional<bool> depth_write,
                                                             gfx::ColorTargetState target) {
  gfx::RenderPipelineDescriptor d = program_pipeline_descriptor(label, layout, program);
  // This tests whether a value is present, not whether it is true: `false` still attaches the
  // depth test, only without writing.
  if (depth_write) d.depth_stencil = reversed_depth(*depth_write);
  d.fragment = gfx::FragmentState{program.fragment, program.fragment_entry, {target}};
  return d;
}

}  // namespace core::render
