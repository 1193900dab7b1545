/*
 * Builds the GPU objects the viewport renders with and hands them over as one Renderer.
 * Renderer::create passes a single Builder through the build functions, which fill the Renderer's
 * parts; work shared by similar programs sits in build_cube_program and panel_program. Only the
 * BRDF table also runs on the GPU here, through the queue. Inside a part the order is shaders and
 * bind group layouts, then pipeline layouts, then pipelines, since each step takes handles from
 * the ones before. The Builder's stored error is the shared state: it turns later requests into
 * empty handles, so create tests for failure once, at the end.
 */
#include "core/render/renderer.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/render/bind_group_layouts.hpp"
#include "core/render/custom_draw_resources.hpp"
#include "core/render/mesh_surface.hpp"
#include "core/render/pipeline_states.hpp"
#include "core/render/shader_programs.hpp"
#include "gfx/command.hpp"
#include "gfx/device.hpp"
#include "gfx/instance.hpp"

// Sections: the builder; IBL; scene programs; linked lists; panel programs;
// creation.

namespace core::render {

// ---------------------------------------------------------------- the builder

namespace {

using gfx::BindGroupLayout;
using gfx::PipelineLayout;
using gfx::TextureFormat;

// Makes GPU objects until the device refuses one; after that every call
// makes nothing, so no object is ever built from a missing one, and the
// first refusal is the one reported.
class Builder {
 public:
  explicit Builder(const gfx::Device& device) : device_(device) {}

  // For calls that have no wrapper here. They skip the failed() test, so the caller must make that
  // test before using a handle that may be empty.
  const gfx::Device& device() const { return device_; }
  bool failed() const { return error_.has_value(); }
  // Call only when failed() is true: dereferencing an empty optional is undefined behaviour.
  RendererError error() const { return *error_; }

  // Turns a device result into a plain handle: a success is moved out, a failure is recorded and
  // replaced by a default-made T. The device call is an argument and has already run by then,
  // which is why the makers below test failed() before they reach this.
  template <class T>
  T keep(std::expected<T, gfx::Error> made, std::string_view label) {
    if (!made) {
      fail(label, made.error().message);
      return T{};
    }
    return std::move(*made);
  }

  // Only the first call stores anything. If a texture is refused with "out of memory" under the
  // label "ibl::brdf_lut", the text is "ibl::brdf_lut: out of memory", and later calls leave it as
  // it is.
  void fail(std::string_view label, std::string_view message) {
    if (!error_) error_ = RendererError{std::string(label) + ": " + std::string(message)};
  }

  gfx::ShaderModule shader(std::string_view label, std::span<const std::uint32_t> spirv) {
    if (failed()) return {};
    return keep(device_.create_shader_module({label, spirv}), label);
  }

  // Needs no failed() test of its own, because shader() has one: when the vertex module is
  // refused, the fragment call returns an empty handle. Both stages use one label, so an error
  // names the program but not the stage.
  ShaderProgram program(RenderProgramId id) {
    const RenderProgramSource source = render_program_source(id);
    ShaderProgram p;
    p.vertex = shader(source.label, source.vertex);
    p.fragment = shader(source.label, source.fragment);
    p.vertex_entry = source.vertex_entry;
    p.fragment_entry = source.fragment_entry;
    return p;
  }

  BindGroupLayout layout(const gfx::BindGroupLayoutDescriptor& descriptor) {
    if (failed()) return {};
    return keep(device_.create_bind_group_layout(descriptor), descriptor.label);
  }

  // A layout's position in `groups` is its group number in the shaders, so the order of the list
  // matters. Callers often make layouts inside the argument list; those run before this body, so a
  // refusal among them is already seen by the test below.
  PipelineLayout pipeline_layout(std::string_view label, std::vector<BindGroupLayout> groups) {
    if (failed()) return {};
    return keep(device_.create_pipeline_layout({label, std::move(groups), 0}), label);
  }

  gfx::RenderPipeline render_pipeline(const gfx::RenderPipelineDescriptor& descriptor) {
    if (failed()) return {};
    return keep(device_.create_render_pipeline(descriptor), descriptor.label);
  }

  // The entry point is fixed to "main", so a compute module must export that name. Render programs
  // carry their own entry names instead.
  gfx::ComputePipeline compute_pipeline(std::string_view label, const PipelineLayout& layout,
                                        const gfx::ShaderModule& module) {
    if (failed()) return {};
    return keep(device_.create_compute_pipeline({label, layout, module, "main"}), label);
  }

