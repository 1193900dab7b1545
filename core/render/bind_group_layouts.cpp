/*
 * Describes the resource slots that shaders see, one bind group layout per function. Each function
 * returns a plain descriptor made of a label and entries built by the small helpers above them;
 * nothing is created on a device here. Binding numbers, resource types and stages are a contract
 * with the shaders and with the code that fills the groups, so a change here has to be made there
 * too. Entries are for the fragment stage, except that the depth layout adds the vertex stage and
 * the last three layouts are for compute.
 */
#include "core/render/bind_group_layouts.hpp"

namespace core::render {
namespace {

using gfx::BindGroupLayoutEntry;
using gfx::ShaderStage;
using gfx::TextureSampleType;
using gfx::TextureViewDimension;

constexpr gfx::ShaderStages kFragment = ShaderStage::Fragment;
constexpr gfx::ShaderStages kCompute = ShaderStage::Compute;

// The defaults describe a filterable 2D colour texture; depth, integer, unfilterable and cube
// textures have to be asked for.
BindGroupLayoutEntry texture(std::uint32_t binding, gfx::ShaderStages stages,
                             TextureSampleType type = TextureSampleType::Float,
                             TextureViewDimension dimension = TextureViewDimension::D2) {
  return {binding, stages, gfx::TextureBindingLayout{type, dimension, false}};
}

BindGroupLayoutEntry sampler(std::uint32_t binding, gfx::ShaderStages stages,
                             gfx::SamplerBindingType type = gfx::SamplerBindingType::Filtering) {
  return {binding, stages, gfx::SamplerBindingLayout{type}};
}

BindGroupLayoutEntry buffer(std::uint32_t binding, gfx::ShaderStages stages, gfx::BufferBindingType type) {
  return {binding, stages, gfx::BufferBindingLayout{type, false}};
}

// Fixed to compute, write-only and Rgba16Float, so a texture bound here must have that format and
// the shader cannot read back what it wrote.
BindGroupLayoutEntry storage_texture(std::uint32_t binding, TextureViewDimension dimension) {
  return {binding, kCompute,
          gfx::StorageTextureBindingLayout{gfx::StorageTextureAccess::WriteOnly, gfx::TextureFormat::Rgba16Float,
                                           dimension}};
}

}  // namespace

gfx::BindGroupLayoutDescriptor environment_bind_group_layout_descriptor() {
  return {"Environment Bind Group Layout",
          {texture(0, kFragment, TextureSampleType::Float, TextureViewDimension::Cube),
           buffer(1, kFragment, gfx::BufferBindingType::Uniform),
           texture(2, kFragment, TextureSampleType::Float, TextureViewDimension::Cube), sampler(3, kFragment)}};
}

gfx::BindGroupLayoutDescriptor framebuffer_depth_bind_group_layout_descriptor() {
  // Visible to both stages, so a vertex shader can read the depth as well as a fragment shader.
  const gfx::ShaderStages both = ShaderStage::Vertex | ShaderStage::Fragment;
  return {"state::viewport::framebuffer::depth_bind_group_layout",
          {texture(0, both, TextureSampleType::Depth), sampler(1, both)}};
}

gfx::BindGroupLayoutDescriptor resolve_gbuffer_bind_group_layout_descriptor() {
  // Integer and unfilterable float textures cannot be used with a filtering sampler, so bindings 0
  // to 2 come with the non-filtering sampler at 3. The filtering sampler at 5 suits the one
  // filterable texture, at 4.
  return {"render::renderer::resolve::gbuffer_bind_group_layout",
          {texture(0, kFragment, TextureSampleType::UnfilterableFloat), texture(1, kFragment, TextureSampleType::Uint),
           texture(2, kFragment, TextureSampleType::Uint),
           sampler(3, kFragment, gfx::SamplerBindingType::NonFiltering), texture(4, kFragment),
           sampler(5, kFragment)}};
}

gfx::BindGroupLayoutDescriptor normal_map_bind_group_layout_descriptor(std::string_view label) {
  return {label, {texture(0, kFragment), sampler(1, kFragment)}};
}

gfx::BindGroupLayoutDescriptor gbuffer_material_texture_bind_group_layout_descriptor() {
  return {"render::renderer::gbuffer_material::texture_bind_group_layout",
          {texture(0, kFragment), texture(1, kFragment), sampler(2, kFragment)}};
}

gfx::BindGroupLayoutDescriptor display_texture_bind_group_layout_descriptor(std::string_view label) {
  // Binding 3 is left unused: the numbers run 0, 1, 2, 4, 5. Closing the gap would move the last
  // texture and sampler away from the slots their users expect.
  return {label,
          {texture(0, kFragment), texture(1, kFragment), sampler(2, kFragment), texture(4, kFragment),
           sampler(5, kFragment)}};
}

gfx::BindGroupLayoutDescriptor ppll_bind_group_layout_descriptor() {
  // Read-write storage, since fragments write to these buffers; the resolve layout below declares
  // its two as read-only.
  const auto rw = gfx::BufferBindingType::Storage;
  return {"state::viewport::ppll::bind_group_layout",
          {buffer(0, kFragment, rw), buffer(1, kFragment, rw), buffer(2, kFragment, rw), buffer(3, kFragment, rw)}};
}

// Holds a texture and sampler in front of four read-write buffers, which therefore sit at 2 to 5
// and not at 0 to 3 as in the layout above. A shader written for one numbering does not fit the
// other.
gfx::BindGroupLayoutDescriptor ppll_normal_map_bind_group_layout_descriptor() {
  const auto rw = gfx::BufferBindingType::Storage;
  return {"render::renderer::ppll_collect::normal_map_ppll_bind_group_layout",
          {texture(0, kFragment), sampler(1, kFragment), buffer(2, kFragment, rw), buffer(3, kFragment, rw),
           buffer(4, kFragment, rw), buffer(5, kFragment, rw)}};
}

gfx::BindGroupLayoutDescriptor ppll_resolve_bind_group_layout_descriptor() {
  // The access mode is part of the layout, so a shader must declare these buffers read-only too,
  // and a group made for the read-write layout does not match this one.
  const auto ro = gfx::BufferBindingType::ReadOnlyStorage;
  return {"state::viewport::ppll::resolve_bind_group_layout", {buffer(0, kFragment, ro), buffer(1, kFragment, ro)}};
}

gfx::BindGroupLayoutDescriptor grid_bind_group_layout_descriptor() {
  return {"render::renderer::uv2d_grid::grid_bind_group_layout",
          {buffer(0, kFragment, gfx::BufferBindingType::Uniform)}};
}

gfx::BindGroupLayoutDescriptor reference_image_texture_bind_group_layout_descriptor() {
  return {"render::renderer::reference_image::texture_bind_group_layout",
          {texture(0, kFragment), sampler(1, kFragment)}};
}

gfx::BindGroupLayoutDescriptor brdf_lut_bind_group_layout_descriptor() {
  // Has an output and no inputs: the compute shader must work out its texels from their
  // coordinates alone, unless another group supplies data.
  return {"ibl::brdf_lut_bind_group_layout", {storage_texture(0, TextureViewDimension::D2)}};
}

gfx::BindGroupLayoutDescriptor cube_textures_bind_group_layout_descriptor(std::string_view label) {
  // Reads a cube and writes a 2D array, because a storage texture has no cube dimension; the faces
  // of a target cube are written as array layers.
  return {label,
          {texture(0, kCompute, TextureSampleType::Float, TextureViewDimension::Cube), sampler(1, kCompute),
           storage_texture(2, TextureViewDimension::D2Array)}};
}

// Uses binding 0, as the cube texture layout does, so the two must stay separate groups unless one
// of them is renumbered.
gfx::BindGroupLayoutDescriptor cube_params_bind_group_layout_descriptor(std::string_view label) {
  return {label, {buffer(0, kCompute, gfx::BufferBindingType::Uniform)}};
}

}  // namespace core::render
