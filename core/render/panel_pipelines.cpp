/*
 * Builds the panels' pipelines from the renderer's programs and keeps the UV grid's uniform buffer
 * in step with the values the grid is drawn with. `create` runs one local builder per program; it
 * starts from the shared descriptor, adds vertex input and a blended colour target, and remembers
 * the first failure, so the caller gets either a full set or an error. `update_uv_grid` stores the
 * last written values beside the buffer and compares against them to avoid needless writes.
 */
#include "core/render/panel_pipelines.hpp"

#include <cmath>
#include <span>
#include <string_view>

#include "core/render/pipeline_states.hpp"
#include "gfx/device.hpp"

namespace core::render {
namespace {

// Where a pipeline's vertices come from: `None` declares no vertex buffer, `Mesh` the shared
// surface vertex, `ReferenceQuad` the corners of a reference image, drawn as a strip.
enum class Input { None, Mesh, ReferenceQuad };

}  // namespace

std::expected<PanelPipelines, RendererError> PanelPipelines::create(const Renderer& renderer, const gfx::Device& device,
                                                                     gfx::TextureFormat target_format) {
  std::optional<RendererError> error;
  auto build = [&](std::string_view label, const gfx::PipelineLayout& layout, const ShaderProgram& program,
                   Input input) -> gfx::RenderPipeline {
    // After a failure the remaining calls return an empty pipeline without asking the device. That
    // keeps the first error and spares a check after each assignment below.
    if (error) return {};
    gfx::RenderPipelineDescriptor d = program_pipeline_descriptor(label, layout, program);
    if (input == Input::Mesh) d.vertex.buffers = {mesh_vertex_buffer_layout()};
    if (input == Input::ReferenceQuad) {
      // This has to match the floats of `reference_quad`: four per corner, 16 bytes, with the
      // position first and the UV from byte 8.
      d.vertex.buffers = {{16,
                           gfx::VertexStepMode::Vertex,
                           {{gfx::VertexFormat::Float32x2, 0, 0}, {gfx::VertexFormat::Float32x2, 8, 1}}}};
      d.primitive.topology = gfx::PrimitiveTopology::TriangleStrip;
    }
    // Premultiplied blending computes source + target x (1 - source alpha), so the shaders must
    // output colour already multiplied by alpha: half-transparent white is (0.5, 0.5, 0.5, 0.5).
    // The format has to equal that of the pass's colour target.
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
  // `draw_uv_wireframe_overlay` leaves groups 2 and 3 bound from the wire segments for this
  // pipeline, so both layouts have to agree on those groups.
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

std::expected<bool, RendererError> update_uv_grid(std::optional<UvGridResources>& grid, const Renderer& renderer,
                                                  const gfx::Device& device, const gfx::Queue& queue,
                                                  std::int32_t width, std::int32_t height, float aspect) {
  const GridUniforms uniforms{{static_cast<float>(width), static_cast<float>(height)}, aspect, 0.0f};
  const auto bytes = std::as_bytes(std::span(&uniforms, 1));
  if (grid) {
    // The tolerance is the f32 epsilon, the gap between 1 and the next larger float. The
    // comparison is with the last written aspect, not the last requested one, so small drifts add
    // up until they exceed it and cause a write.
    if (grid->width == width && grid->height == height && std::fabs(grid->aspect - aspect) <= 1.1920929e-7f)
      return false;
    if (auto written = queue.write_buffer(grid->buffer, 0, bytes); !written)
      return std::unexpected(RendererError{"render::renderer::uv2d_grid::uniform_buffer: " + written.error().message});
  } else {
    constexpr std::string_view kBufferLabel = "render::renderer::uv2d_grid::uniform_buffer";
    constexpr std::string_view kGroupLabel = "render::renderer::uv2d_grid::bind_group";
    auto buffer = device.create_buffer_init(kBufferLabel, bytes, gfx::BufferUsage::Uniform | gfx::BufferUsage::CopyDst);
    if (!buffer) return std::unexpected(RendererError{std::string(kBufferLabel) + ": " + buffer.error().message});
    auto group = device.create_bind_group(
        {kGroupLabel, renderer.panels.uv2d_grid_layout, {{0, gfx::BufferBinding{*buffer, 0, 0}}}});
    if (!group) return std::unexpected(RendererError{std::string(kGroupLabel) + ": " + group.error().message});
    // The record is created only once both objects exist, so a refused bind group leaves `grid`
    // empty and the next call makes both anew.
    grid.emplace(UvGridResources{*buffer, *group});
  }
  // Stored only after the buffer holds the new values. Stored earlier, a failed write would look
  // done and the next call would skip it.
  grid->width = width;
  grid->height = height;
  grid->aspect = aspect;
  return true;
}

}  // namespace core::render