  gfx::Sampler sampler(const gfx::SamplerDescriptor& descriptor) {
    if (failed()) return {};
    return keep(device_.create_sampler(descriptor), descriptor.label);
  }

  // Fresh copies of the layouts every pipeline layout shares.
  BindGroupLayout frame_data() { return layout(frame_data_bind_group_layout_descriptor()); }
  BindGroupLayout environment() { return layout(environment_bind_group_layout_descriptor()); }
  BindGroupLayout surface_data() { return layout(surface_data_bind_group_layout_descriptor()); }

 private:
  // A reference and not a copy: the device must outlive the builder, which create keeps as a
  // local.
  const gfx::Device& device_;
  // Empty while all goes well. Once set it is never cleared, so a builder that has failed stays
  // failed.
  std::optional<RendererError> error_;
};

// One address mode serves all three axes and one filter serves both magnifying and minifying; only
// the choice between mip levels is set apart.
gfx::SamplerDescriptor sampler_descriptor(std::string_view label, gfx::AddressMode address, gfx::FilterMode filter,
                                          gfx::FilterMode mip_filter) {
  gfx::SamplerDescriptor d;
  d.label = label;
  d.address_mode_u = d.address_mode_v = d.address_mode_w = address;
  d.mag_filter = d.min_filter = filter;
  d.mipmap_filter = mip_filter;
  d.lod_min_clamp = 0.0f;
  // High enough not to cut off a mip chain: a 512-wide texture has levels 0 to 9, well below 32.
  d.lod_max_clamp = 32.0f;
  return d;
}

// Clamped, linear in every direction: the BRDF look-up texture and the
// environment cubes.
gfx::Sampler clamped_linear_sampler(Builder& b, std::string_view label) {
  return b.sampler(gfx::SamplerDescriptor::clamped_linear(label));
}

// Repeating, linear within a level, nearest level: the surface textures.
gfx::Sampler repeat_linear_sampler(Builder& b, std::string_view label) {
  return b.sampler(
      sampler_descriptor(label, gfx::AddressMode::Repeat, gfx::FilterMode::Linear, gfx::FilterMode::Nearest));
}

// As above but without blending neighbouring texels, so a magnified texture shows hard texel
// edges.
gfx::Sampler repeat_nearest_sampler(Builder& b, std::string_view label) {
  return b.sampler(
      sampler_descriptor(label, gfx::AddressMode::Repeat, gfx::FilterMode::Nearest, gfx::FilterMode::Nearest));
}

// ---------------------------------------------------------------- IBL

// The BRDF look-up texture, computed once on the GPU. Its program, layout
// and pipeline are not kept.
void build_brdf_lut(Builder& b, const gfx::Queue& queue, Renderer& r) {
  // These four requests go through the builder, so a refusal in one makes the rest do nothing and
  // a single test after them is enough.
  const gfx::ShaderModule shader =
      b.shader("ibl::brdf_lut_shader", compute_program_source(ComputeProgramId::BrdfLut).spirv);
  const BindGroupLayout layout = b.layout(brdf_lut_bind_group_layout_descriptor());
  const PipelineLayout pipeline_layout = b.pipeline_layout("ibl::brdf_lut_pipeline_layout", {layout});
  const gfx::ComputePipeline pipeline = b.compute_pipeline("ibl::brdf_lut_pipeline", pipeline_layout, shader);
  // From here the device is called directly, past the builder's own test. Each early return keeps
  // an empty handle from being used by the next step, such as asking a refused texture for its
  // view.
  if (b.failed()) return;
  gfx::TextureDescriptor texture;
  texture.label = "ibl::brdf_lut";
  texture.size = {kBrdfLutSize, kBrdfLutSize, 1};
  texture.format = TextureFormat::Rgba16Float;
  // Usage is fixed at creation, so both uses are named now: storage for the compute program that
  // writes the table, texture binding for the passes that read it later.
  texture.usage = gfx::TextureUsage::TextureBinding | gfx::TextureUsage::StorageBinding;
  r.brdf_lut = b.keep(b.device().create_texture(texture), texture.label);
  if (b.failed()) return;
  r.brdf_lut_view = b.keep(r.brdf_lut.create_view(), "ibl::brdf_lut view");
  if (b.failed()) return;
  // The group is made against the same layout that the pipeline has as group 0. Binding 0, the
  // table's view, is its only entry.
  const gfx::BindGroup group =
      b.keep(b.device().create_bind_group({"ibl::brdf_lut_bind_group", layout, {{0, r.brdf_lut_view}}}),
             "ibl::brdf_lut_bind_group");
  auto encoder = b.device().create_command_encoder({"ibl::brdf_lut_encoder"});
  // The encoder stays in its std::expected and so reports by hand. If the bind group was refused
  // just before, that earlier error is the one kept, and the test below returns for either.
  if (!encoder) b.fail("ibl::brdf_lut_encoder", encoder.error().message);
  if (b.failed()) return;
  {
    gfx::ComputePass pass = encoder->begin_compute_pass({"ibl::brdf_lut_compute_pass"});
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, group);
    // Four times the workgroups the texture needs; the program leaves the
    // invocations outside it at once.
    pass.dispatch_workgroups(64, 64, 1);
    // The pass has to end before the encoder is finished; the inner scope also drops the pass
    // object before finish() is called.
    pass.end();
  }
  // A refused submission counts as a build failure like any other, so create returns an error
  // rather than a Renderer whose table was never filled.
  if (auto submitted = queue.submit(encoder->finish()); !submitted) {
    b.fail("ibl::brdf_lut_encoder", submitted.error().message);
  }
}

// Builds one cube program from its id, with labels derived from `name`: "blur" gives
// "ibl::blur_bind_group_layout", "ibl::blur_params_bind_group_layout", "ibl::blur_pipeline_layout"
// and "ibl::blur_pipeline". The shader's label comes from the program table instead. The joined
// strings are temporaries that live only to the end of their statement.
CubeComputeProgram build_cube_program(Builder& b, ComputeProgramId id, std::string_view name) {
  const std::string prefix = "ibl::" + std::string(name);
  CubeComputeProgram p;
  p.textures_layout = b.layout(cube_textures_bind_group_layout_descriptor(prefix + "_bind_group_layout"));
  p.params_layout = b.layout(cube_params_bind_group_layout_descriptor(prefix + "_params_bind_group_layout"));
  p.shader = b.shader(compute_program_source(id).label, compute_program_source(id).spirv);
  // Textures are group 0 and parameters group 1. Keeping them apart lets a caller change one
  // without binding the other again.
  p.pipeline_layout = b.pipeline_layout(prefix + "_pipeline_layout", {p.textures_layout, p.params_layout});
  p.pipeline = b.compute_pipeline(prefix + "_pipeline", p.pipeline_layout, p.shader);
  return p;
}

// ---------------------------------------------------------------- scene programs

void build_gbuffer_geometry(Builder& b, GBufferGeometryProgram& p) {
  // Two variants are built side by side. The normal-map one has its own shader and one more group,
  // and both write the same target, so they can be mixed within one pass.
  p.shader = b.program(RenderProgramId::GBufferGeometry);
  p.normal_map_shader = b.program(RenderProgramId::GBufferGeometryNormalMap);
  p.normal_map_layout =
      b.layout(normal_map_bind_group_layout_descriptor("render::renderer::gbuffer_geometry::normal_map_bind_group_layout"));
  p.normal_map_sampler = repeat_linear_sampler(b, "render::renderer::gbuffer_geometry::normal_map_sampler");
  p.pipeline_layout = b.pipeline_layout("render::renderer::gbuffer_geometry::pipeline_layout", {b.frame_data()});
  p.normal_map_pipeline_layout = b.pipeline_layout("render::renderer::gbuffer_geometry::normal_map_pipeline_layout",
                                                   {b.frame_data(), p.normal_map_layout});
  // No blend state: the nearest surface's values must replace what is there, since a mix of two
  // surfaces' values would describe neither.
  const std::vector<gfx::ColorTargetState> targets = {{TextureFormat::Rg32Float, std::nullopt}};
  // The `true` turns depth writing on, unlike in the material and collect pipelines, which pass
  // false.
  p.pipeline = b.render_pipeline(mesh_pipeline_descriptor("render::renderer::gbuffer_geometry::pipeline",
                                                          p.pipeline_layout, p.shader, true, targets));
  p.normal_map_pipeline = b.render_pipeline(mesh_pipeline_descriptor(
      "render::renderer::gbuffer_geometry::normal_map_pipeline", p.normal_map_pipeline_layout, p.normal_map_shader,
      true, targets));
}

void build_gbuffer_material(Builder& b, GBufferMaterialProgram& p) {
  p.shader = b.program(RenderProgramId::GBufferMaterial);
  p.texture_layout = b.layout(gbuffer_material_texture_bind_group_layout_descriptor());
  p.pipeline_layout =
      b.pipeline_layout("render::renderer::gbuffer_material::pipeline_layout", {b.frame_data(), p.texture_layout});
  // Depth is not written here. Both targets hold unsigned integers, which cannot be blended, so
  // neither has a blend state.
  p.pipeline = b.render_pipeline(mesh_pipeline_descriptor(
      "render::renderer::gbuffer_material::pipeline", p.pipeline_layout, p.shader, false,
      {{TextureFormat::Rgba16Uint, std::nullopt}, {TextureFormat::Rgba8Uint, std::nullopt}}));
  p.sampler = repeat_linear_sampler(b, "render::renderer::gbuffer_material::sampler");
}

void build_forward_geometry(Builder& b, ForwardGeometryProgram& p) {
  p.shader = b.program(RenderProgramId::ForwardGeometry);
  p.normal_map_shader = b.program(RenderProgramId::ForwardGeometryNormalMap);
  // Group 1 in both variants, so a texture bind group made against this layout fits either
  // pipeline.
  p.texture_layout =
      b.layout(display_texture_bind_group_layout_descriptor("render::renderer::forward_geometry::texture_bind_group_layout"));
  p.normal_map_layout = b.layout(
      normal_map_bind_group_layout_descriptor("render::renderer::forward_geometry::normal_map_bind_group_layout"));
  p.pipeline_layout = b.pipeline_layout("render::renderer::forward_geometry::pipeline_layout",
                                        {b.frame_data(), p.texture_layout, b.environment()});
  // The normal map goes last, as group 3, which leaves groups 0 to 2 with the same meaning as in
  // the plain variant.
  p.normal_map_pipeline_layout =
      b.pipeline_layout("render::renderer::forward_geometry::normal_map_pipeline_layout",
                        {b.frame_data(), p.texture_layout, b.environment(), p.normal_map_layout});
  // Premultiplied blending adds the source as it is and scales the target by one minus the source
  // alpha. A colour of 0.4 at alpha 0.5 over 0.2 gives 0.4 + 0.2 * 0.5 = 0.5, so the shader's
  // colour must already be multiplied by its alpha.
  const std::vector<gfx::ColorTargetState> targets = {
      {TextureFormat::Rgba8Unorm, gfx::BlendState::premultiplied_alpha_blending()}};
  p.pipeline = b.render_pipeline(mesh_pipeline_descriptor("render::renderer::forward_geometry::pipeline",
                                                          p.pipeline_layout, p.shader, true, targets));
  p.normal_map_pipeline = b.render_pipeline(mesh_pipeline_descriptor(
      "render::renderer::forward_geometry::normal_map_pipeline", p.normal_map_pipeline_layout, p.normal_map_shader,
      true, targets));
  // Filtering belongs to the sampler, so going from linear to nearest takes another bind group but
  // not another pipeline.
  p.linear_sampler = repeat_linear_sampler(b, "render::renderer::forward_geometry::linear_sampler");
  p.nearest_sampler = repeat_nearest_sampler(b, "render::renderer::forward_geometry::nearest_sampler");
  p.normal_map_sampler = repeat_linear_sampler(b, "render::renderer::forward_geometry::normal_map_sampler");
}

void build_resolve(Builder& b, ResolveProgram& p) {
  p.shader = b.program(RenderProgramId::Resolve);
  p.gbuffer_layout = b.layout(resolve_gbuffer_bind_group_layout_descriptor());
  p.depth_layout = b.layout(framebuffer_depth_bind_group_layout_descriptor());
  // Held only long enough to fill the list below. The g-buffer and depth layouts are stored in the
  // program, because bind groups are made against them later.
  const BindGroupLayout frame_data = b.frame_data();
  const BindGroupLayout environment = b.environment();
  p.pipeline_layout = b.pipeline_layout("render::renderer::resolve::pipeline_layout",
                                        {frame_data, p.gbuffer_layout, environment, p.depth_layout});
  // The target has no blend state, so the resolved colour overwrites the pixel; the linked-list
  // resolve is the one that blends over it.
  p.pipeline = b.render_pipeline(fullscreen_pipeline_descriptor("render::renderer::resolve::pipeline",
                                                                p.pipeline_layout, p.shader, std::nullopt,
                                                                {TextureFormat::Rgba8Unorm, std::nullopt}));
}

// ---------------------------------------------------------------- linked lists

void build_linked_lists(Builder& b, LinkedListPrograms& p) {
  p.collect_shader = b.program(RenderProgramId::PpllCollect);
  p.collect_normal_map_shader = b.program(RenderProgramId::PpllCollectNormalMap);
  p.collect_texture_layout =
      b.layout(display_texture_bind_group_layout_descriptor("render::renderer::ppll_collect::texture_bind_group_layout"));
  p.lists_layout = b.layout(ppll_bind_group_layout_descriptor());
  p.normal_map_lists_layout = b.layout(ppll_normal_map_bind_group_layout_descriptor());
  p.collect_pipeline_layout = b.pipeline_layout("render::renderer::ppll_collect::pipeline_layout",
                                                {b.frame_data(), p.collect_texture_layout, b.environment(),
                                                 p.lists_layout});
  // Here the normal map shares group 3 with the lists, unlike in the forward pass, where it has a
  // group to itself. Both collect layouts therefore stay at four groups, but group 3 differs and
  // needs a bind group of its own for each variant.
  p.collect_normal_map_pipeline_layout =
      b.pipeline_layout("render::renderer::ppll_collect::normal_map_pipeline_layout",
                        {b.frame_data(), p.collect_texture_layout, b.environment(), p.normal_map_lists_layout});
  // No colour target and no depth write: the program writes only the lists.
  p.collect_pipeline = b.render_pipeline(mesh_pipeline_descriptor("render::renderer::ppll_collect::pipeline",
                                                                  p.collect_pipeline_layout, p.collect_shader, false,
                                                                  {}));
  p.collect_normal_map_pipeline = b.render_pipeline(
      mesh_pipeline_descriptor("render::renderer::ppll_collect::pipeline", p.collect_normal_map_pipeline_layout,
                               p.collect_normal_map_shader, false, {}));
  p.linear_sampler = repeat_linear_sampler(b, "render::renderer::ppll_collect::linear_sampler");
  p.nearest_sampler = repeat_nearest_sampler(b, "render::renderer::ppll_collect::nearest_sampler");
  p.normal_map_sampler = repeat_linear_sampler(b, "render::renderer::ppll_collect::normal_map_sampler");

  // The second half reads back what collect stored. Its lists layout is separate from the collect
  // ones because it covers fewer buffers and only reads them.
  p.resolve_shader = b.program(RenderProgramId::PpllResolve);
  p.resolve_lists_layout = b.layout(ppll_resolve_bind_group_layout_descriptor());
  p.resolve_pipeline_layout =
      b.pipeline_layout("render::renderer::ppll_resolve::pipeline_layout", {b.frame_data(), p.resolve_lists_layout});
  // The list's combined colour is laid over the picture already in the target, so the shader must
  // deliver premultiplied colour.
  p.resolve_pipeline = b.render_pipeline(fullscreen_pipeline_descriptor(
      "render::renderer::ppll_resolve::pipeline", p.resolve_pipeline_layout, p.resolve_shader, true,
      {TextureFormat::Rgba8Unorm, gfx::BlendState::premultiplied_alpha_blending()}));
}

// ---------------------------------------------------------------- panel programs

PanelProgram panel_program(Builder& b, RenderProgramId id, std::string_view name,
                           const std::vector<BindGroupLayout>& before, const std::vector<BindGroupLayout>& after) {
  const std::string prefix = "render::renderer::" + std::string(name);
  PanelProgram p;
  p.shader = b.program(id);
  // The entries are the same for every panel; only the label changes, so that an error tells which
  // panel it came from.
  p.custom_draw_layout = b.layout(
      {prefix + "::custom_draw_bind_group_layout", custom_draw_bind_group_layout_descriptor().entries});
  std::vector<BindGroupLayout> groups = before;
  groups.push_back(p.custom_draw_layout);
  groups.insert(groups.end(), after.begin(), after.end());
  p.pipeline_layout = b.pipeline_layout(prefix + "::pipeline_layout", std::move(groups));
  return p;
}

void build_panels(Builder& b, PanelPrograms& p) {
  using Id = RenderProgramId;
  p.uv2d_grid_layout = b.layout(grid_bind_group_layout_descriptor());
  p.uv2d_grid = panel_program(b, Id::Uv2dGrid, "uv2d_grid", {b.frame_data()}, {p.uv2d_grid_layout});
  p.uv2d_solid = panel_program(b, Id::Uv2dSolid, "uv2d_solid", {b.frame_data()}, {b.surface_data()});
  p.uv2d_solid_symmetry =
      panel_program(b, Id::Uv2dSolidSymmetry, "uv2d_solid_symmetry", {b.frame_data()}, {b.surface_data()});
  p.uv2d_wireframe = panel_program(b, Id::Uv2dWireframe, "uv2d_wireframe",
                                   {b.frame_data(), b.layout(wire_bind_group_layout_descriptor())}, {b.surface_data()});
  p.uv2d_wireframe_padding_shader = b.program(Id::Uv2dWireframePadding);
  // Put together by hand because it borrows the wireframe's custom-draw layout, so uv2d_wireframe
  // must be built first. Custom draw stays group 2 and surface data group 3 in both, and only
  // group 1 differs.
  p.uv2d_wireframe_padding_pipeline_layout =
      b.pipeline_layout("render::renderer::uv2d_wireframe::padding_pipeline_layout",
                        {b.frame_data(), b.layout(padding_bind_group_layout_descriptor()),
                         p.uv2d_wireframe.custom_draw_layout, b.surface_data()});
  p.surface3d_wireframe = panel_program(
      b, Id::Surface3dWireframe, "surface3d_wireframe",
      {b.frame_data(), b.layout(framebuffer_depth_bind_group_layout_descriptor()),
       b.layout(wire_bind_group_layout_descriptor())},
      {});
  p.surface3d_solid =
      panel_program(b, Id::Surface3dSolid, "surface3d_solid",
                    {b.frame_data(), b.layout(framebuffer_depth_bind_group_layout_descriptor())}, {b.surface_data()});
  // Stored apart from the PanelProgram, which has room only for the custom-draw layout; it becomes
  // group 1, ahead of custom draw.
  p.reference_image_texture_layout = b.layout(reference_image_texture_bind_group_layout_descriptor());
  p.reference_image =
      panel_program(b, Id::ReferenceImage, "reference_image", {b.frame_data(), p.reference_image_texture_layout}, {});
  p.reference_background = panel_program(b, Id::ReferenceBackground, "reference_background", {b.frame_data()}, {});
}

}  // namespace

// ---------------------------------------------------------------- creation

bool linked_lists_supported(const gfx::DownlevelCapabilities& capabilities, const gfx::Limits& limits) {
  // Both conditions must hold. A device that allows 3 storage buffers per stage is turned down
  // even if its fragment programs can write storage, while 4 is just enough.
  return capabilities.fragment_writable_storage && limits.max_storage_buffers_per_shader_stage >= 4;
}

// Runs each build step without testing in between: after a refusal the remaining steps only pass
// empty handles along. The half-filled Renderer is then dropped, so a caller receives either a
// complete one or the error.
std::expected<Renderer, RendererError> Renderer::create(const gfx::Device& device, const gfx::Queue& queue) {
  Builder b(device);
  Renderer r;
  build_brdf_lut(b, queue, r);
  r.brdf_lut_sampler = clamped_linear_sampler(b, "render::renderer::brdf_lut_sampler");
  r.env_sampler = clamped_linear_sampler(b, "ibl::env_sampler");
  r.downsample = build_cube_program(b, ComputeProgramId::Downsample, "downsample");
  r.roughness = build_cube_program(b, ComputeProgramId::Roughness, "roughness");
  r.blur = build_cube_program(b, ComputeProgramId::Blur, "blur");
  const bool lists = linked_lists_supported(device.adapter().get_downlevel_capabilities(), device.limits());
  build_gbuffer_geometry(b, r.gbuffer_geometry);
  build_gbuffer_material(b, r.gbuffer_material);
  build_forward_geometry(b, r.forward_geometry);
  // emplace() makes the optional hold a value before it is filled, and a has-value test cannot
  // tell a filled part from a partly filled one. That is sound only because a failure further on
  // discards the whole Renderer.
  if (lists) build_linked_lists(b, r.linked_lists.emplace());
  build_resolve(b, r.resolve);
  build_panels(b, r.panels);
  if (b.failed()) return std::unexpected(b.error());
  return r;
}

}  // namespace core::render
